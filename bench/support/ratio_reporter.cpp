#include "ratio_reporter.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

int runWithRatios(int argc, char **argv, bool quietStdout) {
  RatioReporter reporter;
  return runWithRatios(argc, argv, quietStdout, reporter);
}

int runWithRatios(int argc, char **argv, bool quietStdout, RatioReporter &reporter) {
  benchmark::Initialize(&argc, argv);
  std::ofstream report;
  if (quietStdout) {
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    // Appending: the report may go to a file that earlier output has already filled.
    report.open("/proc/self/fd/" + std::to_string(saved), std::ios::app);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
