// Dialogs in a real window on the test X server: a canvas shown in a content dialog takes
// clicks by xdotool at its own positions, while the canvas of the window beneath gets none
// until the dialog is dismissed; a dialog's title and message draw their letters in any script.
#include <gtest/gtest.h>

#include "display_util.h"
// After the test framework: Xlib's macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "model_util.h"
#include "testutil.h"

using tt::text;

namespace {
struct Hit {
  int64_t tag, id, x, y;
  bool operator==(const Hit &o) const { return tag == o.tag && id == o.id && x == o.x && y == o.y; }
};
std::vector<Hit> g_hits;
int64_t g_win = 0, g_inner = 0;

void recordHit(int64_t clo, int64_t id) {
  g_hits.push_back(
      {reinterpret_cast<int64_t *>(clo)[1], id, tolvo_gui_maus_x(id), tolvo_gui_maus_y(id)});
}
void showDialog(int64_t, int64_t) {
  tolvo_gui_dialog_inhalt(g_win, text("Zeichnen"), g_inner, text("Fertig"));
}
void closeAll(int64_t, int64_t) { tolvo_gui_fenster_schließe(g_win); }

// The top-left corner of the pixels of one colour in a window, or (-1, -1).
std::pair<int, int> cornerOf(const char *title, uint32_t want) {
  std::pair<int, int> at{-1, -1};
  Display *d = openDisplay();
  if (d == nullptr) return at;
  if (Window w = findViewable(d, DefaultRootWindow(d), title)) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    if (XImage *img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
      for (int y = 0; y < a.height && at.first < 0; y++) {
        for (int x = 0; x < a.width; x++) {
          if ((XGetPixel(img, x, y) & 0xFFFFFF) == want) {
            at = {x, y};
            break;
          }
        }
      }
      XDestroyImage(img);
    }
  }
  XCloseDisplay(d);
  return at;
}

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Where a window shows exactly one colour, once two looks 150 ms apart agree and some show.
std::vector<int> settledPixelsOf(const char *title, int w, int h, uint32_t want) {
  std::vector<int> last{-1};
  for (int i = 0; i < 60; i++) {
    std::vector<uint32_t> px = grabWindow(title, 0, 0, w, h);
    std::vector<int> at;
    for (size_t k = 0; k < px.size(); k++) {
      if (px[k] == want) at.push_back(static_cast<int>(k));
    }
    if (!at.empty() && at == last) return at;
    last = at;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return {};
}

const char *const hinweisTitle = "Hinweis – ΩΣΔ";
const char *const hinweisMessage = "Gespeichert: Ωμέγα Привет 你好世界 مرحبا";
void showHinweis(int64_t, int64_t) {
  tolvo_gui_dialog_info(g_win, text(hinweisTitle), text(hinweisMessage));
}
// The same dialog after other texts have asked for its letters.
void showHinweisAfterMeasuring(int64_t, int64_t) {
  tolvo_gui_text_breite(text(hinweisTitle), 14);
  tolvo_gui_text_breite(text(hinweisMessage), 14);
  showHinweis(0, 0);
}
}  // namespace

// The first dialog of a program with Greek, Cyrillic, CJK and Arabic letters draws them: its
// text pixels are those of the same dialog shown once the letters were surely baked.
TEST(GuiDialogDisplay, ADialogDrawsTheLettersOfItsTitleAndMessage) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *old = guiApp.load();
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  guiApp.store(app);

  g_win = tolvo_gui_fenster_öffne(text("Schriftprobe"), 560, 320);
  int64_t beneath = tolvo_gui_leinwand(560, 320);
  tolvo_gui_rechteck(beneath, 0, 0, 560, 320, text("#204060"));
  tolvo_gui_zeige(g_win, beneath);
  tk::Color fg = tk::themeColor("foreground");
  uint32_t want = (uint32_t{fg.r} << 16) | (uint32_t{fg.g} << 8) | fg.b;

  std::vector<int> first, later;
  bool gone = false;
  std::thread driver([&] {
    std::string w = "W=$(xdotool search --sync --onlyvisible --name '^Schriftprobe$' | head -1); ";
    runShell(w + "sleep 0.3; xdotool mousemove --window $W 2 2; xdotool windowfocus --sync $W");
    tk::post({showHinweis, 0, 0});
    first = settledPixelsOf("Schriftprobe", 560, 320, want);
    runShell(w + "xdotool key Escape");
    for (int i = 0; i < 50 && !gone; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::vector<uint32_t> px = grabWindow("Schriftprobe", 0, 0, 560, 320);
      gone = !px.empty() && std::find(px.begin(), px.end(), want) == px.end();
    }
    tk::post({showHinweisAfterMeasuring, 0, 0});
    later = settledPixelsOf("Schriftprobe", 560, 320, want);
    tk::post({closeAll, 0, 0});
  });
  app->run();
  driver.join();
  guiApp.store(old);

  ASSERT_FALSE(first.empty()) << "the dialog never showed";
  EXPECT_TRUE(gone) << "Escape did not dismiss the dialog";
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(first.size(), later.size());
  EXPECT_TRUE(first == later) << "the first dialog's letters differ from the baked ones";
}

TEST(GuiDialogDisplay, CanvasInAContentDialogTakesClicksAndTheWindowBeneathNone) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *old = guiApp.load();
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  guiApp.store(app);
  g_hits.clear();

  g_win = tolvo_gui_fenster_öffne(text("Dialogprobe"), 420, 320);
  int64_t beneath = tolvo_gui_leinwand(420, 320);
  tolvo_gui_rechteck(beneath, 0, 0, 420, 320, text("#204060"));
  tolvo_gui_bei_maus_klick(beneath, gt::closure(1, recordHit));
  g_inner = tolvo_gui_leinwand(120, 80);
  tolvo_gui_rechteck(g_inner, 0, 0, 120, 80, text("#ff00ff"));
  tolvo_gui_bei_maus_klick(g_inner, gt::closure(2, recordHit));
  tolvo_gui_zeige(g_win, beneath);

  std::pair<int, int> corner{-1, -1};
  std::thread driver([&] {
    std::string w = "W=$(xdotool search --sync --onlyvisible --name '^Dialogprobe$' | head -1); ";
    runShell(
        w +
        "sleep 0.5; xdotool mousemove --window $W 5 5; xdotool windowfocus --sync $W; sleep 0.2");
    tk::post({showDialog, 0, 0});
    for (int i = 0; i < 50 && corner.first < 0; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      corner = cornerOf("Dialogprobe", 0xFF00FF);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int cx = corner.first, cy = corner.second;
    runShell(w + "xdotool mousemove --window $W " + at(cx + 30, cy + 20) + " click 1; sleep 0.4; " +
             "xdotool mousemove --window $W " + at(cx + 100, cy + 70) + " click 1; sleep 0.4; " +
             // Beside the dialog, on the window's canvas: nothing while the dialog is shown.
             "xdotool mousemove --window $W 10 10 click 1; sleep 0.4; " +
             "xdotool key Escape; sleep 0.5; " +
             "xdotool mousemove --window $W 12 14 click 1; sleep 0.4");
    tk::post({closeAll, 0, 0});
  });
  app->run();
  driver.join();
  guiApp.store(old);

  ASSERT_GE(corner.first, 0) << "the dialog's canvas never showed";
  // The modal sits in the middle of the window, over the canvas beneath.
  EXPECT_GT(corner.first, 60);
  EXPECT_GT(corner.second, 40);
  EXPECT_EQ(g_hits,
            (std::vector<Hit>{{2, g_inner, 30, 20}, {2, g_inner, 100, 70}, {1, beneath, 12, 14}}))
      << ::testing::PrintToString(g_hits.size());
}
