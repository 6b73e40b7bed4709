// 200 runs of /bin/true through tolvo_prozess_exit_code, against posix_spawn + waitpid called
// directly (partner "/baseline"). Most of a run is the child's own start, which the parent's
// CPU time does not see, so the wall-time ratio is printed as well.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <map>
#include <string>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/liste.h"
#include "tolvo/prozess.h"

// The C library's environment array, passed to posix_spawn so that each child of the baseline gets
// the same variables as this process.
extern char **environ;

namespace {
constexpr int runs = 200;

void ExitCode(benchmark::State &s) {
  // The argument list holds only the program path and is built once, outside the timed loop, so
  // every run of the 200 reuses it.
  uintptr_t args = tolvo_list_create();
  tolvo_list_append_text(args, tolvo_string_create("/bin/true", 9));
  for (auto _ : s)
    for (int i = 0; i < runs; ++i)
      benchmark::DoNotOptimize(tolvo_prozess_exit_code(args, 0, 1, 1, 1));
}

void ExitCodeBaseline(benchmark::State &s) {
  char prog[] = "/bin/true";
  char *argv[] = {prog, nullptr};
  for (auto _ : s) {
    for (int i = 0; i < runs; ++i) {
      pid_t pid;
      int st = 0;
      // If posix_spawn fails, nothing is waited for and st stays 0, so a failed spawn costs far
      // less than a real run and still counts as one.
      if (posix_spawn(&pid, prog, nullptr, nullptr, argv, environ) == 0) waitpid(pid, &st, 0);
      benchmark::DoNotOptimize(st);
    }
  }
}

BENCHMARK(ExitCode)->Name("prozess_200_true")->Unit(benchmark::kMillisecond);
BENCHMARK(ExitCodeBaseline)->Name("prozess_200_true/baseline")->Unit(benchmark::kMillisecond);

// Adds wall-time ratios to the CPU-time ratios that RatioReporter prints.
class WallRatioReporter : public RatioReporter {
 public:
  // The base class prints the table and records CPU times. Here only per-iteration runs are kept,
  // keyed by name, with their real time.
  void ReportRuns(const std::vector<Run> &runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) wall_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  // Runs after the base class's ratio block. For a name such as "prozess_200_true" it looks up
  // "prozess_200_true/baseline". The partner's own entry finds no "/baseline/baseline" and prints
  // nothing. Example: 400 ms against 320 ms prints 1.25x.
  void Finalize() override {
    RatioReporter::Finalize();
    for (auto &[name, t] : wall_) {
      auto it = wall_.find(name + "/baseline");
      // A missing partner or one with zero time is skipped, so there is never a division by zero.
      if (it == wall_.end() || it->second <= 0) continue;
      char line[256];
      std::snprintf(line, sizeof line, "  %-40s %6.2fx of baseline (wall time)\n", name.c_str(),
                    t / it->second);
      GetOutputStream() << line;
    }
  }

 private:
  std::map<std::string, double> wall_;
};
}  // namespace

// Uses its own reporter instead of runWithRatios, so that the wall-time lines are added after the
// ratio block.
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  WallRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
