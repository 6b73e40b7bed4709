// Natural sort of boxed lists against std::stable_sort of the same values in a std::vector:
// 1,000,000 boxed integers and 200,000 boxed texts, in random order. The runtime's figure is
// the whole operation (reading the list, the sort, the new list); the partner's the sort of a
// fresh copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ratio_reporter.h"
#include "tolvo/compiled.h"

namespace {
constexpr int64_t kGanze = 1'000'000;
constexpr int64_t kTexte = 200'000;

std::vector<int64_t> zufallsZahlen() {
  std::vector<int64_t> v;
  // Xorshift64 with shifts 13, 7 and 17 from a fixed seed, so every run sorts the same sequence.
  // Values fall in [−5,000,000, 4,999,999]; with a million draws from ten million possible values,
  // duplicates are likely, so stability matters.
  uint64_t x = 88172645463325252ULL;
  for (int64_t i = 0; i < kGanze; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    v.push_back(static_cast<int64_t>(x % 10'000'000) - 5'000'000);
  }
  return v;
}

std::vector<std::string> zufallsTexte() {
  std::vector<std::string> v;
  uint64_t x = 2463534242ULL;
  for (int64_t i = 0; i < kTexte; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The numbers are not zero-padded, so the sort is lexicographic: "wort-9" sorts after
    // "wort-10000000".
    v.push_back("wort-" + std::to_string(x % 100'000'000));
  }
  return v;
}

void NaturalGanz(benchmark::State &s) {
  uintptr_t l = tolvo_list_create();
  // The list is filled once before timing; each round sorts that same list.
  for (int64_t v : zufallsZahlen()) tolvo_list_append_text(l, tolvo_wert_ganz(v));
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_liste_sortiert(l, 1, 1));
}
void NaturalGanzBaseline(benchmark::State &s) {
  std::vector<int64_t> werte = zufallsZahlen();
  for (auto _ : s) {
    // The copy is made with timing paused, so only std::stable_sort is measured, not the copying
    // of a million values.
    s.PauseTiming();
    std::vector<int64_t> v = werte;
    s.ResumeTiming();
    std::stable_sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}

void NaturalText(benchmark::State &s) {
  uintptr_t l = tolvo_list_create();
  for (const std::string &t : zufallsTexte())
    tolvo_list_append_text(
        l, tolvo_wert_text(tolvo_string_create(t.data(), static_cast<int64_t>(t.size()))));
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_liste_sortiert(l, 1, 1));
}
void NaturalTextBaseline(benchmark::State &s) {
  std::vector<std::string> werte = zufallsTexte();
  for (auto _ : s) {
    s.PauseTiming();
    // As above: the copy of 200,000 strings, with their allocations, stays outside the measured
    // time.
    std::vector<std::string> v = werte;
    s.ResumeTiming();
    std::stable_sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
}  // namespace

BENCHMARK(NaturalGanz)->Name("natural_sort_ganz_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(NaturalGanzBaseline)
    ->Name("natural_sort_ganz_1m/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NaturalText)->Name("natural_sort_text_200k")->Unit(benchmark::kMillisecond);
BENCHMARK(NaturalTextBaseline)
    ->Name("natural_sort_text_200k/baseline")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runWithRatios(argc, argv, false); }
