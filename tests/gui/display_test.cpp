// Real windows on the test X server: a program's window with its title, size, position and
// theme background read back from the screen, a second window shown from a handler, the close
// handlers, and the start returning when the last window has closed.
#include <gtest/gtest.h>

#include "display_util.h"
// After the test framework: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <stb_image_write.h>

#include "testutil.h"

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

// A child program with its stdout read as it comes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  bool start(const std::string &path, const std::string &dir = {}) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) {
      if (std::strncmp(*e, "TOLVO_GUI_HEADLESS=", 19) != 0) envs.push_back(*e);
    }
    std::vector<char *> envp;
    for (auto &s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = path;
    char *argv[] = {prog.data(), nullptr};
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    out = p[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
    return rc == 0;
  }
  void pump() {
    char buf[512];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  }
  bool waitFor(const std::string &s, int ms = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      pump();
      if (text.find(s) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Exit status, or -1 when the program has not ended in time (it is then killed).
  int wait(int ms = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      int st;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        pid = -1;
        pump();
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

Window waitWindow(Display *d, const char *title, bool viewable = true, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    Window w = findViewable(d, DefaultRootWindow(d), title);
    if ((w != 0) == viewable) return viewable ? w : 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

bool waitPixel(Display *d, Window w, int x, int y, uint32_t want, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (pixelAt(d, w, x, y) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The server may still be starting when the first tests run.
Display *openDisplay() {
  auto end = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (Display *d = XOpenDisplay(nullptr)) return d;
    if (Clock::now() > end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// What the window manager's close button sends.
void requestClose(Display *d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}
}  // namespace

TEST(GuiDisplay, WindowsCloseHandlersAndTheEndOfTheLoop) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Child c;
  ASSERT_TRUE(c.start(tt::programPath("gui_fenster")));

  Window w1 = waitWindow(d, "Erstes Fenster");
  ASSERT_NE(w1, 0u) << c.text;
  // Only the window with the lowest id is shown by the start.
  EXPECT_EQ(findViewable(d, DefaultRootWindow(d), "Zweites Fenster"), 0u);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, w1, &a));
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 200);
  // Centred on the 1280 x 1024 screen.
  int rx, ry;
  Window child;
  XTranslateCoordinates(d, w1, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
  EXPECT_EQ(rx, (1280 - 320) / 2);
  EXPECT_EQ(ry, (1024 - 200) / 2);
  // The background role's colour fills the empty window.
  EXPECT_TRUE(waitPixel(d, w1, 160, 100, 0x336699)) << std::hex << pixelAt(d, w1, 160, 100);
  EXPECT_EQ(pixelAt(d, w1, 0, 0), 0x336699u);
  EXPECT_EQ(pixelAt(d, w1, 319, 199), 0x336699u);

  // The close request only calls the handler; it re-colours and shows the second window.
  requestClose(d, w1);
  ASSERT_TRUE(c.waitFor("schließen angefragt 1\n")) << c.text;
  Window w2 = waitWindow(d, "Zweites Fenster");
  ASSERT_NE(w2, 0u);
  ASSERT_TRUE(XGetWindowAttributes(d, w2, &a));
  EXPECT_EQ(a.width, 240);
  EXPECT_EQ(a.height, 120);
  EXPECT_NE(findViewable(d, DefaultRootWindow(d), "Erstes Fenster"), 0u);
  // The second window covers the middle of the first one; its corner shows the new colour.
  EXPECT_TRUE(waitPixel(d, w1, 5, 5, 0x993366)) << std::hex << pixelAt(d, w1, 5, 5);
  EXPECT_TRUE(waitPixel(d, w2, 120, 60, 0x993366)) << std::hex << pixelAt(d, w2, 120, 60);

  // The second request closes the first window through the program.
  requestClose(d, w1);
  ASSERT_TRUE(c.waitFor("geschlossen 1\n")) << c.text;
  EXPECT_NE(waitWindow(d, "Erstes Fenster", false), 0u);
  EXPECT_EQ(c.text.find("ende"), std::string::npos);

  // Without a close-request handler the last window closes and the start returns.
  requestClose(d, w2);
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.text,
            "1\n2\nschließen angefragt 1\nschließen angefragt 1\ngeschlossen 1\ngeschlossen 2\n0\nende\n");
  XCloseDisplay(d);
}

namespace {
// Width and height of the first icon in _NET_WM_ICON, (0, 0) when there is none.
std::pair<long, long> iconSize(Display *d, Window w) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char *data = nullptr;
  Atom prop = XInternAtom(d, "_NET_WM_ICON", False);
  if (XGetWindowProperty(d, w, prop, 0, 2, False, AnyPropertyType, &type, &format, &n, &after,
                         &data) != Success || data == nullptr || n < 2) {
    if (data != nullptr) XFree(data);
    return {0, 0};
  }
  auto *l = reinterpret_cast<long *>(data);
  std::pair<long, long> r{l[0], l[1]};
  XFree(data);
  return r;
}
}  // namespace

TEST(GuiDisplay, TooltipAfterRestingAndTheApplicationIcon) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  char tmpl[] = "/tmp/tolvo-tipp-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::vector<unsigned char> red(16 * 12 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  ASSERT_TRUE(stbi_write_png((dir + "/icon.png").c_str(), 16, 12, 4, red.data(), 16 * 4));

  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Window root = DefaultRootWindow(d);
  XWarpPointer(d, 0, root, 0, 0, 0, 0, 5, 5);
  XFlush(d);
  Child c;
  ASSERT_TRUE(c.start(tt::programPath("gui_tipp"), dir));
  Window w = waitWindow(d, "Tipp");
  ASSERT_NE(w, 0u) << c.text;
  EXPECT_EQ(iconSize(d, w), (std::pair<long, long>{16, 12}));
  ASSERT_TRUE(waitPixel(d, w, 10, 195, 0x000080)) << std::hex << pixelAt(d, w, 10, 195);

  // Resting on the content shows the card at the bottom-left corner, in the surface colour;
  // it is below the widget's bottom edge, so it is moved up into the window.
  int rx, ry;
  Window child;
  XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child);
  XWarpPointer(d, 0, root, 0, 0, 0, 0, rx + 150, ry + 50);
  XFlush(d);
  auto entered = Clock::now();
  EXPECT_TRUE(waitPixel(d, w, 10, 195, 0x00ff00, 5000)) << std::hex << pixelAt(d, w, 10, 195);
  // Not before the delay has passed.
  EXPECT_GE(Clock::now() - entered, std::chrono::milliseconds(450));
  EXPECT_EQ(pixelAt(d, w, 290, 10), 0x000080u);

  // Leaving hides it again.
  XWarpPointer(d, 0, root, 0, 0, 0, 0, 5, 5);
  XFlush(d);
  EXPECT_TRUE(waitPixel(d, w, 10, 195, 0x000080, 5000)) << std::hex << pixelAt(d, w, 10, 195);

  requestClose(d, w);
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.text, "1\n2\n0\nende\n");
  XCloseDisplay(d);
  unlink((dir + "/icon.png").c_str());
  rmdir(dir.c_str());
}

namespace {
bool waitSize(Display *d, Window w, int width, int height, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  XWindowAttributes a{};
  while (Clock::now() < end) {
    if (XGetWindowAttributes(d, w, &a) && a.width == width && a.height == height) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
}  // namespace

TEST(GuiDisplay, FullScreenOnAndOffAndFixedSizeOfALiveWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Child c;
  ASSERT_TRUE(c.start(tt::programPath("gui_vollbild")));
  Window w = waitWindow(d, "Voll");
  ASSERT_NE(w, 0u) << c.text;
  // Full screen asked for before the window was live is not remembered.
  EXPECT_TRUE(waitSize(d, w, 320, 200));
  XSizeHints hints;
  long supplied;
  ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
  EXPECT_FALSE((hints.flags & PMaxSize) && hints.max_width == 320);

  requestClose(d, w);
  ASSERT_TRUE(c.waitFor("1\n"));
  Window full = waitWindow(d, "Voll");
  ASSERT_NE(full, 0u);
  EXPECT_TRUE(waitSize(d, full, 1280, 1024));

  requestClose(d, full);
  ASSERT_TRUE(c.waitFor("2\n"));
  w = waitWindow(d, "Voll");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(waitSize(d, w, 320, 200));

  requestClose(d, w);
  ASSERT_TRUE(c.waitFor("3\n"));
  bool fixed = false;
  auto end = Clock::now() + std::chrono::seconds(5);
  while (!fixed && Clock::now() < end) {
    if (XGetWMNormalHints(d, w, &hints, &supplied)) {
      fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == 320 &&
              hints.max_width == 320 && hints.min_height == 200 && hints.max_height == 200;
    }
    if (!fixed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fixed);

  requestClose(d, w);
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.text, "1\n2\n3\n4\n0\n");
  XCloseDisplay(d);
}
