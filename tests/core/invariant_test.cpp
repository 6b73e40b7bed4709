// TOLVO_ASSERT and the lock-owner test it uses for lock invariants.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/invariant.h"

// The asserted expression runs exactly once when it holds, which the counter shows; a broken
// invariant must end the process with the file, the line and the expression's own text.
TEST(Invariants, ABrokenOneEndsTheProcessNamingItAndAKeptOneCostsNothing) {
#if TOLVO_ASSERTS
  // Under the threadsafe death test style, the child re-runs the test binary up to the death
  // statement instead of only forking the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int evaluated = 0;
  TOLVO_ASSERT(++evaluated == 1);
  EXPECT_EQ(evaluated, 1);
  EXPECT_DEATH(TOLVO_ASSERT(evaluated == 2),
               "invariant_test.cpp:[0-9]+: invariant broken: evaluated == 2");
#else
  GTEST_SKIP() << "invariants are not checked in this build";
#endif
}

TEST(Invariants, ALockCountsAsHeldOnlyByTheThreadThatHoldsIt) {
  std::mutex mu;
  EXPECT_FALSE(rtLockHeld(mu));
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_TRUE(rtLockHeld(mu));
    bool other = true;
    // A second thread asks about the same locked mutex and gets false, so the check tracks the
    // owning thread and not just whether the mutex is locked.
    std::thread([&] { other = rtLockHeld(mu); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_FALSE(rtLockHeld(mu));
}
