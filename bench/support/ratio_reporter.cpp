#include "ratio_reporter.h"

#include <fcntl.h>

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <unistd.h>

int runWithRatios(int argc, char **argv, bool quietStdout) {
  RatioReporter reporter;
  return runWithRatios(argc, argv, quietStdout, reporter);
}

namespace {
// Writes straight to a descriptor. A duplicate of the original stdout shares its file offset,
// so the report lands where the shell's redirection is, and what the next program writes there
// comes after it instead of over it (a fresh open of /proc/self/fd/N has an offset of its own).
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      ssize_t w = write(fd_, s + done, static_cast<size_t>(n - done));
      if (w <= 0) break;
      done += w;
    }
    return done;
  }

 private:
  int fd_;
};

// Sends stdout to /dev/null; returns a duplicate of the original.
int quietenStdout() {
  std::fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  return saved;
}
}  // namespace

int runWithRatios(int argc, char **argv, bool quietStdout, RatioReporter &reporter) {
  benchmark::Initialize(&argc, argv);
  int saved = quietStdout ? quietenStdout() : -1;
  FdBuf buf(saved);
  std::ostream report(&buf);
  if (saved >= 0) {
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (saved >= 0) close(saved);
  return 0;
}
