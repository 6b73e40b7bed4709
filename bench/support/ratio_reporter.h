// A console reporter that also prints, for every benchmark "X" with a partner "X/baseline"
// (or "X/gc" for the collector's own cost), the ratio of their CPU times per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::string out = "\nratios (runtime / partner, CPU time):\n";
    for (auto &[name, t] : times_) {
      for (const char *suffix : {"/baseline", "/gc"}) {
        auto it = times_.find(name + suffix);
        if (it == times_.end() || it->second <= 0) continue;
        char line[256];
        std::snprintf(line, sizeof line, "  %-40s %6.2fx of %s\n", name.c_str(), t / it->second,
                      suffix + 1);
        out += line;
      }
    }
    GetOutputStream() << out;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the registered benchmarks with the ratio reporter. When quietStdout is set, the
// program's own stdout goes to /dev/null (benchmarks that print) and the report to the
// original stdout.
int runWithRatios(int argc, char **argv, bool quietStdout);
