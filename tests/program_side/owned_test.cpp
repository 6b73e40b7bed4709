// The adapters refuse to run compiled code while the runtime owns something a longjmp out of
// that code would leave held.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/gc_pause.h"
#include "core/heap.h"
#include "gui/model.h"
#include "program_side/owned.h"
#include "tolvo/start.h"
#include "testutil.h"

namespace {
// Ignores the closure record passed first and returns the argument plus one.
int64_t plusOne(int64_t, int64_t a) { return a + 1; }
// A one-slot record whose first slot holds the code to call, so callIt runs plusOne on 41 and gets
// 42.
int64_t closureRecord[1] = {reinterpret_cast<int64_t>(&plusOne)};
int64_t callIt() { return tolvo_invoke_env_i64(reinterpret_cast<int64_t>(closureRecord), 41); }
}  // namespace

TEST(Owned, AnAdapterCalledWhileTheRuntimeOwnsSomethingNamesItAndAborts) {
#if TOLVO_ASSERTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tt::text("");
  struct Case {
    const char *held;
    std::function<void()> run;
  } cases[] = {
      {"a pin scope",
       [] {
         GcPinScope pin(0);
         callIt();
       }},
      {"a build pause",
       [] {
         GcBuildPause pause;
         callIt();
       }},
      {"guiMu",
       [] {
         std::lock_guard<GuiMutex> lock(guiMu);
         callIt();
       }},
      {"a pin scope, guiMu",
       [] {
         std::lock_guard<GuiMutex> lock(guiMu);
         GcPinScope pin(0);
         callIt();
       }},
  };
  // Each case must die with exactly this line. With both a pin scope and guiMu held, the message
  // lists the pin scope first, even though guiMu was taken first.
  for (const Case &c : cases)
    EXPECT_DEATH(c.run(), std::string("^tolvo: compiled code called while the runtime holds ") +
                              c.held + "\n$")
        << c.held;
#else
  GTEST_SKIP() << "ownership is not counted in this build";
#endif
}

TEST(Owned, WhatWasHeldAndLetGoNoLongerCounts) {
  tt::text("");
  {
    GcPinScope pin(0);
    GcBuildPause pause;
    std::lock_guard<GuiMutex> lock(guiMu);
  }
  {
    // A pause built with false does not count as held, so the adapter runs and returns 42.
    GcBuildPause off(false);
    EXPECT_EQ(callIt(), 42);
  }
  EXPECT_EQ(callIt(), 42);
#if TOLVO_ASSERTS
  // Once every scope has ended, all three ownership counters are back at zero.
  EXPECT_EQ(rtOwned.pins | rtOwned.pauses | rtOwned.gui, 0);
#endif
}
