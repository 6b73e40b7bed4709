// A console reporter that also prints, for every benchmark "X" with a partner "X/baseline"
// (or "X/gc" for the collector's own cost, or "X/reference" for a reference measured in a
// separate run), the ratio of their CPU times per iteration. A benchmark run with repetitions
// and only its aggregates reported takes part with its median.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      else if (r.aggregate_name == "median") times_[nameOf(r)] = r.GetAdjustedCPUTime();
    }
  }
  // A CPU time per iteration measured outside this run, in the partner's time unit.
  void AddTime(const std::string &name, double cpuTime) { times_[name] = cpuTime; }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::string out = "\nratios (runtime / partner, CPU time):\n";
    for (auto &[name, t] : times_) {
      for (const char *suffix : {"/baseline", "/gc", "/reference"}) {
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
  // The name without the repetition count that aggregates carry.
  static std::string nameOf(const Run &r) {
    const auto &n = r.run_name;
    return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
  }
  std::map<std::string, double> times_;
};

// Runs the registered benchmarks with the ratio reporter. When quietStdout is set, the
// program's own stdout goes to /dev/null (benchmarks that print) and the report to the
// original stdout.
int runWithRatios(int argc, char **argv, bool quietStdout);
// The same with a reporter the caller has prepared.
int runWithRatios(int argc, char **argv, bool quietStdout, RatioReporter &reporter);
