// Choice and value widgets in a real window on the test X server: a check box clicked with
// xdotool toggles and reports, a slider dragged with the mouse reports the value under the
// pointer snapped to its step, a radio option clicked is chosen, values set by the program on
// live widgets report only real changes, the widgets are visibly drawn, and a check box checked
// before the start reports once while its window is built.
// Covers gui/wahl.cpp, gui/schieber.cpp, gui/formular.cpp and gui/tk/choice.cpp.
#include <gtest/gtest.h>

#include "display_util.h"
// After the test framework: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/listmap.h"
#include "gui/schieber.h"
#include "gui/tk/choice.h"
#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

// A window's pixels as 0xRRGGBB, row by row.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  // Pixels of a rectangle that differ from `bg`.
  int differing(int x0, int y0, int x1, int y1, uint32_t bg) const {
    int n = 0;
    for (int y = y0; y < y1; y++) {
      for (int x = x0; x < x1; x++) n += at(x, y) != bg;
    }
    return n;
  }
};

Shot screenshot(const char *title) {
  Shot s;
  Display *d = openDisplay();
  if (d == nullptr) return s;
  Window w = findViewable(d, DefaultRootWindow(d), title);
  XWindowAttributes a;
  if (w != 0 && XGetWindowAttributes(d, w, &a)) {
    if (XImage *img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      s.w = a.width;
      s.h = a.height;
      for (int y = 0; y < s.h; y++) {
        for (int x = 0; x < s.w; x++)
          s.px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF));
      }
      XDestroyImage(img);
    }
  }
  XCloseDisplay(d);
  return s;
}

uint32_t rgb(tk::Color c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// Every value the slide handler saw, read back from the record inside the handler.
std::vector<int64_t> &slides() {
  static auto *v = new std::vector<int64_t>();
  return *v;
}
void slid(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  slides().push_back(tolvo_gui_schieber_wert(id));
}

// The check box state the toggle handler saw.
std::vector<int8_t> &toggles() {
  static auto *v = new std::vector<int8_t>();
  return *v;
}
void toggled(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  toggles().push_back(tolvo_gui_angehakt(id));
}

int64_t g_check = 0, g_slider = 0;
// Handler calls counted around each programmatic change: same value, beyond the range while
// at the maximum, and a real move.
std::vector<size_t> g_setCounts;
void setFromProgram(int64_t, int64_t) {
  g_setCounts.push_back(slides().size());
  tolvo_gui_setze_schieber_wert(g_slider, tolvo_gui_schieber_wert(g_slider));
  g_setCounts.push_back(slides().size());
  tolvo_gui_setze_schieber_wert(g_slider, 10);
  g_setCounts.push_back(slides().size());
  tolvo_gui_setze_schieber_wert(g_slider, 99);
  g_setCounts.push_back(slides().size());
  tolvo_gui_setze_schieber_wert(g_slider, 3);
  g_setCounts.push_back(slides().size());
  // The check box: its present state reports nothing, the other state once.
  tolvo_gui_setze_angehakt(g_check, tolvo_gui_angehakt(g_check));
  g_setCounts.push_back(toggles().size());
  tolvo_gui_setze_angehakt(g_check, 1);
  g_setCounts.push_back(toggles().size());
}

void closeWindow(int64_t win, int64_t) { reinterpret_cast<tk::Window *>(win)->close(); }

// Where ImGui puts a value for a pointer at `mx` on a horizontal slider frame (floating-point
// values: the grab has its minimum size; 2 pixels of padding at each end).
double sliderValueAt(float mx, float frameX, float frameW, double lo, double hi) {
  ImGuiStyle style;
  float sz = frameW - 4, grab = std::min(style.GrabMinSize, sz);
  float usable = sz - grab, from = frameX + 2 + grab / 2;
  float t = std::clamp((mx - from) / usable, 0.0f, 1.0f);
  return lo + (hi - lo) * t;
}
}  // namespace

TEST(GuiChoiceDisplay, ClickingDraggingAndSettingLiveWidgets) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  gt::calls().clear();
  slides().clear();
  toggles().clear();
  g_setCounts.clear();

  g_check = tolvo_gui_kontrollkästchen(tt::text("Sound"));
  g_slider = tolvo_gui_schieberegler(10, 0);
  int64_t radio = tolvo_gui_radio_knöpfe(textBuildListOfStrings({"leicht", "mittel", "schwer"}));
  tolvo_gui_bei_umschaltung(g_check, gt::closure(1, toggled));
  tolvo_gui_bei_schieben(g_slider, gt::closure(2, slid));
  tolvo_gui_bei_wahl(radio, gt::closure(3));

  tk::Object *co = buildToolkitObject(gt::rec(g_check));
  tk::Object *so = buildToolkitObject(gt::rec(g_slider));
  tk::Object *ro = buildToolkitObject(gt::rec(radio));
  ASSERT_NE(dynamic_cast<tk::Slider *>(so), nullptr);
  // Building an unchecked box and a slider reports nothing.
  EXPECT_TRUE(gt::calls().empty());
  auto *root = new tk::Container(nullptr, {co, so, ro});
  co->move({10, 10});
  co->resize({200, 40});
  so->move({10, 60});
  so->resize({300, 40});
  ro->move({10, 110});
  ro->resize({200, 100});
  auto *win = new tk::Window(app, "Wahlprobe");
  win->resize({320, 220});
  win->setContent(root);
  win->show();

  // Geometry of the items as the widgets place them.
  float pad = tk::themeSize("padding");
  float fh = tk::lineHeight(tk::themeSize("text")) + 6;
  int checkX = static_cast<int>(10 + pad + fh / 2), checkY = 30;
  float frameX = 10 + pad, frameW = 300 - 2 * pad;
  int sliderY = 80;
  // The press and two drag targets off the half-way points between values: the value under
  // the pointer is rounded to the nearest step, not cut off.
  auto valueAt = [&](int x) { return sliderValueAt(static_cast<float>(x), frameX, frameW, 0, 10); };
  auto firstWithFraction = [&](int from, double lo, double hi) {
    for (int x = from; x < 300; x++) {
      double f = valueAt(x) - std::floor(valueAt(x));
      if (f > lo && f < hi) return x;
    }
    return 0;
  };
  int press = firstWithFraction(static_cast<int>(frameX + frameW * 0.1f), 0.2, 0.4);
  int drag1 = firstWithFraction(static_cast<int>(frameX + frameW * 0.5f), 0.6, 0.8);
  int drag2 = firstWithFraction(static_cast<int>(frameX + frameW * 0.8f), 0.2, 0.4);
  ASSERT_GT(press, 0);
  ASSERT_GT(drag1, 0);
  ASSERT_GT(drag2, 0);
  int64_t want0 = std::lround(valueAt(press)), want1 = std::lround(valueAt(drag1)),
          want2 = std::lround(valueAt(drag2));
  ASSERT_EQ(want1, static_cast<int64_t>(valueAt(drag1)) + 1);
  int radioX = static_cast<int>(10 + pad + fh / 2);
  int radioY = static_cast<int>(110 + pad + (fh + 4) + fh / 2);

  Shot before, after;
  std::thread driver([&] {
    runShell("W=$(xdotool search --sync --onlyvisible --name '^Wahlprobe$' | head -1); sleep 0.5");
    before = screenshot("Wahlprobe");
    std::string s = "W=$(xdotool search --onlyvisible --name '^Wahlprobe$' | head -1); ";
    s += "xdotool mousemove --window $W " + std::to_string(checkX) + " " + std::to_string(checkY) +
         " click 1; sleep 0.3; ";
    s += "xdotool mousemove --window $W " + std::to_string(press) + " " + std::to_string(sliderY) +
         "; sleep 0.2; xdotool mousedown 1; sleep 0.2; ";
    s += "xdotool mousemove --window $W " + std::to_string(drag1) + " " + std::to_string(sliderY) +
         "; sleep 0.2; ";
    s += "xdotool mousemove --window $W " + std::to_string(drag2) + " " + std::to_string(sliderY) +
         "; sleep 0.2; xdotool mouseup 1; sleep 0.3; ";
    s += "xdotool mousemove --window $W " + std::to_string(radioX) + " " + std::to_string(radioY) +
         " click 1; sleep 0.3; xdotool mousemove --window $W 315 215; sleep 0.3";
    runShell(s);
    after = screenshot("Wahlprobe");
    tk::post({setFromProgram, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();

  // The click toggled the box on; the handler saw the new state.
  ASSERT_GE(toggles().size(), 1u);
  EXPECT_EQ(toggles()[0], 1);
  // The drag reported the values under the pointer, snapped to the step.
  ASSERT_FALSE(slides().empty());
  ASSERT_GE(g_setCounts.size(), 7u);
  std::vector<int64_t> dragged(slides().begin(),
                               slides().begin() + static_cast<long>(g_setCounts[0]));
  ASSERT_FALSE(dragged.empty());
  // Pressed, moved twice, released: one report for each place.
  EXPECT_EQ(dragged, (std::vector<int64_t>{want0, want1, want2}))
      << "at x " << press << ", " << drag1 << ", " << drag2;
  // The radio option under the pointer was chosen.
  EXPECT_EQ(tt::str(tolvo_gui_gewählt(radio)), "mittel");
  EXPECT_EQ(gt::rec(radio)->selectedIndex, 1);
  EXPECT_EQ(gt::callsFor({radio}).size(), 1u);

  // Set by the program: the same value and a clamp back to the value it has report nothing,
  // a real move reports once with the new value stored.
  EXPECT_EQ(g_setCounts[1], g_setCounts[0]);
  size_t toTen = want2 == 10 ? 0 : 1;
  EXPECT_EQ(g_setCounts[2], g_setCounts[1] + toTen);
  EXPECT_EQ(g_setCounts[3], g_setCounts[2]);
  EXPECT_EQ(g_setCounts[4], g_setCounts[3] + 1);
  EXPECT_EQ(slides().back(), 3);
  EXPECT_EQ(tolvo_gui_schieber_wert(g_slider), 3);
  EXPECT_EQ(gt::state<GuiSliderState>(g_slider)->intValue, 3);
  // The check box was on after the click: setting it on again reports nothing.
  EXPECT_EQ(g_setCounts[5], 1u);
  EXPECT_EQ(g_setCounts[6], 1u);
  EXPECT_EQ(tolvo_gui_angehakt(g_check), 1);

  // The widgets are drawn: their rectangles differ from the window background, and the
  // ticked box and the moved slider changed what is on the screen.
  ASSERT_GT(before.w, 0);
  ASSERT_GT(after.w, 0);
  uint32_t bg = rgb(tk::themeColor("background"));
  EXPECT_EQ(before.at(315, 215), bg) << std::hex << before.at(315, 215);
  int box0 = static_cast<int>(10 + pad), boxY0 = static_cast<int>(30 - fh / 2);
  int box1 = static_cast<int>(10 + pad + fh), boxY1 = static_cast<int>(30 + fh / 2);
  EXPECT_GT(before.differing(box0, boxY0, box1, boxY1, bg), (box1 - box0) * (boxY1 - boxY0) / 2);
  EXPECT_GT(before.differing(box1, boxY0, 200, boxY1, bg), 20) << "caption";
  EXPECT_GT(before.differing(static_cast<int>(frameX), sliderY - 5,
                             static_cast<int>(frameX + frameW), sliderY + 5, bg),
            static_cast<int>(frameW) * 5);
  int markChanged = 0;
  for (int y = boxY0; y < boxY1; y++) {
    for (int x = box0; x < box1; x++) markChanged += before.at(x, y) != after.at(x, y);
  }
  EXPECT_GT(markChanged, 4) << "tick mark";
  int grabChanged = 0;
  for (int x = drag2 - 4; x <= drag2 + 4; x++)
    grabChanged += before.at(x, sliderY) != after.at(x, sliderY);
  EXPECT_GT(grabChanged, 2) << "slider grab";
}

namespace {
int64_t g_select = 0;
std::vector<std::string> &chosen() {
  static auto *v = new std::vector<std::string>();
  return *v;
}
void chose(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  chosen().push_back(tt::str(tolvo_gui_gewählt(id)));
}
// The program chooses the option that is already chosen, then a text that is no option.
void chooseFromProgram(int64_t, int64_t) {
  tolvo_gui_setze_wert(g_select, tt::text("grün"));
  tolvo_gui_setze_wert(g_select, tt::text("lila"));
}
}  // namespace

TEST(GuiChoiceDisplay, ChoosingFromAnOpenedSelectionBox) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  gt::calls().clear();
  chosen().clear();
  g_select = tolvo_gui_auswahl_box(textBuildListOfStrings({"rot", "grün", "blau"}));
  tolvo_gui_bei_wahl(g_select, gt::closure(4, chose));
  tk::Object *so = buildToolkitObject(gt::rec(g_select));
  ASSERT_NE(dynamic_cast<tk::Select *>(so), nullptr);
  auto *root = new tk::Container(nullptr, {so});
  so->move({10, 10});
  so->resize({200, 40});
  auto *win = new tk::Window(app, "Auswahlprobe");
  win->resize({320, 220});
  win->setContent(root);
  win->show();

  // The list opens right below the box, one option a line (the content window's padding of
  // 0 is the popup's too).
  float fh = tk::lineHeight(tk::themeSize("text")) + 6;
  float line = tk::lineHeight(tk::themeSize("text")) + 4;
  int boxBottom = static_cast<int>(30 + fh / 2);
  int optionY = static_cast<int>(boxBottom + line + (line - 4) / 2);
  Shot closed, open;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Auswahlprobe$' | head -1); sleep 0.5; "
        "xdotool mousemove --window $W 60 30 click 1; sleep 0.4");
    open = screenshot("Auswahlprobe");
    runShell(
        "W=$(xdotool search --onlyvisible --name '^Auswahlprobe$' | head -1); "
        "xdotool mousemove --window $W 60 " +
        std::to_string(optionY) +
        " click 1; sleep 0.3; xdotool mousemove --window $W 315 215; sleep 0.4");
    closed = screenshot("Auswahlprobe");
    tk::post({chooseFromProgram, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();

  // The user's choice, then the program's choice of the same option: both report.
  EXPECT_EQ(chosen(), (std::vector<std::string>{"grün", "grün"}));
  EXPECT_EQ(tt::str(tolvo_gui_gewählt(g_select)), "grün");
  // The text that is no option is stored, but the live box keeps its choice.
  EXPECT_EQ(tt::str(tolvo_gui_wert(g_select)), "lila");
  EXPECT_EQ(gt::rec(g_select)->selectedIndex, 1);
  // The opened list covered the window below the box; chosen, it is gone again.
  ASSERT_GT(open.w, 0);
  ASSERT_GT(closed.w, 0);
  uint32_t bg = rgb(tk::themeColor("background"));
  EXPECT_GT(open.differing(14, optionY - 2, 150, optionY + 2, bg), 100);
  EXPECT_EQ(closed.differing(14, optionY - 2, 150, optionY + 2, bg), 0);
}

namespace {
int64_t g_bar = 0;
void setProgress(int64_t, int64_t) { tolvo_gui_setze_fortschritt(g_bar, 40); }
}  // namespace

TEST(GuiChoiceDisplay, FormButtonsAndAProgressBarSetOnALiveWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  gt::calls().clear();
  int64_t form = tolvo_gui_formular();
  g_bar = tolvo_gui_fortschritt_neu();
  int64_t check = tolvo_gui_kontrollkästchen(tt::text("Musik"));
  tolvo_gui_formular_zeile(form, tt::text("Fortschritt"), g_bar);
  tolvo_gui_formular_zeile(form, tt::text("Ton"), check);
  tolvo_gui_formular_absenden(form, tt::text("Los"), gt::closure(5));
  tolvo_gui_formular_abbrechen(form, tt::text(""), gt::closure(6));
  auto *fo = dynamic_cast<tk::Form *>(buildToolkitObject(gt::rec(form)));
  ASSERT_NE(fo, nullptr);
  auto *root = new tk::Container(nullptr, {fo});
  fo->move({0, 0});
  fo->resize({320, 220});
  auto *win = new tk::Window(app, "Formularprobe");
  win->resize({320, 220});
  win->setContent(root);
  win->show();

  // The buttons sit at the bottom right, submit last.
  float pad = tk::themeSize("padding");
  float fh = tk::lineHeight(tk::themeSize("text")) + 6;
  int buttonY = static_cast<int>(220 - pad - fh / 2);
  int submitX = static_cast<int>(320 - pad - 6);
  int cancelX =
      static_cast<int>(320 - pad - tk::textSize("Los", tk::themeSize("text")).x - 16 - pad - 6);
  Shot empty, filled;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Formularprobe$' | head -1); sleep 0.5");
    empty = screenshot("Formularprobe");
    runShell(
        "W=$(xdotool search --onlyvisible --name '^Formularprobe$' | head -1); "
        "xdotool mousemove --window $W " +
        std::to_string(submitX) + " " + std::to_string(buttonY) +
        " click 1; sleep 0.3; xdotool mousemove --window $W " + std::to_string(cancelX) + " " +
        std::to_string(buttonY) + " click 1; sleep 0.3");
    tk::post({setProgress, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    filled = screenshot("Formularprobe");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();

  // Each button called its handler once with the form's id, submit first.
  EXPECT_EQ(gt::callsFor({form}), (std::vector<std::pair<int64_t, int64_t>>{{5, form}, {6, form}}));
  EXPECT_EQ(fo->submitCaption(), "Los");
  EXPECT_EQ(fo->cancelCaption(), "Abbrechen");
  // The bar, empty at first, shows 40 % once set: filled left of that, not at the far right.
  ASSERT_GT(empty.w, 0);
  ASSERT_GT(filled.w, 0);
  tk::Object *bar = fo->rowWidget(0);
  float x0 = bar->position().x + pad, w = bar->size().x - 2 * pad;
  int y = static_cast<int>(bar->position().y + std::max(pad, (bar->size().y - fh) / 2) + 3);
  uint32_t primary = rgb(tk::themeColor("primary"));
  int quarter = static_cast<int>(x0 + w * 0.2f), far = static_cast<int>(x0 + w * 0.9f);
  EXPECT_NE(empty.at(quarter, y), primary) << std::hex << empty.at(quarter, y);
  EXPECT_EQ(filled.at(quarter, y), primary) << std::hex << filled.at(quarter, y);
  EXPECT_NE(filled.at(far, y), primary) << std::hex << filled.at(far, y);
  EXPECT_EQ(gt::state<GuiSliderState>(g_bar)->intValue, 40);
}

namespace {}  // namespace

TEST(GuiChoiceDisplay, CheckedBeforeTheStartReportsOnceWhileTheWindowIsBuilt) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  Child c;
  ASSERT_TRUE(c.start(tt::programPath("gui_wahl")));
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  Window w = 0;
  for (auto end = Clock::now() + std::chrono::seconds(10); w == 0 && Clock::now() < end;) {
    w = findViewable(d, DefaultRootWindow(d), "Wahl");
    if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(w, 0u) << c.text;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The handler's line came from the build, with no input at all.
  c.pump();
  EXPECT_EQ(c.text, "Sound 1\n");
  requestClose(d, w);
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.text, "Sound 1\nende\n");
  XCloseDisplay(d);
}

TEST(GuiChoiceDisplay, CheckedBoxShownFromARunningGuiReportsBeforeTheShowReturns) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  Child c;
  ASSERT_TRUE(c.start(tt::programPath("gui_wahl_zeige")));
  Display *d = openDisplay();
  ASSERT_NE(d, nullptr);
  auto waitFor = [&](const char *title) {
    Window w = 0;
    for (auto end = Clock::now() + std::chrono::seconds(10); w == 0 && Clock::now() < end;) {
      w = findViewable(d, DefaultRootWindow(d), title);
      if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return w;
  };
  Window w1 = waitFor("Erstes");
  ASSERT_NE(w1, 0u) << c.text;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c.pump();
  // Not built yet: nothing reported.
  EXPECT_EQ(c.text, "");
  requestClose(d, w1);
  Window w2 = waitFor("Musikfenster");
  ASSERT_NE(w2, 0u) << c.text;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  c.pump();
  EXPECT_EQ(c.text, "Musik 1\ngezeigt\n");
  requestClose(d, w2);
  EXPECT_EQ(c.wait(), 0);
  EXPECT_EQ(c.text, "Musik 1\ngezeigt\nende\n");
  XCloseDisplay(d);
}

// A combo entry near the window's bottom opens its list upward, where every option can be
// picked, and the options keep the widgets' inner padding from the list's left border.
TEST(GuiChoiceDisplay, AComboListNearTheBottomOpensUpward) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  int64_t combo = tolvo_gui_combofeld(textBuildListOfStrings({"eins", "zwei", "drei", "vier"}));
  tk::Object *co = buildToolkitObject(gt::rec(combo));
  ASSERT_NE(dynamic_cast<tk::ComboEntry *>(co), nullptr);
  co->move({10, 170});
  co->resize({200, 40});
  auto *win = new tk::Window(app, "Kombiprobe");
  win->resize({320, 220});
  win->setContent(new tk::Container(nullptr, {co}));
  win->show();
  float line = tk::lineHeight(tk::themeSize("text")) + 4;
  int lastOptionY = static_cast<int>(170 - tk::themeSize("padding") - line / 2);
  Shot open;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Kombiprobe$' | head -1); sleep 0.5; "
        "xdotool mousemove --window $W 195 190 click 1; sleep 0.4");
    open = screenshot("Kombiprobe");
    runShell(
        "W=$(xdotool search --onlyvisible --name '^Kombiprobe$' | head -1); "
        "xdotool mousemove --window $W 60 " +
        std::to_string(lastOptionY) + " click 1; sleep 0.4");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();
  ASSERT_GT(open.w, 0);
  uint32_t bg = rgb(tk::themeColor("background"));
  uint32_t menu = rgb(tk::themeColor("menuBackground"));
  // The list covers the window above the field.
  EXPECT_GT(open.differing(14, static_cast<int>(170 - 3 * line), 200, 168, bg), 1000);
  // Its options' text starts after the padding: the list's first columns hold only its colour.
  int textLeft = 0;
  for (int y = static_cast<int>(170 - 3 * line); y < 168; y++) {
    for (int x = 12; x < 10 + static_cast<int>(tk::themeSize("innerPadding")); x++)
      textLeft += open.at(x, y) != menu && open.at(x, y) != bg;
  }
  EXPECT_EQ(textLeft, 0);
  EXPECT_EQ(tt::str(tolvo_gui_wert(combo)), "vier");
}

// A slider shows the value it holds: at 0.75 with a step of 0.25 it draws what a slider at
// 0.75 with a step of 0.05 draws, and not what one at 0.8 draws (the three knobs all at the
// middle of their tracks, so only the shown numbers can tell them apart).
TEST(GuiChoiceDisplay, ASliderShowsTheDecimalsItsStepNeeds) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  struct {
    double min, max, step, value;
  } cases[] = {{0.5, 1, 0.25, 0.75}, {0.5, 1, 0.05, 0.75}, {0.6, 1, 0.1, 0.8}};
  std::vector<tk::Object *> sliders;
  for (size_t i = 0; i < 3; i++) {
    auto *s = new tk::Slider(cases[i].min, cases[i].max, cases[i].step);
    s->setValue(cases[i].value);
    s->move({0, static_cast<float>(60 * i)});
    s->resize({300, 40});
    sliders.push_back(s);
  }
  auto *win = new tk::Window(app, "Schieberprobe");
  win->resize({320, 200});
  win->setContent(new tk::Container(nullptr, sliders));
  win->show();
  Shot shot;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Schieberprobe$' | head -1); "
        "xdotool mousemove --window $W 315 195; sleep 0.5");
    shot = screenshot("Schieberprobe");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();
  ASSERT_GE(shot.h, 160);
  // The value's side of the track, left of the knob (the frame's far end is rasterised a
  // pixel apart from one row to another).
  auto band = [&](int i) {
    std::vector<uint32_t> px;
    for (int y = 60 * i; y < 60 * i + 40; y++) {
      for (int x = 0; x < 120; x++) px.push_back(shot.at(x, y));
    }
    return px;
  };
  uint32_t bg = rgb(tk::themeColor("background"));
  EXPECT_GT(shot.differing(0, 0, 300, 40, bg), 1000) << "no slider drawn";
  EXPECT_TRUE(band(0) == band(1)) << "0.75 shown differently at another step";
  EXPECT_FALSE(band(0) == band(2)) << "0.75 shown as 0.8 is";
}
