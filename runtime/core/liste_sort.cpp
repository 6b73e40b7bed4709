// The list library's natural order and numeric aggregates over boxed lists: sorting without a
// comparison function, sum, minimum, maximum and mean.
//
// No closure runs here. Sorting reads each element's kind and value once into a key and sorts
// the keys; results hold the input's own handles, reachable through the input list until the
// result holds them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/dezimal_intern.h"
#include "core/liste_bib.h"
#include "core/sortierung.h"
#include "tolvo/core.h"
#include "tolvo/liste.h"
#include "tolvo/wert.h"

namespace {

// ---- Numeric value of an element ----------------------------------------------------------

// The decimal of a boxed dezimal's text; false when the text does not parse.
bool dezimalOfBoxed(const boxedValuePayload *b, Dezimal *out) {
  return dezimalParse(lookupString(b->dezimalHandle), out) == DezimalParse::ok;
}

// Ganz, komma and parsable dezimal elements have a numeric value, everything else none.
bool numericValueOfBoxed(const boxedValuePayload *b, double *out) {
  if (b == nullptr) return false;
  switch (b->inner) {
    case IVGanz:
      *out = static_cast<double>(b->ganzVal);
      return true;
    case IVKomma:
      *out = b->kommaVal;
      return true;
    case IVDezimal: {
      Dezimal d;
      dezimalInit(&d);
      bool ok = dezimalOfBoxed(b, &d);
      if (ok) *out = dezimalToKomma(&d);
      dezimalClear(&d);
      return ok;
    }
    default:
      return false;
  }
}

// ---- Natural order ------------------------------------------------------------------------

// An element as the natural order sees it.
struct SortKey {
  enum Klasse : uint8_t { notBoxed, number, text, other } klasse;
  uint8_t inner;
  double num;
  std::string_view bytes;
  uintptr_t h;
};

SortKey sortKeyOf(uintptr_t h) {
  SortKey k{SortKey::notBoxed, 0, 0.0, {}, h};
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (b == nullptr) return k;
  k.inner = b->inner;
  if (numericValueOfBoxed(b, &k.num)) k.klasse = SortKey::number;
  else if (b->inner == IVText) k.klasse = SortKey::text, k.bytes = lookupString(b->textHandle);
  else k.klasse = SortKey::other;
  return k;
}

// Unsigned bytes, a proper prefix first.
inline int compareBytes(std::string_view x, std::string_view y) {
  size_t n = x.size() < y.size() ? x.size() : y.size();
  int c = n == 0 ? 0 : std::memcmp(x.data(), y.data(), n);
  if (c != 0) return c;
  return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

// naturalCompareBoxed over keys: -1, 0 or 1, or false with the message.
bool naturalCompareBoxed(const SortKey &a, const SortKey &b, int *out, std::string *msg) {
  if (a.klasse == SortKey::notBoxed || b.klasse == SortKey::notBoxed) {
    *msg = "interner Fehler: leerer BoxedValue im Sortier-Vergleich";
    return false;
  }
  if (a.klasse == SortKey::number && b.klasse == SortKey::number) {
    *out = a.num < b.num ? -1 : a.num > b.num ? 1 : 0;  // NaN equals everything
    return true;
  }
  if (a.klasse == SortKey::text && b.klasse == SortKey::text) {
    *out = compareBytes(a.bytes, b.bytes);
    return true;
  }
  *msg = fmt::format(
      "Sortier-Vergleich zwischen {} und {} nicht definiert — gib eine eigene Vergleichs-Funktion mit",
      innerTagName(a.inner), innerTagName(b.inner));
  return false;
}

// A stable sort of n (key, handle) items by key with `less`, the handles written to dst.
//
// When the keys are totally preordered (numbers without NaN, texts) no comparison can fail
// and the stable order is unique, so any stable sort yields the one the list library's own
// sort would: the faster std::stable_sort is used then. NaN, equal to everything, breaks
// transitivity, and there only the library's own sort gives its result.
template <typename Item, typename Less>
void sortItems(Item *items, size_t n, uint64_t *dst, bool totalOrder, Less less) {
  if (totalOrder) std::stable_sort(items, items + n, less);
  else listeStableSort(items, static_cast<int64_t>(n), less);
  for (size_t i = 0; i < n; ++i) dst[i] = items[i].h;
}

// Lists of numbers only: true when sorted into dst.
bool sortNumbers(const uint64_t *src, size_t n, uint64_t *dst) {
  struct Item {
    double num;
    uintptr_t h;
  };
  std::unique_ptr<Item[]> items(new Item[n]);
  bool nan = false;
  for (size_t i = 0; i < n; ++i) {
    if (!numericValueOfBoxed(lookupBoxedValue(src[i]), &items[i].num)) return false;
    items[i].h = src[i];
    nan = nan || std::isnan(items[i].num);
  }
  sortItems(items.get(), n, dst, !nan, [](const Item &x, const Item &y) { return x.num < y.num; });
  return true;
}

// Lists of texts only: true when sorted into dst.
bool sortTexts(const uint64_t *src, size_t n, uint64_t *dst) {
  struct Item {
    std::string_view bytes;
    uintptr_t h;
  };
  std::unique_ptr<Item[]> items(new Item[n]);
  for (size_t i = 0; i < n; ++i) {
    const boxedValuePayload *b = lookupBoxedValue(src[i]);
    if (b == nullptr || b->inner != IVText) return false;
    items[i] = {lookupString(b->textHandle), src[i]};
  }
  sortItems(items.get(), n, dst, true,
            [](const Item &x, const Item &y) { return compareBytes(x.bytes, y.bytes) < 0; });
  return true;
}

// The n handles of src in the natural order, written to dst; false with the first failing
// comparison's message when a pair has no order.
bool naturalSort(const uint64_t *src, size_t n, uint64_t *dst, std::string *msg) {
  if (n < 2) {
    if (n > 0) dst[0] = src[0];
    return true;
  }
  if (sortNumbers(src, n, dst) || sortTexts(src, n, dst)) return true;
  std::vector<SortKey> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) keys.push_back(sortKeyOf(src[i]));
  // After the first failure every question answers false without comparing.
  bool failed = false;
  auto less = [&](const SortKey &x, const SortKey &y) {
    if (failed) return false;
    int c;
    if (!naturalCompareBoxed(x, y, &c, msg)) {
      failed = true;
      return false;
    }
    return c < 0;
  };
  listeStableSort(keys.data(), static_cast<int64_t>(n), less);
  if (failed) return false;
  for (size_t i = 0; i < n; ++i) dst[i] = keys[i].h;
  return true;
}

// Both sorts: the sorted handles go into a new slot array, which becomes the new list's or,
// in place, the list's own; on an error nothing changes. Slots of value kinds read as null.
uintptr_t naturalSorted(uintptr_t h, bool inPlace, int64_t line, int64_t col) {
  int64_t n = listLen(h);
  std::vector<uint64_t> nulls;
  const uint64_t *src = nullptr;
  if (n > 0 && listKind(h) == listElemHandle) {
    src = listObj(h)->dataPtr;
  } else {
    nulls.assign(static_cast<size_t>(n), 0);
    src = nulls.data();
  }
  uint64_t *dst = allocListData(listElemHandle, n);
  if (n > 0 && dst == nullptr) return 0;
  std::string msg;
  uintptr_t r = 0;
  if (!naturalSort(src, static_cast<size_t>(n), dst, &msg))
    throwListe(inPlace ? "sortiere" : "sortiert", msg, line, col);
  else if (inPlace) listReplaceSlots(h, listElemHandle, dst, n);
  else r = listAdoptSlots(listElemHandle, dst, n);
  keepReachable(h);
  return r;
}

// ---- Aggregates ---------------------------------------------------------------------------

// Number kinds of a sum, widest last.
enum NumKind { numGanz = 0, numKomma = 1, numDezimal = 2 };

// The index of the first element without a numeric value, or -1.
int64_t firstNonNumeric(const std::vector<uintptr_t> &seq) {
  for (size_t i = 0; i < seq.size(); ++i) {
    double v;
    if (!numericValueOfBoxed(lookupBoxedValue(seq[i]), &v)) return static_cast<int64_t>(i);
  }
  return -1;
}

void throwNotNumbers(const char *op, const std::vector<uintptr_t> &seq, int64_t i, int64_t line,
                     int64_t col) {
  throwListe(op,
             fmt::format("erwartet Zahlen, Element {} ist {}", i,
                         innerTagNameOf(seq[static_cast<size_t>(i)])),
             line, col);
}

// r = the exact integer v.
void dezimalSetInt128(Dezimal *r, __int128 v) {
  bool neg = v < 0;
  unsigned __int128 m =
      neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  mpz_set_ui(r->c, static_cast<unsigned long>(m >> 64));
  mpz_mul_2exp(r->c, r->c, 64);
  mpz_add_ui(r->c, r->c, static_cast<unsigned long>(m & ~uint64_t{0}));
  if (neg) mpz_neg(r->c, r->c);
  r->e = 0;
}

// The exact sum of elements that all have numeric values: integers exactly, doubles through
// their shortest decimal, decimals from their text.
void exactSum(const std::vector<uintptr_t> &seq, Dezimal *sum) {
  __int128 ganz = 0;
  Dezimal x;
  dezimalInit(&x);
  for (uintptr_t h : seq) {
    const boxedValuePayload *b = lookupBoxedValue(h);
    if (b->inner == IVGanz) {
      ganz += b->ganzVal;
      continue;
    }
    if (b->inner == IVKomma) dezimalFromKommaShortest(b->kommaVal, &x);
    else dezimalOfBoxed(b, &x);
    dezimalAdd(sum, sum, &x);
  }
  dezimalSetInt128(&x, ganz);
  dezimalAdd(sum, sum, &x);
  dezimalClear(&x);
}

// A new boxed decimal of the value's text form.
uintptr_t boxedDezimal(const Dezimal *d) {
  uintptr_t t = dezimalTextRecord(d);
  return t == 0 ? 0 : tolvo_wert_dezimal(t);
}

uintptr_t extremumBoxed(uintptr_t h, const char *opName, bool pickGreater, int64_t line,
                        int64_t col) {
  std::vector<uintptr_t> seq = boxedAnyList(h);
  if (seq.empty()) {
    throwListe(opName, fmt::format("{} einer leeren Liste nicht definiert", opName), line, col);
    return 0;
  }
  std::vector<double> values(seq.size());
  for (size_t i = 0; i < seq.size(); ++i) {
    if (!numericValueOfBoxed(lookupBoxedValue(seq[i]), &values[i])) {
      throwListe(opName, fmt::format("Element {} ist {}, erwartet Zahl", i, innerTagNameOf(seq[i])),
                 line, col);
      return 0;
    }
  }
  // Only a strictly better value replaces the best: ties keep the first, NaN never wins.
  size_t best = 0;
  for (size_t i = 1; i < seq.size(); ++i)
    if (pickGreater ? values[i] > values[best] : values[i] < values[best]) best = i;
  return seq[best];
}

}  // namespace

// ---- Natural sort -------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_sortiert(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  return naturalSorted(h, false, line, col);
}

extern "C" void tolvo_liste_sortiere(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  if (h != 0) naturalSorted(h, true, line, col);
}

// ---- Aggregates ---------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_summe(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  std::vector<uintptr_t> seq = boxedAnyList(h);
  __int128 ganz = 0;
  double komma = 0.0;
  int widest = numGanz;
  for (size_t i = 0; i < seq.size(); ++i) {
    const boxedValuePayload *b = lookupBoxedValue(seq[i]);
    double v;
    if (!numericValueOfBoxed(b, &v)) {
      throwNotNumbers("summe", seq, static_cast<int64_t>(i), line, col);
      return 0;
    }
    if (b->inner == IVGanz) ganz += b->ganzVal;
    komma += v;
    int kind = b->inner == IVGanz ? numGanz : b->inner == IVKomma ? numKomma : numDezimal;
    if (kind > widest) widest = kind;  // the widest kind met so far: ganz < komma < dezimal
  }
  if (widest == numKomma) return boxedKomma(komma);
  if (widest == numGanz) {
    // The exact sum of integers must not wrap to a wrong number.
    if (ganz < INT64_MIN || ganz > INT64_MAX) {
      tolvo_throw_overflow("+", line, col);
      return 0;
    }
    return boxedGanz(static_cast<int64_t>(ganz));
  }
  Dezimal sum;
  dezimalInit(&sum);
  exactSum(seq, &sum);
  uintptr_t r = boxedDezimal(&sum);
  dezimalClear(&sum);
  return r;
}

extern "C" uintptr_t tolvo_liste_minimum(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  return extremumBoxed(h, "minimum", false, line, col);
}

extern "C" uintptr_t tolvo_liste_maximum(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  return extremumBoxed(h, "maximum", true, line, col);
}

extern "C" uintptr_t tolvo_liste_mittel(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  std::vector<uintptr_t> seq = boxedAnyList(h);
  if (seq.empty()) {
    throwListe("mittel", "Mittel einer leeren Liste nicht definiert", line, col);
    return 0;
  }
  int64_t bad = firstNonNumeric(seq);
  if (bad >= 0) {
    throwNotNumbers("mittel", seq, bad, line, col);
    return 0;
  }
  Dezimal sum, count;
  dezimalInit(&sum);
  dezimalInit(&count);
  exactSum(seq, &sum);
  dezimalSetGanz(&count, static_cast<int64_t>(seq.size()));
  dezimalDiv(&sum, &sum, &count);
  uintptr_t r = boxedDezimal(&sum);
  dezimalClear(&sum);
  dezimalClear(&count);
  return r;
}
