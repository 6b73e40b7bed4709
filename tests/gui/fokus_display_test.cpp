// Keys, values and dialogs in a real window on the test X server, typed with xdotool as a
// user would: each key goes where the keyboard focus is when the key arrives (an entry the
// program just focused, or the window once an entry was left by Escape, Return or a click); a
// value the program sets into a field being edited replaces the edit and is reported once;
// stacked dialogs answer one key each from the top; widgets inside a dialog show their
// tooltips; F10 opens the menu bar.
// Covers gui/taste.cpp, gui/eingabe.cpp, gui/dialog.cpp, gui/tooltip.cpp and gui/tk/keys.cpp.
#include <gtest/gtest.h>

#include "display_util.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/tk/rowviews.h"
#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"
#include "tolvo/gui.h"

using tt::str;
using tt::text;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
using gt::ProductionMode;

int64_t g_win = 0;
std::vector<int64_t> g_ids;
std::vector<std::string> *g_keys = new std::vector<std::string>();
std::vector<std::string> *g_values = new std::vector<std::string>();

void closeTask(int64_t win, int64_t) { tolvo_gui_fenster_schließe(win); }

// Handler calls so far: the driver waits for them instead of for time, so that a loaded
// machine only makes the test slower.
std::atomic<int> g_seen{0};
void awaitSeen(int n) {
  for (int i = 0; i < 1000 && g_seen.load() < n; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
void logAndCount(int64_t clo, int64_t arg) {
  gt::logCode(clo, arg);
  g_seen++;
}

// The window's key handler: F2, F3 and F4 focus the first, second and third id.
void focusingKey(int64_t, int64_t win) {
  std::string k = str(tolvo_gui_letzte_taste(win));
  g_keys->push_back(k);
  g_seen++;
  if (k.size() == 2 && k[0] == 'F' && k[1] >= '2' && k[1] <= '4') {
    size_t i = static_cast<size_t>(k[1] - '2');
    if (i < g_ids.size()) tolvo_gui_fokussiere(g_ids[i]);
  }
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A change handler that keeps the field in capitals by setting its value.
void capitals(int64_t, int64_t id) {
  std::string v = str(tolvo_gui_wert(id));
  g_values->push_back(v);
  g_seen++;
  if (v != upper(v)) tolvo_gui_setze_wert(id, text(upper(v).c_str()));
}

// The cell edit handler: the first edit is replaced by the program's own text.
void cellEdited(int64_t, int64_t table) {
  std::string v = str(tolvo_gui_zell_wert(table, 0, 0));
  g_values->push_back("zelle:" + v);
  g_seen++;
  if (v == "x") tolvo_gui_setze_zell_wert(table, 0, 0, text("neu"));
}

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

bool haveDisplay() {
  return std::getenv("DISPLAY") != nullptr && runShell("command -v xdotool >/dev/null") == 0;
}

std::string findWindow(const char *title) {
  return std::string("W=$(xdotool search --sync --onlyvisible --name '^") + title +
         "$' | head -1); ";
}
}  // namespace

TEST(GuiFocusDisplay, EachKeyGoesWhereTheFocusIsWhenItArrives) {
  if (!haveDisplay()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  g_keys->clear();
  gt::calls().clear();
  g_seen = 0;

  g_win = tolvo_gui_fenster_öffne(text("Tastenweg"), 320, 260);
  g_ids = {tolvo_gui_eingabefeld(text("eins")), tolvo_gui_eingabefeld(text("zwei")),
           tolvo_gui_eingabefeld(text("drei"))};
  tolvo_gui_zeige(g_win, tolvo_gui_vertikal(tt::ganze({g_ids[0], g_ids[1], g_ids[2]})));
  tolvo_gui_bei_taste(g_win, gt::closure(1, focusingKey));
  tolvo_gui_taste(g_win, text("Strg+S"), gt::closure(7));

  std::thread driver([] {
    std::string w = findWindow("Tastenweg");
    // Each run of keys follows its focus change at once: the key handler focuses an entry on
    // F2, F3 and F4, and the entry is left by Escape, Return and a click below the entries.
    runShell(w +
             "sleep 0.4; xdotool mousemove --window $W 300 250; "
             "xdotool windowfocus --sync $W; sleep 0.3; "
             "xdotool key F2 a b Escape x F3 c d Return y ctrl+s F4 e f; "
             "xdotool mousemove --window $W 160 240 click 1; xdotool key z");
    awaitSeen(6);
    tk::post({closeTask, g_win, 0});
  });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(str(tolvo_gui_wert(g_ids[0])), "ab");
  EXPECT_EQ(str(tolvo_gui_wert(g_ids[1])), "cd");
  EXPECT_EQ(str(tolvo_gui_wert(g_ids[2])), "ef");
  // The handler saw the keys that came while no entry had the focus, and only those; the
  // shortcut after Return fired once.
  EXPECT_EQ(*g_keys, (std::vector<std::string>{"F2", "x", "F3", "y", "F4", "z"}));
  EXPECT_EQ(gt::callsFor({g_win}), (Calls{{7, g_win}}));
}

TEST(GuiFocusDisplay, AValueTheProgramSetsReplacesTheEditAndIsReportedOnce) {
  if (!haveDisplay()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  g_keys->clear();
  g_values->clear();
  g_seen = 0;

  g_win = tolvo_gui_fenster_öffne(text("Wertprobe"), 320, 300);
  int64_t entry = tolvo_gui_eingabefeld(text("Name"));
  int64_t combo = tolvo_gui_combofeld(gt::texts({"eins", "zwei"}));
  int64_t table = tolvo_gui_tabelle(gt::texts({"Wert"}));
  tolvo_gui_zeile_anhängen(table, gt::texts({""}));
  g_ids = {entry, combo};
  tolvo_gui_bei_änderung(entry, gt::closure(2, capitals));
  tolvo_gui_bei_änderung(combo, gt::closure(3, capitals));
  tolvo_gui_bei_zell_änderung(table, gt::closure(4, cellEdited));
  tolvo_gui_zeige(g_win, tolvo_gui_vertikal(tt::ganze({entry, combo, table})));
  tolvo_gui_bei_taste(g_win, gt::closure(1, focusingKey));

  // The middle of the table's cell, as the loop has laid the table out.
  std::atomic<int> cellX{-1}, cellY{-1};
  struct Probe {
    static void run(int64_t tbl, int64_t out) {
      auto *t = dynamic_cast<tk::Table *>(gt::rec(tbl)->obj);
      auto *xy = reinterpret_cast<std::atomic<int> *>(out);
      if (t == nullptr) return;
      // Below the title row, in the middle of the first column.
      tk::Vec p = t->absolutePosition();
      xy[1] = static_cast<int>(p.y + t->rowHeight() * 1.5f);
      xy[0] = static_cast<int>(p.x + t->columnWidth(0) / 2);
    }
  };
  std::atomic<int> xy[2] = {-1, -1};
  std::thread driver([&] {
    std::string w = findWindow("Wertprobe");
    runShell(w +
             "sleep 0.4; xdotool mousemove --window $W 300 290; "
             "xdotool windowfocus --sync $W; sleep 0.3; "
             "xdotool key F2 a b c Escape F3 d e Escape");
    awaitSeen(12);
    tk::post({Probe::run, table, reinterpret_cast<int64_t>(xy)});
    for (int i = 0; i < 100 && xy[0] < 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cellX = xy[0].load();
    cellY = xy[1].load();
    runShell(w + "xdotool mousemove --window $W " + at(cellX, cellY) + " click 1; xdotool key x y");
    awaitSeen(14);
    tk::post({closeTask, g_win, 0});
  });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();
  ASSERT_GE(cellX.load(), 0) << "the table never showed its cell";

  // Each typed key was reported once as typed and once as the program made it, and the next
  // key went after the program's text.
  std::vector<std::string> want = {"a", "A", "Ab", "AB", "ABc",     "ABC",
                                   "d", "D", "De", "DE", "zelle:x", "zelle:neuy"};
  EXPECT_EQ(*g_values, want);
  EXPECT_EQ(str(tolvo_gui_wert(entry)), "ABC");
  EXPECT_EQ(str(tolvo_gui_wert(combo)), "DE");
  EXPECT_EQ(str(tolvo_gui_zell_wert(table, 0, 0)), "neuy");
  EXPECT_EQ(*g_keys, (std::vector<std::string>{"F2", "F3"}));
}

namespace {
void ask(int64_t tag) {
  tolvo_gui_dialog_frage(g_win, text("Frage"), text(("Frage " + std::to_string(tag)).c_str()),
                         gt::closure(tag, logAndCount));
}

// F2: two questions at once; F3: one more; F4: two messages at once; F5: a last question.
void dialogKey(int64_t, int64_t win) {
  std::string k = str(tolvo_gui_letzte_taste(win));
  g_keys->push_back(k);
  if (k == "F2") {
    ask(11);
    ask(12);
  } else if (k == "F3") {
    ask(13);
  } else if (k == "F4") {
    tolvo_gui_dialog_info(g_win, text("Hinweis"), text("Erste Nachricht"));
    tolvo_gui_dialog_info(g_win, text("Hinweis"), text("Zweite Nachricht"));
  } else if (k == "F5") {
    ask(14);
  }
}
}  // namespace

TEST(GuiFocusDisplay, StackedDialogsAnswerOneKeyEachFromTheTop) {
  if (!haveDisplay()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  g_keys->clear();
  gt::calls().clear();

  g_seen = 0;
  g_win = tolvo_gui_fenster_öffne(text("Dialogstapel"), 420, 320);
  tolvo_gui_zeige(g_win, tolvo_gui_etikett_neu(text("Inhalt")));
  tolvo_gui_bei_taste(g_win, gt::closure(1, dialogKey));

  std::thread driver([] {
    std::string w = findWindow("Dialogstapel");
    // Return answers the top question (yes), Escape the one beneath it (no); the messages are
    // dismissed one per Return, and the question after them still shows and answers.
    runShell(w +
             "sleep 0.4; xdotool mousemove --window $W 5 5; "
             "xdotool windowfocus --sync $W; sleep 0.3; "
             "xdotool key F2 Return Escape F3 Return F4 Return Return F5 Return");
    awaitSeen(4);
    tk::post({closeTask, g_win, 0});
  });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(gt::calls(), (Calls{{12, 1}, {11, 0}, {13, 1}, {14, 1}}));
  // While a dialog was shown its keys reached no handler of the window.
  EXPECT_EQ(*g_keys, (std::vector<std::string>{"F2", "F3", "F4", "F5"}));
  EXPECT_TRUE(gt::rec(g_win)->win == nullptr || gt::rec(g_win)->win->dialogs().empty());
}

namespace {
int64_t g_content = 0;
void showContentDialog(int64_t, int64_t) {
  tolvo_gui_dialog_inhalt(g_win, text("Inhalt"), g_content, text("Fertig"));
}

struct TipSeen {
  std::atomic<bool> shown{false};
  std::string text;
  tk::Vec pos, size, button, buttonSize;
} g_tip;

void readTip(int64_t button, int64_t) {
  tk::Container *card = guiTipCard();
  if (card == nullptr || !card->visible()) return;
  g_tip.text = guiTipLabel()->text();
  g_tip.pos = card->absolutePosition();
  g_tip.size = card->size();
  tk::Object *b = gt::rec(button)->obj;
  g_tip.button = b->absolutePosition();
  g_tip.buttonSize = b->size();
  g_tip.shown = true;
}
}  // namespace

TEST(GuiFocusDisplay, TooltipsInsideADialogAndF10OpensTheMenuBar) {
  if (!haveDisplay()) GTEST_SKIP() << "no display or no xdotool";
  DisplayTurn turn;
  ProductionMode production;
  g_keys->clear();
  gt::calls().clear();
  g_tip.shown = false;
  g_seen = 0;

  g_win = tolvo_gui_fenster_öffne(text("Dialoghinweis"), 420, 320);
  int64_t bar = tolvo_gui_menü_leiste(g_win);
  int64_t datei = tolvo_gui_menü_hinzufügen(bar, text("Datei"));
  tolvo_gui_menü_eintrag(datei, text("Neu"), gt::closure(21));
  int64_t oeffnen = tolvo_gui_menü_eintrag(datei, text("Öffnen"), gt::closure(22, logAndCount));
  int64_t hilfe = tolvo_gui_menü_hinzufügen(bar, text("Hilfe"));
  tolvo_gui_menü_eintrag(hilfe, text("Über"), gt::closure(23));
  int64_t under = tolvo_gui_knopf_neu(text("Unten"));
  tolvo_gui_setze_tooltip(under, text("Der Knopf im Fenster"));
  int64_t inner = tolvo_gui_knopf_neu(text("Im Dialog"));
  tolvo_gui_setze_tooltip(inner, text("Der Knopf im Dialog"));
  g_content = inner;
  tolvo_gui_zeige(g_win, under);
  tolvo_gui_bei_taste(g_win, gt::closure(1, focusingKey));

  std::atomic<int> bx{-1}, by{-1};
  int borderPixels = 0, borderWidth = 0;
  std::thread driver([&] {
    std::string w = findWindow("Dialoghinweis");
    // F10, Down to the second entry of the first menu, Return: the menu's, not the window's.
    runShell(w +
             "sleep 0.4; xdotool mousemove --window $W 5 300; "
             "xdotool windowfocus --sync $W; sleep 0.3; xdotool key F10 Down Down Return");
    awaitSeen(1);
    tk::post({showContentDialog, 0, 0});
    // Where the dialog placed its button, once it is drawn.
    for (int i = 0; i < 100 && bx < 0; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      struct Where {
        static void run(int64_t id, int64_t out) {
          auto *xy = reinterpret_cast<std::atomic<int> *>(out);
          tk::Object *b = gt::rec(id)->obj;
          if (b == nullptr || b->size().x <= 0) return;
          tk::Vec p = b->absolutePosition(), s = b->size();
          xy[1] = static_cast<int>(p.y + s.y / 2);
          xy[0] = static_cast<int>(p.x + s.x / 2);
        }
      };
      static std::atomic<int> xy[2];
      xy[0] = xy[1] = -1;
      tk::post({Where::run, inner, reinterpret_cast<int64_t>(xy)});
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (xy[0] > 0) {
        bx = xy[0].load();
        by = xy[1].load();
      }
    }
    // The pointer rests on the dialog's button past the delay.
    runShell(w + "sleep 0.2; xdotool mousemove --window $W " + at(bx, by) + "; sleep 0.1; " +
             "xdotool mousemove --window $W " + at(bx + 1, by));
    for (int i = 0; i < 100 && !g_tip.shown; i++) {
      tk::post({readTip, inner, 0});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The card's top border shows over the dialog: one line of one colour across the card,
    // unlike what lies just above it.
    if (g_tip.shown) {
      if (Display *d = openDisplay()) {
        if (Window xw = findViewable(d, DefaultRootWindow(d), "Dialoghinweis")) {
          int y = static_cast<int>(g_tip.pos.y), x0 = static_cast<int>(g_tip.pos.x) + 6;
          uint32_t line = pixelAt(d, xw, x0, y);
          for (int x = x0; x < g_tip.pos.x + g_tip.size.x - 6; x++) {
            borderPixels +=
                pixelAt(d, xw, x, y) == line && pixelAt(d, xw, x, y - 3) != line ? 1 : 0;
          }
          borderWidth = static_cast<int>(g_tip.size.x) - 12;
        }
        XCloseDisplay(d);
      }
    }
    tk::post({closeTask, g_win, 0});
  });
  EXPECT_EQ(tolvo_gui_starte(), 0);
  driver.join();

  EXPECT_EQ(gt::calls(), (Calls{{22, oeffnen}}));
  EXPECT_TRUE(g_keys->empty()) << ::testing::PrintToString(*g_keys);
  ASSERT_GE(bx.load(), 0) << "the dialog's button never showed";
  ASSERT_TRUE(g_tip.shown) << "no tooltip over the dialog";
  EXPECT_EQ(g_tip.text, "Der Knopf im Dialog");
  // Left-aligned with the button, 2 units below it.
  EXPECT_EQ(g_tip.pos.x, g_tip.button.x);
  EXPECT_EQ(g_tip.pos.y, g_tip.button.y + g_tip.buttonSize.y + 2);
  EXPECT_GT(borderWidth, 0);
  EXPECT_GE(borderPixels, borderWidth * 9 / 10) << borderWidth;
}
