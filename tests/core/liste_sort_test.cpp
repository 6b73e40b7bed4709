// The natural-order sort and the numeric aggregates of boxed lists.
#include <gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/liste_bib.h"
#include "core/sortierung.h"
#include "testutil.h"

using tt::str;
using tt::text;

namespace {
// Containers of handles that the collector sees: the test's fresh boxed values live only
// there, and the stress build collects before every allocation.
template <typename T>
struct RootAlloc {
  using value_type = T;
  // An allocator whose buffers come from GC_MALLOC_UNCOLLECTABLE. The collector scans them for
  // handles but never frees them, so boxed values held only in these vectors stay alive.
  RootAlloc() = default;
  template <typename U>
  RootAlloc(const RootAlloc<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(GC_MALLOC_UNCOLLECTABLE(n * sizeof(T))); }
  void deallocate(T *p, size_t) { GC_FREE(p); }
  // A stateless allocator: any two instances can free each other's memory, so equality is always
  // true.
  template <typename U>
  bool operator==(const RootAlloc<U> &) const {
    return true;
  }
};
template <typename T>
using Rooted = std::vector<T, RootAlloc<T>>;
using Handles = Rooted<uintptr_t>;

// Helpers that box an integer, a double, a decimal parsed from text, a text and a truth value.
uintptr_t G(int64_t v) { return tolvo_wert_ganz(v); }
uintptr_t K(double v) { return tolvo_wert_komma(v); }
uintptr_t D(const char *s) { return tolvo_wert_dezimal(text(s)); }
uintptr_t T(const char *s) { return tolvo_wert_text(text(s)); }
uintptr_t B(bool v) { return tolvo_wert_bool(v ? 1 : 0); }

// Appends each boxed handle with the text appender, giving a list of the handles themselves.
uintptr_t boxed(const Handles &elems) {
  uintptr_t l = tolvo_list_create();
  for (uintptr_t e : elems) tolvo_list_append_text(l, e);
  return l;
}
// Copies the stored handles into a rooted vector so the tests can compare them after collections.
Handles slots(uintptr_t l) {
  const tolvoListObj *o = listObj(l);
  return Handles(o->dataPtr, o->dataPtr + o->len);
}
// "kind:display" of a boxed value.
std::string describe(uintptr_t h) {
  // Pairs the inner kind name with the nested display, for example "dezimal:1.5".
  return std::string(innerTagNameOf(h)) + ":" + displayBoxedNested(h);
}

const char *const noOrder = " nicht definiert — gib eine eigene Vergleichs-Funktion mit";
}  // namespace

// Numbers of different kinds are compared by value: 1.5 < 2 < 3. Texts are compared byte by byte,
// so "B" comes before "a". Equal values such as 1.0 and 1 keep their input order, and the result
// holds the input handles.
TEST(ListeSort, NaturalOrderKeepsHandlesAndIsStable) {
  uintptr_t g3 = G(3), k15 = K(1.5), d2 = D("2");
  EXPECT_EQ(slots(tolvo_liste_sortiert(boxed({g3, k15, d2}), 1, 1)), (Handles{k15, d2, g3}));

  uintptr_t b = T("b"), B_ = T("B"), a = T("a");
  EXPECT_EQ(slots(tolvo_liste_sortiert(boxed({b, B_, a}), 1, 1)), (Handles{B_, a, b}));

  // Equal values of any kind keep their input order.
  uintptr_t two = G(2), one = K(1.0), twoK = K(2.0), oneG = G(1);
  EXPECT_EQ(slots(tolvo_liste_sortiert(boxed({two, one, twoK, oneG}), 1, 1)),
            (Handles{one, oneG, two, twoK}));

  // Unsigned bytes (ä after z), a proper prefix first.
  uintptr_t ae = T("ä"), z = T("z"), ab = T("ab"), a1 = T("a");
  EXPECT_EQ(slots(tolvo_liste_sortiert(boxed({ae, z, ab, a1}), 1, 1)), (Handles{a1, ab, z, ae}));

  // NaN equals everything, so nothing moves past it.
  uintptr_t nan = K(NAN), g1 = G(1);
  EXPECT_EQ(slots(tolvo_liste_sortiert(boxed({g3, nan, g1}), 1, 1)), (Handles{g3, nan, g1}));
}

// The copying sort returns a new list with capacity 2 and leaves the input alone, while the
// in-place form swaps the two handles. A lone bool, which would fail any comparison, raises
// nothing.
TEST(ListeSort, CopyAndInPlaceForms) {
  uintptr_t in = boxed({G(2), G(1)});
  Handles before = slots(in);
  uintptr_t out = tolvo_liste_sortiert(in, 1, 1);
  EXPECT_NE(out, in);
  EXPECT_EQ(slots(in), before);
  EXPECT_EQ(listObj(out)->cap, 2);

  tolvo_liste_sortiere(in, 1, 1);
  EXPECT_EQ(slots(in), (Handles{before[1], before[0]}));

  // Fewer than two elements are never compared.
  uintptr_t one = boxed({B(true)});
  uintptr_t copy = tolvo_liste_sortiert(one, 1, 1);
  EXPECT_EQ(tt::takeError(), "");
  EXPECT_NE(copy, one);
  EXPECT_EQ(slots(copy), slots(one));
  uintptr_t empty = tolvo_liste_sortiert(0, 1, 1);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(tolvo_liste_länge(empty), 0);
  tolvo_liste_sortiere(0, 1, 1);  // nothing to do
  EXPECT_EQ(tt::takeError(), "");
}

// Sizes across the block and merge boundaries, many equal keys, numbers of all three kinds:
// the result is the stable order by value.
TEST(ListeSort, MatchesAStableSortByValue) {
  // The same linear congruential generator as the closure tests. The values 0 to 16 minus 8 give v
  // from -8 to 8.
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  for (int n : {2, 19, 20, 21, 39, 40, 41, 61, 100, 257, 1000}) {
    Handles elems;
    Rooted<std::pair<double, uintptr_t>> want;
    for (int i = 0; i < n; ++i) {
      int v = static_cast<int>(next() % 17) - 8;
      // The kinds rotate ganz, komma, dezimal by position, so equal values of mixed kinds meet
      // often.
      uintptr_t e = i % 3 == 0 ? G(v) : i % 3 == 1 ? K(v) : D(std::to_string(v).c_str());
      elems.push_back(e);
      want.push_back({static_cast<double>(v), e});
    }
    std::stable_sort(want.begin(), want.end(), [](auto &x, auto &y) { return x.first < y.first; });
    Handles order;
    for (auto &w : want) order.push_back(w.second);
    uintptr_t l = boxed(elems);
    EXPECT_EQ(slots(tolvo_liste_sortiert(l, 1, 1)), order) << n;
    tolvo_liste_sortiere(l, 1, 1);
    EXPECT_EQ(slots(l), order) << n;

    // Texts too.
    Handles texts;
    Rooted<std::pair<std::string, uintptr_t>> wantT;
    for (int i = 0; i < n; ++i) {
      // Texts of length 0 to 2 repeating one of a, b or c, including empty texts and many equal
      // keys.
      std::string s(static_cast<size_t>(next() % 3), static_cast<char>('a' + next() % 3));
      texts.push_back(T(s.c_str()));
      wantT.push_back({s, texts.back()});
    }
    std::stable_sort(wantT.begin(), wantT.end(),
                     [](auto &x, auto &y) { return x.first < y.first; });
    order.clear();
    for (auto &w : wantT) order.push_back(w.second);
    EXPECT_EQ(slots(tolvo_liste_sortiert(boxed(texts), 1, 1)), order) << n;
  }
}

// NaN equals everything, which leaves the order intransitive: the result is the one the
// library's own block-and-merge sort gives, which other stable sorts do not reproduce.
TEST(ListeSort, WithNaNTheResultIsTheMergeSorts) {
  // Every seventh element starting at i = 3 is NaN, and the others are (i·37) % 23.
  struct Item {
    double v;
    uintptr_t h;
  };
  Rooted<Item> items;
  Handles elems;
  for (int i = 0; i < 90; ++i) {
    double v = i % 7 == 3 ? NAN : static_cast<double>((i * 37) % 23);
    elems.push_back(K(v));
    items.push_back({v, elems.back()});
  }
  Rooted<Item> other = items;
  auto less = [](const Item &x, const Item &y) { return x.v < y.v; };
  // The library's listeStableSort and std::stable_sort get the same comparison. ASSERT_NE proves
  // the two orders really differ, so matching the first is a real check.
  listeStableSort(items.data(), static_cast<int64_t>(items.size()), less);
  std::stable_sort(other.begin(), other.end(), less);
  Handles want, notWant;
  for (size_t i = 0; i < items.size(); ++i)
    want.push_back(items[i].h), notWant.push_back(other[i].h);
  ASSERT_NE(want, notWant);
  EXPECT_EQ(slots(tolvo_liste_sortiert(boxed(elems), 1, 1)), want);
}

// A failed comparison names the later element's kind first; [ganz, text] gives "text und ganz".
// The copy returns 0 with an error that carries the given row and column, and the in-place form
// leaves the same storage and elements.
TEST(ListeSort, FirstFailingComparisonNamesTheLaterKindFirst) {
  struct Case {
    Handles elems;
    std::string detail;
  };
  Handles numbers20, numbersThenTexts;
  for (int i = 0; i < 20; ++i) numbers20.push_back(G(i));
  numbersThenTexts = numbers20;
  for (int i = 0; i < 5; ++i) numbersThenTexts.push_back(T("x"));
  // The second block is sorted by insertion first: its own pair fails before any merge.
  Handles boolThenText = numbers20;
  // The bool and text form the second block's own failing pair, ahead of any comparison with the
  // integers.
  boolThenText.push_back(B(true));
  boolThenText.push_back(T("t"));
  Case cases[] = {
      {{G(1), T("a")}, "Sortier-Vergleich zwischen text und ganz"},
      {{B(true), B(false)}, "Sortier-Vergleich zwischen bool und bool"},
      {{G(1), D("kein")}, "Sortier-Vergleich zwischen dezimal und ganz"},
      {{tolvo_wert_nichts(), T("a")}, "Sortier-Vergleich zwischen text und nichts"},
      {numbersThenTexts, "Sortier-Vergleich zwischen text und ganz"},
      {boolThenText, "Sortier-Vergleich zwischen text und bool"},
  };
  for (const Case &c : cases) {
    uintptr_t l = boxed(c.elems);
    EXPECT_EQ(tolvo_liste_sortiert(l, 4, 9), 0u);
    uintptr_t e = tolvo_thrown_handle_load();
    EXPECT_EQ(tolvo_fehler_zeile(e), 4);
    EXPECT_EQ(tolvo_fehler_spalte(e), 9);
    EXPECT_EQ(tt::takeError(), "liste.sortiert: " + c.detail + noOrder);

    const tolvoListObj *o = listObj(l);
    uint64_t *data = o->dataPtr;
    tolvo_liste_sortiere(l, 1, 1);
    EXPECT_EQ(tt::takeError(), "liste.sortiere: " + c.detail + noOrder);
    EXPECT_EQ(o->dataPtr, data);  // untouched, not rewritten
    EXPECT_EQ(slots(l), c.elems);
  }
  // Slots of a value list read as null handles, which are not boxed values.
  uintptr_t raw = tolvo_liste_gefüllt_ganz(2, 7, 1, 1);
  // The kind of the value list stays ganz after the failure.
  EXPECT_EQ(tolvo_liste_sortiert(raw, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(),
            "liste.sortiert: interner Fehler: leerer BoxedValue im Sortier-Vergleich");
  EXPECT_EQ(listObj(raw)->elemKind, uint32_t{listElemGanz});
}

TEST(ListeSumme, KindOfTheResultFollowsTheWidestElement) {
  struct Case {
    Handles elems;
    std::string want;
  };
  // An empty list sums to ganz 0. Any komma makes the result a double, and any dezimal makes it an
  // exact decimal. INT64_MAX+1-1 stays ganz because the exact total fits, while with a dezimal the
  // same total 9223372036854775808 is kept exactly.
  Case cases[] = {
      {{}, "ganz:0"},
      {{G(1), G(2)}, "ganz:3"},
      {{G(1), K(0.5)}, "komma:1.5"},
      {{K(0.1), K(0.2)}, "komma:0.30000000000000004"},  // the double sum
      {{G(1), K(0.1), D("0.2")}, "dezimal:1.3"},        // exact: 0.1 as its shortest decimal
      {{D("1.50"), D("2.50")}, "dezimal:4"},
      {{D("-0.25"), G(-1)}, "dezimal:-1.25"},
      {{G(INT64_MAX), G(1), G(-1)}, "ganz:9223372036854775807"},  // exact sum in range
      {{G(INT64_MAX), G(1), K(0.0)}, "komma:9.223372036854776e+18"},
      {{G(INT64_MAX), G(1), D("0")}, "dezimal:9223372036854775808"},
  };
  for (const Case &c : cases) {
    uintptr_t r = tolvo_liste_summe(boxed(c.elems), 1, 1);
    EXPECT_EQ(tt::takeError(), "");
    EXPECT_EQ(describe(r), c.want);
  }
  // The null handle also sums to ganz 0.
  EXPECT_EQ(describe(tolvo_liste_summe(0, 1, 1)), "ganz:0");
}

TEST(ListeSumme, ErrorsAndOverflow) {
  // Errors give the index of the first non-number and its kind. A value-list slot reports "?", and
  // D("1e") is reported as a dezimal.
  EXPECT_EQ(tolvo_liste_summe(boxed({G(1), T("x")}), 3, 4), 0u);
  EXPECT_EQ(tt::takeError(), "liste.summe: erwartet Zahlen, Element 1 ist text");
  EXPECT_EQ(tolvo_liste_summe(tolvo_liste_gefüllt_ganz(1, 5, 1, 1), 3, 4), 0u);
  EXPECT_EQ(tt::takeError(), "liste.summe: erwartet Zahlen, Element 0 ist ?");
  EXPECT_EQ(tolvo_liste_summe(boxed({G(1), D("1e")}), 3, 4), 0u);
  EXPECT_EQ(tt::takeError(), "liste.summe: erwartet Zahlen, Element 1 ist dezimal");

  // Integers whose exact sum leaves 64 bits do not wrap: the overflow of compiled arithmetic.
  for (auto elems : {Handles{G(INT64_MAX), G(1)}, Handles{G(INT64_MIN), G(-1)},
                     Handles{G(INT64_MAX), G(INT64_MAX), G(INT64_MAX)}}) {
    // Exact totals outside 64 bits raise the arithmetic overflow at the given row and column:
    // MAX+1, MIN-1 and 3·MAX.
    EXPECT_EQ(tolvo_liste_summe(boxed(elems), 7, 8), 0u);
    uintptr_t e = tolvo_thrown_handle_load();
    EXPECT_EQ(tolvo_fehler_zeile(e), 7);
    EXPECT_EQ(tolvo_fehler_spalte(e), 8);
    EXPECT_EQ(tt::takeError(), "Überlauf in Ganz-Arithmetik bei +");
  }
}

// Minimum and maximum return the element's own handle, and on ties the first one wins. A NaN never
// replaces the current best, and a NaN in first place stays because no comparison with it says
// another is better.
TEST(ListeExtremum, ElementItselfFirstOfTiesAndNaNNeverWins) {
  uintptr_t one = G(1), three = G(3), threeK = K(3.0);
  EXPECT_EQ(tolvo_liste_maximum(boxed({one, three, threeK}), 1, 1), three);
  EXPECT_EQ(tolvo_liste_minimum(boxed({three, threeK, one}), 1, 1), one);
  uintptr_t oneK = K(1.0), oneG = G(1), half = D("0.5");
  EXPECT_EQ(tolvo_liste_minimum(boxed({oneK, oneG}), 1, 1), oneK);
  EXPECT_EQ(tolvo_liste_minimum(boxed({oneK, half}), 1, 1), half);
  uintptr_t nan = K(NAN), five = G(5), zero = G(0);
  EXPECT_EQ(tolvo_liste_maximum(boxed({nan, one, five}), 1, 1), nan);
  EXPECT_EQ(tolvo_liste_minimum(boxed({one, nan, zero}), 1, 1), zero);
  EXPECT_EQ(tolvo_liste_maximum(boxed({one, nan}), 1, 1), one);
  EXPECT_EQ(tt::takeError(), "");
}

// Empty and null lists are errors. All elements are checked first, so [9, 1, "z", nichts] reports
// element 2.
TEST(ListeExtremum, Errors) {
  EXPECT_EQ(tolvo_liste_minimum(boxed({}), 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "liste.minimum: minimum einer leeren Liste nicht definiert");
  EXPECT_EQ(tolvo_liste_maximum(0, 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "liste.maximum: maximum einer leeren Liste nicht definiert");
  EXPECT_EQ(tolvo_liste_minimum(boxed({G(1), B(true)}), 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "liste.minimum: Element 1 ist bool, erwartet Zahl");
  // Every element is checked before the best is looked for.
  EXPECT_EQ(tolvo_liste_maximum(boxed({G(9), G(1), T("z"), tolvo_wert_nichts()}), 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "liste.maximum: Element 2 ist text, erwartet Zahl");
}

// Exact sum divided by count, rounded to 16 places with halves away from zero: 5/3 =
// 1.6666666666666667 and 2·MAX/2 = MAX exactly. 1e-16/2 rounds up to 1e-16, but 9e-17/2 = 4.5e-17
// rounds to 0.
TEST(ListeMittel, ExactSumDividedTo16Places) {
  struct Case {
    Handles elems;
    const char *want;
  };
  Case cases[] = {
      {{G(1), G(2), G(2)}, "1.6666666666666667"},
      {{G(1), G(2)}, "1.5"},
      {{G(2), G(4)}, "3"},
      {{G(-1), G(-2)}, "-1.5"},
      {{K(0.1), K(0.2)}, "0.15"},
      {{G(INT64_MAX), G(INT64_MAX)}, "9223372036854775807"},
      {{D("0.0000000000000001"), G(0)}, "0.0000000000000001"},  // a half rounds away from zero
      {{D("-0.0000000000000001"), G(0)}, "-0.0000000000000001"},
      {{D("0.00000000000000009"), G(0)}, "0"},  // below the half
      {{G(2), G(1), G(1)}, "1.3333333333333333"},
  };
  for (const Case &c : cases) {
    uintptr_t r = tolvo_liste_mittel(boxed(c.elems), 1, 1);
    EXPECT_EQ(tt::takeError(), "");
    EXPECT_EQ(describe(r), std::string("dezimal:") + c.want);
  }
  // An empty list or a non-number element is an error, and the result is 0.
  EXPECT_EQ(tolvo_liste_mittel(boxed({}), 5, 6), 0u);
  EXPECT_EQ(tt::takeError(), "liste.mittel: Mittel einer leeren Liste nicht definiert");
  EXPECT_EQ(tolvo_liste_mittel(boxed({G(1), T("a")}), 5, 6), 0u);
  EXPECT_EQ(tt::takeError(), "liste.mittel: erwartet Zahlen, Element 1 ist text");
}

// The input exists only as the argument; the sorted copy and the new sums must hold what they
// name after collections (in the stress build one runs before every allocation).
namespace {
// Because 7 and 40 share no factor, (i·7) % 40 visits t0 to t39 once each, in shuffled order.
__attribute__((noinline)) uintptr_t freshBoxedTexts(int n) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < n; ++i)
    tolvo_list_append_text(l, T(("t" + std::to_string((i * 7) % n)).c_str()));
  return l;
}
}  // namespace

// After collections the sorted copy still holds all 40 texts in byte order, with quotes in the
// display. The sum 1+0.5 and the mean (1+2)/2 both read dezimal 1.5.
TEST(ListeSortHalt, ResultsHoldTheirElements) {
  constexpr int n = 40;
  uintptr_t sorted = tolvo_liste_sortiert(freshBoxedTexts(n), 1, 1);
  uintptr_t sum = tolvo_liste_summe(boxed({G(1), D("0.5")}), 1, 1);
  uintptr_t mean = tolvo_liste_mittel(boxed({G(1), G(2)}), 1, 1);
  GC_gcollect();
  for (int i = 0; i < 200; ++i) T("MÜLL-MÜLL-MÜLL");
  GC_gcollect();
  Handles got = slots(sorted);
  ASSERT_EQ(got.size(), size_t{n});
  std::vector<std::string> want;
  for (int i = 0; i < n; ++i) want.push_back("t" + std::to_string(i));
  std::sort(want.begin(), want.end());
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(displayBoxedNested(got[static_cast<size_t>(i)]),
              "\"" + want[static_cast<size_t>(i)] + "\"");
  EXPECT_EQ(describe(sum), "dezimal:1.5");
  EXPECT_EQ(describe(mean), "dezimal:1.5");
}
