// Boxed values: the record, constructors, casts, kind queries, the boxing of typed slots, the
// shared nichts value and the test-box helpers.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fehler.h"
#include "core/init.h"
#include "core/liste_bib.h"
#include "core/werte.h"
#include "tolvo/wert.h"

namespace {
const char *const innerTagNames[] = {"nichts", "ganz",  "komma", "dezimal", "bool",
                                     "text",   "liste", "karte", "bytes"};

// The shared nichts lives in an uncollectable cell, so it stays whatever else happens.
uintptr_t *nichtsCell = nullptr;

uintptr_t boxOf(InnerTag inner, boxedValuePayload p) {
  p.inner = inner;
  return registerBoxedValue(p);
}

uintptr_t boxHandle(InnerTag inner, uintptr_t boxedValuePayload::*field, uintptr_t v) {
  boxedValuePayload p{};
  p.*field = v;
  return boxOf(inner, p);
}

[[gnu::noinline, gnu::cold]] void wertCastFailed(const boxedValuePayload *b, InnerTag want,
                                                 int64_t line, int64_t col) {
  const char *name = innerTagName(want);
  raiseErrorf(line, col, "wert.als_{}: erwartet {}, gefunden {}", name, name,
              b == nullptr ? "?" : innerTagName(b->inner));
}

// The record when h is a boxed value of the wanted kind; else raises the cast message.
inline const boxedValuePayload *wertCast(uintptr_t h, InnerTag want, int64_t line, int64_t col) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (__builtin_expect(b != nullptr && b->inner == want, 1)) return b;
  wertCastFailed(b, want, line, col);
  return nullptr;
}

// The casts run for every element compiled code reads from a boxed list: the case of a record
// the start cache knows takes no call and saves no register; everything else goes the full way.
// A thread has a start cache only after an export waited for the runtime, so the known case
// needs no wait of its own.
// The tag, kind and padding are one word in every boxed value made here.
inline const boxedValuePayload *wertKnown(uintptr_t h, InnerTag want) {
  static_assert(sizeof(boxedValuePayload) == GcStartCache::wideBytes);
  if (!gcKnownRecordStart(h, sizeof(boxedValuePayload))) return nullptr;
  uint64_t head;
  std::memcpy(&head, reinterpret_cast<const void *>(h), sizeof head);
  if (head != (tolvoTagWert | uint64_t{want} << 32)) return nullptr;
  return reinterpret_cast<const boxedValuePayload *>(h);
}

template <typename T, T boxedValuePayload::*field>
[[gnu::noinline]] T wertAlsSlow(uintptr_t h, InnerTag want, int64_t line, int64_t col) {
  rtEnter();
  const boxedValuePayload *b = wertCast(h, want, line, col);
  return b ? b->*field : T{};
}

template <typename T, T boxedValuePayload::*field>
inline T wertAls(uintptr_t h, InnerTag want, int64_t line, int64_t col) {
  if (const boxedValuePayload *b = wertKnown(h, want)) return b->*field;
  return wertAlsSlow<T, field>(h, want, line, col);
}
}  // namespace

uintptr_t registerBoxedValue(const boxedValuePayload &payload) {
  gcInitOnce();
  // A boxed value never changes once made, so one that holds no handle (a number, a truth
  // value, nichts) need not be scanned. Those are most of what a program boxes, and under write
  // tracking every fresh scanned block costs a change of page protection with its TLB flush.
  bool holdsHandle = (payload.textHandle | payload.listHandle | payload.mapHandle |
                      payload.bytesHandle | payload.dezimalHandle) != 0;
  auto *r =
      static_cast<boxedValuePayload *>(holdsHandle ? gcAllocScanned(sizeof(boxedValuePayload))
                                                   : gcAllocAtomic(sizeof(boxedValuePayload)));
  if (r == nullptr) return 0;
  *r = payload;
  r->tag = tolvoTagWert;
  std::memset(r->pad0, 0, sizeof r->pad0);
  return reinterpret_cast<uintptr_t>(r);
}

bool tagOfHandle(uintptr_t h, uint32_t *tag) {
  if (!gcIsRecordStart(h, sizeof(uint32_t))) return false;
  *tag = recordTag(h);
  return true;
}

uintptr_t boxedGanz(int64_t v) {
  boxedValuePayload p{};
  p.ganzVal = v;
  return boxOf(IVGanz, p);
}
uintptr_t boxedKomma(double v) {
  boxedValuePayload p{};
  p.kommaVal = v;
  return boxOf(IVKomma, p);
}
uintptr_t boxedBool(bool v) {
  boxedValuePayload p{};
  p.boolVal = v ? 1 : 0;
  return boxOf(IVBool, p);
}
uintptr_t boxedText(uintptr_t t) { return boxHandle(IVText, &boxedValuePayload::textHandle, t); }
uintptr_t boxedListe(uintptr_t l) { return boxHandle(IVListe, &boxedValuePayload::listHandle, l); }
uintptr_t boxedKarte(uintptr_t m) { return boxHandle(IVKarte, &boxedValuePayload::mapHandle, m); }
uintptr_t boxedDezimal(uintptr_t t) {
  return boxHandle(IVDezimal, &boxedValuePayload::dezimalHandle, t);
}
uintptr_t boxedBytes(uintptr_t b) { return boxHandle(IVBytes, &boxedValuePayload::bytesHandle, b); }

uintptr_t nichtsBoxedValue() {
  // Compiled code and the runtime's users of the shared value run on the main thread.
  if (nichtsCell == nullptr) {
    auto *cell = static_cast<uintptr_t *>(gcAllocUncollectable(sizeof(uintptr_t)));
    if (cell == nullptr) return 0;
    *cell = boxOf(IVNichts, boxedValuePayload{});
    if (*cell == 0) return 0;
    nichtsCell = cell;
  }
  return *nichtsCell;
}

const char *innerTagName(unsigned tag) { return tag <= IVBytes ? innerTagNames[tag] : "?"; }

const char *rawSlotTypeName(uint32_t elemKind) {
  switch (elemKind) {
    case listElemGanz:
      return "int64";
    case listElemKomma:
      return "float64";
    default:
      return "bool";
  }
}

const char *innerTagNameOf(uintptr_t h) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  return b == nullptr ? "?" : innerTagName(b->inner);
}

bool boxSlotValueOk(const TypedItem &item, uintptr_t *out) {
  *out = 0;
  switch (item.kind) {
    case listElemGanz:
      *out = boxedGanz(item.asGanz());
      return *out != 0;
    case listElemBool:
      *out = boxedBool(item.asBool());
      return *out != 0;
    case listElemKomma:
      *out = boxedKomma(item.asKomma());
      return *out != 0;
    case listElemHandle:
      break;
    default:
      return false;
  }
  uintptr_t h = item.asHandle();
  uint32_t tag;
  if (!tagOfHandle(h, &tag)) return false;
  switch (tag) {
    case tolvoTagText:
      *out = boxedText(h);
      break;
    case tolvoTagWert:
      *out = h;
      break;
    case tolvoTagListe:
      *out = boxedListe(h);
      break;
    case tolvoTagKarte:
      *out = boxedKarte(h);
      break;
    default:
      return false;
  }
  keepReachable(h);
  return *out != 0;
}

uintptr_t boxSlotValue(const TypedItem &item) {
  uintptr_t h;
  return boxSlotValueOk(item, &h) ? h : nichtsBoxedValue();
}

const boxedValuePayload *boxedOfSlot(const TypedItem &item) {
  uintptr_t h;
  return boxSlotValueOk(item, &h) ? lookupBoxedValue(h) : nullptr;
}

uintptr_t boxMapSlot(uint64_t raw, uint32_t elemKind) {
  if (elemKind == listElemEmpty || elemKind > listElemHandle) return nichtsBoxedValue();
  return boxSlotValue(TypedItem{elemKind, raw});
}

// ---- Exports ------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_wert_nichts(void) {
  rtEnter();
  return boxOf(IVNichts, boxedValuePayload{});
}
extern "C" uintptr_t tolvo_wert_ganz(int64_t n) {
  rtEnter();
  return boxedGanz(n);
}
extern "C" uintptr_t tolvo_wert_komma(double f) {
  rtEnter();
  return boxedKomma(f);
}
extern "C" uintptr_t tolvo_wert_bool(int8_t b) {
  rtEnter();
  return boxedBool(b != 0);
}
extern "C" uintptr_t tolvo_wert_text(uintptr_t t) {
  rtEnter();
  return boxedText(t);
}
extern "C" uintptr_t tolvo_wert_dezimal(uintptr_t t) {
  rtEnter();
  return boxedDezimal(t);
}
extern "C" uintptr_t tolvo_wert_liste(uintptr_t listH) {
  rtEnter();
  return boxedListe(listH);
}
extern "C" uintptr_t tolvo_wert_karte(uintptr_t mapH) {
  rtEnter();
  return boxedKarte(mapH);
}
extern "C" uintptr_t tolvo_wert_bytes(uintptr_t b) {
  rtEnter();
  return boxedBytes(b);
}

extern "C" int64_t tolvo_wert_als_ganz(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<int64_t, &boxedValuePayload::ganzVal>(h, IVGanz, line, col);
}
extern "C" double tolvo_wert_als_komma(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<double, &boxedValuePayload::kommaVal>(h, IVKomma, line, col);
}
extern "C" uintptr_t tolvo_wert_als_dezimal(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<uintptr_t, &boxedValuePayload::dezimalHandle>(h, IVDezimal, line, col);
}
extern "C" uintptr_t tolvo_wert_als_text(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<uintptr_t, &boxedValuePayload::textHandle>(h, IVText, line, col);
}
extern "C" int8_t tolvo_wert_als_bool(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  const boxedValuePayload *b = wertCast(h, IVBool, line, col);
  return b && b->boolVal != 0 ? 1 : 0;
}
extern "C" uintptr_t tolvo_wert_als_liste(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<uintptr_t, &boxedValuePayload::listHandle>(h, IVListe, line, col);
}
extern "C" uintptr_t tolvo_wert_als_karte(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<uintptr_t, &boxedValuePayload::mapHandle>(h, IVKarte, line, col);
}
extern "C" uintptr_t tolvo_wert_als_bytes(uintptr_t h, int64_t line, int64_t col) {
  return wertAls<uintptr_t, &boxedValuePayload::bytesHandle>(h, IVBytes, line, col);
}

extern "C" uintptr_t tolvo_wert_typ(uintptr_t h) {
  rtEnter();
  const boxedValuePayload *b = lookupBoxedValue(h);
  return registerString(b == nullptr ? "nichts" : innerTagName(b->inner));
}

extern "C" int8_t tolvo_wert_ist_nichts(uintptr_t h) {
  rtEnter();
  const boxedValuePayload *b = lookupBoxedValue(h);
  return b == nullptr || b->inner == IVNichts ? 1 : 0;
}

extern "C" uintptr_t tolvo_test_box_liste(uintptr_t listH) {
  rtEnter();
  return boxedListe(listH);
}

extern "C" uintptr_t tolvo_test_box_karte_aus_paaren(uintptr_t keysH, uintptr_t valsH, int64_t line,
                                                     int64_t col) {
  rtEnter();
  std::vector<TypedItem> keys = lookupList(keysH);
  std::vector<TypedItem> vals = lookupList(valsH);
  if (keys.size() != vals.size()) {
    raiseErrorf(line, col, "_test_box.karte_aus_paaren: schlüssel-anzahl {} != werte-anzahl {}",
                keys.size(), vals.size());
    return 0;
  }
  std::vector<std::pair<std::string, TypedItem>> entries;
  // Each key's entry, found by hashing: the views are of the key records, which the key list
  // holds and nothing frees while no record is made.
  std::unordered_map<std::string_view, size_t> at;
  at.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].kind != listElemHandle) {
      raiseError("_test_box.karte_aus_paaren: schlüssel ist nicht text", line, col);
      return 0;
    }
    std::string_view key = lookupString(keys[i].asHandle());
    auto [it, fresh] = at.try_emplace(key, entries.size());
    if (fresh) entries.emplace_back(std::string(key), vals[i]);
    else entries[it->second].second = vals[i];
  }
  // Handle values stay reachable through the value list until the new map holds them.
  uintptr_t m = registerMap(entries);
  uintptr_t boxed = m == 0 ? 0 : boxedKarte(m);
  keepReachable(keysH, valsH, m);
  return boxed;
}
