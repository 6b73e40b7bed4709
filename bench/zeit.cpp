// A million time values written with 'TT.MM.JJJJ hh:mm:ss' against gmtime_r + strftime into a
// buffer, and the same texts read back against strptime + timegm.
#include <benchmark/benchmark.h>

#include <ctime>

#include <cstring>
#include <string>
#include <vector>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/zeit.h"

namespace {
// Each iteration of every benchmark below walks all million values, so reported item rates count
// single values.
constexpr size_t count = 1000 * 1000;
// Parse reads texts written with cPattern through this pattern, so the two must describe the same
// field layout or every parse would fail.
const char pattern[] = "TT.MM.JJJJ hh:mm:ss";
const char cPattern[] = "%d.%m.%Y %H:%M:%S";

// Instants spread over 1970 to about 2100.
int64_t secondsAt(size_t i) { return static_cast<int64_t>((i * 4123456789ULL) % 4102444800ULL); }

// Handles kept in uncollectable memory, so the collector keeps them for the whole run.
uintptr_t *keptHandles(uintptr_t (*make)(size_t)) {
  // A million handles at 8 bytes each take 8 MB; the collector scans this block for references but
  // never frees it.
  auto *cells = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(count * sizeof(uintptr_t)));
  for (size_t i = 0; i < count; ++i) cells[i] = make(i);
  return cells;
}

uintptr_t *times() {
  // The table is built on the first call only; main calls this before the benchmarks run, so
  // building it is never timed.
  static uintptr_t *cells = keptHandles([](size_t i) { return tolvo_zeit_von_unix(secondsAt(i)); });
  return cells;
}

const std::vector<std::string> &texts() {
  // Allocated once and never freed, so the reference returned stays valid through every benchmark.
  static const auto *v = [] {
    auto *out = new std::vector<std::string>();
    out->reserve(count);
    char buf[64];
    for (size_t i = 0; i < count; ++i) {
      time_t t = static_cast<time_t>(secondsAt(i));
      struct tm tm;
      gmtime_r(&t, &tm);
      // strftime returns the bytes written without the NUL, so each string holds exactly the
      // 19-character text, well inside the 64-byte buffer.
      out->emplace_back(buf, strftime(buf, sizeof buf, cPattern, &tm));
    }
    return out;
  }();
  return *v;
}

uintptr_t *textHandles() {
  // The first call here also builds texts(), so the runtime strings match the C texts byte for
  // byte.
  static uintptr_t *cells = keptHandles([](size_t i) {
    const std::string &s = texts()[i];
    return tolvo_string_create(s.data(), static_cast<int64_t>(s.size()));
  });
  return cells;
}

void Format(benchmark::State &s) {
  uintptr_t *t = times();
  // Subtracting one drops the terminating NUL: the 20-byte array gives a 19-byte pattern.
  uintptr_t p = tolvo_string_create(pattern, sizeof pattern - 1);
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i) benchmark::DoNotOptimize(tolvo_zeit_formatiert(t[i], p));
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
void FormatBaseline(benchmark::State &s) {
  char buf[64];
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i) {
      time_t t = static_cast<time_t>(secondsAt(i));
      struct tm tm;
      gmtime_r(&t, &tm);
      // ClobberMemory keeps the compiler from dropping the buffer writes, so each strftime really
      // runs.
      benchmark::DoNotOptimize(strftime(buf, sizeof buf, cPattern, &tm));
      benchmark::ClobberMemory();
    }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}

void Parse(benchmark::State &s) {
  uintptr_t *in = textHandles();
  uintptr_t p = tolvo_string_create(pattern, sizeof pattern - 1);
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i) {
      uintptr_t t = tolvo_zeit_geparst(in[i], p, 1, 1);
      // A zero handle is the failure result; the benchmark is marked as failed but the loop still
      // finishes.
      if (t == 0) s.SkipWithError("zeit.geparst failed");
      benchmark::DoNotOptimize(t);
    }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
void ParseBaseline(benchmark::State &s) {
  const std::vector<std::string> &in = texts();
  for (auto _ : s)
    for (size_t i = 0; i < count; ++i) {
      struct tm tm;
      // strptime sets only the fields its format names, so the rest are zeroed before timegm reads
      // them.
      std::memset(&tm, 0, sizeof tm);
      if (strptime(in[i].c_str(), cPattern, &tm) == nullptr) s.SkipWithError("strptime failed");
      benchmark::DoNotOptimize(timegm(&tm));
    }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * count));
}
}  // namespace

BENCHMARK(Format)->Name("zeit_format_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(FormatBaseline)->Name("zeit_format_1m/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Parse)->Name("zeit_parse_1m")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseBaseline)->Name("zeit_parse_1m/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  // Both handle tables are built here, before runWithRatios, so none of their cost lands in a
  // timed loop.
  times();
  textHandles();
  return runWithRatios(argc, argv, false);
}
