// Ravolin on a real window of the test X server, driven by xdotool: the title menu, Space
// starting play, a held Right arrow moving the ship, P pausing and resuming, and Escape ending
// the program from the menu. The program runs as a child in a temporary working folder.
#include <gtest/gtest.h>

#include "../gui/display_util.h"
// After the test framework: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_PROGRAM

namespace {
using Clock = std::chrono::steady_clock;

// The game in production mode, in its own working folder.
struct Game : Child {
  bool start(const std::string &dir) { return Child::start(RAVOLIN_PROGRAM, dir); }
};

int sh(const std::string &cmd) { return std::system(cmd.c_str()); }

// The game's window as xdotool finds it by its title.
Window findWindow() {
  FILE *p = popen(
      "xdotool search --sync --onlyvisible --name '^Tolvo — Ravolin$' 2>/dev/null | head -1", "r");
  if (p == nullptr) return 0;
  char buf[64] = {0};
  if (fgets(buf, sizeof buf, p) == nullptr) buf[0] = 0;
  pclose(p);
  return static_cast<Window>(std::strtoul(buf, nullptr, 10));
}

// A picture of the window as 0xRRGGBB pixels, with the canvas's place in it.
struct Shot {
  int w = 0, h = 0;
  int cx = -1, cy = -1;  // the canvas's top-left corner in the window
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const {  // canvas coordinates
    int wx = cx + x, wy = cy + y;
    if (wx < 0 || wy < 0 || wx >= w || wy >= h) return 0xFFFFFFFF;
    return px[static_cast<size_t>(wy) * w + wx];
  }
  // How many pixels of exactly this colour lie in the canvas rectangle.
  int count(uint32_t col, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += at(x, y) == col;
    return n;
  }
};

constexpr uint32_t kBackground = 0x070b16;

Shot shoot(Display *d, Window win) {
  Shot s;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, win, &a)) return s;
  XImage *img = XGetImage(d, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (img == nullptr) return s;
  s.w = a.width;
  s.h = a.height;
  s.px.resize(static_cast<size_t>(s.w) * s.h);
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++)
      s.px[static_cast<size_t>(y) * s.w + x] =
          static_cast<uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF);
  XDestroyImage(img);
  // The canvas's background fills almost every pixel of its rows and columns (the stars are few
  // and small); the control row above it is drawn in the theme's colours.
  auto rowFill = [&](int y) {
    int n = 0;
    for (int x = 0; x < s.w; x++) n += s.px[static_cast<size_t>(y) * s.w + x] == kBackground;
    return n;
  };
  for (int y = 0; y < s.h && s.cy < 0; y++)
    if (rowFill(y) > 700) s.cy = y;
  if (s.cy < 0) return s;
  for (int x = 0; x < s.w && s.cx < 0; x++) {
    int n = 0;
    for (int y = s.cy; y < s.h; y++) n += s.px[static_cast<size_t>(y) * s.w + x] == kBackground;
    if (n > 500) s.cx = x;
  }
  return s;
}

// Polls the window until the picture passes the check (about 2 s at most).
bool waitShot(Display *d, Window w, const std::function<bool(const Shot &)> &ok, Shot *last,
              int ms = 2000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    *last = shoot(d, w);
    if (last->cx >= 0 && ok(*last)) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

// The ship's wing colour along its row: the middle of its run, -1 when absent.
constexpr uint32_t kWing = 0x38bdf8;
int shipX(const Shot &s) {
  int first = -1, last = -1;
  for (int x = 0; x < 800; x++) {
    if (s.at(x, 550) == kWing) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first < 0 || last - first < 30 ? -1 : (first + last + 1) / 2;
}

std::string gameDir() {
  const char *base = std::getenv("TOLVO_TEST_TMP");
  std::string dir = std::string(base != nullptr ? base : "/tmp") + "/ravolinXXXXXX";
  if (mkdtemp(dir.data()) == nullptr) dir = "/tmp";
  std::filesystem::copy_file(std::string(RAVOLIN_ASSET_DIR) + "/ravolin-logo.png",
                             dir + "/ravolin-logo.png");
  return dir;
}

bool ready() {
  return std::getenv("DISPLAY") != nullptr && sh("command -v xdotool >/dev/null") == 0;
}
}  // namespace

TEST(RavolinWindow, MenuAndEscapeEndTheProgram) {
  if (!ready()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Game g;
  ASSERT_TRUE(g.start(gameDir()));
  Window w = findWindow();
  ASSERT_NE(w, 0u);

  // The menu: the title in light blue, the controls line in slate, no ship.
  Shot s;
  EXPECT_TRUE(waitShot(
      d, w, [](const Shot &s) { return s.count(0x7dd3fc, 200, 100, 600, 190) > 300; }, &s))
      << s.count(0x7dd3fc, 200, 100, 600, 190);
  EXPECT_GT(s.count(0x64748b, 100, 485, 700, 530), 50);
  EXPECT_GT(s.count(kBackground, 0, 0, 800, 600), 400000);
  EXPECT_EQ(shipX(s), -1);
  EXPECT_EQ(s.at(0, 0), kBackground);
  EXPECT_EQ(s.at(799, 599), kBackground);

  sh("xdotool key --window " + std::to_string(w) + " Escape");
  EXPECT_EQ(g.wait(3000), 0);
  XCloseDisplay(d);
}

TEST(RavolinWindow, SpacePlaysRightMovesPPausesAndResumes) {
  if (!ready()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Game g;
  ASSERT_TRUE(g.start(gameDir()));
  Window w = findWindow();
  ASSERT_NE(w, 0u);
  std::string win = std::to_string(w);
  Shot s;
  ASSERT_TRUE(waitShot(
      d, w, [](const Shot &s) { return s.count(0x7dd3fc, 200, 100, 600, 190) > 300; }, &s));

  // Space: play, the ship at its start (x 400), the title gone, three lives in the corner.
  sh("xdotool key --window " + win + " space");
  EXPECT_TRUE(waitShot(
      d, w, [](const Shot &s) { return shipX(s) >= 0; }, &s));
  EXPECT_EQ(shipX(s), 400);
  EXPECT_EQ(s.at(400, 535), 0xbae6fdu);
  EXPECT_EQ(s.count(0x7dd3fc, 200, 100, 600, 190), 0);
  EXPECT_EQ(s.at(21, 15), kWing);
  EXPECT_EQ(s.at(69, 15), kWing);

  // Held Right: the ship moves right and stops at the edge's limit at the latest.
  sh("xdotool keydown --window " + win + " Right; sleep 0.3; xdotool keyup --window " + win +
     " Right");
  EXPECT_TRUE(waitShot(
      d, w, [](const Shot &s) { return shipX(s) > 430; }, &s))
      << shipX(s);
  // It stays where it is once the release has arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  int moved = shipX(shoot(d, w));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  s = shoot(d, w);
  EXPECT_NEAR(shipX(s), moved, 3);  // a passing shot may hide a wing tip; a step is 6

  // P: the pause panel with its yellow title; play stands still.
  sh("xdotool key --window " + win + " p");
  EXPECT_TRUE(waitShot(
      d, w, [](const Shot &s) { return s.at(305, 255) == 0x0b1224; }, &s))
      << std::hex << s.at(305, 255);
  EXPECT_GT(s.count(0xfbbf24, 300, 270, 500, 310), 50);
  EXPECT_EQ(s.at(495, 345), 0x0b1224u);
  // Escape during the pause does nothing.
  sh("xdotool key --window " + win + " Escape");
  EXPECT_EQ(g.wait(300), -1);
  s = shoot(d, w);
  EXPECT_EQ(s.at(305, 255), 0x0b1224u);
  EXPECT_NEAR(shipX(s), moved, 3);  // a passing shot may hide a wing tip; a step is 6

  // P again: the panel goes.
  sh("xdotool key --window " + win + " p");
  EXPECT_TRUE(waitShot(
      d, w, [](const Shot &s) { return s.count(0x0b1224, 300, 250, 500, 350) < 100; }, &s));

  // The window's close button ends the program normally.
  requestClose(d, w);
  EXPECT_EQ(g.wait(3000), 0);
  XCloseDisplay(d);
}

// A minute of play as a player would: Space held, the arrows in turn. The picture never stands
// still (the stars move in every mode), the game ends, the name is saved with Return, Space
// starts a new game, and after its end the menu's Escape ends the program normally.
TEST(RavolinPlay, AMinuteOfPlayThroughGameOverAndANewGame) {
  if (!ready()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  std::string dir = gameDir();
  Game g;
  ASSERT_TRUE(g.start(dir));
  Window w = findWindow();
  ASSERT_NE(w, 0u);
  std::string win = std::to_string(w);
  Shot s;
  ASSERT_TRUE(waitShot(
      d, w, [](const Shot &s) { return s.count(0x7dd3fc, 200, 100, 600, 190) > 300; }, &s));
  auto gameOver = [](const Shot &s) {
    return s.at(400, 140) == 0xef4444u && s.at(210, 300) == 0x0b1224u;
  };
  auto nameEntry = [](const Shot &s) { return s.at(270, 300) == 0x0f1c33u; };
  auto saved = [&](const Shot &s) { return gameOver(s) && !nameEntry(s); };
  // The picture changes within two seconds (a loaded machine may delay a few frames).
  auto moving = [&](const char *mode) {
    Shot a = shoot(d, w), b;
    EXPECT_TRUE(waitShot(
        d, w, [&](const Shot &s) { return s.px != a.px; }, &b))
        << "the picture stood still in " << mode;
  };
  moving("the menu");

  // Plays until the game is over: Space held, Left and Right in turn, a look every few steps.
  auto play = [&](int maxSeconds) {
    sh("xdotool keydown --window " + win + " space");
    auto end = Clock::now() + std::chrono::seconds(maxSeconds);
    bool over = false;
    for (int step = 0; !over && Clock::now() < end; step++) {
      const char *k = step % 2 == 0 ? "Right" : "Left";
      sh(std::string("xdotool keydown --window ") + win + " " + k +
         "; sleep 0.5; xdotool keyup --window " + win + " " + k);
      if (step % 3 == 0) moving("play");
      EXPECT_EQ(g.wait(0), -1) << "the game ended during play";
      if (g.pid < 0) break;
      over = gameOver(shoot(d, w));
    }
    sh("xdotool keyup --window " + win + " space");
    return over;
  };

  // The name entry of the game-over screen, left empty: Return saves it as "Pilot".
  auto saveName = [&] {
    ASSERT_TRUE(waitShot(d, w, nameEntry, &s));
    moving("the game-over screen");
    sh("xdotool key --window " + win + " Return");
    ASSERT_TRUE(waitShot(d, w, saved, &s));
  };

  sh("xdotool key --window " + win + " space");
  ASSERT_TRUE(waitShot(
      d, w, [](const Shot &s) { return shipX(s) >= 0; }, &s));
  auto started = Clock::now();
  ASSERT_TRUE(play(120)) << "no game over after two minutes of play";
  saveName();
  ASSERT_FALSE(HasFatalFailure());
  std::string best;
  std::ifstream(dir + "/ravolin_rangliste.txt") >> best;
  EXPECT_EQ(best, "ravolin-v1");

  sh("xdotool key --window " + win + " space");
  ASSERT_TRUE(waitShot(
      d, w, [](const Shot &s) { return shipX(s) == 400 && s.at(400, 140) != 0xef4444u; }, &s));
  // At least a minute of play in all.
  int left =
      60 - static_cast<int>(
               std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count());
  ASSERT_TRUE(play(std::max(left, 0) + 120)) << "the new game did not end";
  saveName();
  ASSERT_FALSE(HasFatalFailure());
  sh("xdotool key --window " + win + " m");
  ASSERT_TRUE(waitShot(
      d, w, [](const Shot &s) { return s.count(0x7dd3fc, 200, 100, 600, 190) > 300; }, &s));
  moving("the menu");
  sh("xdotool key --window " + win + " Escape");
  EXPECT_EQ(g.wait(3000), 0);
  XCloseDisplay(d);
}

#endif
