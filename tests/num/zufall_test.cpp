// Random numbers: the generator's outputs for fixed seeds (pinned against a separate reference
// computation of the algorithm), the draws built on it, list draws, decimals, messages and
// thread safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "core/dezimal_intern.h"
#include "core/listmap.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// The low 53 bits of the output behind a tolvo_zufall_zahl result.
int64_t bits53(double u) { return static_cast<int64_t>(u * 0x1p53); }

// Each new text goes straight into the list, so the list is sound under collector stress.
uintptr_t textList(const std::vector<std::string> &items) {
  if (items.empty()) return listCreate();
  tolvoListObj *l;
  uintptr_t h = allocTypedList(listElemHandle, static_cast<int64_t>(items.size()), &l);
  for (size_t i = 0; i < items.size(); ++i) l->dataPtr[i] = text(items[i]);
  return h;
}

std::vector<std::string> texts(uintptr_t list) {
  std::vector<std::string> out;
  for (auto &it : lookupList(list)) out.push_back(str(it.asHandle()));
  return out;
}
}  // namespace

// Expected values come from an independent implementation of the published step, seeding,
// bounded draw and shuffle, run once and pasted here.
TEST(Zufall, PinnedSequenceForSeed42) {
  // Seeding reports success with 0; the checks below pin every draw that follows this seed, so the
  // order of the calls in this test matters.
  EXPECT_EQ(tolvo_zufall_setze_saat(42), 0);
  // The expected outputs as 53-bit integers, compared through bits53 so that the check is exact
  // and does not depend on how a double is printed.
  const int64_t zahl[] = {7435195349841968, 385687833990720, 6990244594990081};
  for (int64_t want : zahl) {
    double u = tolvo_zufall_zahl();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    EXPECT_EQ(bits53(u), want);
  }
  for (int64_t want : {3, 6, 6, 2, 3}) EXPECT_EQ(tolvo_zufall_ganz(1, 6, 1, 1), want);
  for (int64_t want : {-2, 4, 2}) EXPECT_EQ(tolvo_zufall_ganz(-5, 5, 1, 1), want);
  for (int64_t want : {34, 213}) EXPECT_EQ(tolvo_zufall_ganz(0, 255, 1, 1), want);
  EXPECT_EQ(tolvo_zufall_ganz(INT64_MIN, INT64_MAX, 1, 1), 1710950408853242266);  // one raw output
  EXPECT_EQ(tolvo_zufall_ganz(0, INT64_MAX, 1, 1), 7179594566496689744);          // 2^63: a mask
  // A count just above 2^63 rejects about half the products: 9 outputs for these 4 draws.
  for (int64_t want :
       {5304587684104446427, 7227243723443863277, 2517661999182715573, 6684669569381070535})
    EXPECT_EQ(tolvo_zufall_ganz(-10, INT64_MAX, 1, 1), want);
  // The shuffled copy's order is pinned as well, so any change in how the shuffle consumes outputs
  // shows up here.
  EXPECT_EQ(texts(tolvo_zufall_gemischt(textList({"a", "b", "c", "d", "e"}))),
            (std::vector<std::string>{"a", "d", "c", "b", "e"}));
  uintptr_t list = textList({"a", "b", "c", "d", "e"});
  // The element draw on five elements picks index 2 here, which is the third text, "c".
  EXPECT_EQ(str(tolvo_zufall_element(list, 1, 1)), "c");
  // With min 1 and max 2 the span is 1, so the digits after "1." are those of the shortest decimal
  // of the drawn double (see the Decimals test).
  EXPECT_EQ(str(tolvo_text_dezimal(tolvo_zufall_dezimal(tolvo_dezimal_from_ganz(1),
                                                        tolvo_dezimal_from_ganz(2), 1, 1))),
            "1.5130599502567443");
  // None of the draws above may leave an error pending.
  EXPECT_EQ(takeError(), "");

  // A negative seed is accepted too, and its first draws are pinned.
  tolvo_zufall_setze_saat(-1);
  for (int64_t want : {410, 282, 845}) EXPECT_EQ(tolvo_zufall_ganz(0, 999, 1, 1), want);
}

TEST(Zufall, SameSeedSameResults) {
  auto run = [] {
    // Reseeding inside the lambda puts both runs at the same starting state, so the two vectors
    // must match element by element.
    tolvo_zufall_setze_saat(123456789);
    std::vector<int64_t> out;
    for (int i = 0; i < 20; ++i) out.push_back(tolvo_zufall_ganz(-1000, 1000, 1, 1));
    out.push_back(bits53(tolvo_zufall_zahl()));
    return out;
  };
  EXPECT_EQ(run(), run());
}

TEST(Zufall, EveryDrawConsumesExactlyItsOutputs) {
  // ganz(5, 5) still takes one output; failing calls take none.
  tolvo_zufall_setze_saat(7);
  // Equal bounds return that bound; per the comment above, one output is still consumed.
  EXPECT_EQ(tolvo_zufall_ganz(5, 5, 1, 1), 5);
  // min > max returns 0 and raises; 8 and 9 are the position handed to the error.
  EXPECT_EQ(tolvo_zufall_ganz(3, 2, 8, 9), 0);
  // The raised error object keeps the position; its line is the 8 passed to the call.
  uintptr_t e = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(e), 8);
  EXPECT_EQ(takeError(), "zufall.ganz: min (3) > max (2)");
  // A null list handle counts as an empty list.
  EXPECT_EQ(tolvo_zufall_element(0, 1, 1), 0u);
  EXPECT_EQ(takeError(), "zufall.element: Liste ist leer");
  // A registered list with no elements gives the same message as the null handle.
  EXPECT_EQ(tolvo_zufall_element(registerList(nullptr, 0), 1, 1), 0u);
  EXPECT_EQ(takeError(), "zufall.element: Liste ist leer");
  // The decimal draw checks its bounds as well; it returns 0 with its own message.
  EXPECT_EQ(tolvo_zufall_dezimal(tolvo_dezimal_from_ganz(2), tolvo_dezimal_from_ganz(1), 1, 1), 0u);
  EXPECT_EQ(takeError(), "zufall.dezimal: min > max");
  tolvo_zufall_gemischt(textList({"x"}));                    // one element: nothing to draw
  // Only ganz(5, 5) took an output before this, so the failing calls and the one-element shuffle
  // took none.
  EXPECT_EQ(bits53(tolvo_zufall_zahl()), 8718185923086446);  // the second output after seed 7
}

TEST(Zufall, RangesAreCovered) {
  tolvo_zufall_setze_saat(1);
  std::set<int64_t> seen;
  // 2000 draws over 11 values make a value that never shows up very unlikely; all 11 must be seen.
  for (int i = 0; i < 2000; ++i) {
    int64_t v = tolvo_zufall_ganz(-5, 5, 1, 1);
    ASSERT_GE(v, -5);
    ASSERT_LE(v, 5);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 11u);
  for (int i = 0; i < 100; ++i) {
    // Bounds at both ends of int64_t, where min plus the drawn offset lands next to the limits,
    // must still give values inside the range.
    int64_t v = tolvo_zufall_ganz(INT64_MAX - 1, INT64_MAX, 1, 1);
    ASSERT_TRUE(v == INT64_MAX || v == INT64_MAX - 1);
    v = tolvo_zufall_ganz(INT64_MIN, INT64_MIN + 2, 1, 1);
    ASSERT_TRUE(v >= INT64_MIN && v <= INT64_MIN + 2);
  }
}

TEST(Zufall, ListDraws) {
  tolvo_zufall_setze_saat(99);
  uintptr_t one = textList({"nur"});
  // A one-element list always yields its only element.
  EXPECT_EQ(str(tolvo_zufall_element(one, 1, 1)), "nur");

  uintptr_t list = textList({"a", "b", "c", "d", "e", "f"});
  // Remembers the first slot so that the later check can show that gemischt left the source's
  // slots untouched.
  uintptr_t before = listObj(list)->dataPtr[0];
  // gemischt returns a new list; the source keeps its order and its slots.
  uintptr_t copy = tolvo_zufall_gemischt(list);
  EXPECT_NE(copy, list);
  std::vector<std::string> shuffled = texts(copy);
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(listObj(list)->dataPtr[0], before);

  // mische shuffles the list in place but gives it a new slot array of the same length and
  // capacity, and the element kind stays handle.
  uint64_t *oldSlots = listObj(list)->dataPtr;
  tolvo_zufall_mische(list);
  EXPECT_NE(listObj(list)->dataPtr, oldSlots);
  EXPECT_EQ(listObj(list)->len, 6);
  EXPECT_EQ(listObj(list)->cap, 6);
  EXPECT_EQ(listKind(list), static_cast<uint32_t>(listElemHandle));
  shuffled = texts(list);
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

  // Null and empty lists.
  tolvo_zufall_mische(0);
  // gemischt on a null handle still returns a real, empty list, never 0.
  uintptr_t empty = tolvo_zufall_gemischt(0);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(listLen(empty), 0);
  EXPECT_EQ(listLen(tolvo_zufall_gemischt(registerList(nullptr, 0))), 0);

  // Value slots read as null handles.
  std::vector<TypedItem> ints = {TypedItem::ganz(1), TypedItem::ganz(2), TypedItem::ganz(3)};
  // A list whose elements are stored as plain integers, with no handles.
  uintptr_t ganz = registerList(ints);
  // Drawing from it yields a null handle, and no error is raised.
  EXPECT_EQ(tolvo_zufall_element(ganz, 1, 1), 0u);
  EXPECT_EQ(takeError(), "");
  uintptr_t g2 = tolvo_zufall_gemischt(ganz);
  EXPECT_EQ(listKind(g2), static_cast<uint32_t>(listElemHandle));
  // Shuffling in place turns the list into a handle list whose three slots are all null.
  tolvo_zufall_mische(ganz);
  EXPECT_EQ(listKind(ganz), static_cast<uint32_t>(listElemHandle));
  ASSERT_EQ(listLen(ganz), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listObj(ganz)->dataPtr[i], 0u);
}

TEST(Zufall, ShuffleIsUniformOverPermutations) {
  tolvo_zufall_setze_saat(5);
  uintptr_t list = textList({"a", "b", "c"});
  std::map<std::string, int> counts;
  // 6000 shuffles of three elements give 1000 per permutation on average; the bounds 850 and 1150
  // allow for chance.
  for (int i = 0; i < 6000; ++i) {
    std::string key;
    for (auto &s : texts(tolvo_zufall_gemischt(list))) key += s;
    counts[key]++;
  }
  ASSERT_EQ(counts.size(), 6u);
  for (auto &[perm, n] : counts) {
    EXPECT_GT(n, 850) << perm;
    EXPECT_LT(n, 1150) << perm;
  }
}

TEST(Zufall, Decimals) {
  // Parses a decimal from text; the 1, 1 is the source position.
  auto dez = [](const char *s) { return tolvo_dezimal_from_text(text(s), 1, 1); };
  // Equal bounds written differently ("2.50" and "2.5") still give that one value, shown as "2.5".
  EXPECT_EQ(str(tolvo_text_dezimal(tolvo_zufall_dezimal(dez("2.50"), dez("2.5"), 1, 1))), "2.5");
  // With both handles 0 the result reads as "0".
  EXPECT_EQ(str(tolvo_text_dezimal(tolvo_zufall_dezimal(0, 0, 1, 1))), "0");
  tolvo_zufall_setze_saat(11);
  for (int i = 0; i < 200; ++i) {
    uintptr_t d = tolvo_zufall_dezimal(dez("1"), dez("2"), 1, 1);
    // The draw is half-open: at least min and always below max.
    ASSERT_EQ(tolvo_dezimal_ge(d, dez("1")), 1);
    ASSERT_EQ(tolvo_dezimal_lt(d, dez("2")), 1);
  }
  // min + (max - min) × u with u the shortest decimal of the drawn double, exactly.
  tolvo_zufall_setze_saat(3);
  // The same seed before both calls means that zahl and dezimal see the same first output.
  double u = tolvo_zufall_zahl();
  tolvo_zufall_setze_saat(3);
  uintptr_t d = tolvo_zufall_dezimal(dez("-10"), dez("10.5"), 1, 1);
  Dezimal x, lo, span, r;
  dezimalInit(&x);
  dezimalInit(&lo);
  dezimalInit(&span);
  dezimalInit(&r);
  dezimalFromKommaShortest(u, &x);
  dezimalParse("-10", &lo);
  // The span is 10.5 - (-10) = 20.5, worked out by hand here.
  dezimalParse("20.5", &span);
  // Builds span × u + min the same way, so that the two texts agree only if dezimal uses exactly
  // this formula.
  dezimalMul(&r, &span, &x);
  dezimalAdd(&r, &r, &lo);
  EXPECT_EQ(dezimalRecordText(d), dezimalFormat(&r));
  // The Dezimal values hold memory of their own and are cleared by hand.
  dezimalClear(&x);
  dezimalClear(&lo);
  dezimalClear(&span);
  dezimalClear(&r);
  EXPECT_EQ(takeError(), "");
}

TEST(Zufall, ConcurrentDrawsSeeConsistentState) {
  // Four threads draw 20000 outputs between them from the same seeded state.
  const int threads = 4, perThread = 5000;
  tolvo_zufall_setze_saat(2024);
  std::vector<std::vector<int64_t>> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) got[t].push_back(bits53(tolvo_zufall_zahl()));
    });
  for (auto &th : pool) th.join();
  std::vector<int64_t> all;
  for (auto &g : got) all.insert(all.end(), g.begin(), g.end());
  tolvo_zufall_setze_saat(2024);
  std::vector<int64_t> sequential;
  for (int i = 0; i < threads * perThread; ++i) sequential.push_back(bits53(tolvo_zufall_zahl()));
  // Once sorted, the outputs of all threads must equal the first 20000 outputs taken in sequence:
  // each output is handed out once, with none repeated or skipped.
  std::sort(all.begin(), all.end());
  std::sort(sequential.begin(), sequential.end());
  EXPECT_EQ(all, sequential);
}

// Run as a child process of UnseededRunsDiffer (by filter and marker variable): draws from
// the generator that seeds itself, in a process where nothing else has drawn yet.
TEST(Zufall, UnseededChildDraws) {
  // The marker variable is set only by UnseededRunsDiffer; a normal run skips this test.
  if (getenv("ZUFALL_KIND") == nullptr) GTEST_SKIP() << "only as a child of UnseededRunsDiffer";
  std::string line = "zufall-frei:";
  // No seed is set, so these four draws come from the generator seeding itself.
  for (int i = 0; i < 4; ++i) line += " " + std::to_string(tolvo_zufall_ganz(0, 1000000000, 1, 1));
  // The marker prefix lets the parent find this line inside gtest's own output.
  std::printf("%s\n", line.c_str());
}

TEST(Zufall, UnseededRunsDiffer) {
  auto draws = [] {
    // Runs the same test binary again with the marker variable set and a filter for the child test
    // alone.
    auto r = tt::runProgram("/proc/self/exe",
                            {"ZUFALL_KIND=1", "GTEST_FILTER=Zufall.UnseededChildDraws"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("zufall-frei:");
    // Cuts out the marker line up to its newline; without a marker the result is empty, and the
    // check below fails.
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  std::string a = draws(), b = draws();
  EXPECT_FALSE(a.empty());
  // Two fresh processes with no seed must not draw the same four values out of 0 to 10^9.
  EXPECT_NE(a, b);
}
