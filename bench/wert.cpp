// Reading integers out of a boxed list the way compiled code does (the slot, then
// tolvo_wert_als_ganz), against reading them straight from a typed list's slots. The same slot
// reads with a call of the runtime that only reads one word (the list's length) show what any
// call out of compiled code costs against the typed read, the floor under the boxed read. And
// the test box's map made from a key list and a value list, which must stay linear in the keys.
#include <benchmark/benchmark.h>

#include <string>

#include "support/ratio_reporter.h"
#include "tolvo/compiled.h"

namespace {
constexpr int64_t kCount = 1000;

void WertAlsGanz(benchmark::State &s) {
  uintptr_t l = tolvo_list_create();
  for (int64_t i = 0; i < kCount; ++i) tolvo_liste_hänge_an(l, tolvo_wert_ganz(i * 7));
  for (auto _ : s) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kCount; ++i)
      sum += tolvo_wert_als_ganz(tolvo_c_slot_handle(l, i, 1, 1), 1, 1);
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(s.iterations() * kCount);
  benchmark::DoNotOptimize(l);
}

void ExportedCall(benchmark::State &s) {
  uintptr_t l = tolvo_list_create();
  for (int64_t i = 0; i < kCount; ++i) tolvo_liste_hänge_an(l, tolvo_wert_ganz(i * 7));
  for (auto _ : s) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kCount; ++i)
      sum += static_cast<int64_t>(tolvo_c_slot_handle(l, i, 1, 1)) + tolvo_liste_länge(l);
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(s.iterations() * kCount);
  benchmark::DoNotOptimize(l);
}

void WertAlsGanzBaseline(benchmark::State &s) {
  uintptr_t l = tolvo_list_create();
  for (int64_t i = 0; i < kCount; ++i) tolvo_list_append_ganz(l, i * 7);
  for (auto _ : s) {
    int64_t sum = 0;
    for (int64_t i = 0; i < kCount; ++i) {
      sum += tolvo_c_slot_ganz(l, i, 1, 1);
      benchmark::ClobberMemory();  // one read per element, as compiled code does it
    }
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(s.iterations() * kCount);
  benchmark::DoNotOptimize(l);
}

// A map of 40,000 distinct keys made from a key list and a value list (each key looked up
// among those taken so far).
void KarteAusPaaren(benchmark::State &s) {
  constexpr int64_t n = 40000;
  uintptr_t keys = tolvo_list_create(), vals = tolvo_list_create();
  for (int64_t i = 0; i < n; ++i) {
    std::string k = "schluessel-" + std::to_string(i);
    tolvo_list_append_text(keys, tolvo_string_create(k.data(), static_cast<int64_t>(k.size())));
    tolvo_list_append_ganz(vals, i);
  }
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_test_box_karte_aus_paaren(keys, vals, 1, 1));
  s.SetItemsProcessed(s.iterations() * n);
  benchmark::DoNotOptimize(keys);
  benchmark::DoNotOptimize(vals);
}
}  // namespace

BENCHMARK(WertAlsGanz)->Name("wert_als_ganz_1000");
BENCHMARK(WertAlsGanzBaseline)->Name("wert_als_ganz_1000/baseline");
BENCHMARK(ExportedCall)->Name("exported_call_1000");
BENCHMARK(WertAlsGanzBaseline)->Name("exported_call_1000/baseline");
BENCHMARK(KarteAusPaaren)->Name("test_box_karte_aus_paaren_40000")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runWithRatios(argc, argv, false); }
