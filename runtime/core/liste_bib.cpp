// The list library over boxed lists: reading lists as handles, value equality, the index
// rule and messages, promotion of typed lists, size, search, and taking parts (slices, first
// and last, joins and zips).
//
// Results are new handle lists. Their elements are the input's own handles, reachable through
// the input lists, which each operation keeps alive until the result holds them; records made
// here (boxed values, pairs) go straight into the scanned slots of a reachable result.
#include <cmath>

#include <fmt/format.h>

#include "core/fehler.h"
#include "core/init.h"
#include "core/liste_bib.h"
#include "tolvo/liste.h"

std::vector<uintptr_t> boxedAnyList(uintptr_t h) {
  std::vector<uintptr_t> seq;
  int64_t n = listLen(h);
  if (n == 0) return seq;
  const tolvoListObj *l = listObj(h);
  if (l->elemKind != listElemHandle) {
    seq.assign(static_cast<size_t>(n), 0);
    return seq;
  }
  seq.assign(l->dataPtr, l->dataPtr + n);
  return seq;
}

uintptr_t storeAnyList(const std::vector<uintptr_t> &seq) {
  if (seq.empty()) return listCreate();
  tolvoListObj *l;
  uintptr_t h = allocTypedList(listElemHandle, static_cast<int64_t>(seq.size()), &l);
  if (h == 0) return 0;
  std::memcpy(l->dataPtr, seq.data(), seq.size() * 8);
  return h;
}

void updateAnyList(uintptr_t h, const std::vector<uintptr_t> &seq) {
  if (h == 0) return;
  std::vector<TypedItem> items;
  items.reserve(seq.size());
  for (uintptr_t e : seq) items.push_back(TypedItem::handle(e));
  updateList(h, items);
}

bool boxedValuesEqual(uintptr_t aH, uintptr_t bH) {
  const boxedValuePayload *a = lookupBoxedValue(aH);
  const boxedValuePayload *b = lookupBoxedValue(bH);
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  if (a->inner == IVNichts && b->inner == IVNichts) return true;
  auto numeric = [](const boxedValuePayload *v) {
    return v->inner == IVGanz || v->inner == IVKomma;
  };
  if (numeric(a) && numeric(b)) {
    double x = a->inner == IVGanz ? static_cast<double>(a->ganzVal) : a->kommaVal;
    double y = b->inner == IVGanz ? static_cast<double>(b->ganzVal) : b->kommaVal;
    return x == y;
  }
  if (a->inner != b->inner) return false;
  switch (a->inner) {
    case IVDezimal:
      return lookupString(a->dezimalHandle) == lookupString(b->dezimalHandle);
    case IVBool:
      return a->boolVal == b->boolVal;
    case IVText:
      return lookupString(a->textHandle) == lookupString(b->textHandle);
    case IVBytes:
      return lookupBytes(a->bytesHandle) == lookupBytes(b->bytesHandle);
    default:
      return aH == bH;
  }
}

bool resolveListIndex(int64_t idx, int64_t n, bool allowEnd, int64_t *out) {
  int64_t p = idx < 0 ? idx + n : idx;  // idx < 0, so this cannot overflow
  if (p < 0 || p > (allowEnd ? n : n - 1)) return false;
  *out = p;
  return true;
}

void throwIndexOOB(std::string_view opName, int64_t idx, int64_t n, int64_t line, int64_t col) {
  raiseErrorf(line, col, "liste.{}: Index {} außerhalb des Bereichs (Länge {})", opName, idx, n);
}

void throwListe(std::string_view opName, std::string_view msg, int64_t line, int64_t col) {
  raiseErrorf(line, col, "liste.{}: {}", opName, msg);
}

namespace {
// A new boxed list of one new boxed value per slot, in order; `wrap` boxes a raw slot of the
// source's kind. Each box is stored in the result's scanned array as soon as it exists.
template <typename Wrap>
uintptr_t promoteHomogeneousListToAny(uintptr_t srcH, Wrap wrap) {
  if (srcH == 0) return 0;
  int64_t n = listLen(srcH);
  if (n == 0) return listCreate();
  tolvoListObj *out;
  uintptr_t h = allocTypedList(listElemHandle, n, &out);
  if (h == 0) return 0;
  const tolvoListObj *src = listObj(srcH);
  for (int64_t i = 0; i < n && i < src->len; ++i)
    out->dataPtr[i] = wrap(src->elemKind, src->dataPtr[i]);
  keepReachable(srcH, h);
  return h;
}

// Elements [from, to) of a handle sequence as a new list.
uintptr_t rangeOf(uintptr_t h, int64_t from, int64_t to) {
  std::vector<uintptr_t> seq = boxedAnyList(h);
  std::vector<uintptr_t> part;
  if (from < to) part.assign(seq.begin() + from, seq.begin() + to);
  uintptr_t r = storeAnyList(part);
  keepReachable(h);
  return r;
}

uintptr_t takeN(uintptr_t h, int64_t n, bool fromEnd, const char *op, int64_t line, int64_t col) {
  if (n < 0) {
    throwListe(op, fmt::format("n muss ≥ 0 sein, bekam {}", n), line, col);
    return 0;
  }
  int64_t len = listLen(h);
  int64_t k = n < len ? n : len;
  return fromEnd ? rangeOf(h, len - k, len) : rangeOf(h, 0, k);
}

uintptr_t elementOr(uintptr_t h, bool last) {
  int64_t n = listLen(h);
  if (n == 0) return nichtsBoxedValue();
  const tolvoListObj *l = listObj(h);
  if (l->elemKind != listElemHandle) return 0;
  return static_cast<uintptr_t>(l->dataPtr[last ? n - 1 : 0]);
}

// Index of the first element equal to valueH, or -1.
int64_t findEqual(uintptr_t h, uintptr_t valueH) {
  std::vector<uintptr_t> seq = boxedAnyList(h);
  for (size_t i = 0; i < seq.size(); ++i)
    if (boxedValuesEqual(seq[i], valueH)) return static_cast<int64_t>(i);
  return -1;
}
}  // namespace

// ---- Promotion and size -------------------------------------------------------------------

extern "C" uintptr_t tolvo_list_promote_ganz_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteHomogeneousListToAny(srcH, [](uint32_t kind, uint64_t raw) {
    return boxedGanz(kind == listElemGanz ? static_cast<int64_t>(raw) : 0);
  });
}
extern "C" uintptr_t tolvo_list_promote_bool_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteHomogeneousListToAny(srcH, [](uint32_t kind, uint64_t raw) {
    return boxedBool(kind == listElemBool && raw != 0);
  });
}
extern "C" uintptr_t tolvo_list_promote_komma_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteHomogeneousListToAny(srcH, [](uint32_t kind, uint64_t raw) {
    return boxedKomma(kind == listElemKomma ? TypedItem{listElemKomma, raw}.asKomma() : 0.0);
  });
}
extern "C" uintptr_t tolvo_list_promote_text_to_any(uintptr_t srcH) {
  rtEnter();
  return promoteHomogeneousListToAny(srcH, [](uint32_t kind, uint64_t raw) {
    return boxedText(kind == listElemHandle ? static_cast<uintptr_t>(raw) : 0);
  });
}

extern "C" int64_t tolvo_liste_länge(uintptr_t h) {
  rtEnter();
  return listLen(h);
}

extern "C" int8_t tolvo_liste_leer(uintptr_t h) {
  rtEnter();
  return listLen(h) == 0 ? 1 : 0;
}

// ---- Search -------------------------------------------------------------------------------

extern "C" int8_t tolvo_liste_enthält(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  return findEqual(h, valueH) >= 0 ? 1 : 0;
}

extern "C" int64_t tolvo_liste_finde_index(uintptr_t h, uintptr_t valueH, int8_t *outHas) {
  rtEnter();
  int64_t i = findEqual(h, valueH);
  *outHas = i >= 0 ? 1 : 0;
  return i >= 0 ? i : 0;
}

extern "C" int64_t tolvo_liste_zähle(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  int64_t count = 0;
  for (uintptr_t e : boxedAnyList(h))
    if (boxedValuesEqual(e, valueH)) ++count;
  return count;
}

// ---- Taking parts -------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_scheibe(uintptr_t h, int64_t startIdx, int64_t endIdx) {
  rtEnter();
  int64_t n = listLen(h);
  int64_t s = startIdx < 0 ? startIdx + n : startIdx;
  int64_t e = endIdx < 0 ? endIdx + n : endIdx;
  if (s < 0) s = 0;
  if (e >= n) e = n - 1;
  if (e < s) return listCreate();
  return rangeOf(h, s, e + 1);
}

extern "C" uintptr_t tolvo_liste_erste(uintptr_t h) {
  rtEnter();
  return elementOr(h, false);
}

extern "C" uintptr_t tolvo_liste_letzte(uintptr_t h) {
  rtEnter();
  return elementOr(h, true);
}

extern "C" uintptr_t tolvo_liste_erste_n(uintptr_t h, int64_t n, int64_t line, int64_t col) {
  rtEnter();
  return takeN(h, n, false, "erste_n", line, col);
}

extern "C" uintptr_t tolvo_liste_letzte_n(uintptr_t h, int64_t n, int64_t line, int64_t col) {
  rtEnter();
  return takeN(h, n, true, "letzte_n", line, col);
}

extern "C" uintptr_t tolvo_liste_verbunden(uintptr_t h1, uintptr_t h2) {
  rtEnter();
  std::vector<uintptr_t> seq = boxedAnyList(h1);
  std::vector<uintptr_t> tail = boxedAnyList(h2);
  seq.insert(seq.end(), tail.begin(), tail.end());
  uintptr_t r = storeAnyList(seq);
  keepReachable(h1, h2);
  return r;
}

extern "C" uintptr_t tolvo_liste_gezippt(uintptr_t h1, uintptr_t h2) {
  rtEnter();
  std::vector<uintptr_t> a = boxedAnyList(h1);
  std::vector<uintptr_t> b = boxedAnyList(h2);
  size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n == 0) return listCreate();
  tolvoListObj *out;
  uintptr_t h = allocTypedList(listElemHandle, static_cast<int64_t>(n), &out);
  if (h == 0) return 0;
  for (size_t i = 0; i < n; ++i) {
    tolvoListObj *pair;
    uintptr_t p = allocTypedList(listElemHandle, 2, &pair);
    if (p == 0) return 0;
    pair->dataPtr[0] = a[i];
    pair->dataPtr[1] = b[i];
    // The pair is held by this frame until its box, and the box by the result's slot.
    out->dataPtr[i] = boxedListe(p);
    keepReachable(p);
  }
  keepReachable(h1, h2, h);
  return h;
}
