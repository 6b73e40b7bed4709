// Characters whose keys the X server's keyboard map gains while the program runs: xdotool types
// a character the map lacks by giving it to a spare key for one press and taking it back right
// after. Such characters reach an entry and a window's key handler once each, in order, beside
// the ones whose keys were mapped from the start, also while the program is slow to look at
// its input (a handler that takes a while, as real programs have).
#include <gtest/gtest.h>

#include "display_util.h"

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/tk/tk.h"
#include "model_util.h"
#include "testutil.h"
#include "tolvo/gui.h"

using tt::str;
using tt::text;

namespace {
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using gt::ProductionMode;

// Mapped from the start (a, b) and gained for one press each (the others); twice over, so that
// a key given one character and then another is read with the map of each press.
const char *const typed = "aäüößé€büöß€€ü";
const std::vector<std::string> typedKeys = {"a", "ä", "ü", "ö", "ß", "é", "€",
                                            "b", "ü", "ö", "ß", "€", "€", "ü"};

// Gives ä and é keys of their own (lower and upper case) before the program starts, for one
// test; xdotool then types them with those keys, as on a keyboard that has them.
struct PremappedKeys {
  Display *d = openDisplay();
  std::vector<KeyCode> codes;
  PremappedKeys() {
    if (d == nullptr) return;
    int lo, hi, per;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    for (int k = hi; k >= lo && codes.size() < 2; k--) {
      bool empty = true;
      for (int i = 0; i < per; i++) empty = empty && map[(k - lo) * per + i] == NoSymbol;
      if (empty) codes.push_back(static_cast<KeyCode>(k));
    }
    XFree(map);
    KeySym syms[2][2] = {{XK_adiaeresis, XK_Adiaeresis}, {XK_eacute, XK_Eacute}};
    for (size_t i = 0; i < codes.size(); i++) XChangeKeyboardMapping(d, codes[i], 2, syms[i], 1);
    XSync(d, False);
  }
  ~PremappedKeys() {
    if (d == nullptr) return;
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (KeyCode k : codes) XChangeKeyboardMapping(d, k, 2, none, 1);
    XCloseDisplay(d);
  }
};

std::vector<std::string> *handlerKeys = new std::vector<std::string>();
std::atomic<int> reports{0};
void onWindowKey(int64_t, int64_t win) {
  handlerKeys->push_back(str(tolvo_gui_letzte_taste(win)));
  reports++;
  pause(250);
}
void onChange(int64_t, int64_t) {
  reports++;
  pause(250);
}
void focusTask(int64_t id, int64_t) { tolvo_gui_fokussiere(id); }
void closeTask(int64_t win, int64_t) { tolvo_gui_fenster_schließe(win); }

// Types the text into the window of that title once it shows, waits until the reports stop
// coming, and closes it.
void typeInto(const char *title, int64_t win, int64_t focus, const char *text = typed) {
  runShell(std::string("W=$(xdotool search --sync --onlyvisible --name '^") + title +
           "$' | head -1); sleep 0.4; xdotool mousemove --window $W 10 10; "
           "xdotool windowfocus --sync $W; sleep 0.3");
  if (focus != 0) {
    tk::post({focusTask, focus, 0});
    pause(300);
  }
  // A gained key keeps its character for about half the delay; the handlers take longer than
  // the delay, so the loop falls behind the typing.
  runShell(std::string("xdotool type --delay 200 '") + text + "'");
  for (int last = -1, i = 0; last != reports.load() && i < 20; i++) {
    last = reports.load();
    pause(600);
  }
  tk::post({closeTask, win, 0});
}
}  // namespace

TEST(GuiTastenbelegungDisplay, CharactersOfKeysMappedWhileRunningReachTheKeyHandler) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  handlerKeys->clear();
  reports = 0;

  int64_t win = tolvo_gui_fenster_öffne(text("Belegung Taste"), 240, 160);
  tolvo_gui_zeige(win, tolvo_gui_leinwand(240, 160));
  tolvo_gui_bei_taste(win, gt::closure(1, onWindowKey));
  std::thread driver([=] { typeInto("Belegung Taste", win, 0); });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(*handlerKeys, typedKeys);
}

TEST(GuiTastenbelegungDisplay, CharactersOfKeysMappedWhileRunningReachAnEntry) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  reports = 0;

  int64_t win = tolvo_gui_fenster_öffne(text("Belegung Eingabe"), 320, 120);
  int64_t entry = tolvo_gui_eingabefeld(text("Text"));
  tolvo_gui_bei_änderung(entry, gt::closure(2, onChange));
  tolvo_gui_zeige(win, entry);
  std::thread driver([=] { typeInto("Belegung Eingabe", win, entry); });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(str(tolvo_gui_wert(entry)), typed);
  EXPECT_EQ(reports.load(), 14);
}

// Keys that had their characters before the start type them once each, by GLFW's lookup,
// mixed with ones the map gains for a press.
TEST(GuiTastenbelegungDisplay, KeysMappedBeforeTheStartTypeOnceEach) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  PremappedKeys premapped;
  ASSERT_EQ(premapped.codes.size(), 2u) << "no spare keys";
  ProductionMode production;
  handlerKeys->clear();
  reports = 0;

  int64_t win = tolvo_gui_fenster_öffne(text("Belegung vorher"), 240, 160);
  tolvo_gui_zeige(win, tolvo_gui_leinwand(240, 160));
  tolvo_gui_bei_taste(win, gt::closure(1, onWindowKey));
  std::thread driver([=] { typeInto("Belegung vorher", win, 0, "äéÄüÉä€é"); });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(*handlerKeys, (std::vector<std::string>{"ä", "é", "Ä", "ü", "É", "ä", "€", "é"}));
}
