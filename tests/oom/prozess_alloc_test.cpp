// A child process started while the C library's allocations fail one at a time (the spawn's
// descriptor actions among them): the run either gives the child's exact output, having fed it
// its whole input in the folder asked for, or raises prozess.ausgeführt: Speicher erschöpft;
// it never reports a child that ran without its input, or elsewhere, as a success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/werte.h"
#include "failing_malloc.h"
#include "testutil.h"

namespace {
using tt::str;
using tt::text;

// "stdout" of the result map, or "(null)".
std::string stdoutOf(uintptr_t m) {
  if (m == 0) return "(null)";
  const boxedValuePayload *o = lookupBoxedValue(mapObj(m)->values[0]);
  const boxedValuePayload *c = lookupBoxedValue(mapObj(m)->values[2]);
  return str(o->textHandle) + "|exit " + std::to_string(c->ganzVal);
}

TEST(ProzessAlloc, ARunEitherFeedsItsInputOrRaises) {
  alarm(tt::underStress ? 280 : 100);
  // Should the child inherit our standard input, it would read nothing from it.
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  dup2(null, 0);
  close(null);
  const std::string dir =
      std::filesystem::temp_directory_path() / ("tolvo-prozess-oom-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  uintptr_t args = tt::texts({"sh", "-c", "cat; pwd"});
  uintptr_t opts = tolvo_map_create();
  tolvo_map_set_text(opts, text("eingabe"), tolvo_wert_text(text("zeile 1\nzeile 2\n")));
  tolvo_map_set_text(opts, text("arbeitsverzeichnis"), tolvo_wert_text(text(dir)));
  const std::string want = "zeile 1\nzeile 2\n" + dir + "\n|exit 0";
  auto run = [&] { return tolvo_prozess_ausgeführt(args, opts, 2, 1, 2); };
  ASSERT_EQ(stdoutOf(run()), want);
  ASSERT_EQ(tt::takeError(), "");
  int64_t raised = 0;
  for (bool lasting : {false, true}) {
    for (int64_t n = 1;; ++n) {
      ASSERT_LT(n, 20000) << "never got past the failing allocations";
      tolvo_thrown_clear();
      oomFailMalloc(n, lasting);
      uintptr_t m = run();
      bool reached = oomFailMallocEnd();
      std::string got = stdoutOf(m), err = tt::takeError();
      std::string where = "allocation " + std::to_string(n) + (lasting ? " on" : "") + " failing";
      if (m != 0) {
        EXPECT_EQ(got, want) << where;
        EXPECT_EQ(err, "") << where;
      } else {
        EXPECT_EQ(err, "prozess.ausgeführt: Speicher erschöpft") << where;
        ++raised;
      }
      // With memory back, the same run gives its output.
      EXPECT_EQ(stdoutOf(run()), want) << where << ", then the next run";
      EXPECT_EQ(tt::takeError(), "") << where << ", then the next run";
      if (!reached || HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(raised, 0);
  std::filesystem::remove_all(dir);
  alarm(0);
}

}  // namespace
