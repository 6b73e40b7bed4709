// Typed lists and maps against the std containers doing the same work: appending 10 million
// integers, reading them back by slot the way compiled code does, promoting a million to a
// boxed list, and setting and reading maps of 8 and 64 text keys by linear search.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvo/compiled.h"

namespace {
// Ten million elements per round, used both by the append benchmarks and by the slot reads, so
// each pair of runs does the same amount of work.
constexpr int64_t kAppend = 10'000'000;
constexpr int64_t kPromote = 1'000'000;

// A new list is made in every round, so the growth from empty is timed each time; handing the
// handle to DoNotOptimize keeps the appends from being dropped.
void BM_AppendGanz_Tolvo(benchmark::State &state) {
  for (auto _ : state) {
    uintptr_t l = tolvo_list_create();
    for (int64_t i = 0; i < kAppend; ++i) tolvo_list_append_ganz(l, i);
    benchmark::DoNotOptimize(l);
  }
}
// Iterations(5) fixes the round count instead of letting the library pick one, as a single round
// already appends ten million values.
BENCHMARK(BM_AppendGanz_Tolvo)->Unit(benchmark::kMillisecond)->Iterations(5);

// No reserve, so the vector's reallocations while growing are counted just like the list's.
void BM_AppendGanz_Vector(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<int64_t> v;
    for (int64_t i = 0; i < kAppend; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_AppendGanz_Vector)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadSlots_Tolvo(benchmark::State &state) {
  // The list is built once, outside the timed loop; only the reads are measured.
  uintptr_t l = tolvo_liste_gefüllt_ganz(kAppend, 3, 1, 1);
  for (auto _ : state) {
    int64_t sum = 0;
    // The length is read once per round, not on every pass of the loop.
    int64_t n = tolvo_list_länge(l);
    for (int64_t i = 0; i < n; ++i) sum += tolvo_c_slot_ganz(l, i, 1, 1);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadSlots_Tolvo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadSlots_Vector(benchmark::State &state) {
  std::vector<int64_t> v(kAppend, 3);
  for (auto _ : state) {
    int64_t sum = 0;
    int64_t n = static_cast<int64_t>(v.size());
    // at() checks each index and throws std::out_of_range on a bad one. With v filled with 3s,
    // every round sums to 3 × 10,000,000 = 30,000,000.
    for (int64_t i = 0; i < n; ++i) sum += v.at(static_cast<size_t>(i));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadSlots_Vector)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Promote_Tolvo(benchmark::State &state) {
  // The source list is made once; each round times only the promotion of the same million values.
  uintptr_t l = tolvo_liste_gefüllt_ganz(kPromote, 7, 1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(tolvo_list_promote_ganz_to_any(l));
}
BENCHMARK(BM_Promote_Tolvo)->Unit(benchmark::kMillisecond)->Iterations(10);

// A heap box of the boxed value's size per element.
struct Box {
  // With 8-byte alignment for int64_t, tag and inner share the first 8 bytes, so a Box takes 8 + 8
  // × 8 = 72 bytes.
  uint32_t tag;
  uint8_t inner;
  int64_t fields[8];
};
void BM_Promote_Vector(benchmark::State &state) {
  std::vector<int64_t> v(kPromote, 7);
  for (auto _ : state) {
    // reserve keeps vector growth out of the measurement, leaving one heap allocation per element,
    // one million per round. All of them are freed when boxed leaves scope at the end of the
    // round, and that freeing is timed too.
    std::vector<std::unique_ptr<Box>> boxed;
    boxed.reserve(v.size());
    for (int64_t x : v) {
      auto b = std::make_unique<Box>();
      b->tag = 8;
      b->inner = 1;
      b->fields[0] = x;
      boxed.push_back(std::move(b));
    }
    benchmark::DoNotOptimize(boxed.data());
  }
}
BENCHMARK(BM_Promote_Vector)->Unit(benchmark::kMillisecond)->Iterations(10);

// Keys share the prefix and differ only in their trailing digits. Keys with the same digit count
// also have the same length, so a scan compares the whole prefix before it finds a mismatch.
std::vector<std::string> keyNames(int64_t n) {
  std::vector<std::string> keys;
  for (int64_t i = 0; i < n; ++i) keys.push_back("schlüssel_" + std::to_string(i));
  return keys;
}

// One round: set every key (overwriting), then read every key.
void BM_MapSetGet_Tolvo(benchmark::State &state) {
  std::vector<std::string> names = keyNames(state.range(0));
  uintptr_t keys = tolvo_list_create();  // keeps the key texts reachable
  for (const std::string &k : names)
    tolvo_list_append_text(keys, tolvo_string_create(k.data(), (int64_t)k.size()));
  uintptr_t m = tolvo_map_create();
  int64_t n = tolvo_list_länge(keys);
  // Pre-filling means every set inside the timed loop overwrites an existing key and never
  // inserts. Each round stores i + 1, so the sum is n(n+1)/2: 36 for 8 keys and 2080 for 64.
  for (int64_t i = 0; i < n; ++i) tolvo_map_set_ganz(m, tolvo_c_slot_handle(keys, i, 1, 1), i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i)
      tolvo_map_set_ganz(m, tolvo_c_slot_handle(keys, i, 1, 1), i + 1);
    for (int64_t i = 0; i < n; ++i)
      sum += tolvo_map_get_ganz_unchecked(m, tolvo_c_slot_handle(keys, i, 1, 1));
    benchmark::DoNotOptimize(sum);
  }
}
// The argument reaches the benchmark as state.range(0), the key count.
BENCHMARK(BM_MapSetGet_Tolvo)->Arg(8)->Arg(64);

// Comparing sizes first skips memcmp for keys of another length. The returned pointer points into
// the vector and is only valid until the next emplace_back.
int64_t *pairFind(std::vector<std::pair<std::string, int64_t>> &pairs, const std::string &key) {
  for (auto &p : pairs)
    if (p.first.size() == key.size() && std::memcmp(p.first.data(), key.data(), key.size()) == 0)
      return &p.second;
  return nullptr;
}

void BM_MapSetGet_Vector(benchmark::State &state) {
  std::vector<std::string> names = keyNames(state.range(0));
  std::vector<std::pair<std::string, int64_t>> pairs;
  // Filled before timing, so the else branch below never runs inside the loop, mirroring the
  // pre-filled map.
  for (size_t i = 0; i < names.size(); ++i) pairs.emplace_back(names[i], static_cast<int64_t>(i));
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      int64_t *slot = pairFind(pairs, names[i]);
      if (slot) *slot = static_cast<int64_t>(i) + 1;
      else pairs.emplace_back(names[i], static_cast<int64_t>(i) + 1);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      int64_t *slot = pairFind(pairs, names[i]);
      // slot is never null here, because every name was inserted before the loop.
      sum += slot ? *slot : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MapSetGet_Vector)->Arg(8)->Arg(64);
}  // namespace

BENCHMARK_MAIN();
