// json.geparst and json.erzeugt over a 50 MB document of mixed objects, arrays, numbers and
// strings, against a plain C++ pass over the same bytes (the partners "/baseline") and against
// Python 3's json module, which the program prints after the benchmarks as wall-time ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <gc.h>

#include "support/documents.h"
#include "support/python_compare.h"
#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/json.h"

namespace {
const std::string &document() { return benchJsonDocument(); }

void Parse(benchmark::State &s) {
  uintptr_t *c = benchCells();
  c[0] = tolvo_string_create(document().data(), static_cast<int64_t>(document().size()));
  for (auto _ : s) {
    c[1] = tolvo_json_geparst(c[0], 1, 1);
    benchmark::DoNotOptimize(c[1]);
  }
}

// The reference: one pass over the bytes that tells structure, strings and numbers apart.
void ParseBaseline(benchmark::State &s) {
  const std::string &d = document();
  for (auto _ : s) {
    size_t tokens = 0;
    bool inString = false;
    for (size_t i = 0; i < d.size(); ++i) {
      char ch = d[i];
      if (inString) {
        if (ch == '\\') ++i;
        else if (ch == '"') inString = false;
      } else if (ch == '"') {
        inString = true;
        ++tokens;
      } else if (ch == '{' || ch == '[' || ch == ',' || ch == ':') {
        ++tokens;
      }
    }
    benchmark::DoNotOptimize(tokens);
  }
}

void Write(benchmark::State &s) {
  uintptr_t *c = benchCells();
  c[0] = tolvo_string_create(document().data(), static_cast<int64_t>(document().size()));
  c[1] = tolvo_json_geparst(c[0], 1, 1);
  c[0] = 0;
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_json_erzeugt(c[1], 1, 1));
}

// The reference: appending the same number of bytes to one growing buffer.
void WriteBaseline(benchmark::State &s) {
  const std::string &d = document();
  for (auto _ : s) {
    std::string out;
    for (size_t i = 0; i < d.size(); i += 64) out.append(d, i, 64);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(Parse)->Name("json_geparst_50mb")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseBaseline)->Name("json_geparst_50mb/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Write)->Name("json_erzeugt_50mb")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBaseline)->Name("json_erzeugt_50mb/baseline")->Unit(benchmark::kMillisecond);

// Ours once (a second parse in the same heap doubles it), Python's best of three, wall time.
void comparePython() {
  double py[2];
  if (!pythonTimes(
          "json", document(),
          "import json,time,sys\n"
          "s=open(sys.argv[1],encoding=\"utf-8\").read()\n"
          "p=w=1e9\n"
          "for _ in range(3):\n"
          "  t=time.perf_counter(); v=json.loads(s); a=time.perf_counter(); o=json.dumps(v); b=time.perf_counter()\n"
          "  p=min(p,a-t); w=min(w,b-a)\n"
          "print(p, w)",
          py))
    return;
  uintptr_t *c = benchCells();
  c[0] = tolvo_string_create(document().data(), static_cast<int64_t>(document().size()));
  auto t = std::chrono::steady_clock::now();
  c[1] = tolvo_json_geparst(c[0], 1, 1);
  double parse = secondsSince(t);
  t = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(tolvo_json_erzeugt(c[1], 1, 1));
  double write = secondsSince(t);
  c[0] = c[1] = 0;
  std::printf("against Python 3 json (wall time):\n");
  printPythonRatio("parse", parse, py[0]);
  printPythonRatio("write", write, py[1]);
}
}  // namespace

int main(int argc, char **argv) {
  comparePython();
  runWithRatios(argc, argv, false);
  return 0;
}
