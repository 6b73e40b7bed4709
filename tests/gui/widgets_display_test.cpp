// Widgets in a real window on the test X server: a button clicked with xdotool runs its
// handler, which relabels a label; text typed into an entry arrives character by character,
// a backspace pressed and released in one poll still counts, and control keys insert nothing.
// Covers gui/knopf.cpp, gui/eingabe.cpp, gui/tk/widgets.cpp and gui/tk/entry.cpp.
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

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"

extern char **environ;

namespace {
int64_t g_label = 0;
void relabel(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  tolvo_gui_setze_text(g_label, tt::text("geklickt"));
}

void closeWindow(int64_t win, int64_t) { reinterpret_cast<tk::Window *>(win)->close(); }
}  // namespace

TEST(GuiWidgetsDisplay, ClickingAButtonAndTypingIntoAnEntry) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  gt::calls().clear();

  g_label = tolvo_gui_etikett_neu(tt::text("Punkte: 0"));
  int64_t button = tolvo_gui_knopf_neu(tt::text("Drück mich"));
  int64_t entry = tolvo_gui_eingabefeld(tt::text("Name"));
  tolvo_gui_bei_klick(button, gt::closure(1, relabel));
  tolvo_gui_bei_änderung(entry, gt::closure(2));

  tk::Object *lo = buildToolkitObject(gt::rec(g_label));
  tk::Object *bo = buildToolkitObject(gt::rec(button));
  tk::Object *eo = buildToolkitObject(gt::rec(entry));
  auto *root = new tk::Container(nullptr, {lo, bo, eo});
  lo->move({0, 0});
  lo->resize({300, 30});
  bo->move({10, 40});
  bo->resize({140, 34});
  eo->move({10, 90});
  eo->resize({280, 32});
  auto *win = new tk::Window(app, "Knopfprobe");
  win->resize({300, 140});
  win->setContent(root);
  win->show();

  std::thread driver([win] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Knopfprobe$' | head -1); sleep 0.4; "
        "xdotool mousemove --window $W 70 57 click 1; sleep 0.4; "
        "xdotool mousemove --window $W 100 106 click 1; sleep 0.4; "
        "xdotool type --delay 40 'Hallo Welt'; sleep 0.2; "
        "xdotool key BackSpace; sleep 0.2; xdotool key Return Tab Escape; sleep 0.2; "
        "xdotool mousemove --window $W 70 57 click 1; sleep 0.5");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();

  // Two clicks, each calling the handler once with the button's id.
  EXPECT_EQ(gt::callsFor({button}),
            (std::vector<std::pair<int64_t, int64_t>>{{1, button}, {1, button}}));
  EXPECT_EQ(dynamic_cast<tk::Label *>(lo)->text(), "geklickt");
  EXPECT_EQ(gt::rec(g_label)->text, "geklickt");
  // Every character arrived, the backspace removed one, the control keys inserted nothing.
  EXPECT_EQ(tt::str(tolvo_gui_wert(entry)), "Hallo Wel");
  EXPECT_EQ(gt::rec(entry)->text, "Hallo Wel");
  size_t changes = gt::callsFor({entry}).size();
  EXPECT_GE(changes, 2u);
  EXPECT_LE(changes, 11u);
}

// An entry whose edited content its check refuses shows the check's message, not only a red
// border: two entries with different messages look different, and an empty message reads
// "Ungültige Eingabe".
TEST(GuiWidgetsDisplay, ARefusedEntryShowsItsValidationMessage) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  int64_t digits = tolvo_gui_eingabefeld(tt::text(""));
  int64_t plain = tolvo_gui_eingabefeld(tt::text(""));
  tolvo_gui_setze_prüfung(digits, tt::text("^[0-9]+$"), tt::text("Nur Ziffern"));
  tolvo_gui_setze_prüfung(plain, tt::text("^[0-9]+$"), tt::text(""));
  tk::Object *a = buildToolkitObject(gt::rec(digits));
  tk::Object *b = buildToolkitObject(gt::rec(plain));
  a->move({10, 10});
  a->resize({300, 32});
  b->move({10, 60});
  b->resize({300, 32});
  auto *win = new tk::Window(app, "Pruefprobe");
  win->resize({320, 110});
  win->setContent(new tk::Container(nullptr, {a, b}));
  win->show();
  std::vector<uint32_t> first, second;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Pruefprobe$' | head -1); sleep 0.4; "
        "xdotool mousemove --window $W 40 26 click 1; sleep 0.3; xdotool type --delay 40 'ab'; "
        "sleep 0.2; xdotool mousemove --window $W 40 76 click 1; sleep 0.3; "
        "xdotool type --delay 40 'ab'; sleep 0.2; xdotool mousemove --window $W 315 105; sleep 0.4");
    // The right halves of both fields, inside their borders.
    first = grabWindow("Pruefprobe", 162, 14, 144, 24);
    second = grabWindow("Pruefprobe", 162, 64, 144, 24);
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();
  ASSERT_EQ(first.size(), second.size());
  ASSERT_FALSE(first.empty());
  // The error colour's red, anti-aliased over the field's background.
  auto errorPixels = [](const std::vector<uint32_t> &px) {
    int n = 0;
    for (uint32_t p : px) {
      int r = int(p >> 16), g = int((p >> 8) & 0xFF), bl = int(p & 0xFF);
      n += r > 150 && g < 120 && bl < 120;
    }
    return n;
  };
  EXPECT_GT(errorPixels(first), 20);
  EXPECT_GT(errorPixels(second), 20);
  EXPECT_NE(first, second);
  EXPECT_EQ(dynamic_cast<tk::Entry *>(b)->validate(), "Ungültige Eingabe");
}
