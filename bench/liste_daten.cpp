// A data program written like compiled code against the same work in plain C++ (std::vector,
// std::stable_sort with a lambda, std::to_string, one std::string for the join): build a list
// of 1,000,000 integers, map x -> 2x, keep the multiples of 3, sort descending with a
// comparison closure, fold to the sum; then make the texts of 0..199,999 and join them with
// ",". Each step alone with its partner, and the whole program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "support/ratio_reporter.h"
#include "tolvo/compiled.h"

namespace {
// After doubling, the values are 0, 2, …, 1,999,998. Filtering keeps 2x for the x that are
// multiples of 3, which is 333,334 values, and the fold gives 6 × (0 + … + 333,333) =
// 333,333,666,666.
constexpr int64_t kZahlen = 1'000'000;
// The joined text has 200,000 numbers separated by 199,999 commas.
constexpr int64_t kTexte = 200'000;

// The program's closures, as the compiler emits them.
int64_t doppelt(uintptr_t, int64_t x) { return tolvo_c_mul(x, 2, 3, 20); }
// Returns 1 or 0 as an int8_t, following whether the remainder is zero.
int8_t durchDrei(uintptr_t, int64_t x) { return tolvo_c_mod(x, 3, 4, 20) == 0; }
// Returns b − a: for a = 6 and b = 3 the result is −3, the same sign test the partner's lambda
// makes to put the larger value first.
int64_t absteigend(uintptr_t, int64_t a, int64_t b) { return tolvo_c_sub(b, a, 5, 20); }
int64_t summe(uintptr_t, int64_t acc, int64_t x) { return tolvo_c_add(acc, x, 6, 20); }
uintptr_t alsText(uintptr_t, int64_t x) { return tolvo_text_ganz(x); }

// Each step wraps its function again on every call, so making the closure is part of every timed
// step.
uintptr_t fn(void *code) { return tolvo_c_closure(code, 0); }

// Appends one value at a time with no size given, like cppZahlen's push_back without reserve.
uintptr_t zahlenBis(int64_t n) {
  uintptr_t l = tolvo_list_create();
  for (int64_t i = 0; i < n; ++i) tolvo_list_append_ganz(l, i);
  return l;
}

// The steps of the program, each taking the previous step's list.
uintptr_t schrittAbbilden(uintptr_t l) {
  return tolvo_liste_abgebildet_ganz(l, fn((void *)doppelt));
}
uintptr_t schrittFiltern(uintptr_t l) {
  return tolvo_liste_gefiltert_ganz(l, fn((void *)durchDrei));
}
uintptr_t schrittSortieren(uintptr_t l) {
  return tolvo_liste_sortiert_ganz_cmp(l, fn((void *)absteigend));
}
int64_t schrittFalten(uintptr_t l) { return tolvo_liste_gesammelt_ganz(l, 0, fn((void *)summe)); }
// Builds its own number list inside the call, so the text benchmark also pays for the numbers, as
// cppTexte does.
uintptr_t schrittTexte(int64_t n) {
  uintptr_t zahlen = zahlenBis(n);
  uintptr_t texte = tolvo_liste_abgebildet_ganz_zu_text(zahlen, fn((void *)alsText));
  return tolvo_text_verkettet(texte, tolvo_c_text(","));
}

std::vector<int64_t> cppZahlen(int64_t n) {
  std::vector<int64_t> v;
  for (int64_t i = 0; i < n; ++i) v.push_back(i);
  return v;
}
std::vector<int64_t> cppAbbilden(const std::vector<int64_t> &v) {
  // The output is sized in advance and then filled, whereas cppFiltern grows through
  // back_inserter.
  std::vector<int64_t> out(v.size());
  std::transform(v.begin(), v.end(), out.begin(), [](int64_t x) { return x * 2; });
  return out;
}
std::vector<int64_t> cppFiltern(const std::vector<int64_t> &v) {
  std::vector<int64_t> out;
  std::copy_if(v.begin(), v.end(), std::back_inserter(out), [](int64_t x) { return x % 3 == 0; });
  return out;
}
std::vector<int64_t> cppSortieren(const std::vector<int64_t> &v) {
  // Sorting a copy leaves the input unchanged, so every round sorts the same unsorted data.
  std::vector<int64_t> out = v;
  // b - a < 0 holds exactly when a > b; the values stay within about ±2,000,000, so the
  // subtraction cannot overflow.
  std::stable_sort(out.begin(), out.end(), [](int64_t a, int64_t b) { return b - a < 0; });
  return out;
}
int64_t cppFalten(const std::vector<int64_t> &v) {
  // The int64_t{0} start value makes accumulate add in int64_t; a plain 0 would sum in int and
  // overflow on 333,333,666,666.
  return std::accumulate(v.begin(), v.end(), int64_t{0});
}
std::string cppTexte(int64_t n) {
  std::string s;
  for (int64_t i = 0; i < n; ++i) {
    // A comma goes before every number but the first, giving "0,1,2".
    if (i > 0) s += ',';
    s += std::to_string(i);
  }
  return s;
}

// Inputs of the later steps, made once.
uintptr_t eingabe(int step) {
  uintptr_t l = zahlenBis(kZahlen);
  // eingabe(k) returns the input of step k: eingabe(1) is the raw numbers, and eingabe(4) is
  // mapped, filtered and sorted, ready for the fold.
  if (step > 1) l = schrittAbbilden(l);
  if (step > 2) l = schrittFiltern(l);
  if (step > 3) l = schrittSortieren(l);
  return l;
}
std::vector<int64_t> cppEingabe(int step) {
  std::vector<int64_t> v = cppZahlen(kZahlen);
  if (step > 1) v = cppAbbilden(v);
  if (step > 2) v = cppFiltern(v);
  if (step > 3) v = cppSortieren(v);
  return v;
}

void Build(benchmark::State &s) {
  for (auto _ : s) benchmark::DoNotOptimize(zahlenBis(kZahlen));
}
void BuildBaseline(benchmark::State &s) {
  for (auto _ : s) benchmark::DoNotOptimize(cppZahlen(kZahlen).data());
}
void Map(benchmark::State &s) {
  uintptr_t l = eingabe(1);
  for (auto _ : s) benchmark::DoNotOptimize(schrittAbbilden(l));
}
void MapBaseline(benchmark::State &s) {
  std::vector<int64_t> v = cppEingabe(1);
  for (auto _ : s) benchmark::DoNotOptimize(cppAbbilden(v).data());
}
void Filter(benchmark::State &s) {
  uintptr_t l = eingabe(2);
  for (auto _ : s) benchmark::DoNotOptimize(schrittFiltern(l));
}
void FilterBaseline(benchmark::State &s) {
  std::vector<int64_t> v = cppEingabe(2);
  for (auto _ : s) benchmark::DoNotOptimize(cppFiltern(v).data());
}
void Sort(benchmark::State &s) {
  uintptr_t l = eingabe(3);
  for (auto _ : s) benchmark::DoNotOptimize(schrittSortieren(l));
}
void SortBaseline(benchmark::State &s) {
  std::vector<int64_t> v = cppEingabe(3);
  for (auto _ : s) benchmark::DoNotOptimize(cppSortieren(v).data());
}
void Fold(benchmark::State &s) {
  uintptr_t l = eingabe(4);
  for (auto _ : s) benchmark::DoNotOptimize(schrittFalten(l));
}
void FoldBaseline(benchmark::State &s) {
  std::vector<int64_t> v = cppEingabe(4);
  for (auto _ : s) benchmark::DoNotOptimize(cppFalten(v));
}
void Texts(benchmark::State &s) {
  for (auto _ : s) benchmark::DoNotOptimize(schrittTexte(kTexte));
}
void TextsBaseline(benchmark::State &s) {
  for (auto _ : s) benchmark::DoNotOptimize(cppTexte(kTexte).data());
}

// Every round runs the whole chain from a fresh list, so the figure includes building it, unlike
// the single-step benchmarks.
void Program(benchmark::State &s) {
  for (auto _ : s) {
    uintptr_t l = schrittSortieren(schrittFiltern(schrittAbbilden(zahlenBis(kZahlen))));
    benchmark::DoNotOptimize(schrittFalten(l));
    benchmark::DoNotOptimize(schrittTexte(kTexte));
  }
}
void ProgramBaseline(benchmark::State &s) {
  for (auto _ : s) {
    std::vector<int64_t> v = cppSortieren(cppFiltern(cppAbbilden(cppZahlen(kZahlen))));
    benchmark::DoNotOptimize(cppFalten(v));
    benchmark::DoNotOptimize(cppTexte(kTexte).data());
  }
}
}  // namespace

BENCHMARK(Build)->Name("data_1_build_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildBaseline)->Name("data_1_build_1m/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Map)->Name("data_2_map_x2")->Unit(benchmark::kMillisecond);
BENCHMARK(MapBaseline)->Name("data_2_map_x2/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Filter)->Name("data_3_filter_mod3")->Unit(benchmark::kMillisecond);
BENCHMARK(FilterBaseline)->Name("data_3_filter_mod3/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Sort)->Name("data_4_sort_desc")->Unit(benchmark::kMillisecond);
BENCHMARK(SortBaseline)->Name("data_4_sort_desc/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Fold)->Name("data_5_fold_sum")->Unit(benchmark::kMillisecond);
BENCHMARK(FoldBaseline)->Name("data_5_fold_sum/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Texts)->Name("data_6_texts_join_200k")->Unit(benchmark::kMillisecond);
BENCHMARK(TextsBaseline)->Name("data_6_texts_join_200k/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Program)->Name("data_program")->Unit(benchmark::kMillisecond);
BENCHMARK(ProgramBaseline)->Name("data_program/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runWithRatios(argc, argv, false); }
