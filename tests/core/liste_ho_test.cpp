// The higher-order list operations with closures written as compiled code writes them: a
// collector record whose word 0 is the code, called with the record first.
#include <gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/listmap.h"
#include "testutil.h"
#include "tolvo/compiled.h"

using tt::bools;
using tt::ganze;
using tt::kommas;
using tt::str;
using tt::text;
using tt::texts;

namespace {
// Calls made through the closures, and what the last comparison was asked.
int64_t calls = 0;
int64_t askedX = 0, askedY = 0;

// Builds a closure record with exactly one capture slot and stores the capture there. Code that
// ignores its first argument never reads the slot. The default capture of 0 suits those closures.
uintptr_t closure(void *code, int64_t capture = 0) {
  uintptr_t c = tolvo_c_closure(code, 1);
  tolvo_c_captures(c)[0] = static_cast<uintptr_t>(capture);
  return c;
}
// Reads the single capture slot back, so one code function can act differently for each closure.
// answer returns it as a fixed comparison result, and raiseAt raises on the element equal to it.
int64_t capOf(int64_t clo) {
  return static_cast<int64_t>(tolvo_c_captures(static_cast<uintptr_t>(clo))[0]);
}

// ganz
int64_t twice(int64_t, int64_t x) { return ++calls, x * 2; }
// Answers 2 rather than 1 for "odd", so the tests show that any nonzero byte counts as true. The
// same trick is used with 3, 5, 7 and 9 in other predicates.
int8_t isOdd(int64_t, int64_t x) { return ++calls, static_cast<int8_t>(x % 2 != 0 ? 2 : 0); }
// Records the arguments of the latest call so the tests can see which element the sort passes as x
// and which as y. It then answers -1, 0 or 1 for ascending order.
int64_t ascending(int64_t, int64_t x, int64_t y) {
  ++calls;
  askedX = x, askedY = y;
  return x < y ? -1 : x > y ? 1 : 0;
}
// Ignores both elements and returns its capture, giving a comparator with one fixed answer for
// every pair.
int64_t answer(int64_t clo, int64_t, int64_t) { return ++calls, capOf(clo); }
int64_t plus(int64_t, int64_t a, int64_t x) { return ++calls, a + x; }
int64_t minus(int64_t, int64_t a, int64_t b) { return a - b; }
// text
int64_t shout(int64_t, int64_t t) {
  std::string s = str(static_cast<uintptr_t>(t)) + "!";
  return static_cast<int64_t>(text(s));
}
// The bool result of the comparison converts to 1 or 0 in the int8_t.
int8_t longer1(int64_t, int64_t t) { return str(static_cast<uintptr_t>(t)).size() > 1; }
int64_t byLength(int64_t, int64_t x, int64_t y) {
  return static_cast<int64_t>(str(static_cast<uintptr_t>(x)).size()) -
         static_cast<int64_t>(str(static_cast<uintptr_t>(y)).size());
}
int64_t concat(int64_t, int64_t a, int64_t b) {
  return static_cast<int64_t>(
      text(str(static_cast<uintptr_t>(a)) + str(static_cast<uintptr_t>(b))));
}
int64_t textLen(int64_t, int64_t t) {
  return static_cast<int64_t>(str(static_cast<uintptr_t>(t)).size());
}
double textHalf(int64_t, int64_t t) {
  return static_cast<double>(str(static_cast<uintptr_t>(t)).size()) / 2;
}
// Returns 7 for an empty text. The bool-producing maps store 1 for it, as the text-to-bool case
// checks.
int8_t textEmpty(int64_t, int64_t t) { return str(static_cast<uintptr_t>(t)).empty() ? 7 : 0; }
// komma
double half(int64_t, double x) { return x / 2; }
int8_t positive(int64_t, double x) { return x > 0; }
// Negative when x is larger, which gives a descending order.
int64_t kommaDesc(int64_t, double x, double y) { return x > y ? -1 : x < y ? 1 : 0; }
double kommaPlus(int64_t, double a, double x) { return a + x; }
int64_t kommaFloor(int64_t, double x) { return static_cast<int64_t>(x); }
int64_t kommaText(int64_t, double x) {
  return static_cast<int64_t>(text(std::to_string(static_cast<int>(x))));
}
// bool (truth values arrive widened to 32 bits)
int8_t notB(int64_t, int32_t x) { return ++calls, x == 0 ? -1 : 0; }
int8_t rejectAll(int64_t, int32_t) { return 0; }
// For truth values 0 and 1 this is -1 exactly when x is false and y is true.
int64_t falseFirst(int64_t, int32_t x, int32_t y) { return x - y; }
// Truthy answers come back as 5. The folds and zips over bool lists still yield exactly 1, as the
// bool family test checks.
int8_t andB(int64_t, int32_t a, int32_t x) { return ++calls, a != 0 && x != 0 ? 5 : 0; }
int64_t boolTen(int64_t, int32_t x) { return x * 10; }
double boolHalf(int64_t, int32_t x) { return x + 0.5; }
int64_t boolText(int64_t, int32_t x) { return static_cast<int64_t>(text(x ? "ja" : "nein")); }
// ganz to other types
double quarter(int64_t, int64_t x) { return x / 4.0; }
int64_t ganzText(int64_t, int64_t x) { return static_cast<int64_t>(text("#" + std::to_string(x))); }
int8_t ganzPositive(int64_t, int64_t x) { return x > 0 ? 3 : 0; }

// The list header's element kind, compared against the listElem* constants.
uint32_t kindOf(uintptr_t l) { return listObj(l)->elemKind; }
// Copies the len stored 64-bit words of any list, whatever their kind, so tests can compare
// payloads bit for bit.
std::vector<uint64_t> raw(uintptr_t l) {
  const tolvoListObj *o = listObj(l);
  return std::vector<uint64_t>(o->dataPtr, o->dataPtr + o->len);
}
std::vector<int64_t> ganzOf(uintptr_t l) {
  std::vector<int64_t> out;
  for (uint64_t r : raw(l)) out.push_back(static_cast<int64_t>(r));
  return out;
}
// memcpy reinterprets each stored word as a double without breaking strict aliasing.
std::vector<double> kommaOf(uintptr_t l) {
  std::vector<double> out;
  for (uint64_t r : raw(l)) {
    double d;
    std::memcpy(&d, &r, sizeof d);
    out.push_back(d);
  }
  return out;
}
// Treats every stored word as a text handle. Use it only on lists whose elements are texts.
std::vector<std::string> textOf(uintptr_t l) {
  std::vector<std::string> out;
  for (uint64_t r : raw(l)) out.push_back(str(static_cast<uintptr_t>(r)));
  return out;
}

// A class instance of class 1000 holding one integer.
uintptr_t instance(int64_t v) {
  // The payload is 8 bytes, just room for the one int64_t that fieldOf reads back.
  uintptr_t o = tolvo_class_alloc(8, 1000, nullptr);
  *static_cast<int64_t *>(tolvo_class_payload(o)) = v;
  return o;
}
int64_t fieldOf(int64_t o) {
  return *static_cast<int64_t *>(tolvo_class_payload(static_cast<uintptr_t>(o)));
}
int64_t objField(int64_t, int64_t o) { return fieldOf(o); }
double objHalf(int64_t, int64_t o) { return fieldOf(o) / 2.0; }
int8_t objOdd(int64_t, int64_t o) { return fieldOf(o) % 2 != 0; }
// Allocates a fresh instance with the field plus one, so mapping yields new handles rather than
// the inputs.
int64_t objNext(int64_t, int64_t o) { return static_cast<int64_t>(instance(fieldOf(o) + 1)); }
int64_t objSum(int64_t, int64_t a, int64_t o) { return a + fieldOf(o); }
double objSumK(int64_t, double a, int64_t o) { return a + fieldOf(o) / 2.0; }
int64_t objPair(int64_t, int64_t a, int64_t b) { return fieldOf(a) * 10 + fieldOf(b); }
double objRatio(int64_t, int64_t a, int64_t b) {
  return static_cast<double>(fieldOf(a)) / fieldOf(b);
}
int8_t objLess(int64_t, int64_t a, int64_t b) { return fieldOf(a) < fieldOf(b) ? 9 : 0; }

// Each instance handle is appended with the text appender, so the list holds the object handles
// themselves.
uintptr_t instances(std::initializer_list<int64_t> vs) {
  uintptr_t l = tolvo_list_create();
  for (int64_t v : vs) tolvo_list_append_text(l, instance(v));
  return l;
}
}  // namespace

// Covers the integer map, filter, in-place filter, fold and zip. The copying forms leave the input
// alone and size the result exactly: cap is 3 for three results. The closure runs once per
// element.
TEST(ListeHo, MapFilterFoldZipOfGanz) {
  calls = 0;
  uintptr_t in = ganze({1, 2, 3});
  uintptr_t m = tolvo_liste_abgebildet_ganz(in, closure((void *)twice));
  EXPECT_EQ(ganzOf(m), (std::vector<int64_t>{2, 4, 6}));
  EXPECT_EQ(kindOf(m), uint32_t{listElemGanz});
  EXPECT_EQ(listObj(m)->cap, 3);
  EXPECT_EQ(ganzOf(in), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(calls, 3);

  uintptr_t f = tolvo_liste_gefiltert_ganz(ganze({1, 2, 3, 5}), closure((void *)isOdd));
  EXPECT_EQ(ganzOf(f), (std::vector<int64_t>{1, 3, 5}));
  EXPECT_EQ(listObj(f)->cap, 3);

  uintptr_t g = ganze({4, 5, 6, 7});
  uint64_t *oldData = listObj(g)->dataPtr;
  // The in-place filter returns 0, keeps only 5 and 7, and moves them into new storage of exactly
  // two slots.
  EXPECT_EQ(tolvo_liste_filtere_ganz(g, closure((void *)isOdd)), 0u);
  EXPECT_EQ(ganzOf(g), (std::vector<int64_t>{5, 7}));
  EXPECT_EQ(listObj(g)->cap, 2);
  EXPECT_NE(listObj(g)->dataPtr, oldData);

  // Fold from 10 with plus: 10+1=11, 11+2=13, 13+3=16.
  EXPECT_EQ(tolvo_liste_gesammelt_ganz(ganze({1, 2, 3}), 10, closure((void *)plus)), 16);
  // The zip stops at the shorter list, 3 elements, and passes the first list's element as the left
  // operand: 10-1, 20-2, 30-3.
  uintptr_t z = tolvo_liste_gezippt_mit_ganz(ganze({10, 20, 30}), ganze({1, 2, 3, 4, 5}),
                                             closure((void *)minus));
  EXPECT_EQ(ganzOf(z), (std::vector<int64_t>{9, 18, 27}));
}

// Each operation given an empty list, or the null handle 0, returns a distinct new empty list of
// the empty kind. It never calls the closure, even when the other zip operand is non-empty or of
// another kind.
TEST(ListeHo, EmptyListsMakeNewEmptyListsWithoutCalls) {
  calls = 0;
  uintptr_t c = closure((void *)twice);
  uintptr_t e = tolvo_liste_gefüllt_ganz(0, 0, 1, 1);
  for (uintptr_t r : {tolvo_liste_abgebildet_ganz(e, c), tolvo_liste_abgebildet_ganz(0, c),
                      tolvo_liste_gefiltert_ganz(e, c), tolvo_liste_sortiert_ganz_cmp(e, c),
                      tolvo_liste_gezippt_mit_ganz(e, ganze({1}), c),
                      tolvo_liste_gezippt_mit_ganz(ganze({1}), 0, c),
                      tolvo_liste_gezippt_mit_ganz(kommas({1.0}), e, c)}) {
    ASSERT_NE(r, 0u);
    EXPECT_NE(r, e);
    EXPECT_EQ(tolvo_liste_länge(r), 0);
    EXPECT_EQ(kindOf(r), uint32_t{listElemEmpty});
  }
  // A fold over the null handle returns its start value, 2.5, unchanged.
  EXPECT_EQ(tolvo_liste_gesammelt_komma(0, 2.5, c), 2.5);
  EXPECT_EQ(calls, 0);
}

// An operation for one element kind, given a list of another kind, hands back the same list
// untouched and calls nothing. A fold in that case returns its start value. The zip checks both
// operands and returns the first.
TEST(ListeHo, ListsOfAnotherKind) {
  calls = 0;
  uintptr_t k = kommas({1.5, 2.5});
  std::vector<uint64_t> before = raw(k);
  EXPECT_EQ(tolvo_liste_abgebildet_ganz(k, closure((void *)twice)), k);
  EXPECT_EQ(tolvo_liste_gefiltert_ganz(k, closure((void *)isOdd)), k);
  EXPECT_EQ(tolvo_liste_filtere_ganz(k, closure((void *)isOdd)), 0u);
  EXPECT_EQ(tolvo_liste_gesammelt_ganz(k, 42, closure((void *)plus)), 42);
  uintptr_t a = texts({"a"});
  EXPECT_EQ(tolvo_liste_gezippt_mit_ganz(a, ganze({1}), closure((void *)minus)), a);
  uintptr_t g = ganze({1});
  EXPECT_EQ(tolvo_liste_gezippt_mit_ganz(g, k, closure((void *)minus)), g);
  EXPECT_EQ(tolvo_liste_abgebildet_text(k, closure((void *)shout)), k);
  EXPECT_EQ(tolvo_liste_abgebildet_klasse_ganz(k, closure((void *)objField)), k);
  EXPECT_EQ(tolvo_liste_gesammelt_bool(k, 0, closure((void *)andB)), 0);
  EXPECT_EQ(tolvo_liste_gesammelt_komma(ganze({1}), 1.25, closure((void *)kommaPlus)), 1.25);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(raw(k), before);
  EXPECT_EQ(kindOf(k), uint32_t{listElemKomma});

  // Sorts pass zeros and keep the elements with their own kind.
  uintptr_t s = tolvo_liste_sortiert_ganz_cmp(k, closure((void *)answer, -1));
  // With an answer of -1 for every pair, each right element moves before its left neighbour, so
  // two elements come out reversed.
  EXPECT_EQ(kindOf(s), uint32_t{listElemKomma});
  EXPECT_EQ(kommaOf(s), (std::vector<double>{2.5, 1.5}));  // every "right before left" moves
  calls = 0;
  // A text list sorted with the integer comparator makes one call, with both arguments read as 0.
  // The answer 0 keeps the order, and the result keeps the handle kind.
  uintptr_t t = tolvo_liste_sortiert_ganz_cmp(texts({"x", "y"}), closure((void *)ascending));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(askedX, 0);
  EXPECT_EQ(askedY, 0);
  EXPECT_EQ(textOf(t), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(kindOf(t), uint32_t{listElemHandle});
}

// For [1, 2] the single call is ascending(2, 1): the right element comes first. Only a negative
// answer moves it, so answers of 0 or 1 leave {3,1,2,3,0} unchanged.
TEST(ListeHo, SortAsksRightBeforeLeftAndOnlyNegativeMoves) {
  calls = 0;
  tolvo_liste_sortiert_ganz_cmp(ganze({1, 2}), closure((void *)ascending));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(askedX, 2);
  EXPECT_EQ(askedY, 1);

  uintptr_t in = ganze({3, 1, 2, 3, 0});
  EXPECT_EQ(ganzOf(tolvo_liste_sortiert_ganz_cmp(in, closure((void *)ascending))),
            (std::vector<int64_t>{0, 1, 2, 3, 3}));
  EXPECT_EQ(ganzOf(tolvo_liste_sortiert_ganz_cmp(in, closure((void *)answer, 0))),
            (std::vector<int64_t>{3, 1, 2, 3, 0}));
  EXPECT_EQ(ganzOf(tolvo_liste_sortiert_ganz_cmp(in, closure((void *)answer, 1))),
            (std::vector<int64_t>{3, 1, 2, 3, 0}));
  uint64_t *data = listObj(in)->dataPtr;
  // The in-place sort returns 0 and writes the sorted elements into new storage.
  EXPECT_EQ(tolvo_liste_sortiere_ganz_cmp(in, closure((void *)ascending)), 0u);
  EXPECT_EQ(ganzOf(in), (std::vector<int64_t>{0, 1, 2, 3, 3}));
  EXPECT_NE(listObj(in)->dataPtr, data);

  // "a" and "d" have equal length and keep their input order, which shows the sort is stable.
  uintptr_t tx = texts({"ccc", "a", "bb", "d"});
  EXPECT_EQ(textOf(tolvo_liste_sortiert_text_cmp(tx, closure((void *)byLength))),
            (std::vector<std::string>{"a", "d", "bb", "ccc"}));
  uintptr_t kx = kommas({1.5, -2.0, 3.25});
  tolvo_liste_sortiere_komma_cmp(kx, closure((void *)kommaDesc));
  EXPECT_EQ(kommaOf(kx), (std::vector<double>{3.25, 1.5, -2.0}));
  // falseFirst is negative only when the right element is false and the left is true, so all
  // falses move ahead: {0,0,1,1}.
  uintptr_t bx = bools({1, 0, 1, 0});
  EXPECT_EQ(raw(tolvo_liste_sortiert_bool_cmp(bx, closure((void *)falseFirst))),
            (std::vector<uint64_t>{0, 0, 1, 1}));
}

// Stable by the closure's answers on sizes around the block and merge boundaries, and any
// answers at all (contradicting ones included) end in a permutation after O(n log n) calls.
TEST(ListeHo, SortIsStableAndBoundedForAnyAnswers) {
  // A 64-bit linear congruential generator. Taking the top 31 bits keeps each value non-negative.
  uint64_t seed = 99;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int64_t>(seed >> 33);
  };
  for (int n : {20, 21, 40, 41, 77, 500, 3001}) {
    uintptr_t l = tolvo_list_create();
    std::vector<int64_t> vals;
    // Each value is key*100000+i, with key from 0 to 9 and i below 100000. For example, key 7 at
    // position 12 gives 700012, and dividing by 100000 recovers only the key.
    for (int i = 0; i < n; ++i) {
      // Key in the high part, position in the low part: the key alone is compared.
      vals.push_back((next() % 10) * 100000 + i);
      tolvo_list_append_ganz(l, vals.back());
    }
    std::vector<int64_t> want = vals;
    // The expected result is std::stable_sort by key alone, so equal keys must keep their
    // positions.
    std::stable_sort(want.begin(), want.end(),
                     [](int64_t x, int64_t y) { return x / 100000 < y / 100000; });
    struct Key {
      // The key difference is negative exactly when x's key is smaller.
      static int64_t cmp(int64_t, int64_t x, int64_t y) { return x / 100000 - y / 100000; }
    };
    EXPECT_EQ(ganzOf(tolvo_liste_sortiert_ganz_cmp(l, closure((void *)Key::cmp))), want) << n;

    struct Chaos {
      // The hash mixes both elements, the running call count and the capture n. Repeated questions
      // can therefore get different answers.
      static int64_t cmp(int64_t clo, int64_t x, int64_t y) {
        ++calls;
        uint64_t h =
            static_cast<uint64_t>(x * 31 + y * 17 + calls + capOf(clo)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<int64_t>(h >> 62) - 1;  // -1, 0, 1 or 2, unrelated to earlier answers
      }
    };
    calls = 0;
    uintptr_t s = tolvo_liste_sortiert_ganz_cmp(l, closure((void *)Chaos::cmp, n));
    std::vector<int64_t> got = ganzOf(s), sortedVals = vals;
    std::sort(got.begin(), got.end());
    std::sort(sortedVals.begin(), sortedVals.end());
    EXPECT_EQ(got, sortedVals) << n;
    double log2n = std::log2(static_cast<double>(n));
    // The call bound is 4·n·log2 n + 20·n. For n = 20 that is about 4·20·4.32 + 400 = 745 calls.
    EXPECT_LE(calls, static_cast<int64_t>(4 * n * log2n + 20 * n)) << n;
  }
}

// The text filter keeps the original handles bb and ccc rather than copies. The fold starts from
// ">" and appends in list order. The zip ends after the shorter list's two elements.
TEST(ListeHo, TextFamilyKeepsHandles) {
  uintptr_t a = text("a"), bb = text("bb"), ccc = text("ccc");
  uintptr_t l = tolvo_list_create();
  for (uintptr_t t : {a, bb, ccc}) tolvo_list_append_text(l, t);
  uintptr_t f = tolvo_liste_gefiltert_text(l, closure((void *)longer1));
  EXPECT_EQ(raw(f), (std::vector<uint64_t>{bb, ccc}));
  EXPECT_EQ(textOf(tolvo_liste_abgebildet_text(l, closure((void *)shout))),
            (std::vector<std::string>{"a!", "bb!", "ccc!"}));
  EXPECT_EQ(str(tolvo_liste_gesammelt_text(l, text(">"), closure((void *)concat))), ">abbccc");
  EXPECT_EQ(textOf(tolvo_liste_gezippt_mit_text(l, texts({"1", "2"}), closure((void *)concat))),
            (std::vector<std::string>{"a1", "bb2"}));
  EXPECT_EQ(tolvo_liste_filtere_text(l, closure((void *)longer1)), 0u);
  EXPECT_EQ(raw(l), (std::vector<uint64_t>{bb, ccc}));
}

TEST(ListeHo, KommaAndBoolFamilies) {
  EXPECT_EQ(kommaOf(tolvo_liste_abgebildet_komma(kommas({1, -3}), closure((void *)half))),
            (std::vector<double>{0.5, -1.5}));
  EXPECT_EQ(kommaOf(tolvo_liste_gefiltert_komma(kommas({1, -3, 2}), closure((void *)positive))),
            (std::vector<double>{1, 2}));
  EXPECT_EQ(tolvo_liste_gesammelt_komma(kommas({1, 2}), 0.5, closure((void *)kommaPlus)), 3.5);
  // The zip length follows the shorter list, one element: 1 + 0.5.
  EXPECT_EQ(kommaOf(tolvo_liste_gezippt_mit_komma(kommas({1, 2}), kommas({0.5}),
                                                  closure((void *)kommaPlus))),
            (std::vector<double>{1.5}));
  uintptr_t k = kommas({-1, 2});
  tolvo_liste_filtere_komma(k, closure((void *)positive));
  EXPECT_EQ(kommaOf(k), (std::vector<double>{2}));

  // Truth values from closures become exactly 0 or 1.
  calls = 0;
  // notB answers -1 for "true", yet the mapped list holds exactly 1 or 0, and it has the bool
  // kind.
  uintptr_t nb = tolvo_liste_abgebildet_bool(bools({1, 0, 1}), closure((void *)notB));
  EXPECT_EQ(raw(nb), (std::vector<uint64_t>{0, 1, 0}));
  EXPECT_EQ(kindOf(nb), uint32_t{listElemBool});
  EXPECT_EQ(raw(tolvo_liste_gefiltert_bool(bools({1, 0, 0}), closure((void *)notB))),
            (std::vector<uint64_t>{0, 0}));
  // The start value 7 counts as true. andB(7,1) and andB(5,1) both give 5, stored as 1. On an
  // empty list the start 7 alone also comes back as 1.
  EXPECT_EQ(tolvo_liste_gesammelt_bool(bools({1, 1}), 7, closure((void *)andB)), 1);
  EXPECT_EQ(tolvo_liste_gesammelt_bool(bools({}), 7, closure((void *)andB)), 1);
  // andB(1,1)=5, then andB(5,0)=0, so the result is false.
  EXPECT_EQ(tolvo_liste_gesammelt_bool(bools({1, 0}), 1, closure((void *)andB)), 0);
  EXPECT_EQ(
      raw(tolvo_liste_gezippt_mit_bool(bools({1, 1, 0}), bools({1, 0, 1}), closure((void *)andB))),
      (std::vector<uint64_t>{1, 0, 0}));

  // Filtering out every element in place leaves length 0, capacity 0, no data pointer and the
  // empty kind.
  uintptr_t b = bools({1, 0});
  EXPECT_EQ(tolvo_liste_filtere_bool(b, closure((void *)rejectAll)), 0u);
  EXPECT_EQ(tolvo_liste_länge(b), 0);
  EXPECT_EQ(listObj(b)->cap, 0);
  EXPECT_EQ(listObj(b)->dataPtr, nullptr);
  EXPECT_EQ(kindOf(b), uint32_t{listElemEmpty});
}

// Each cross-type map takes the result kind from its name: -4/4 = -1 and 6/4 = 1.5. The positive
// test's 3 is stored as 1.
TEST(ListeHo, MapsBetweenTypes) {
  uintptr_t g = ganze({-4, 6});
  EXPECT_EQ(kommaOf(tolvo_liste_abgebildet_ganz_zu_komma(g, closure((void *)quarter))),
            (std::vector<double>{-1.0, 1.5}));
  uintptr_t gt = tolvo_liste_abgebildet_ganz_zu_text(g, closure((void *)ganzText));
  EXPECT_EQ(textOf(gt), (std::vector<std::string>{"#-4", "#6"}));
  EXPECT_EQ(kindOf(gt), uint32_t{listElemHandle});
  EXPECT_EQ(raw(tolvo_liste_abgebildet_ganz_zu_bool(g, closure((void *)ganzPositive))),
            (std::vector<uint64_t>{0, 1}));

  uintptr_t k = kommas({2.75, -1.5});
  // The cast truncates toward zero: 2.75 gives 2 and -1.5 gives -1. kommaText truncates the same
  // way.
  uintptr_t kg = tolvo_liste_abgebildet_komma_zu_ganz(k, closure((void *)kommaFloor));
  EXPECT_EQ(ganzOf(kg), (std::vector<int64_t>{2, -1}));
  EXPECT_EQ(kindOf(kg), uint32_t{listElemGanz});
  EXPECT_EQ(textOf(tolvo_liste_abgebildet_komma_zu_text(k, closure((void *)kommaText))),
            (std::vector<std::string>{"2", "-1"}));
  EXPECT_EQ(raw(tolvo_liste_abgebildet_komma_zu_bool(k, closure((void *)positive))),
            (std::vector<uint64_t>{1, 0}));

  // The empty text gives length 0 and half-length 0, and its answer 7 is stored as 1.
  uintptr_t t = texts({"", "abc"});
  EXPECT_EQ(ganzOf(tolvo_liste_abgebildet_text_zu_ganz(t, closure((void *)textLen))),
            (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(kommaOf(tolvo_liste_abgebildet_text_zu_komma(t, closure((void *)textHalf))),
            (std::vector<double>{0, 1.5}));
  uintptr_t tb = tolvo_liste_abgebildet_text_zu_bool(t, closure((void *)textEmpty));
  EXPECT_EQ(raw(tb), (std::vector<uint64_t>{1, 0}));
  EXPECT_EQ(kindOf(tb), uint32_t{listElemBool});

  uintptr_t b = bools({1, 0});
  // Stored truth values reach the closure as 1 and 0: 10 and 0, then 1.5 and 0.5.
  EXPECT_EQ(ganzOf(tolvo_liste_abgebildet_bool_zu_ganz(b, closure((void *)boolTen))),
            (std::vector<int64_t>{10, 0}));
  EXPECT_EQ(kommaOf(tolvo_liste_abgebildet_bool_zu_komma(b, closure((void *)boolHalf))),
            (std::vector<double>{1.5, 0.5}));
  EXPECT_EQ(textOf(tolvo_liste_abgebildet_bool_zu_text(b, closure((void *)boolText))),
            (std::vector<std::string>{"ja", "nein"}));

  // The check is on the source kind.
  EXPECT_EQ(tolvo_liste_abgebildet_ganz_zu_text(k, closure((void *)ganzText)), k);
  // A text-to-integer map given an integer list returns that list, like the other mismatched
  // sources.
  EXPECT_EQ(tolvo_liste_abgebildet_text_zu_ganz(g, closure((void *)textLen)), g);
  EXPECT_EQ(tolvo_liste_abgebildet_bool_zu_komma(g, closure((void *)boolHalf)), g);
}

// The class-instance forms read each instance's field. Fold: 100+3+4 = 107 and 0.25+1.5+2 = 3.75.
// The zips stop after the two elements of objs: 3·10+1 = 31, 4·10+2 = 42, ratios 3 and 2.
// Mismatched sources are returned as given.
TEST(ListeHo, ClassInstanceLists) {
  uintptr_t objs = instances({3, 4});
  EXPECT_EQ(tolvo_liste_gesammelt_klasse_ganz(objs, 100, closure((void *)objSum)), 107);
  EXPECT_EQ(tolvo_liste_gesammelt_klasse_komma(objs, 0.25, closure((void *)objSumK)), 3.75);
  EXPECT_EQ(ganzOf(tolvo_liste_abgebildet_klasse_ganz(objs, closure((void *)objField))),
            (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(kommaOf(tolvo_liste_abgebildet_klasse_komma(objs, closure((void *)objHalf))),
            (std::vector<double>{1.5, 2}));
  EXPECT_EQ(raw(tolvo_liste_abgebildet_klasse_bool(objs, closure((void *)objOdd))),
            (std::vector<uint64_t>{1, 0}));
  uintptr_t next = tolvo_liste_abgebildet_klasse_handle(objs, closure((void *)objNext));
  EXPECT_EQ(kindOf(next), uint32_t{listElemHandle});
  EXPECT_EQ(fieldOf(static_cast<int64_t>(raw(next)[0])), 4);
  EXPECT_EQ(fieldOf(static_cast<int64_t>(raw(next)[1])), 5);
  uintptr_t other = instances({1, 2, 9});
  EXPECT_EQ(ganzOf(tolvo_liste_gezippt_mit_klasse_ganz(objs, other, closure((void *)objPair))),
            (std::vector<int64_t>{31, 42}));
  EXPECT_EQ(kommaOf(tolvo_liste_gezippt_mit_klasse_komma(objs, other, closure((void *)objRatio))),
            (std::vector<double>{3, 2}));
  // The first argument comes from other: 1<3 and 2<4, so both answers 9 are stored as 1.
  EXPECT_EQ(raw(tolvo_liste_gezippt_mit_klasse_bool(other, objs, closure((void *)objLess))),
            (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(tolvo_liste_gesammelt_klasse_ganz(ganze({1}), 5, closure((void *)objSum)), 5);
  uintptr_t g = ganze({1});
  EXPECT_EQ(tolvo_liste_gezippt_mit_klasse_bool(g, objs, closure((void *)objLess)), g);
}

// ---- A closure that raises ----------------------------------------------------------------

namespace {
// Raises on the element equal to its capture, the way compiled code raises: pending error,
// then a jump to the innermost try frame.
int64_t raiseAt(int64_t clo, int64_t x) {
  // The call is counted before the check, so the raising call is included in calls.
  ++calls;
  if (x == capOf(clo)) {
    // The pending error names "*", which shows in the message "Überlauf in Ganz-Arithmetik bei *".
    // tolvo_longjmp_top then leaves through the innermost try frame, so the return below runs only
    // for other elements.
    tolvo_throw_overflow("*", 9, 9);
    tolvo_longjmp_top();
  }
  return x;
}
int8_t raiseAtPred(int64_t clo, int64_t x) { return raiseAt(clo, x) != 0; }
int64_t raiseCmp(int64_t clo, int64_t x, int64_t y) {
  raiseAt(clo, x);
  return x < y ? -1 : 1;
}
int64_t raiseFold(int64_t clo, int64_t acc, int64_t x) { return acc + raiseAt(clo, x); }
// Raises on the capture-th call overall, not on a given element, so calls must be reset first.
int64_t raiseText(int64_t clo, int64_t) {
  if (++calls == capOf(clo)) {
    tolvo_throw_overflow("+", 9, 9);
    tolvo_longjmp_top();
  }
  return static_cast<int64_t>(text("neu"));
}

// Runs f under a try frame; true when f left through the program's error path.
template <typename F>
bool leftByError(F f) {
  // The frame from tolvo_try_push serves as the jmp_buf. setjmp returns 0 on entry and nonzero
  // when the closure jumps back, and each path pops the frame once so pushes and pops stay
  // balanced.
  void *frame = tolvo_try_push();
  if (setjmp(*static_cast<jmp_buf *>(frame)) == 0) {
    f();
    tolvo_try_pop();
    return false;
  }
  tolvo_try_pop();
  return true;
}
}  // namespace

// After raising out of the in-place filter, the in-place sort, the map and the fold, the list
// keeps its data pointer, its capacity and its elements. takeError clears each pending error
// before the next attempt.
TEST(ListeHo, ErrorInsideTheClosureLeavesListsAsTheyWere) {
  uintptr_t l = ganze({5, 1, 4, 2, 3});
  const tolvoListObj *o = listObj(l);
  uint64_t *data = o->dataPtr;
  int64_t cap = o->cap;
  std::vector<int64_t> before = ganzOf(l);

  calls = 0;
  // The predicate sees 5, then 1, which equals the capture and raises, so there are 2 calls.
  EXPECT_TRUE(leftByError([&] { tolvo_liste_filtere_ganz(l, closure((void *)raiseAtPred, 1)); }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(tt::takeError(), "Überlauf in Ganz-Arithmetik bei *");
  EXPECT_TRUE(leftByError([&] { tolvo_liste_sortiere_ganz_cmp(l, closure((void *)raiseCmp, 2)); }));
  tt::takeError();
  EXPECT_TRUE(leftByError([&] { tolvo_liste_abgebildet_ganz(l, closure((void *)raiseAt, 3)); }));
  tt::takeError();
  EXPECT_TRUE(
      leftByError([&] { tolvo_liste_gesammelt_ganz(l, 0, closure((void *)raiseFold, 4)); }));
  tt::takeError();
  EXPECT_EQ(o->dataPtr, data);
  EXPECT_EQ(o->cap, cap);
  EXPECT_EQ(ganzOf(l), before);

  // Nothing of the runtime stays held: the next operations build lists as usual.
  calls = 0;
  uintptr_t t = texts({"a", "b", "c"});
  // The map raises on the third call, after two new texts have been made. The maps that follow
  // still work on l and t.
  EXPECT_TRUE(leftByError([&] { tolvo_liste_abgebildet_text(t, closure((void *)raiseText, 3)); }));
  tt::takeError();
  EXPECT_EQ(ganzOf(tolvo_liste_abgebildet_ganz(l, closure((void *)twice))),
            (std::vector<int64_t>{10, 2, 8, 4, 6}));
  EXPECT_EQ(textOf(tolvo_list_promote_text_to_any(t)).size(), 3u);
}

// ---- Reachability -------------------------------------------------------------------------
//
// Inputs exist only as arguments, results are checked after a collection and churn; in the
// collector-stress build every allocation collects first, so a record held only in the
// runtime's own memory is lost at once.

namespace {
constexpr int N = 50;
// Lengths vary with i. For example, word(7) is "wort-7++", since 7 % 5 = 2.
std::string word(int64_t i) {
  return "wort-" + std::to_string(i) + std::string(static_cast<size_t>(i % 5), '+');
}

// Kept out of line so the fresh list is held only by the value passed to the operation under test.
__attribute__((noinline)) uintptr_t freshGanze(int n) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < n; ++i) tolvo_list_append_ganz(l, i);
  return l;
}
__attribute__((noinline)) uintptr_t freshTexts(int n) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < n; ++i) tolvo_list_append_text(l, text(word(i)));
  return l;
}
int64_t wordOf(int64_t, int64_t x) { return static_cast<int64_t>(text(word(x))); }
int64_t wordAgain(int64_t, int64_t t) {
  return static_cast<int64_t>(text(str(static_cast<uintptr_t>(t))));
}
// The allocation makes the stress build collect in the middle of the sort. The answer is never 0:
// -1 when x is smaller, otherwise 1.
int64_t newestLast(int64_t, int64_t x, int64_t y) {
  tolvo_wert_ganz(0);  // allocates between comparisons
  return str(static_cast<uintptr_t>(x)) < str(static_cast<uintptr_t>(y)) ? -1 : 1;
}
int8_t keepAll(int64_t, int64_t) { return tolvo_wert_ganz(1) != 0; }
// Folding three words from "" gives "|w0", then "|w0|w1", then "|w0|w1|w2".
int64_t boxedPair(int64_t, int64_t a, int64_t b) {
  return static_cast<int64_t>(
      text(str(static_cast<uintptr_t>(a)) + "|" + str(static_cast<uintptr_t>(b))));
}
__attribute__((noinline)) uintptr_t freshInstances(int n) {
  uintptr_t l = tolvo_list_create();
  for (int i = 0; i < n; ++i) tolvo_list_append_text(l, instance(i));
  return l;
}
int64_t objTimes7(int64_t, int64_t o) { return static_cast<int64_t>(instance(fieldOf(o) * 7)); }

// Collects, fills freed memory with 400 rounds of new texts, lists and instances, then collects
// again. A result that lost its records would then read wrong contents.
__attribute__((noinline)) void churn() {
  GC_gcollect();
  for (int i = 0; i < 400; ++i) {
    text("MÜLL-MÜLL-MÜLL-MÜLL");
    tolvo_liste_gefüllt_ganz(2, -1, 1, 1);
    tolvo_class_alloc(8, 1000, nullptr);
  }
  GC_gcollect();
}

// Each slot i must read word(i). ASSERT stops at the first mismatch.
void expectWords(uintptr_t l, int n) {
  ASSERT_EQ(tolvo_liste_länge(l), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(str(listObj(l)->dataPtr[i]), word(i)) << i;
}
}  // namespace

// Every result is made from inputs that exist only as arguments. After churn, each must still read
// its expected words, sorted order, joined pairs, fields times 7 and folded text.
TEST(ListeHoHalt, ResultsAndSnapshotsStayReachable) {
  uintptr_t mapped = tolvo_liste_abgebildet_ganz_zu_text(freshGanze(N), closure((void *)wordOf));
  uintptr_t again = tolvo_liste_abgebildet_text(freshTexts(N), closure((void *)wordAgain));
  uintptr_t sorted = tolvo_liste_sortiert_text_cmp(freshTexts(N), closure((void *)newestLast));
  uintptr_t kept = tolvo_liste_gefiltert_text(freshTexts(N), closure((void *)keepAll));
  uintptr_t zipped =
      tolvo_liste_gezippt_mit_text(freshTexts(N), freshTexts(N), closure((void *)boxedPair));
  uintptr_t objs =
      tolvo_liste_abgebildet_klasse_handle(freshInstances(N), closure((void *)objTimes7));
  uintptr_t folded =
      tolvo_liste_gesammelt_text(freshTexts(3), text(""), closure((void *)boxedPair));
  churn();
  expectWords(mapped, N);
  expectWords(again, N);
  expectWords(kept, N);
  ASSERT_EQ(tolvo_liste_länge(sorted), N);
  std::vector<std::string> want;
  for (int i = 0; i < N; ++i) want.push_back(word(i));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(textOf(sorted), want);
  ASSERT_EQ(tolvo_liste_länge(zipped), N);
  for (int i = 0; i < N; ++i) ASSERT_EQ(str(listObj(zipped)->dataPtr[i]), word(i) + "|" + word(i));
  ASSERT_EQ(tolvo_liste_länge(objs), N);
  for (int i = 0; i < N; ++i)
    ASSERT_EQ(fieldOf(static_cast<int64_t>(listObj(objs)->dataPtr[i])), i * 7) << i;
  EXPECT_EQ(str(folded), "|" + word(0) + "|" + word(1) + "|" + word(2));
}

// The in-place sort and filter must leave the list holding live text records after the collection.
TEST(ListeHoHalt, InPlaceFormsKeepTheirElements) {
  uintptr_t l = freshTexts(N);
  tolvo_liste_sortiere_text_cmp(l, closure((void *)newestLast));
  tolvo_liste_filtere_text(l, closure((void *)keepAll));
  churn();
  std::vector<std::string> want;
  for (int i = 0; i < N; ++i) want.push_back(word(i));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(textOf(l), want);
}
