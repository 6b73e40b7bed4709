// Entries in a real window on the test X server: the program moves the keyboard focus from
// entry to entry and the keys typed with xdotool land in the focused one only; a long text
// typed into a narrow multi-line entry shows on several rows while its value keeps no line
// break, and Up, Down, Home and a click place the caret where further typing shows it; select
// all, cut, paste, Backspace and Return edit it.
// Covers gui/eingabe.cpp, gui/tk/entry.cpp and gui/tk/textedit.cpp.
#include <gtest/gtest.h>

#include "display_util.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/tk/textedit.h"
#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"
#include "tolvo/gui.h"

using tt::str;
using tt::text;

namespace {
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using gt::ProductionMode;

std::vector<std::string> *windowKeys = new std::vector<std::string>();
std::vector<std::string> *areaValues = new std::vector<std::string>();
int64_t areaId = 0;

void focusTask(int64_t id, int64_t) { tolvo_gui_fokussiere(id); }
void unfocusTask(int64_t win, int64_t) { tolvo_gui_fokus_lösen(win); }
void closeTask(int64_t win, int64_t) { tolvo_gui_fenster_schließe(win); }
void onWindowKey(int64_t, int64_t win) { windowKeys->push_back(str(tolvo_gui_letzte_taste(win))); }
// The values the driver waits for, in order, and how many of them the reports have reached:
// the driver paces itself by what the window has taken, not by time.
std::vector<std::string> *areaTargets = new std::vector<std::string>();
std::atomic<size_t> areaReached{0};
void onAreaChange(int64_t, int64_t id) {
  areaValues->push_back(str(tolvo_gui_wert(id)));
  size_t k = areaReached.load();
  if (k < areaTargets->size() && areaValues->back() == (*areaTargets)[k]) areaReached = k + 1;
}

// Waits until the reports reached `n` targets, at most ten seconds.
void awaitTargets(size_t n) {
  for (int i = 0; i < 1000 && areaReached.load() < n; i++) pause(10);
}

float measure(std::string_view s) { return tk::textSize(s, 0).x; }
}  // namespace

TEST(GuiEingabeDisplay, FocusMovedByTheProgramTakesTheTypedKeys) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  windowKeys->clear();

  int64_t win = tolvo_gui_fenster_öffne(text("Fokusprobe"), 320, 330);
  int64_t single = tolvo_gui_eingabefeld(text("Name"));
  int64_t password = tolvo_gui_passwortfeld(text("Kennwort"));
  int64_t area = tolvo_gui_textbereich(text("Notiz"), 2, 2);
  int64_t combo = tolvo_gui_combofeld(gt::texts({"eins", "zwei"}));
  int64_t date = tolvo_gui_datumsfeld();
  uintptr_t ids = tolvo_list_create();
  for (int64_t id : {single, password, area, combo, date}) tolvo_list_append_ganz(ids, id);
  tolvo_gui_zeige(win, tolvo_gui_vertikal(ids));
  tolvo_gui_bei_taste(win, gt::closure(1, onWindowKey));

  std::thread driver([=] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Fokusprobe$' | head -1); sleep 0.4; "
        "xdotool mousemove --window $W 300 320; xdotool windowfocus --sync $W; sleep 0.3");
    const std::pair<int64_t, const char *> typing[] = {{area, "zwei"},
                                                       {single, "eins"},
                                                       {password, "drei"},
                                                       {combo, "vier"},
                                                       {date, "01.02.2024"}};
    for (const auto &t : typing) {
      tk::post({focusTask, t.first, 0});
      pause(300);
      runShell(std::string("xdotool type --delay 40 '") + t.second + "'");
      pause(200);
    }
    tk::post({unfocusTask, win, 0});
    pause(300);
    runShell("xdotool type --delay 40 'q'");
    pause(300);
    tk::post({closeTask, win, 0});
  });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(str(tolvo_gui_wert(single)), "eins");
  EXPECT_EQ(str(tolvo_gui_wert(password)), "drei");
  EXPECT_EQ(str(tolvo_gui_wert(area)), "zwei");
  EXPECT_EQ(str(tolvo_gui_wert(combo)), "vier");
  EXPECT_EQ(str(tolvo_gui_datum_wert(date)), "01.02.2024");
  // While an entry had the focus the window's key handler saw nothing; after the focus was
  // removed the typed key reached it.
  EXPECT_EQ(*windowKeys, (std::vector<std::string>{"q"}));
}

TEST(GuiEingabeDisplay, ALongTextWrapsWhileTypedAndTheCaretFollowsTheRows) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  areaValues->clear();

  const int width = 180, height = 120;
  int64_t win = tolvo_gui_fenster_öffne(text("Umbruchprobe"), width, height);
  areaId = tolvo_gui_textbereich(text("Notiz"), 3, 2);
  tolvo_gui_bei_änderung(areaId, gt::closure(2, onAreaChange));
  tolvo_gui_zeige(win, areaId);

  const std::string typed = "Ein langer Satz mit Grüßen und vielen schönen Wörtern bis zum Ende";
  float pad = tk::themeSize("innerPadding");
  float rh = tk::lineHeight(0) + tk::themeSize("lineSpacing");
  // The same moves on the wrapped rows as the driver's keys and clicks below: Up and typing,
  // a click at the start of the first row and typing, Down, Home and typing; then the whole
  // text cut and pasted twice, one character deleted before the end and a line feed typed.
  tk::TextEdit expect(measure);
  expect.setWidth(width - 2 * pad);
  expect.setText(typed);
  const size_t wrappedRows = expect.rows().size();
  expect.up(false);
  expect.insert("X");
  const std::string withX = expect.text();
  expect.placeAt(1, rh / 2, rh, false);
  expect.insert("Z");
  const std::string withZ = expect.text();
  expect.down(false);
  expect.home(false);
  expect.insert("Y");
  const std::string edited = expect.text();
  std::string twice = edited + edited;
  const std::string final = twice.substr(0, twice.size() - 2) + "\n" + twice.back();
  *areaTargets = {typed, withX, withZ, edited, final};
  areaReached = 0;

  int bandsWithText = -1;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Umbruchprobe$' | head -1); sleep 0.4; "
        "xdotool windowfocus --sync $W; xdotool mousemove --window $W 90 110 click 1; "
        "xdotool type --delay 30 '" +
        typed + "'");
    awaitTargets(1);
    // The rows on the screen: bands of one line height that hold anything but the field's
    // background, read until they show the typed text's rows (the frame may still be coming).
    if (Display *d = openDisplay()) {
      Window w = findViewable(d, DefaultRootWindow(d), "Umbruchprobe");
      for (int tries = 0; w != 0 && tries < 250 && bandsWithText != static_cast<int>(wrappedRows);
           tries++) {
        if (tries > 0) pause(20);
        XImage *img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
        if (img == nullptr) continue;
        bandsWithText = 0;
        unsigned long bg = XGetPixel(img, width - 12, height - 6);
        for (int k = 0; pad + (k + 1) * rh <= height; k++) {
          bool ink = false;
          int top = static_cast<int>(pad + k * rh);
          for (int y = top; y < top + static_cast<int>(tk::lineHeight(0)) && !ink; y++) {
            for (int x = static_cast<int>(pad); x < width - static_cast<int>(pad) && !ink; x++) {
              ink = XGetPixel(img, x, y) != bg;
            }
          }
          bandsWithText += ink ? 1 : 0;
        }
        XDestroyImage(img);
      }
      XCloseDisplay(d);
    }
    runShell("xdotool key Up; xdotool type 'X'");
    awaitTargets(2);
    runShell(
        "W=$(xdotool search --onlyvisible --name '^Umbruchprobe$' | head -1); "
        "xdotool mousemove --window $W " +
        std::to_string(static_cast<int>(pad) + 1) + " " +
        std::to_string(static_cast<int>(pad + rh / 2)) + " click 1; xdotool type 'Z'");
    awaitTargets(3);
    runShell("xdotool key Down Home; xdotool type 'Y'");
    awaitTargets(4);
    runShell("xdotool key ctrl+a ctrl+x ctrl+v ctrl+v Left BackSpace Return");
    awaitTargets(5);
    tk::post({closeTask, win, 0});
  });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  // The text took three rows or more at this width, and so it showed.
  ASSERT_GE(wrappedRows, 3u);
  EXPECT_EQ(bandsWithText, static_cast<int>(wrappedRows));
  // The same moves on the wrapped rows gave the typed result; wrapping inserted nothing.
  EXPECT_EQ(edited.find('\n'), std::string::npos);
  EXPECT_EQ(areaReached.load(), areaTargets->size()) << ::testing::PrintToString(*areaValues);
  // Every change reported what was typed, never a line break of the wrapping.
  auto typedSoFar = std::find(areaValues->begin(), areaValues->end(), edited);
  ASSERT_NE(typedSoFar, areaValues->end());
  for (auto v = areaValues->begin(); v <= typedSoFar; ++v)
    EXPECT_EQ(v->find('\n'), std::string::npos) << *v;
  std::string value = str(tolvo_gui_wert(areaId));
  EXPECT_EQ(value, final);
  ASSERT_FALSE(areaValues->empty());
  EXPECT_EQ(areaValues->back(), value);
  EXPECT_EQ(gt::rec(areaId)->text, value);
}
