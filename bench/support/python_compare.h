// One-shot wall times of our functions against a Python 3 script over the same document: the
// document goes to a temporary file that the script reads, and the script prints the seconds of
// its two phases. Also the collector root that holds the benchmarks' inputs and results.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <gc.h>
#include <unistd.h>

// Two cells the collector never reclaims, for the handles a benchmark keeps between calls.
inline uintptr_t *benchCells() {
  static auto *c = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
  return c;
}

inline double secondsSince(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Runs `python3 -c script FILE` with the document in FILE and reads the two figures it prints.
// False (and a line saying so) when python3 cannot run it.
inline bool pythonTimes(const std::string &tag, const std::string &document,
                        const std::string &script, double out[2]) {
  std::string path = "/tmp/tolvo_bench_" + tag + "_" + std::to_string(getpid());
  std::ofstream(path, std::ios::binary) << document;
  std::string cmd = "python3 -c '" + script + "' " + path;
  FILE *f = popen(cmd.c_str(), "r");
  bool ok = f != nullptr && std::fscanf(f, "%lf %lf", &out[0], &out[1]) == 2;
  if (f != nullptr) pclose(f);
  std::remove(path.c_str());
  if (!ok) std::printf("python3 comparison not available\n");
  return ok;
}

inline void printPythonRatio(const char *what, double ours, double python) {
  std::printf("  %-6s ours %.3f s  python %.3f s  python/ours %.2fx\n", what, ours, python,
              python / ours);
}
