// Canvases in a real window on the test X server: the first picture read back from the screen,
// a redraw from a posted task reaching the screen with the next flush, and clicks and a drag
// by xdotool reaching the canvas handlers at canvas positions, with cursors set while live.
// Covers gui/leinwand.cpp, gui/maus.cpp, gui/cursor.cpp, gui/tk/canvas.cpp, gui/tk/pointer.cpp and
// gui/tk/texture.cpp.
#include <gtest/gtest.h>

#include "display_util.h"
// After the test framework: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gui/leinwand.h"
#include "model_util.h"
#include "media/bild.h"
#include "testutil.h"

extern char **environ;

using tt::text;

namespace {
using Clock = std::chrono::steady_clock;

// Polls every 20 ms for a viewable window with this title until ms milliseconds pass; 0 means it
// never appeared, and callers check for that before reading pixels.
Window waitWindow(Display *d, const char *title, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (Window w = findViewable(d, DefaultRootWindow(d), title)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// How many pixels of a box have exactly the colour.
int countColour(Display *d, Window w, int x, int y, int width, int height, uint32_t want) {
  // A null image gives -1, so a box that could not be read is told apart from one with no matching
  // pixel.
  XImage *img = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
  if (img == nullptr) return -1;
  int n = 0;
  for (int j = 0; j < height; j++) {
    // Only the low 24 bits are compared, so want must be written as 0xRRGGBB.
    for (int i = 0; i < width; i++) n += (XGetPixel(img, i, j) & 0xFFFFFF) == want;
  }
  XDestroyImage(img);
  return n;
}

// Packs a toolkit colour as 0xRRGGBB, dropping alpha, to compare it with pixels read from the
// screen.
uint32_t rgbOf(tk::Color c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// Shaped as a task so it can be posted; every test posts it last, and closing the window is what
// lets gui.app->run() return.
void closeWindow(int64_t win, int64_t) { reinterpret_cast<tk::Window *>(win)->close(); }

// A live GUI for one test: the app counts as running, so canvas changes are flushed.
struct LiveGui {
  tk::App *app = nullptr;
  tk::App *old = nullptr;
  // Publishes a new app in guiApp so the canvas code sees a running GUI; if creation fails, guiApp
  // is left alone and the test stops at its ASSERT, and the destructor puts the previous value
  // back.
  LiveGui() {
    old = guiApp.load();
    app = tk::App::create(guiAppID);
    if (app != nullptr) guiApp.store(app);
  }
  ~LiveGui() { guiApp.store(old); }
};

// A window showing one built canvas of its own size.
tk::Window *canvasWindow(tk::App *app, int64_t c, const char *title, int w, int h) {
  // The canvas is the whole content and the window has the canvas's size, so window positions in
  // the pixel checks are canvas positions.
  tk::Object *o = buildToolkitObject(gt::rec(c));
  auto *win = new tk::Window(app, title);
  win->resize({float(w), float(h)});
  win->setContent(o);
  win->show();
  return win;
}

// The built canvas is a container whose children are its primitives; anything else gives nullptr.
tk::Container *containerOf(int64_t id) { return dynamic_cast<tk::Container *>(gt::rec(id)->obj); }
}  // namespace

TEST(GuiCanvasDisplay, FirstPictureAndARedrawFromAPostedTask) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);

  // Rectangle at (20, 30) of 60x40 covering (50, 50), circle of radius 20 centred at (200, 60), a
  // 4-wide line along y 150 and white text below the circle.
  int64_t c = tolvo_gui_leinwand(300, 200);
  tolvo_gui_rechteck(c, 20, 30, 60, 40, text("#ff0000"));
  tolvo_gui_kreis(c, 200, 60, 20, text("#00ff00"));
  tolvo_gui_linie(c, 20, 150, 120, 150, text("#0000ff"), 4);
  tolvo_gui_text_an(c, 160, 130, text("Punkte"), text("#ffffff"), 24);
  tk::Window *win = canvasWindow(gui.app, c, "Leinwandprobe", 300, 200);
  uint32_t bg = rgbOf(tk::themeColor("background"));

  // Written by the driver thread and by the posted task on the main thread, read on the main
  // thread only after the join.
  struct Seen {
    uint32_t rect = 0, circle = 0, line = 0, outside = 0, corner = 0;
    int textPixels = -1, textOutside = -1, circleEdge = -1;
    bool newShown = false, oldGone = false, lineGone = false;
    size_t childrenRightAfter = 0;
    int64_t postedAt = 0, shownAt = 0;
  } seen;
  struct Redraw {
    int64_t c;
    Seen *seen;
  } redraw{c, &seen};

  // The driver runs off the main thread because run() blocks it until the window closes; it reads
  // the screen through its own connection d, and every path ends by posting closeWindow so run()
  // returns even if the window never shows.
  std::thread driver([&] {
    Window w = waitWindow(d, "Leinwandprobe");
    // Waiting for the rectangle's red marks that the first picture has reached the screen.
    if (w != 0 && waitPixel(d, w, 50, 50, 0xff0000)) {
      seen.rect = pixelAt(d, w, 50, 50);
      seen.circle = pixelAt(d, w, 200, 60);
      seen.line = pixelAt(d, w, 70, 150);
      seen.outside = pixelAt(d, w, 280, 20);
      seen.corner = pixelAt(d, w, 0, 0);
      // Inside the circle's box but outside the circle.
      seen.circleEdge = countColour(d, w, 181, 41, 3, 3, 0x00ff00);
      seen.textPixels = countColour(d, w, 160, 130, 120, 40, 0xffffff);
      // White may appear only in the text's area; this box left of and above it must have none.
      seen.textOutside = countColour(d, w, 0, 0, 150, 120, 0xffffff);

      // Clear and draw elsewhere from a task on the main thread, as a handler would.
      tk::post({[](int64_t r, int64_t) {
                  auto *rd = reinterpret_cast<Redraw *>(r);
                  rd->seen->postedAt = tk::nowMs();
                  tolvo_gui_leeren(rd->c);
                  tolvo_gui_rechteck(rd->c, 150, 100, 50, 50, text("#ffff00"));
                  // Nothing is rebuilt before the flush.
                  rd->seen->childrenRightAfter = containerOf(rd->c)->children().size();
                },
                reinterpret_cast<int64_t>(&redraw), 0});
      seen.newShown = waitPixel(d, w, 175, 125, 0xffff00);
      // Taken once the yellow is seen, so shownAt - postedAt is at least one flush interval, as
      // checked below.
      seen.shownAt = tk::nowMs();
      // Clearing must restore the background where the old rectangle, circle and line were.
      seen.oldGone = pixelAt(d, w, 50, 50) == bg && pixelAt(d, w, 200, 60) == bg;
      seen.lineGone = pixelAt(d, w, 70, 150) == bg;
    }
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  XCloseDisplay(d);

  EXPECT_EQ(seen.rect, 0xff0000u) << std::hex << seen.rect;
  EXPECT_EQ(seen.circle, 0x00ff00u) << std::hex << seen.circle;
  EXPECT_EQ(seen.line, 0x0000ffu) << std::hex << seen.line;
  EXPECT_EQ(seen.outside, bg) << std::hex << seen.outside;
  EXPECT_EQ(seen.corner, bg) << std::hex << seen.corner;
  EXPECT_EQ(seen.circleEdge, 0);
  EXPECT_GT(seen.textPixels, 20);
  EXPECT_EQ(seen.textOutside, 0);
  EXPECT_EQ(seen.childrenRightAfter, 4u);
  EXPECT_TRUE(seen.newShown);
  EXPECT_GE(seen.shownAt - seen.postedAt, canvasFlushInterval);
  EXPECT_TRUE(seen.oldGone);
  EXPECT_TRUE(seen.lineGone);
}

namespace {
// Handler calls with what the handler read: (tag, x, y, button, dx, dy).
using Call = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;
// Filled by the handlers on the main thread and copied out only after the driver has joined.
std::vector<Call> *pointerCalls = new std::vector<Call>();

void recordPointer(int64_t clo, int64_t id) {
  // The tag is read from the second word of the closure made by gt::closure; 1 to 6 stand for
  // click, double click, drag, release, right click and wheel as registered below.
  int64_t tag = reinterpret_cast<int64_t *>(clo)[1];
  // Only drags (3) and the wheel (6) carry deltas; every other call records 0 for both.
  int64_t dx = tag == 3 ? tolvo_gui_zieh_dx(id) : tag == 6 ? tolvo_gui_rad_dx(id) : 0;
  int64_t dy = tag == 3 ? tolvo_gui_zieh_dy(id) : tag == 6 ? tolvo_gui_rad_dy(id) : 0;
  pointerCalls->push_back(
      {tag, tolvo_gui_maus_x(id), tolvo_gui_maus_y(id), tolvo_gui_maus_taste(id), dx, dy});
}

// Tags alone, for readable failure messages.
std::vector<int64_t> tagsOf(const std::vector<Call> &calls) {
  std::vector<int64_t> t;
  for (auto &c : calls) t.push_back(std::get<0>(c));
  return t;
}
}  // namespace

TEST(GuiCanvasDisplay, ClicksAndADragReachTheHandlersAtCanvasPositions) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  pointerCalls->clear();

  std::string dir = std::getenv("TOLVO_TEST_TMP") ? std::getenv("TOLVO_TEST_TMP") : "/tmp";
  std::string png = dir + "/canvas-cursor.png";
  int64_t img = tolvo_bild_neu(16, 16, 1, 1);
  // Only the alpha bytes are set, to 255, so the cursor image is fully opaque.
  for (int i = 0; i < 16 * 16; i++) bildGet(img)->pix[i * 4 + 3] = 255;
  tolvo_bild_schreibe_png(img, text(png), 1, 1);

  int64_t c = tolvo_gui_leinwand(300, 200);
  tolvo_gui_rechteck(c, 0, 0, 300, 200, text("#204060"));
  tolvo_gui_bei_maus_klick(c, gt::closure(1, recordPointer));
  // The double click handler is set straight through guiSetHandler with the field's member
  // pointer.
  guiSetHandler(c, gt::closure(2, recordPointer), &guiWidget::doubleClickHandler);
  tolvo_gui_bei_maus_ziehen(c, gt::closure(3, recordPointer));
  tolvo_gui_bei_maus_los(c, gt::closure(4, recordPointer));
  tolvo_gui_bei_maus_rechts(c, gt::closure(5, recordPointer));
  tolvo_gui_bei_maus_rad(c, gt::closure(6, recordPointer));
  // The canvas sits at (30, 20) in the window: handlers see canvas positions.
  tk::Object *o = buildToolkitObject(gt::rec(c));
  // The canvas sits at (30, 20) in a container with a null layout, which keeps this position, so
  // window point (70, 70) reaches the handler as (40, 50).
  o->move({30, 20});
  o->resize({300, 200});
  auto *win = new tk::Window(gui.app, "Mausprobe");
  win->resize({340, 240});
  win->setContent(new tk::Container(nullptr, {o}));
  win->show();

  struct Cursors {
    int64_t c;
    std::string png;
  } cursors{c, png};
  std::thread driver([&] {
    // Cursor changes are posted to run on the main thread between the pointer phases; cursors
    // carries the canvas id and the PNG path.
    auto setCursor = [&](void (*fn)(int64_t, int64_t)) {
      tk::post({fn, reinterpret_cast<int64_t>(&cursors), 0});
    };
    // Left click, right click, a double click of two clicks 80 ms apart, wheel down (button 5) at
    // the same spot, then a click at (10, 10), left of the canvas; each sleep lets one event
    // arrive before the next.
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Mausprobe$' | head -1); sleep 0.4; "
        "xdotool mousemove --window $W 70 70 click 1; sleep 0.6; "
        "xdotool mousemove --window $W 150 100 click 3; sleep 0.6; "
        "xdotool mousemove --window $W 230 170 click --repeat 2 --delay 80 1; sleep 0.6; "
        "xdotool click 5; sleep 0.3; "
        "xdotool mousemove --window $W 10 10 click 1; sleep 0.3");
    setCursor([](int64_t p, int64_t) {
      tolvo_gui_setze_cursor(reinterpret_cast<Cursors *>(p)->c, text("hand"));
    });
    // Moves onto the canvas while the hand cursor is set.
    runShell(
        "sleep 0.2; xdotool mousemove --window $(xdotool search --onlyvisible --name '^Mausprobe$' | head -1) 150 100; sleep 0.2");
    setCursor([](int64_t p, int64_t) {
      auto *k = reinterpret_cast<Cursors *>(p);
      tolvo_gui_setze_cursor_bild(k->c, text(k->png), 1, 1);
    });
    // A left drag from (80, 80) through (90, 85) to (120, 90), then a right drag from (200, 100)
    // to (215, 110).
    runShell(
        "W=$(xdotool search --onlyvisible --name '^Mausprobe$' | head -1); sleep 0.2; "
        "xdotool mousemove --window $W 80 80 mousedown 1; sleep 0.1; "
        "xdotool mousemove --window $W 90 85; sleep 0.1; "
        "xdotool mousemove --window $W 120 90; sleep 0.1; "
        "xdotool mouseup 1; sleep 0.3; "
        "xdotool mousemove --window $W 200 100 mousedown 3; sleep 0.1; "
        "xdotool mousemove --window $W 215 110; sleep 0.1; "
        "xdotool mouseup 3; sleep 0.5");
    setCursor([](int64_t p, int64_t) {
      tolvo_gui_setze_cursor(reinterpret_cast<Cursors *>(p)->c, text("pipette"));
    });
    runShell("sleep 0.3");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  unlink(png.c_str());

  std::vector<Call> calls = *pointerCalls;
  // Tap, secondary tap, tap + tap + double tap, the wheel, nothing for the click beside the
  // canvas, then drags and the drag end.
  ASSERT_GE(calls.size(), 8u) << ::testing::PrintToString(tagsOf(calls));
  // Window (70, 70) minus the offset (30, 20) gives (40, 50).
  EXPECT_EQ(calls[0], (Call{1, 40, 50, 1, 0, 0}));
  // The right click is reported as button 2 at (150 - 30, 100 - 20).
  EXPECT_EQ(calls[1], (Call{5, 120, 80, 2, 0, 0}));
  // The double click arrives as two taps and then the double tap, all at (230 - 30, 170 - 20).
  EXPECT_EQ(calls[2], (Call{1, 200, 150, 1, 0, 0}));
  EXPECT_EQ(calls[3], (Call{1, 200, 150, 1, 0, 0}));
  EXPECT_EQ(calls[4], (Call{2, 200, 150, 1, 0, 0}));
  // Button 5 is read as a wheel step of dy -1 at the last pointer position.
  EXPECT_EQ(calls[5], (Call{6, 200, 150, 1, 0, -1}));
  // The left drag runs from index 6 to the first release; the check that all of it is tag 3 also
  // shows the click beside the canvas reported nothing.
  auto leftEnd = std::find_if(calls.begin() + 6, calls.end(),
                              [](const Call &k) { return std::get<0>(k) == 4; });
  ASSERT_NE(leftEnd, calls.end());
  std::vector<Call> drags(calls.begin() + 6, leftEnd);
  ASSERT_FALSE(drags.empty());
  int64_t sumDx = 0, sumDy = 0;
  for (auto &dr : drags) {
    EXPECT_EQ(std::get<0>(dr), 3);
    sumDx += std::get<4>(dr);
    sumDy += std::get<5>(dr);
  }
  // However the motion is split into events, the deltas add up to the whole move: 120 - 80 = 40
  // and 90 - 80 = 10, ending at (120 - 30, 90 - 20) = (90, 70).
  EXPECT_EQ(sumDx, 40);
  EXPECT_EQ(sumDy, 10);
  EXPECT_EQ(std::get<1>(drags.back()), 90);
  EXPECT_EQ(std::get<2>(drags.back()), 70);
  // The right drag: drags with button 2 and its end, no secondary tap.
  std::vector<Call> right(leftEnd + 1, calls.end());
  // (215 - 30, 110 - 20) = (185, 90) with deltas (15, 10) and button 2, then the release; no right
  // click (5) is reported for the press.
  EXPECT_EQ(right, (std::vector<Call>{{3, 185, 90, 2, 15, 10}, {4, 185, 90, 2, 0, 0}}))
      << ::testing::PrintToString(tagsOf(right));
}

namespace {
// Set by drawCorner on the main thread and read only after the join.
int64_t g_sizeCalls = 0, g_lastW = 0, g_lastH = 0;
// Draws a marker into the bottom-right corner of the new size.
void drawCorner(int64_t, int64_t id) {
  // Reads the canvas's current size, clears it and paints a 20x20 magenta square in its
  // bottom-right corner; at 320x200 that covers (300..319, 180..199), which holds (310, 190).
  g_sizeCalls++;
  int64_t w = tolvo_gui_leinwand_breite(id), h = tolvo_gui_leinwand_höhe(id);
  g_lastW = w;
  g_lastH = h;
  tolvo_gui_leeren(id);
  tolvo_gui_rechteck(id, w - 20, h - 20, 20, 20, text("#ff00ff"));
}
}  // namespace

TEST(GuiCanvasDisplay, ElasticCanvasFollowsTheWindowAndItsHandlerDrawsAtTheNewSize) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  g_sizeCalls = 0;

  // An elastic canvas takes the window's size and calls its size handler with it.
  int64_t c = tolvo_gui_leinwand_elastisch();
  tolvo_gui_bei_größe(c, gt::closure(8, drawCorner));
  tk::Window *win = canvasWindow(gui.app, c, "Elastisch", 320, 200);
  bool first = false, second = false, oldGone = false;
  std::thread driver([&] {
    Window w = waitWindow(d, "Elastisch");
    if (w != 0) {
      first = waitPixel(d, w, 310, 190, 0xff00ff);
      // At 400x260 the marker moves to (380..399, 240..259), which holds (390, 250), and (310,
      // 190) must lose its magenta because the handler clears first.
      runShell(
          "xdotool windowsize $(xdotool search --onlyvisible --name '^Elastisch$' | head -1) 400 260");
      second = waitPixel(d, w, 390, 250, 0xff00ff);
      oldGone = pixelAt(d, w, 310, 190) != 0xff00ff;
    }
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  XCloseDisplay(d);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_TRUE(oldGone);
  EXPECT_EQ(g_lastW, 400);
  EXPECT_EQ(g_lastH, 260);
  // At least once for the first size and once for the resized one.
  EXPECT_GE(g_sizeCalls, 2);
}

namespace {
// RGBA with four bytes per pixel; every alpha is set to 255.
void fillImage(int64_t img, uint8_t r, uint8_t g, uint8_t b) {
  BildImage *p = bildGet(img);
  for (int64_t i = 0; i < p->width * p->height; i++) {
    p->pix[i * 4] = r, p->pix[i * 4 + 1] = g, p->pix[i * 4 + 2] = b, p->pix[i * 4 + 3] = 255;
  }
}
}  // namespace

TEST(GuiCanvasDisplay, PixelImagesShowTheirPixelsAndThePersistentOneOnlyWhenNew) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);

  int64_t pixels = tolvo_bild_neu(4, 4, 1, 1);
  int64_t fest = tolvo_bild_neu(4, 4, 1, 1);
  fillImage(pixels, 0xff, 0x80, 0x00);
  fillImage(fest, 0x00, 0x80, 0xff);
  int64_t c = tolvo_gui_leinwand(200, 100);
  // The plain image and the persistent one, the latter marked new (1) on its first draw.
  tolvo_gui_leinwand_bild(c, pixels, 10, 10, 40, 40);
  tolvo_gui_leinwand_bild_fest(c, fest, 100, 10, 40, 40, 1);
  tk::Window *win = canvasWindow(gui.app, c, "Bildprobe", 200, 100);

  struct Step {
    int64_t c, pixels, fest, neu;
  } step{c, pixels, fest, 0};
  // Both images change colour; the canvas is redrawn with the persistent one marked new or not.
  auto redraw = [](int64_t p, int64_t) {
    auto *s = reinterpret_cast<Step *>(p);
    fillImage(s->pixels, 0x10, 0xc0, 0x10);
    // Red 0x40 for the redraw without the mark and 0xc0 with it, so the screen shows which one
    // came through.
    fillImage(s->fest, s->neu != 0 ? 0xc0 : 0x40, 0x10, 0x10);
    tolvo_gui_leeren(s->c);
    tolvo_gui_leinwand_bild(s->c, s->pixels, 10, 10, 40, 40);
    tolvo_gui_leinwand_bild_fest(s->c, s->fest, 100, 10, 40, 40, s->neu);
  };
  uint32_t first[2] = {0, 0}, kept = 0, renewed = 0, pixelsAfter = 0;
  std::thread driver([&] {
    Window w = waitWindow(d, "Bildprobe");
    if (w != 0 && waitPixel(d, w, 30, 30, 0xff8000)) {
      first[0] = pixelAt(d, w, 30, 30);
      first[1] = pixelAt(d, w, 120, 30);
      tk::post({redraw, reinterpret_cast<int64_t>(&step), 0});
      waitPixel(d, w, 30, 30, 0x10c010);
      pixelsAfter = pixelAt(d, w, 30, 30);
      // 100 ms after the plain image showed its new green, the persistent one must still show its
      // first 0x0080ff, although its pixels are now 0x401010.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kept = pixelAt(d, w, 120, 30);
      // Written by the driver before it posts; the task reads it when it runs on the main thread.
      step.neu = 1;
      tk::post({redraw, reinterpret_cast<int64_t>(&step), 0});
      waitPixel(d, w, 120, 30, 0xc01010);
      renewed = pixelAt(d, w, 120, 30);
    }
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  XCloseDisplay(d);
  EXPECT_EQ(first[0], 0xff8000u) << std::hex << first[0];
  EXPECT_EQ(first[1], 0x0080ffu) << std::hex << first[1];
  EXPECT_EQ(pixelsAfter, 0x10c010u) << std::hex << pixelsAfter;
  EXPECT_EQ(kept, 0x0080ffu) << std::hex << kept;
  EXPECT_EQ(renewed, 0xc01010u) << std::hex << renewed;
}

// A hot spot outside the cursor image (the image is scaled to the cursor's size, so a spot
// chosen for the file can fall outside) is clamped: the X server would refuse it with an error
// that ends the program.
TEST(GuiCanvasDisplay, ACursorHotSpotOutsideTheImageIsClamped) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  std::string dir = std::getenv("TOLVO_TEST_TMP") ? std::getenv("TOLVO_TEST_TMP") : "/tmp";
  std::string png = dir + "/canvas-cursor-64.png";
  int64_t img = tolvo_bild_neu(64, 64, 1, 1);
  for (int i = 0; i < 64 * 64; i++) bildGet(img)->pix[i * 4 + 3] = 255;
  tolvo_bild_schreibe_png(img, text(png), 1, 1);

  // Three canvases side by side, each with its own spot; the pointer visits each.
  std::vector<tk::Object *> canvases;
  // (32, 32) lies inside the 64x64 image, (-1, 0) left of it and (0, 1000) far below it.
  int64_t spots[][2] = {{32, 32}, {-1, 0}, {0, 1000}};
  for (auto &spot : spots) {
    int64_t c = tolvo_gui_leinwand(100, 100);
    tolvo_gui_rechteck(c, 0, 0, 100, 100, text("#204060"));
    tolvo_gui_bei_maus_klick(c, gt::closure(1, recordPointer));
    tolvo_gui_setze_cursor_bild(c, text(png), spot[0], spot[1]);
    tk::Object *o = buildToolkitObject(gt::rec(c));
    // Canvases at x 0, 100 and 200 under a null layout; the pointer visits their centres at x 50,
    // 150 and 250.
    o->move({float(canvases.size()) * 100, 0});
    o->resize({100, 100});
    canvases.push_back(o);
  }
  auto *win = new tk::Window(gui.app, "Zeigerprobe");
  win->resize({300, 100});
  win->setContent(new tk::Container(nullptr, canvases));
  win->show();
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Zeigerprobe$' | head -1); sleep 0.3; "
        "for x in 50 150 250; do xdotool mousemove --window $W $x 50; sleep 0.3; done");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  unlink(png.c_str());
  // Nothing is read from the screen: passing means only that the program was not ended while the
  // three cursors were shown.
  SUCCEED() << "the program is still running";
}

// A primitive reaching past the canvas's edge is cut at it: the widgets around stay as they are.
TEST(GuiCanvasDisplay, PrimitivesAreClippedToTheCanvas) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  int64_t c = tolvo_gui_leinwand(100, 100);
  // The rectangle runs 60 pixels past every edge, the circle's centre lies above the top edge and
  // the 32-size text from (60, 90) runs past the right and bottom.
  tolvo_gui_rechteck(c, -60, -60, 220, 220, text("#ff0000"));
  tolvo_gui_kreis(c, 50, -30, 40, text("#00ff00"));
  tolvo_gui_text_an(c, 60, 90, text("Randtext"), text("#ffffff"), 32);
  tk::Object *o = buildToolkitObject(gt::rec(c));
  o->move({50, 50});
  o->resize({100, 100});
  auto *win = new tk::Window(gui.app, "Randprobe");
  win->resize({200, 200});
  win->setContent(new tk::Container(nullptr, {o}));
  win->show();
  int inside = -1, outside = -1;
  std::thread driver([&] {
    Window w = waitWindow(d, "Randprobe");
    if (w != 0 && waitPixel(d, w, 100, 100, 0xff0000)) {
      // The canvas at (50, 50) has 10000 pixels; more than half must be red, leaving room for the
      // circle and the text drawn over it.
      inside = countColour(d, w, 50, 50, 100, 100, 0xff0000);
      outside = 0;
      for (uint32_t colour : {0xff0000u, 0x00ff00u, 0xffffffu}) {
        // Four strips, top and bottom 200x50 and left and right 50x100, together cover the whole
        // window except the canvas.
        outside +=
            countColour(d, w, 0, 0, 200, 50, colour) + countColour(d, w, 0, 150, 200, 50, colour) +
            countColour(d, w, 0, 50, 50, 100, colour) + countColour(d, w, 150, 50, 50, 100, colour);
      }
    }
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  XCloseDisplay(d);
  EXPECT_GT(inside, 5000);
  EXPECT_EQ(outside, 0);
}

// A canvas narrower than its cell in a vertical box is cut at its own width, not the cell's:
// what reaches past its right edge leaves the window beside it as it was.
TEST(GuiCanvasDisplay, ANarrowCanvasIsClippedAtItsOwnWidth) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  // The 300-wide rectangle, the circle centred at x 250 and the text from x 150 all reach past x
  // 200.
  int64_t c = tolvo_gui_leinwand(200, 100);
  tolvo_gui_rechteck(c, 0, 0, 300, 100, text("#ff0000"));
  tolvo_gui_kreis(c, 250, 50, 40, text("#00ff00"));
  tolvo_gui_text_an(c, 150, 30, text("Randtext"), text("#ffffff"), 32);
  tk::Object *o = buildToolkitObject(gt::rec(c));
  auto *win = new tk::Window(gui.app, "Schmalprobe");
  win->resize({400, 200});
  // The vertical box stretches the canvas to the 400 width, as the last check shows, so the cut
  // must follow the canvas's own 200.
  win->setContent(new tk::Container(tk::boxLayout(false), {o}));
  win->show();
  int inside = -1, beside = -1;
  std::thread driver([&] {
    Window w = waitWindow(d, "Schmalprobe");
    if (w != 0 && waitPixel(d, w, 100, 50, 0xff0000)) {
      // The canvas's own 200x100 area has 20000 pixels; more than 15000 must be red.
      inside = countColour(d, w, 0, 0, 200, 100, 0xff0000);
      beside = 0;
      for (uint32_t colour : {0xff0000u, 0x00ff00u, 0xffffffu})
        beside += countColour(d, w, 200, 0, 200, 200, colour);
    }
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  XCloseDisplay(d);
  EXPECT_GT(o->size().x, 200) << "the cell did not stretch the canvas";
  EXPECT_GT(inside, 15000);
  EXPECT_EQ(beside, 0);
}

// An image wider than the GPU's largest texture is shrunk before its upload, not shown black.
TEST(GuiCanvasDisplay, AnImageWiderThanTheLargestTextureStillShows) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  // 40000 pixels wide and 4 tall, drawn scaled into 180x40.
  int64_t wide = tolvo_bild_neu(40000, 4, 1, 1);
  fillImage(wide, 0xff, 0x80, 0x00);
  int64_t c = tolvo_gui_leinwand(200, 100);
  tolvo_gui_leinwand_bild(c, wide, 10, 10, 180, 40);
  tk::Window *win = canvasWindow(gui.app, c, "Breitbild", 200, 100);
  bool shown = false;
  std::thread driver([&] {
    Window w = waitWindow(d, "Breitbild");
    shown = w != 0 && waitPixel(d, w, 100, 30, 0xff8000, 5000);
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  XCloseDisplay(d);
  EXPECT_TRUE(shown);
}

// A canvas far larger than any window: the record keeps its size, the window is kept within
// what the X server and the GPU take and shows the part that fits.
TEST(GuiCanvasDisplay, AHugeCanvasShowsWhatFits) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  LiveGui gui;
  ASSERT_NE(gui.app, nullptr);
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  // The window asks for the canvas's full 100000x100000 size.
  int64_t c = tolvo_gui_leinwand(100000, 100000);
  tolvo_gui_rechteck(c, 0, 0, 100000, 100000, text("#ff8000"));
  tk::Window *win = canvasWindow(gui.app, c, "Riesenleinwand", 100000, 100000);
  bool shown = false;
  XWindowAttributes a{};
  std::thread driver([&] {
    Window w = waitWindow(d, "Riesenleinwand");
    shown = w != 0 && waitPixel(d, w, 20, 20, 0xff8000, 20000);
    if (w != 0) XGetWindowAttributes(d, w, &a);
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  gui.app->run();
  driver.join();
  EXPECT_TRUE(shown);
  // No larger than the screen.
  EXPECT_LE(a.width, DisplayWidth(d, DefaultScreen(d)));
  EXPECT_LE(a.height, DisplayHeight(d, DefaultScreen(d)));
  // The record keeps the size it was given, whatever the window became.
  EXPECT_EQ(gt::rec(c)->width, 100000);
  XCloseDisplay(d);
}
