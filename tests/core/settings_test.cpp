// Start-up settings read from the environment: the statistics line, the free-space divisor and
// collector stress.
// Covers core/settings.cpp and core/init.cpp.
#include <gtest/gtest.h>

#include <regex>

#include "testutil.h"

// Only the exact value "1" turns the statistics line on; "0", a trailing space, "yes" and an empty
// value all leave stderr empty.
TEST(ProcessSettings, StatisticsLineOnlyForExactlyOne) {
  // regex_match must cover all of stderr, so any other output, or a missing final newline, fails
  // the check.
  std::regex line(
      "TOLVO_GC heap=[0-9]+ total=[0-9]+ gctime=[0-9]+ count=[0-9]+ since=[0-9]+ incremental=1\n");
  auto r = tt::runProgram(tt::programPath("gcstats"), {"TOLVO_GC_STATS=1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
  for (const char *v : {"0", "1 ", "yes", ""}) {
    auto q = tt::runProgram(tt::programPath("gcstats"), {std::string("TOLVO_GC_STATS=") + v});
    EXPECT_EQ(q.err, "") << v;
  }
}

TEST(ProcessSettings, DivisorOnlyFromPositiveDecimal) {
  // An empty value is rejected, so this run's output is the default the bad values are compared
  // with.
  auto base = tt::runProgram(tt::programPath("gcstats"), {"TOLVO_GC_DIVISOR="});
  std::string defaultOut = base.out;
  EXPECT_EQ(tt::runProgram(tt::programPath("gcstats"), {"TOLVO_GC_DIVISOR=8"}).out, "8\nwahr\n");
  // Zero, negatives, letters, a leading space and a number beyond 64 bits each fall back to the
  // default.
  for (const char *v : {"0", "-3", "abc", "", " 8", "99999999999999999999999"})
    EXPECT_EQ(
        tt::runProgram(tt::programPath("gcstats"), {std::string("TOLVO_GC_DIVISOR=") + v}).out,
        defaultOut)
        << v;
}

// The program makes 1,000 texts: under stress each collects first; otherwise its few kilobytes
// stay below the floor between collections.
TEST(ProcessSettings, StressCollectsAtEveryRecordOnlyForExactlyOne) {
  auto collections = [](const std::string &v) {
    auto r =
        tt::runProgram(tt::programPath("gcstats"), {"TOLVO_GC_STATS=1", "TOLVO_GC_STRESS=" + v});
    std::smatch m;
    std::regex count(" count=([0-9]+) ");
    EXPECT_TRUE(std::regex_search(r.err, m, count)) << r.err;
    // Yields -1 when no count is found, so both bounds below fail.
    return m.empty() ? -1 : std::stol(m[1]);
  };
  EXPECT_GE(collections("1"), 1000);
  for (const char *v : {"0", "1 ", "yes", ""}) EXPECT_LE(collections(v), 2) << v;
}

TEST(ProcessSettings, ErrorReportIsFollowedByStatistics) {
  auto r = tt::runProgram(tt::programPath("uncaught"), {"TOLVO_GC_STATS=1"});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 matches only at the start, so the statistics must follow the error
  // report directly.
  EXPECT_EQ(
      r.err.rfind("kann \"x\" nicht in ganz umwandeln (Zeile 7, Spalte 3)\nTOLVO_GC heap=", 0), 0u)
      << r.err;
}
