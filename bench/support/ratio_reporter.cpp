#include "ratio_reporter.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

int runWithRatios(int argc, char **argv, bool quietStdout) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  std::ofstream report;
  if (quietStdout) {
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    report.open("/proc/self/fd/" + std::to_string(saved));
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
