// Maps used as dictionaries: 100,000 distinct text keys set into a new map and then read back,
// against CPython's dict doing the same work in a child process, and small maps of 4 and 8
// keys (found by a scan) against a vector of pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/compiled.h"

namespace {
constexpr int64_t kKeys = 100'000;

std::string keyName(int64_t i) {
  std::string k = "schlüssel_";
  k += std::to_string(i);
  return k;
}

// The key texts of each size, made once and kept in lists reached from an uncollectable cell.
uintptr_t keyList(int64_t n) {
  static auto *cells = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * 8 * sizeof(uintptr_t)));
  for (int i = 0; i < 8; ++i) {
    if (cells[2 * i + 1] == 0) {
      cells[2 * i + 1] = tolvo_list_create();
      cells[2 * i] = static_cast<uintptr_t>(n);
      for (int64_t k = 0; k < n; ++k) {
        std::string name = keyName(k);
        tolvo_list_append_text(cells[2 * i + 1],
                               tolvo_string_create(name.data(), static_cast<int64_t>(name.size())));
      }
    }
    if (cells[2 * i] == static_cast<uintptr_t>(n)) return cells[2 * i + 1];
  }
  return 0;
}

void setThenRead(benchmark::State &s, int64_t n) {
  uintptr_t keys = keyList(n);
  for (auto _ : s) {
    uintptr_t m = tolvo_map_create();
    for (int64_t i = 0; i < n; ++i) tolvo_map_set_ganz(m, tolvo_c_slot_handle(keys, i, 1, 1), i);
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i)
      sum += tolvo_map_get_ganz_unchecked(m, tolvo_c_slot_handle(keys, i, 1, 1));
    benchmark::DoNotOptimize(sum);
  }
}
void MapTextKeys100k(benchmark::State &s) { setThenRead(s, kKeys); }

// Small maps, found by a scan: the same rounds against a vector of pairs.

void pairsSetThenRead(benchmark::State &s, int64_t n) {
  std::vector<std::string> names;
  for (int64_t i = 0; i < n; ++i) names.push_back(keyName(i));
  for (auto _ : s) {
    std::vector<std::pair<const std::string *, int64_t>> pairs;
    auto find = [&](const std::string &k) -> int64_t * {
      for (auto &p : pairs)
        if (p.first->size() == k.size() && std::memcmp(p.first->data(), k.data(), k.size()) == 0)
          return &p.second;
      return nullptr;
    };
    for (size_t i = 0; i < names.size(); ++i) {
      if (int64_t *v = find(names[i])) {
        *v = static_cast<int64_t>(i);
      } else {
        pairs.emplace_back(&names[i], static_cast<int64_t>(i));
      }
    }
    int64_t sum = 0;
    for (const std::string &k : names) sum += *find(k);
    benchmark::DoNotOptimize(sum);
  }
}
void MapSmall4(benchmark::State &s) { setThenRead(s, 4); }
void MapSmall4Baseline(benchmark::State &s) { pairsSetThenRead(s, 4); }
void MapSmall8(benchmark::State &s) { setThenRead(s, 8); }
void MapSmall8Baseline(benchmark::State &s) { pairsSetThenRead(s, 8); }

// CPython's CPU time for one round of the same work (best of several rounds), in seconds; 0
// when python3 cannot be run.
const char *const pythonRound = R"(
import time
n = %lld
keys = ["schlüssel_%%d" %% i for i in range(n)]
best = None
for r in range(15):
    t = time.process_time()
    d = {}
    for i, k in enumerate(keys):
        d[k] = i
    s = 0
    for k in keys:
        s += d[k]
    t = time.process_time() - t
    best = t if best is None or t < best else best
print(best)
)";

double pythonSeconds() {
  char script[1024];
  std::snprintf(script, sizeof script, pythonRound, static_cast<long long>(kKeys));
  std::string cmd = "python3 - <<'EOF'\n" + std::string(script) + "EOF\n";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  double t = 0;
  if (std::fscanf(p, "%lf", &t) != 1) t = 0;
  pclose(p);
  return t;
}

// Adds the ratio against CPython to the report.
class KarteReporter : public RatioReporter {
 public:
  explicit KarteReporter(double python) : python_(python) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.benchmark_name() == "map_text_keys_100k")
        ours_ = r.cpu_accumulated_time / static_cast<double>(r.iterations);
  }
  void Finalize() override {
    RatioReporter::Finalize();
    char line[256];
    if (python_ <= 0 || ours_ <= 0) {
      std::snprintf(line, sizeof line,
                    "  map_text_keys_100k: no CPython figure (python3 not run)\n");
    } else {
      std::snprintf(line, sizeof line, "  %-40s %6.2fx of CPython dict (%.1f ms against %.1f ms)\n",
                    "map_text_keys_100k", ours_ / python_, ours_ * 1e3, python_ * 1e3);
    }
    GetOutputStream() << line;
  }

 private:
  double python_, ours_ = 0;
};
}  // namespace

BENCHMARK(MapTextKeys100k)->Name("map_text_keys_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(MapSmall4)->Name("map_small_4");
BENCHMARK(MapSmall4Baseline)->Name("map_small_4/baseline");
BENCHMARK(MapSmall8)->Name("map_small_8");
BENCHMARK(MapSmall8Baseline)->Name("map_small_8/baseline");

int main(int argc, char **argv) {
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  benchmark::Initialize(&argc, argv);
  KarteReporter reporter(pythonSeconds());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
