// Keys and timers in a real window on the test X server: keys pressed with xdotool reach the
// window's key handler under their language names, held keys are known between key-down and
// key-up, a shortcut fires once per press, and a 16 ms timer ticks on the main thread while
// the loop runs until its handler stops it and closes the window, which ends the start.
// Covers gui/taste.cpp, gui/timer.cpp and gui/tk/keys.cpp.
#include <gtest/gtest.h>

#include "display_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model_util.h"
#include "testutil.h"
#include "tolvo/gui.h"

extern char **environ;

using tt::text;

namespace {
using Clock = std::chrono::steady_clock;

using gt::ProductionMode;

// What the handlers saw; the driver thread reads only atomics.
struct Seen {
  std::thread::id mainThread;
  int64_t window = 0, timer = 0;
  std::vector<std::string> keys;
  std::atomic<int> keyCount{0};
  std::atomic<int> ticks{0};
  std::atomic<int> offMainThread{0};
  std::atomic<int> wrongId{0};
  // The driver's phase (0 before, 1 while Left and A are held, 2 after their release) and
  // what the timer saw of the held keys in each phase.
  std::atomic<int> phase{0};
  std::atomic<bool> sampled[3] = {false, false, false};
  int heldLinks[3] = {-1, -1, -1}, heldA[3] = {-1, -1, -1}, heldLowerA[3] = {-1, -1, -1};
  std::atomic<bool> done{false};
  std::atomic<int> ticksAfterStop{0};
  bool stopped = false;
} seen;

void onKey(int64_t, int64_t win) {
  if (std::this_thread::get_id() != seen.mainThread) seen.offMainThread++;
  if (win != seen.window) seen.wrongId++;
  seen.keys.push_back(tt::str(tolvo_gui_letzte_taste(win)));
  seen.keyCount++;
}

void onTick(int64_t, int64_t id) {
  if (std::this_thread::get_id() != seen.mainThread) seen.offMainThread++;
  if (id != seen.timer) seen.wrongId++;
  if (seen.stopped) {
    // Only a tick already on its way when the timer stopped may still arrive.
    seen.ticksAfterStop++;
    return;
  }
  seen.ticks++;
  // The first tick of a phase samples it: the driver changes the keys only after that.
  int p = seen.phase.load();
  if (!seen.sampled[p]) {
    seen.heldLinks[p] = tolvo_gui_taste_gedrückt(seen.window, text("links"));
    seen.heldA[p] = tolvo_gui_taste_gedrückt(seen.window, text("A"));
    seen.heldLowerA[p] = tolvo_gui_taste_gedrückt(seen.window, text("a"));
    seen.sampled[p] = true;
  }
  if (seen.done) {
    seen.stopped = true;
    tolvo_gui_stoppe_zeit(id);
    tolvo_gui_fenster_schließe(seen.window);
  }
}

bool waitFlag(const std::atomic<bool> &f, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!f && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return f;
}
}  // namespace

TEST(GuiTasteDisplay, KeysHeldKeysShortcutsAndATimerInALiveWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  gt::calls().clear();
  seen.mainThread = std::this_thread::get_id();

  seen.window = tolvo_gui_fenster_öffne(text("Tastenprobe"), 300, 200);
  int64_t canvas = tolvo_gui_leinwand(300, 200);
  tolvo_gui_zeige(seen.window, canvas);
  tolvo_gui_bei_taste(seen.window, gt::closure(1, onKey));
  tolvo_gui_taste(seen.window, text("Strg+S"), gt::closure(2));
  tolvo_gui_taste(seen.window, text("Strg+C"), gt::closure(4));
  tolvo_gui_taste(seen.window, text(" ctrl + shift + z "), gt::closure(5));
  seen.timer = tolvo_gui_bei_zeit(16, gt::closure(3, onTick));
  // Ticks before the start made the application are lost, not made up later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::thread driver([] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Tastenprobe$' | head -1); sleep 0.4; "
        "xdotool mousemove --window $W 150 100; xdotool windowfocus --sync $W; sleep 0.3; "
        "xdotool key --delay 60 Left Right space p Escape Return a; "
        "xdotool key --delay 60 Up Down BackSpace KP_Enter F5 Tab Home End Prior Next Insert Delete "
        "shift+a 7; sleep 0.4; "
        "xdotool key --delay 60 ctrl+s ctrl+s ctrl+c ctrl+shift+z ctrl+z; sleep 0.4");
    runShell("xdotool keydown Left keydown a; sleep 0.4");
    seen.phase = 1;
    waitFlag(seen.sampled[1]);
    runShell("xdotool keyup a keyup Left; sleep 0.4");
    seen.phase = 2;
    waitFlag(seen.sampled[2]);
    seen.done = true;
  });
  auto started = Clock::now();
  EXPECT_EQ(tolvo_gui_starte(), 0);
  double ranMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  driver.join();

  EXPECT_TRUE(seen.stopped) << "the start returned before the timer closed the window";
  EXPECT_EQ(seen.offMainThread.load(), 0);
  EXPECT_EQ(seen.wrongId.load(), 0);
  // The typed keys, in order, by their language names; the typed letter as typed.
  std::vector<std::string> want = {
      "links", "rechts",    "leer",        "p",       "escape", "eingabe", "a",
      "hoch",  "runter",    "rücktaste",   "eingabe", "F5",     "tab",     "pos1",
      "ende",  "bild_hoch", "bild_runter", "einf",    "entf",   "A",       "7"};
  ASSERT_GE(seen.keys.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(seen.keys.begin(), seen.keys.begin() + want.size()), want);
  // Holding Left and A types them again (once, or repeated by the server); nothing else.
  for (size_t i = want.size(); i < seen.keys.size(); i++) {
    EXPECT_TRUE(seen.keys[i] == "links" || seen.keys[i] == "a") << i << ": " << seen.keys[i];
  }
  // Each press fired its shortcut once, with the window id, and typed no key: Control+C
  // answers once although it is both a custom and the standard copy shortcut; Control+Z
  // alone is not the Control+Shift+Z shortcut.
  EXPECT_EQ(gt::callsFor({seen.window}),
            (std::vector<std::pair<int64_t, int64_t>>{
                {2, seen.window}, {2, seen.window}, {4, seen.window}, {5, seen.window}}));
  // Held keys: the arrow by its language name, the letter as its key name "A".
  EXPECT_EQ(seen.heldLinks[1], 1);
  EXPECT_EQ(seen.heldA[1], 1);
  EXPECT_EQ(seen.heldLowerA[1], 0);
  EXPECT_EQ(seen.heldLinks[2], 0);
  EXPECT_EQ(seen.heldA[2], 0);
  // A 16 ms timer over the whole run ticks many times, never much more often than its interval
  // (the ticks of the 300 ms before the start would break that bound).
  EXPECT_GE(seen.ticks.load(), 10);
  EXPECT_LE(seen.ticks.load(), ranMs / 16 + 2);
  EXPECT_LE(seen.ticksAfterStop.load(), 1);
  // After the loop ended the window's state stays readable.
  EXPECT_EQ(tt::str(tolvo_gui_letzte_taste(seen.window)), seen.keys.back());
}
