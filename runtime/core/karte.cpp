// Insertion-ordered maps: creation, the set and get families, key snapshots, printing,
// boxed reads and the promotion to maps of boxed values.
#include <string>
#include <vector>

#include "core/ausgabe.h"
#include "core/init.h"
#include "core/liste_bib.h"
#include "core/werte.h"
#include "tolvo/liste.h"

namespace {
// The value slot of the key, or null when the map is null or the key is absent.
inline const uint64_t *karteSlot(uintptr_t h, uintptr_t keyH) {
  // mapFindSlot signals an absent key with a negative slot number, which becomes the null result
  // here, so the callers below need only one null test for both a missing key and a null map.
  int64_t i = mapFindSlot(h, keyH);
  return i < 0 ? nullptr : &mapObj(h)->values[i];
}

// Any nonzero raw slot reads as true and comes back as exactly 1, so a slot holding 2 still yields
// 1.
inline int8_t truth(uint64_t raw) { return raw != 0 ? 1 : 0; }

void sagMapWith(uintptr_t h, SlotForm form) {
  // The whole map is built into one string and printed with a single printLine; a null map prints
  // as {}.
  std::string s = "{";
  if (h != 0) {
    const tolvoMapObj *m = mapObj(h);
    for (int64_t i = 0; i < m->len; ++i) {
      if (i > 0) s += ", ";
      appendQuoted(s, lookupString(m->keys[i]));
      s += ": ";
      // Each value is formatted by the caller's form together with the map's own element kind.
      appendSlotForm(s, form, m->elemKind, m->values[i]);
    }
  }
  s += "}";
  printLine(s);
}

// A new map of boxed values with new key texts; `wrap` boxes one raw slot of the source.
template <typename Wrap>
uintptr_t promoteMap(uintptr_t srcH, Wrap wrap) {
  // A null source promotes to a null map.
  if (srcH == 0) return 0;
  // The key texts are copied into owned strings, each paired with a null-handle placeholder value,
  // so registerMap gets the keys as bytes and makes new key texts from them.
  std::vector<std::pair<std::string, TypedItem>> entries;
  const tolvoMapObj *src = mapObj(srcH);
  entries.reserve(static_cast<size_t>(src->len));
  for (int64_t i = 0; i < src->len; ++i)
    entries.emplace_back(std::string(lookupString(src->keys[i])), TypedItem::handle(0));
  uintptr_t h = registerMap(entries);
  // registerMap gives 0 when it cannot make the map, and that 0 is passed on.
  if (h == 0) return 0;
  // Every new boxed value goes straight into the scanned value array of the new map, which
  // this frame keeps reachable; the source keeps its own handles.
  tolvoMapObj *m = mapObj(h);
  // Bounded by both lengths, so a size mismatch between the new and the source map never reads or
  // writes past either.
  for (int64_t i = 0; i < m->len && i < src->len; ++i)
    m->values[i] = wrap(src->elemKind, src->values[i]);
  // Placed after the loop, so both maps stay reachable while each wrap call allocates its boxed
  // value.
  keepReachable(srcH, h);
  return h;
}
}  // namespace

extern "C" uintptr_t tolvo_map_create(void) {
  rtEnter();
  return mapCreate();
}

extern "C" void tolvo_map_set_ganz(uintptr_t h, uintptr_t keyHandle, int64_t v) {
  rtEnter();
  // The integer is stored as its 64-bit pattern; the getters cast it back unchanged.
  mapSet(h, keyHandle, listElemGanz, static_cast<uint64_t>(v));
}
extern "C" void tolvo_map_set_bool(uintptr_t h, uintptr_t keyHandle, int8_t v) {
  rtEnter();
  // Any nonzero byte is stored as 1, so the getters see only 0 or 1.
  mapSet(h, keyHandle, listElemBool, v != 0 ? 1 : 0);
}
extern "C" void tolvo_map_set_komma(uintptr_t h, uintptr_t keyHandle, double v) {
  rtEnter();
  // The double goes in as TypedItem's raw bits and is read back through asKomma.
  mapSet(h, keyHandle, listElemKomma, TypedItem::komma(v).raw);
}
extern "C" void tolvo_map_set_text(uintptr_t h, uintptr_t keyHandle, uintptr_t valHandle) {
  rtEnter();
  // The text handle is stored as it is, under the handle kind.
  mapSet(h, keyHandle, listElemHandle, valHandle);
}

extern "C" void tolvo_map_set_if_absent_ganz(uintptr_t h, uintptr_t keyHandle, int64_t def) {
  rtEnter();
  mapSetIfAbsent(h, keyHandle, listElemGanz, static_cast<uint64_t>(def));
}
extern "C" void tolvo_map_set_if_absent_bool(uintptr_t h, uintptr_t keyHandle, int8_t def) {
  rtEnter();
  mapSetIfAbsent(h, keyHandle, listElemBool, def != 0 ? 1 : 0);
}
extern "C" void tolvo_map_set_if_absent_komma(uintptr_t h, uintptr_t keyHandle, double def) {
  rtEnter();
  mapSetIfAbsent(h, keyHandle, listElemKomma, TypedItem::komma(def).raw);
}
extern "C" void tolvo_map_set_if_absent_text(uintptr_t h, uintptr_t keyHandle, uintptr_t def) {
  rtEnter();
  mapSetIfAbsent(h, keyHandle, listElemHandle, def);
}

extern "C" int64_t tolvo_map_get_ganz_unchecked(uintptr_t h, uintptr_t keyHandle) {
  rtEnter();
  // A null map or an absent key reads as 0, indistinguishable from a stored 0.
  const uint64_t *s = karteSlot(h, keyHandle);
  return s ? static_cast<int64_t>(*s) : 0;
}
extern "C" int8_t tolvo_map_get_bool_unchecked(uintptr_t h, uintptr_t keyHandle) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  return s ? truth(*s) : 0;
}
extern "C" double tolvo_map_get_komma_unchecked(uintptr_t h, uintptr_t keyHandle) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  return s ? TypedItem{listElemKomma, *s}.asKomma() : 0.0;
}
extern "C" uintptr_t tolvo_map_get_text_unchecked(uintptr_t h, uintptr_t keyHandle) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  return s ? static_cast<uintptr_t>(*s) : 0;
}

extern "C" int64_t tolvo_map_get_ganz_or(uintptr_t h, uintptr_t keyHandle, int64_t def) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  // Only an absent key or a null map yields def; a stored value, even 0, wins.
  return s ? static_cast<int64_t>(*s) : def;
}
extern "C" int8_t tolvo_map_get_bool_or(uintptr_t h, uintptr_t keyHandle, int8_t def) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  // The default is normalised like a stored value, so a def of 5 comes back as 1.
  return s ? truth(*s) : (def != 0 ? 1 : 0);
}
extern "C" double tolvo_map_get_komma_or(uintptr_t h, uintptr_t keyHandle, double def) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  return s ? TypedItem{listElemKomma, *s}.asKomma() : def;
}
extern "C" uintptr_t tolvo_map_get_text_or(uintptr_t h, uintptr_t keyHandle, uintptr_t def) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  return s ? static_cast<uintptr_t>(*s) : def;
}

extern "C" int64_t tolvo_map_get_ganz_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas) {
  rtEnter();
  // outHas is written on every call, found or not, so it must point at a writable byte.
  const uint64_t *s = karteSlot(h, keyHandle);
  *outHas = s ? 1 : 0;
  return s ? static_cast<int64_t>(*s) : 0;
}
extern "C" int8_t tolvo_map_get_bool_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  *outHas = s ? 1 : 0;
  return s ? truth(*s) : 0;
}
extern "C" double tolvo_map_get_komma_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  *outHas = s ? 1 : 0;
  return s ? TypedItem{listElemKomma, *s}.asKomma() : 0.0;
}
extern "C" uintptr_t tolvo_map_get_text_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyHandle);
  *outHas = s ? 1 : 0;
  return s ? static_cast<uintptr_t>(*s) : 0;
}

extern "C" int64_t tolvo_map_länge(uintptr_t h) {
  rtEnter();
  return mapLen(h);
}

extern "C" uintptr_t tolvo_map_keys_snapshot(uintptr_t h) {
  rtEnter();
  int64_t n = mapLen(h);
  // An empty or null map gives a new empty list rather than a null handle.
  if (n == 0) return listCreate();
  tolvoListObj *l;
  uintptr_t out = allocTypedList(listElemHandle, n, &l);
  // A failed list allocation yields 0.
  if (out == 0) return 0;
  // The key handles are copied as they stand, 8 bytes each (3 keys copy 24 bytes), so the list
  // shares the key records while later map changes leave the snapshot as it is.
  std::memcpy(l->dataPtr, mapObj(h)->keys, static_cast<size_t>(n) * 8);
  return out;
}

extern "C" void tolvo_sag_map_ganz(uintptr_t h) {
  rtEnter();
  sagMapWith(h, SlotForm::ganz);
}
extern "C" void tolvo_sag_map_bool(uintptr_t h) {
  rtEnter();
  sagMapWith(h, SlotForm::wahr);
}
extern "C" void tolvo_sag_map_komma(uintptr_t h) {
  rtEnter();
  sagMapWith(h, SlotForm::komma);
}
extern "C" void tolvo_sag_map_text(uintptr_t h) {
  rtEnter();
  sagMapWith(h, SlotForm::text);
}

extern "C" uintptr_t tolvo_map_get_boxed_or_nichts(uintptr_t h, uintptr_t keyH) {
  rtEnter();
  const uint64_t *s = karteSlot(h, keyH);
  // A null map or an absent key gives the boxed nothing value.
  if (s == nullptr) return nichtsBoxedValue();
  // The slot is boxed according to the map's element kind.
  return boxMapSlot(*s, mapObj(h)->elemKind);
}

extern "C" uintptr_t tolvo_map_promote_ganz_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteMap(srcH, [](uint32_t kind, uint64_t raw) {
    // A slot whose kind is not the integer kind boxes as 0.
    return boxedGanz(kind == listElemGanz ? static_cast<int64_t>(raw) : 0);
  });
}
extern "C" uintptr_t tolvo_map_promote_bool_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteMap(srcH, [](uint32_t kind, uint64_t raw) {
    // A slot of another kind boxes as false.
    return boxedBool(kind == listElemBool && raw != 0);
  });
}
extern "C" uintptr_t tolvo_map_promote_komma_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteMap(srcH, [](uint32_t kind, uint64_t raw) {
    // A slot of another kind boxes as 0.0.
    return boxedKomma(kind == listElemKomma ? TypedItem{listElemKomma, raw}.asKomma() : 0.0);
  });
}
extern "C" uintptr_t tolvo_map_promote_text_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteMap(srcH, [](uint32_t kind, uint64_t raw) {
    // A slot of another kind boxes with a null text handle.
    return boxedText(kind == listElemHandle ? static_cast<uintptr_t>(raw) : 0);
  });
}
