// Menus, toolbar, context menus, dialogs and the clipboard in a real window on the test X
// server: a menu item chosen with the mouse, a tool button clicked, a row of a context menu
// chosen after a right click, a question answered with the keyboard, an input dialog typed
// into and confirmed, and a text copied and read back.
// Covers gui/menue.cpp, gui/dialog.cpp, gui/desktop.cpp and gui/tk/menus.cpp.
#include <gtest/gtest.h>

#include "display_util.h"
// After the test framework: Xlib's macros would clash with it.
#include <X11/Xlib.h>

#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/listmap.h"
#include "gui/tk/menus.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
int64_t g_win = 0;
std::string g_clip;

void askQuestion(int64_t, int64_t) {
  tolvo_gui_dialog_frage(g_win, text("Frage"), text("Weiter?"), gt::closure(4));
}
void askInput(int64_t, int64_t) {
  tolvo_gui_dialog_eingabe(g_win, text("Name"), text("Wie heißt du?"), gt::closure(5));
}
void copyAndRead(int64_t, int64_t) {
  tolvo_gui_kopiere_text(text("Zwischenablage ü"));
  g_clip = tt::str(tolvo_gui_hole_text());
}
void closeAll(int64_t, int64_t) { tolvo_gui_fenster_schließe(g_win); }
std::vector<std::string> *windowKeys = new std::vector<std::string>();
void onWindowKey(int64_t, int64_t win) {
  windowKeys->push_back(tt::str(tolvo_gui_letzte_taste(win)));
}

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
}  // namespace

TEST(GuiMenuDisplay, MenusToolbarContextDialogsAndClipboard) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  guiApp.store(app);
  gt::calls().clear();

  g_win = tolvo_gui_fenster_öffne(text("Menüprobe"), 400, 300);
  int64_t bar = tolvo_gui_menü_leiste(g_win);
  int64_t datei = tolvo_gui_menü_hinzufügen(bar, text("Datei"));
  int64_t neu = tolvo_gui_menü_eintrag(datei, text("Neu"), gt::closure(1));
  int64_t tool = tolvo_gui_werkzeug_knopf(text("speichern"), gt::closure(2));
  int64_t toolbar = tolvo_gui_werkzeug_leiste(tt::ganze({tool}));
  int64_t label = tolvo_gui_etikett_neu(text("Rechtsklick hier"));
  int64_t ctx = tolvo_gui_kontext_menü(label);
  tolvo_gui_kontext_eintrag(ctx, text("Kopieren"), gt::closure(3));
  int64_t box = tolvo_gui_vertikal(tt::ganze({toolbar, ctx}));
  tolvo_gui_zeige(g_win, box);
  tk::Window *win = gt::rec(g_win)->win;
  ASSERT_NE(win, nullptr);
  ASSERT_NE(win->mainMenu(), nullptr);

  // Where things are: the bar on top, the toolbar below it, the label below the toolbar.
  float barH = tk::menuBarHeight();
  auto *tb = dynamic_cast<tk::Toolbar *>(gt::rec(toolbar)->obj);
  ASSERT_NE(tb, nullptr);
  float pad = tk::themeSize("innerPadding"), side = tb->itemSide();
  int toolX = static_cast<int>(tb->itemX(0) + side / 2),
      toolY = static_cast<int>(barH + pad + side / 2);
  int labelY = static_cast<int>(barH + tb->minSize().y + tk::layoutSpacing() + 10);
  ImGuiStyle style;
  int rowDY = static_cast<int>(style.WindowPadding.y + tk::themeSize("text") / 2);
  int itemY = static_cast<int>(barH) + rowDY;

  std::thread driver([&] {
    std::string w = "W=$(xdotool search --sync --onlyvisible --name '^Menüprobe$' | head -1); ";
    runShell(
        w +
        "sleep 0.5; xdotool mousemove --window $W 200 200; xdotool windowfocus --sync $W; sleep 0.3");
    std::string s = w;
    s += "xdotool mousemove --window $W " + at(12, static_cast<int>(barH / 2)) +
         " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W " + at(24, itemY) + " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W " + at(toolX, toolY) + " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W " + at(40, labelY) + " click 3; sleep 0.4; ";
    s += "xdotool mousemove --window $W " + at(40 + 20, labelY + rowDY) + " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W 200 200; sleep 0.2";
    runShell(s);
    tk::post({askQuestion, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    runShell("xdotool key Return; sleep 0.4");
    tk::post({askInput, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    runShell("xdotool type --delay 80 Ada; sleep 0.3; xdotool key Return; sleep 0.4");
    tk::post({copyAndRead, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tk::post({closeAll, 0, 0});
  });
  app->run();
  driver.join();

  EXPECT_EQ(gt::calls(), (Calls{{1, neu}, {2, tool}, {3, ctx}, {4, 1}, {5, g_win}}));
  EXPECT_EQ(tt::str(tolvo_gui_eingabe_wert(g_win)), "Ada");
  EXPECT_EQ(g_clip, "Zwischenablage ü");
}

// With one menu open, the pointer over another title opens that one; the keys then move
// within it (over separators) and between the menus, Return chooses, Escape closes.
TEST(GuiMenuDisplay, HoverSwitchesMenusAndKeysChoose) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  guiApp.store(app);
  gt::calls().clear();

  g_win = tolvo_gui_fenster_öffne(text("Menütasten"), 400, 300);
  windowKeys->clear();
  tolvo_gui_bei_taste(g_win, gt::closure(9, onWindowKey));
  int64_t bar = tolvo_gui_menü_leiste(g_win);
  const char *titles[] = {"Datei", "Bearbeiten", "Hilfe"};
  int64_t datei = tolvo_gui_menü_hinzufügen(bar, text(titles[0]));
  int64_t neu = tolvo_gui_menü_eintrag(datei, text("Neu"), gt::closure(1));
  tolvo_gui_menü_eintrag(datei, text("Öffnen"), gt::closure(2));
  int64_t bearbeiten = tolvo_gui_menü_hinzufügen(bar, text(titles[1]));
  tolvo_gui_menü_trenner(bearbeiten);
  int64_t kopieren = tolvo_gui_menü_eintrag(bearbeiten, text("Kopieren"), gt::closure(3));
  tolvo_gui_menü_trenner(bearbeiten);
  int64_t einfuegen = tolvo_gui_menü_eintrag(bearbeiten, text("Einfügen"), gt::closure(4));
  int64_t hilfe = tolvo_gui_menü_hinzufügen(bar, text(titles[2]));
  int64_t ueber = tolvo_gui_menü_eintrag(hilfe, text("Über"), gt::closure(5));
  tolvo_gui_zeige(g_win, tolvo_gui_etikett_neu(text("Inhalt")));
  ASSERT_NE(gt::rec(g_win)->win, nullptr);

  // The middle of each title in the bar.
  float barH = tk::menuBarHeight(), x = 0;
  std::vector<std::string> title;
  for (const char *t : titles) {
    float w = tk::textSize(t, tk::themeSize("text")).x + 16;
    title.push_back(at(static_cast<int>(x + w / 2), static_cast<int>(barH / 2)));
    x += w;
  }

  std::thread driver([&] {
    std::string w = "W=$(xdotool search --sync --onlyvisible --name '^Menütasten$' | head -1); ";
    runShell(
        w +
        "sleep 0.5; xdotool mousemove --window $W 200 200; xdotool windowfocus --sync $W; sleep 0.3");
    std::string s = w;
    // Open "Datei", move over "Bearbeiten" without a click, then Down twice past the
    // separators to "Einfügen" and Return.
    s += "xdotool mousemove --window $W " + title[0] + " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W " + title[1] + "; sleep 0.4; ";
    s +=
        "xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.4; ";
    // Right twice from "Datei" to "Hilfe", Up to its last entry, Return.
    s += "xdotool mousemove --window $W " + title[0] + " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W 200 200; sleep 0.2; ";
    s += "xdotool key Right; sleep 0.2; xdotool key Right; sleep 0.2; xdotool key Up; sleep 0.2; ";
    s += "xdotool key Return; sleep 0.4; ";
    // "Datei" with "Neu" highlighted, Escape, then Return chooses nothing.
    s += "xdotool mousemove --window $W " + title[0] + " click 1; sleep 0.4; ";
    s += "xdotool mousemove --window $W 200 200; sleep 0.2; ";
    s +=
        "xdotool key Down; sleep 0.2; xdotool key Escape; sleep 0.3; xdotool key Return; sleep 0.4";
    runShell(s);
    tk::post({closeAll, 0, 0});
  });
  app->run();
  driver.join();

  EXPECT_EQ(gt::callsFor({neu, kopieren, einfuegen, ueber}), (Calls{{4, einfuegen}, {5, ueber}}));
  // Only the Return after Escape closed the menu is the window's.
  EXPECT_EQ(*windowKeys, std::vector<std::string>{"eingabe"});
}
