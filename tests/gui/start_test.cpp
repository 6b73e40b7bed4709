// The headless pass: which handlers run, in which order, with which state.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/listmap.h"
#include "gui/assets.h"
#include "gui/maus.h"
#include "gui/schieber.h"
#include "gui/tabelle.h"
#include "gui/taste.h"
#include "gui/wahl.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
// Pointer values copied by recordMouse at the moment it is called, so a test sees what the handler
// saw.
int64_t seenX, seenY, seenDX;
void recordMouse(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  // The state is read during the call, before later handlers of the pass change it.
  GuiPointerState *p = gt::state<GuiPointerState>(id);
  seenX = p->lastMouseX;
  seenY = p->lastMouseY;
  seenDX = p->lastDragDX;
}

int64_t madeInHandler = 0;
void makeButton(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  // A button with its own handler is made while the pass is running.
  madeInHandler = gt::record(guiKindButton, [](guiWidget &w) { w.handler = gt::closure(99); });
}
}  // namespace

TEST(GuiHeadless, ModeOnlyForExactlyOne) {
  const char *old = std::getenv("TOLVO_GUI_HEADLESS");
  std::string saved = old != nullptr ? old : "";
  struct {
    const char *v;
    bool headless;
  } cases[] = {{"1", true},   {"true", false}, {" 1", false},
               {"11", false}, {"", false},     {"0", false}};
  for (auto &c : cases) {
    setenv("TOLVO_GUI_HEADLESS", c.v, 1);
    EXPECT_EQ(headlessMode(), c.headless) << c.v;
  }
  unsetenv("TOLVO_GUI_HEADLESS");
  EXPECT_FALSE(headlessMode());
  // The value from before the test is put back.
  setenv("TOLVO_GUI_HEADLESS", saved.c_str(), 1);
}

TEST(GuiHeadless, TimerBeforeButtonByIdAndStartReturnsZero) {
  gt::calls().clear();
  int64_t timer = gt::record(guiKindTimer, [](guiWidget &w) { w.handler = gt::closure(2); });
  int64_t button = gt::record(guiKindButton, [](guiWidget &w) { w.handler = gt::closure(3); });
  int64_t plain = guiNew(guiKindButton, "ohne");
  ASSERT_TRUE(headlessMode());
  EXPECT_EQ(tolvo_gui_starte(), 0);
  // The timer handler runs before the button's, and a button without a handler is skipped.
  EXPECT_EQ(gt::callsFor({timer, button, plain}), (Calls{{2, timer}, {3, button}}));
  EXPECT_FALSE(guiRunning());
  // Each start runs the pass again.
  tolvo_gui_starte();
  // A second start repeats the pass, so each handler has now been called twice.
  EXPECT_EQ(gt::callsFor({timer, button}).size(), 4u);
}

TEST(GuiHeadless, WindowKeyHandlerThenShortcuts) {
  gt::calls().clear();
  int64_t w = guiNewWith<GuiKeyState>(guiKindWindow, "", [](guiWidget &, GuiKeyState &r) {
    r.keyHandler = gt::closure(1);
    r.shortKeys = {"strg+s", "strg+q", "x"};
    // The shortcut for strg+q has no handler (0) and is skipped; the others run after the key
    // handler, in list order.
    r.shortFns = {gt::closure(2), 0, gt::closure(3)};
  });
  int64_t bare = guiNew(guiKindWindow, "");
  guiStarteHeadless();
  EXPECT_EQ(gt::callsFor({w, bare}), (Calls{{1, w}, {2, w}, {3, w}}));
  // Only a window with a key handler records "rechts" as its last key, though every window is
  // marked as holding it.
  EXPECT_EQ(gt::state<GuiKeyState>(w)->lastKeyName, "rechts");
  ASSERT_NE(gt::state<GuiKeyState>(w)->heldKeys, nullptr);
  EXPECT_TRUE(gt::state<GuiKeyState>(w)->heldKeys->at("rechts"));
  // Every window holds "rechts"; only one with a key handler has it as its last key.
  EXPECT_EQ(gt::state<GuiKeyState>(bare)->lastKeyName, "");
  ASSERT_NE(gt::state<GuiKeyState>(bare)->heldKeys, nullptr);
  EXPECT_TRUE(gt::state<GuiKeyState>(bare)->heldKeys->at("rechts"));
}

TEST(GuiHeadless, CanvasHandlersSeeTheStateOfTheWholePass) {
  gt::calls().clear();
  int64_t both = gt::record<GuiPointerState>(guiKindCanvas, [](guiWidget &, GuiPointerState &p) {
    p.mouseHandler = gt::closure(1, recordMouse);
    p.dragHandler = gt::closure(2);
  });
  guiStarteHeadless();
  EXPECT_EQ(gt::callsFor({both}), (Calls{{1, both}, {2, both}}));
  // The click is logged before the drag, yet by the time it runs the drag position 12,12 and dx 2
  // are already set.
  EXPECT_EQ(seenX, 12);  // the click handler already sees the drag position
  EXPECT_EQ(seenY, 12);
  EXPECT_EQ(seenDX, 2);

  gt::calls().clear();
  int64_t all = gt::record<GuiPointerState>(guiKindCanvas, [](guiWidget &r, GuiPointerState &p) {
    p.mouseHandler = gt::closure(1);
    r.doubleClickHandler = gt::closure(2);
    p.moveHandler = gt::closure(3, recordMouse);
    p.radHandler = gt::closure(4);
    // A zero handler is skipped; the right-click and resize handlers are not called in the pass at
    // all.
    p.losHandler = 0;
    p.rechtsHandler = gt::closure(5);
    p.resizeHandler = gt::closure(6);
  });
  guiStarteHeadless();
  // The order is click, double click, move, wheel; the move handler sees x 10.
  EXPECT_EQ(gt::callsFor({all}), (Calls{{1, all}, {2, all}, {3, all}, {4, all}}));
  EXPECT_EQ(seenX, 10);
  // The wheel step is one down and none sideways.
  EXPECT_EQ(gt::state<GuiPointerState>(all)->lastRadDY, 1);
  EXPECT_EQ(gt::state<GuiPointerState>(all)->lastRadDX, 0);
}

TEST(GuiHeadless, ChoiceWidgetsAndTables) {
  gt::calls().clear();
  int64_t sel = gt::record(guiKindSelect, [](guiWidget &r) {
    r.options = {"eins", "zwei"};
    r.selectHandler = gt::closure(1);
  });
  int64_t emptySel =
      gt::record(guiKindSelect, [](guiWidget &r) { r.selectHandler = gt::closure(2); });
  int64_t radio = gt::record(guiKindRadio, [](guiWidget &r) {
    r.options = {"a", "b"};
    r.selectHandler = gt::closure(3);
  });
  int64_t list = gt::record(guiKindList, [](guiWidget &r) {
    r.options = {"x"};
    r.selectHandler = gt::closure(4);
    r.doubleClickHandler = gt::closure(5);
  });
  int64_t table = gt::record<GuiTableState>(guiKindTable, [](guiWidget &r, GuiTableState &t) {
    t.rows = {{"1", "2"}};
    r.selectHandler = gt::closure(6);
    r.changeHandler = gt::closure(7);
    r.doubleClickHandler = gt::closure(8);
  });
  int64_t full = gt::record<GuiTableState>(guiKindTable, [](guiWidget &, GuiTableState &t) {
    t.rows = {{"1"}};
    t.cols = {"A"};
  });
  int64_t check = gt::record(guiKindCheck, [](guiWidget &r) { r.selectHandler = gt::closure(9); });
  int64_t slider = gt::record<GuiSliderState>(guiKindSlider, [](guiWidget &r, GuiSliderState &s) {
    s.intMin = 0;
    s.intMax = 100;
    s.intValue = 20;
    r.selectHandler = gt::closure(10);
  });
  int64_t entry = gt::record(guiKindEntry, [](guiWidget &r) { r.changeHandler = gt::closure(11); });
  int64_t item = gt::record(guiKindMenuItem, [](guiWidget &r) { r.handler = gt::closure(12); });
  int64_t tool = gt::record(guiKindToolItem, [](guiWidget &r) { r.handler = gt::closure(13); });
  int64_t sliderF =
      gt::record(guiKindSliderF, [](guiWidget &r) { r.selectHandler = gt::closure(14); });
  guiStarteHeadless();
  // The select with no options, the table without columns and the decimal slider are not called.
  EXPECT_EQ(gt::callsFor({sel, emptySel, radio, list, table, full, check, slider, entry, item, tool,
                          sliderF}),
            (Calls{{1, sel},
                   {3, radio},
                   {4, list},
                   {5, list},
                   {6, table},
                   {7, table},
                   {8, table},
                   {9, check},
                   {10, slider},
                   {11, entry},
                   {12, item},
                   {13, tool}}));
  EXPECT_EQ(gt::rec(sel)->selectedIndex, 0);
  EXPECT_EQ(gt::rec(sel)->text, "eins");
  // With no options the selection stays at -1.
  EXPECT_EQ(gt::rec(emptySel)->selectedIndex, -1);
  EXPECT_EQ(gt::rec(radio)->text, "a");
  EXPECT_EQ(gt::rec(list)->selectedIndex, 0);
  // A table without columns keeps no selected cell; with one column and one row, cell 0,0 is
  // selected.
  EXPECT_EQ(gt::state<GuiTableState>(table)->selRow, -1);
  EXPECT_EQ(gt::state<GuiTableState>(table)->selCol, -1);
  EXPECT_EQ(gt::state<GuiTableState>(full)->selRow, 0);
  EXPECT_EQ(gt::state<GuiTableState>(full)->selCol, 0);
  EXPECT_TRUE(gt::state<GuiCheckState>(check)->checked);
  // The slider is moved from 20 to its maximum of 100.
  EXPECT_EQ(gt::state<GuiSliderState>(slider)->intValue, 100);
}

TEST(GuiHeadless, RecordsMadeDuringThePassAreNotCalled) {
  gt::calls().clear();
  int64_t b =
      gt::record(guiKindButton, [](guiWidget &r) { r.handler = gt::closure(1, makeButton); });
  guiStarteHeadless();
  ASSERT_NE(madeInHandler, 0);
  // The button made inside the handler was never called: the pass only visits records that existed
  // when it began.
  EXPECT_EQ(gt::callsFor({b, madeInHandler}), (Calls{{1, b}}));
}

TEST(GuiHeadless, WindowsAreNotBuilt) {
  int64_t w = tolvo_gui_fenster_öffne(text("w"), 100, 100);
  tolvo_gui_starte();
  // In headless mode starting builds no toolkit window, and showing the window returns 0 and still
  // leaves it unbuilt.
  EXPECT_EQ(gt::rec(w)->win, nullptr);
  EXPECT_FALSE(guiRunning());
  EXPECT_EQ(tolvo_gui_zeige(w, 0), 0);
  EXPECT_EQ(gt::rec(w)->win, nullptr);
}
