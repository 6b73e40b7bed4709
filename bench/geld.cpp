// A million money values added up and turned into text (display form, and by options), each
// against the decimal functions alone doing the same arithmetic or the same text form.
#include <benchmark/benchmark.h>

#include <string>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/dezimal.h"
#include "tolvo/geld.h"
#include "tolvo/liste.h"
#include "tolvo/wert.h"

namespace {
// The number of values in each array, which is also the number of additions or conversions per
// benchmark iteration.
constexpr size_t count = 1000 * 1000;

uintptr_t text(const std::string &s) {
  return tolvo_string_create(s.data(), static_cast<int64_t>(s.size()));
}

// Amounts from 0.01 to about 100000, with zero to four fraction digits.
std::string amountAt(size_t i) {
  // For example, i = 1 gives x = 4,435,761, that is 44357.61, and i = 3 gives 3,307,283, that is
  // 33072.83 with a 3 appended.
  uint64_t x = (i * 2654435761u) % 10000000u;
  // Adding 100 before substr(1) zero-pads the cents to two digits: 5 becomes 105, then 05.
  std::string s = std::to_string(x / 100) + "." + std::to_string(x % 100 + 100).substr(1);
  // Every third amount gets i % 100 appended, so it has three or four fraction digits.
  if (i % 3 == 0) s += std::to_string(i % 100);
  return s;
}

// Handles kept in uncollectable memory, so the collector keeps them for the whole run.
struct Values {
  uintptr_t *dezimal, *geld;
};
const Values &values() {
  // Built once. GC_MALLOC_UNCOLLECTABLE memory is scanned by the collector but never freed, so the
  // handles stored in it keep their objects alive.
  static Values v = [] {
    Values out;
    out.dezimal = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(count * sizeof(uintptr_t)));
    out.geld = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(count * sizeof(uintptr_t)));
    uintptr_t eur = text("EUR");
    for (size_t i = 0; i < count; ++i) {
      out.dezimal[i] = tolvo_dezimal_from_text(text(amountAt(i)), 1, 1);
      // Each money value wraps the decimal at the same index with currency EUR, so both benchmarks
      // of a pair see the same amounts.
      out.geld[i] = tolvo_geld_neu(out.dezimal[i], eur);
    }
    return out;
  }();
  return v;
}

void Add(benchmark::State &s) {
  const Values &v = values();
  for (auto _ : s) {
    // The sum restarts at zero in every iteration, so each iteration times exactly a million
    // additions.
    uintptr_t sum = tolvo_geld_neu(0, text("EUR"));
    for (size_t i = 0; i < count; ++i) sum = tolvo_geld_add(sum, v.geld[i], 1, 1);
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
void AddBaseline(benchmark::State &s) {
  const Values &v = values();
  for (auto _ : s) {
    uintptr_t sum = tolvo_dezimal_from_ganz(0);
    for (size_t i = 0; i < count; ++i) sum = tolvo_dezimal_add(sum, v.dezimal[i]);
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}

void Text(benchmark::State &s) {
  const Values &v = values();
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(tolvo_text_geld(v.geld[i]));
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
void Formatted(benchmark::State &s) {
  const Values &v = values();
  // The options map is built once, outside the timed loop.
  uintptr_t opts = tolvo_map_create();
  tolvo_map_set_text(opts, text("trenner"), tolvo_wert_text(text(".")));
  tolvo_map_set_text(opts, text("dezimal_zeichen"), tolvo_wert_text(text(",")));
  tolvo_map_set_text(opts, text("nachkommastellen"), tolvo_wert_ganz(2));
  tolvo_map_set_text(opts, text("symbol"), tolvo_wert_text(text("€")));
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i)
      benchmark::DoNotOptimize(tolvo_geld_formatiert(v.geld[i], opts, 1, 1));
  benchmark::DoNotOptimize(opts);
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
void TextBaseline(benchmark::State &s) {
  const Values &v = values();
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(tolvo_text_dezimal(v.dezimal[i]));
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
}  // namespace

BENCHMARK(Add)->Name("geld_add_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(AddBaseline)->Name("geld_add_1m/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Text)->Name("geld_text_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(TextBaseline)->Name("geld_text_1m/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Formatted)->Name("geld_formatiert_1m")->Unit(benchmark::kMillisecond);
// TextBaseline is registered a second time under the formatted row's name, so that row also has a
// /baseline entry.
BENCHMARK(TextBaseline)->Name("geld_formatiert_1m/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  // Builds the million values before any benchmark runs, so no timing includes them.
  values();
  return runWithRatios(argc, argv, false);
}
