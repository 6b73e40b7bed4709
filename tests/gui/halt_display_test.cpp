// Handlers held only by the runtime, in a live window: the program's closures survive full
// collections made before the start and every tenth tick, and each fires with its id when the
// keys and the canvas are used.
// Covers gui/registry.cpp, gui/taste.cpp and gui/leinwand.cpp.
#include <gtest/gtest.h>

#include "display_util.h"
#include "testutil.h"

namespace {
using Clock = std::chrono::steady_clock;
}

TEST(GuiHaltDisplay, HandlersHeldOnlyByTheRuntimeFireAfterCollections) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  Child c;
  ASSERT_TRUE(c.start(tt::programPath("gui_halt")));
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Window w = 0;
  for (auto end = Clock::now() + std::chrono::seconds(10); w == 0 && Clock::now() < end;) {
    w = findViewable(d, DefaultRootWindow(d), "Halt");
    if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(w, 0u) << c.text;
  // Three rounds of collections while the window is live, the last one reported.
  ASSERT_TRUE(c.waitFor("einmal 7\n")) << c.text;
  auto count = [&](const std::string &what) {
    size_t n = 0;
    for (size_t at = c.text.find(what); at != std::string::npos; at = c.text.find(what, at + 1))
      n++;
    return n;
  };
  auto reports = [&] { return count("verloren "); };
  for (auto end = Clock::now() + std::chrono::seconds(60); reports() < 2 && Clock::now() < end;) {
    c.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(reports(), 2u) << c.text;
  std::string id = std::to_string(w);
  runShell("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " +
           id + "; sleep 0.2; xdotool key --window " + id + " a; sleep 0.3; xdotool key --window " +
           id + " ctrl+s; sleep 0.3; xdotool mousemove --window " + id +
           " 100 100 click 1; sleep 0.3");
  EXPECT_TRUE(c.waitFor("maus 2\n", 5000)) << c.text;
  runShell("xdotool key --window " + id + " Escape");
  EXPECT_EQ(c.wait(), 0) << c.text;
  for (const char *line : {"verloren 0\n", "takt 6\n", "einmal 7\n", "taste 1\na\n",
                           "speichern 1\n", "maus 2\n", "taste 1\nescape\n"}) {
    EXPECT_NE(c.text.find(line), std::string::npos) << line << " in\n" << c.text;
  }
  EXPECT_TRUE(c.text.ends_with("verloren 0\nende\n")) << c.text;
  // Before the start, after three collections in the loop, and at the end: nothing reclaimed.
  EXPECT_EQ(reports(), 3u) << c.text;
  EXPECT_EQ(count("verloren 0\n"), 3u) << c.text;
  XCloseDisplay(d);
}
