// Window records and their materialization into (logical) toolkit windows, close handlers,
// the closed event and the screen size.
// Covers gui/fenster.cpp and gui/tk/window.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gui/fenster.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;

namespace {
// Closure code that logs its call and then closes the window whose id it is given; used as a close
// handler that lets the close go through.
void closeWindowCode(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  tolvo_gui_fenster_schließe(id);
}
}  // namespace

TEST(GuiWindow, MaterializeTakesTitleSizeAndFixedFlag) {
  int64_t w = tolvo_gui_fenster_öffne(text("Ravolin"), 640, 480);
  tolvo_gui_fenster_fest(w, 2);
  EXPECT_TRUE(gt::state<GuiWindowState>(w)->fixedSize);
  // Materializing stores the new toolkit window in the record, and the same window becomes the
  // parent for the record's dialogs.
  tk::Window *win = guiMaterializeWindow(gt::rec(w), false);
  EXPECT_EQ(gt::rec(w)->win, win);
  EXPECT_EQ(dialogParentWindow(w), win);
  EXPECT_EQ(win->title(), "Ravolin");
  EXPECT_EQ(win->requestedSize(), (tk::Vec{640, 480}));
  EXPECT_EQ(win->effectiveSize(), (tk::Vec{640, 480}));
  EXPECT_TRUE(win->fixedSize());
  EXPECT_EQ(win->content(), nullptr);
  win->show();
  tolvo_gui_fenster_schließe(w);
  // Pending toolkit work is run before checking that both the record's window and the dialog
  // parent are cleared.
  tk::runPending();
  EXPECT_EQ(gt::rec(w)->win, nullptr);
  EXPECT_EQ(dialogParentWindow(w), nullptr);
}

// Each case opens a window with a size beyond the toolkit's range: -5 and 0 both become 1, 2^40
// becomes 32767, INT64_MIN becomes 1 and INT64_MAX 32767.
TEST(GuiWindow, SizesOutsideTheWindowSystemsRangeAreClamped) {
  struct {
    int64_t w, h;
    tk::Vec want;
  } cases[] = {
      {-5, 0, {1, 1}}, {int64_t{1} << 40, 300, {32767, 300}}, {INT64_MIN, INT64_MAX, {1, 32767}}};
  for (auto &c : cases) {
    int64_t w = tolvo_gui_fenster_öffne(text("w"), c.w, c.h);
    // The record keeps the requested width as given; the clamping happens only on materialization.
    EXPECT_EQ(gt::rec(w)->width, c.w);  // stored unchanged
    tk::Window *win = guiMaterializeWindow(gt::rec(w), false);
    EXPECT_EQ(win->effectiveSize(), c.want) << c.w << " " << c.h;
    win->close();
  }
  // One run of pending work after the loop covers the closes of all three windows.
  tk::runPending();
}

TEST(GuiWindow, SizeGrowsToTheContentMinimum) {
  int64_t label = guiNew(guiKindLabel, "");
  tolvo_gui_setze_tooltip(label, text("t"));
  // A width of 2 is below the label's minimum width, so only the width grows to the content; the
  // height of 500 stays.
  int64_t w = tolvo_gui_fenster_öffne(text("klein"), 2, 500);
  tolvo_gui_zeige(w, label);
  EXPECT_EQ(gt::state<GuiWindowState>(w)->rootChild, label);
  tk::Window *win = guiMaterializeWindow(gt::rec(w), false);
  ASSERT_NE(win->content(), nullptr);
  tk::Vec m = win->content()->minSize();
  ASSERT_GT(m.x, 2);
  // The minimum width may be fractional and is rounded up, so 57.3 would give 58.
  EXPECT_EQ(win->effectiveSize(), (tk::Vec{std::ceil(m.x), 500}));
  // Without tooltips allowed there is no tooltip layer: the content is the wrapped label.
  auto *c = dynamic_cast<tk::Container *>(win->content());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->children()[1]->hoverable());
  win->close();
  tk::runPending();
}

TEST(GuiWindow, CloseRequestCallsTheHandlerInsteadOfClosing) {
  gt::calls().clear();
  int64_t w = tolvo_gui_fenster_öffne(text("w"), 10, 10);
  tolvo_gui_bei_fenster_schließen(w, gt::closure(1));
  tolvo_gui_bei_fenster_geschlossen(w, gt::closure(2));
  tk::Window *win = guiMaterializeWindow(gt::rec(w), false);
  win->show();
  // Handler 1 only logs, so the close request leaves the window open and still in the record.
  win->requestClose();
  tk::runPending();
  EXPECT_TRUE(win->isOpen());
  EXPECT_EQ(gt::rec(w)->win, win);
  // Registering while live installs the handlers at once: this one closes the window.
  tolvo_gui_bei_fenster_schließen(w, gt::closure(3, closeWindowCode));
  win->requestClose();
  tk::runPending();
  EXPECT_FALSE(win->isOpen());
  EXPECT_EQ(gt::rec(w)->win, nullptr);
  // Handler 1 ran once and handler 3 once, so registering again replaced the earlier close
  // handler; the closed handler 2 follows the actual close.
  EXPECT_EQ(gt::callsFor({w}), (std::vector<std::pair<int64_t, int64_t>>{{1, w}, {3, w}, {2, w}}));
  // A closed window: closing again does nothing, the closed handler is not called again.
  tolvo_gui_fenster_schließe(w);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({w}).size(), 3u);
}

// A closed handler registered after materializing still fires on close, and it also fires for a
// window rebuilt from the same record, giving two calls in all.
TEST(GuiWindow, ClosedHandlerRegisteredWhileLiveAndRebuildAfterClose) {
  gt::calls().clear();
  int64_t w = tolvo_gui_fenster_öffne(text("w"), 10, 10);
  tk::Window *first = guiMaterializeWindow(gt::rec(w), false);
  first->show();
  tolvo_gui_bei_fenster_geschlossen(w, gt::closure(7));
  first->requestClose();  // no intercept: closes
  tk::runPending();
  EXPECT_EQ(gt::callsFor({w}), (std::vector<std::pair<int64_t, int64_t>>{{7, w}}));
  EXPECT_EQ(gt::rec(w)->win, nullptr);
  tk::Window *second = guiMaterializeWindow(gt::rec(w), false);
  EXPECT_NE(second, first);
  EXPECT_EQ(gt::rec(w)->win, second);
  second->show();
  tolvo_gui_fenster_schließe(w);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({w}).size(), 2u);
}

TEST(GuiWindow, UnreadableAppIconChangesNothing) {
  const GuiResource *before;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    before = requestedAppIcon;
  }
  // An unreadable icon path returns 0, and the requested icon, read under guiMu, stays as it was.
  EXPECT_EQ(tolvo_gui_setze_app_icon(text("/nicht/da.png")), 0);
  std::lock_guard<GuiMutex> lock(guiMu);
  EXPECT_EQ(requestedAppIcon, before);
}

// Each dimension is divided by its scale rounded to one decimal and then rounded to the nearest
// integer: 1.25 becomes 1.3, so 2560/1.3 ≈ 1969.2 gives 1969 and 1400/1.3 ≈ 1076.9 gives 1077;
// zero, negative and non-finite scales count as 1.
TEST(GuiScreen, WorkAreaInLogicalUnits) {
  struct {
    int w, h;
    float sx, sy;
    int64_t ww, wh;
  } cases[] = {
      {2560, 1400, 2.0f, 2.0f, 1280, 700},
      {2560, 1400, 1.25f, 1.25f, 1969, 1077},
      {2560, 1400, 0.0f, 0.0f, 2560, 1400},
      {2560, 1400, -1.0f, 1.0f, 2560, 1400},
      // Scales that round to 0 or are not numbers count as 1 too.
      {2560, 1400, 0.04f, 0.04f, 2560, 1400},
      {2560, 1400, NAN, INFINITY, 2560, 1400},
      {1280, 1024, 1.0f, 1.0f, 1280, 1024},
  };
  for (auto &c : cases) {
    int64_t w, h;
    guiScaleToLogical(c.w, c.h, c.sx, c.sy, w, h);
    EXPECT_EQ(w, c.ww) << c.sx;
    EXPECT_EQ(h, c.wh) << c.sy;
  }
}

TEST(GuiScreen, SizeOfTheTestDisplay) {
  // Without an X display both screen sizes come back as 0.
  if (std::getenv("DISPLAY") == nullptr) {
    EXPECT_EQ(tolvo_gui_bildschirm_breite(), 0);
    EXPECT_EQ(tolvo_gui_bildschirm_höhe(), 0);
    return;
  }
  // The test X server has one 1280 x 1024 screen and no window manager.
  EXPECT_EQ(tolvo_gui_bildschirm_breite(), 1280);
  EXPECT_EQ(tolvo_gui_bildschirm_höhe(), 1024);
}
