// Real windows on the test X server: a program's window with its title, size, position and
// theme background read back from the screen, a second window shown from a handler, the close
// handlers, and the start returning when the last window has closed.
// Covers gui/fenster.cpp and gui/tk/window.cpp.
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

#include "gui/tk/tk.h"
#include "model_util.h"
#include "testutil.h"
#include "tolvo/bild.h"
#include "tolvo/gui.h"

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

Window waitWindow(Display *d, const char *title, bool viewable = true, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    Window w = findViewable(d, DefaultRootWindow(d), title);
    if ((w != 0) == viewable) return viewable ? w : 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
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
  EXPECT_EQ(
      c.text,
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
                         &data) != Success ||
      data == nullptr || n < 2) {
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

// The application icon is read by the image module: a TIFF (or ICO, WebP) icon shows as well as
// a PNG, and setting the same file again makes no new resource.
TEST(GuiDisplay, AnApplicationIconOfAnyImageFormatAndNoNewResourcePerCall) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  tk::App *old = guiApp.load();
  guiApp.store(app);
  char tmpl[] = "/tmp/tolvo-symbol-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string tiff = dir + "/icon.tiff", png = dir + "/icon.png";
  int64_t img = tolvo_bild_neu(20, 10, 1, 1);
  tolvo_bild_schreibe_tiff(img, tt::text(tiff), 1, 1);
  tolvo_bild_schreibe_png(img, tt::text(png), 1, 1);
  auto requested = [] {
    std::lock_guard<GuiMutex> lock(guiMu);
    return requestedAppIcon;
  };
  tolvo_gui_setze_app_icon(tt::text(png));
  const GuiResource *first = requested();
  tolvo_gui_setze_app_icon(tt::text(tiff));
  const GuiResource *second = requested();
  for (int i = 0; i < 3; i++) tolvo_gui_setze_app_icon(tt::text(tiff));
  EXPECT_EQ(requested(), second);
  tolvo_gui_setze_app_icon(tt::text(png));
  EXPECT_EQ(requested(), first);
  tolvo_gui_setze_app_icon(tt::text(tiff));

  auto *win = new tk::Window(app, "Symbolprobe");
  win->resize({200, 100});
  win->setContent(new tk::Label("Symbol"));
  win->show();
  std::pair<long, long> size{-1, -1};
  std::thread driver([&] {
    Display *d = openDisplay();
    if (d != nullptr) {
      if (Window w = waitWindow(d, "Symbolprobe")) {
        for (int i = 0; i < 100 && size.first <= 0; i++) {
          size = iconSize(d, w);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      XCloseDisplay(d);
    }
    tk::post({[](int64_t w, int64_t) { reinterpret_cast<tk::Window *>(w)->close(); },
              reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();
  guiApp.store(old);
  unlink(tiff.c_str());
  unlink(png.c_str());
  rmdir(dir.c_str());
  EXPECT_EQ(size, (std::pair<long, long>{20, 10}));
}
