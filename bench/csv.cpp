// csv.zeilen and csv.erzeugt over a 100 MB table of numbers, names, quoted fields with
// separators and doubled quotes, against a plain C++ pass over the same bytes (the partners
// "/baseline") and against Python 3's csv module, which the program prints after the benchmarks
// as wall-time ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gc.h>
#include <unistd.h>

#include "support/documents.h"
#include "support/python_compare.h"
#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/csv.h"

namespace {
const std::string &document() { return benchCsvDocument(); }

void Read(benchmark::State &s) {
  uintptr_t *c = benchCells();
  c[0] = tolvo_string_create(document().data(), static_cast<int64_t>(document().size()));
  for (auto _ : s) {
    c[1] = 0;
    c[1] = tolvo_csv_zeilen(c[0], 0, 1, 1, 1);
    benchmark::DoNotOptimize(c[1]);
  }
  c[0] = c[1] = 0;
}

// The reference: one pass over the bytes that finds every field end and quote.
void ReadBaseline(benchmark::State &s) {
  const std::string &d = document();
  for (auto _ : s) {
    size_t fields = 0;
    const char *p = d.data(), *end = p + d.size();
    while (p < end) {
      const char *q = static_cast<const char *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
      const char *n = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char *stop = q != nullptr && (n == nullptr || q < n) ? q : n;
      if (stop == nullptr) break;
      ++fields;
      p = stop + 1;
    }
    benchmark::DoNotOptimize(fields);
  }
}

void Write(benchmark::State &s) {
  uintptr_t *c = benchCells();
  c[0] = tolvo_string_create(document().data(), static_cast<int64_t>(document().size()));
  c[1] = tolvo_csv_zeilen(c[0], 0, 1, 1, 1);
  c[0] = 0;
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_csv_erzeugt(c[1], 0, 1, 1, 1));
  c[1] = 0;
}

// The reference: appending the same number of bytes to one growing buffer.
void WriteBaseline(benchmark::State &s) {
  const std::string &d = document();
  for (auto _ : s) {
    std::string out;
    for (size_t i = 0; i < d.size(); i += 8) out.append(d, i, 8);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(Read)->Name("csv_zeilen_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBaseline)->Name("csv_zeilen_100mb/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Name("csv_erzeugt_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBaseline)->Name("csv_erzeugt_100mb/baseline")->Unit(benchmark::kMillisecond);

// Ours once each, Python once (its run takes long), wall time. Python's own collector is off
// while it works, which makes its reader several times faster than a program that leaves it on.
void comparePython() {
  double py[2];
  if (!pythonTimes(
          "csv", document(),
          "import csv,gc,io,sys,time\n"
          "s=open(sys.argv[1],encoding=\"utf-8\",newline=\"\").read()\n"
          "gc.disable()\n"
          "t=time.perf_counter(); r=list(csv.reader(io.StringIO(s,newline=\"\"))); a=time.perf_counter()\n"
          "o=io.StringIO(); csv.writer(o,lineterminator=\"\\n\").writerows(r); b=time.perf_counter()\n"
          "print(a-t, b-a)",
          py))
    return;
  uintptr_t *c = benchCells();
  c[0] = tolvo_string_create(document().data(), static_cast<int64_t>(document().size()));
  auto t = std::chrono::steady_clock::now();
  c[1] = tolvo_csv_zeilen(c[0], 0, 1, 1, 1);
  double read = secondsSince(t);
  t = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(tolvo_csv_erzeugt(c[1], 0, 1, 1, 1));
  double write = secondsSince(t);
  c[0] = c[1] = 0;
  std::printf("against Python 3 csv (wall time, %zu MB):\n", document().size() / 1000000);
  printPythonRatio("read", read, py[0]);
  printPythonRatio("write", write, py[1]);
}
}  // namespace

int main(int argc, char **argv) {
  comparePython();
  runWithRatios(argc, argv, false);
  return 0;
}
