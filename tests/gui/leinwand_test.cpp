// The canvas: primitives in drawing order, the first build, the coalesced rebuild, the elastic
// canvas, text measurement, and pointer input through the input catcher on a logical window.
// Covers gui/leinwand.cpp, gui/maus.cpp, gui/cursor.cpp, gui/tk/canvas.cpp and gui/tk/pointer.cpp.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "gui/cursor.h"
#include "gui/leinwand.h"
#include "gui/tk/font.h"
#include "gui/tk/dialogs.h"
#include "model_util.h"
#include "media/bild.h"
#include "testutil.h"

using tt::text;

namespace {
// Copies the canvas's primitive list out under guiRead; a null prims pointer reads as an empty
// list, and the empty vector passed first is the default guiRead is given for a record without
// canvas state.
std::vector<canvasPrim> primsOf(int64_t id) {
  return guiRead<GuiCanvasState>(id, std::vector<canvasPrim>(), [](guiWidget &, GuiCanvasState &s) {
    return s.prims != nullptr ? *s.prims : std::vector<canvasPrim>();
  });
}

// Whether the record carries state S, looked for without making it.
template <typename S>
bool carries(int64_t id) {
  // Walks the record's singly linked state list by `next` and compares each type tag with the
  // address of guiStateType<S>, so asking never creates the state. The id must name an existing
  // record, because guiGetLocked's result is dereferenced without a check.
  return guiLocked([&] {
    for (GuiKindState *s = guiGetLocked(id)->states; s != nullptr; s = s->next) {
      if (s->type == &guiStateType<S>) return true;
    }
    return false;
  });
}

// The GUI counts as running for one test.
struct FakeRunning {
  // The previous guiApp value, put back by the destructor so later tests see the GUI exactly as
  // before this one.
  tk::App *old;
  // The stored pointer only makes guiApp non-null, which is enough for drawing to schedule a flush
  // (compare HeadlessDrawingOnlyCollects).
  FakeRunning() : old(guiApp.load()) { guiApp.store(reinterpret_cast<tk::App *>(new char[1])); }
  ~FakeRunning() { guiApp.store(old); }
};

// Null when the record's object is not a Container, for example before the first build.
tk::Container *containerOf(int64_t id) { return dynamic_cast<tk::Container *>(gt::rec(id)->obj); }
}  // namespace

// Colour texts are parsed to RGBA with alpha 0xFF appended: "#ff0000" gives 0xFF0000FF, "00ff00"
// without the hash is accepted as a stroke colour, surrounding spaces are ignored, an empty text
// leaves hasCol false, and an unparsable text falls back to opaque black.
TEST(GuiCanvas, PrimitivesOfEveryKindInCallOrder) {
  int64_t c = tolvo_gui_leinwand(200, 100);
  EXPECT_EQ(gt::rec(c)->kind, guiKindCanvas);
  EXPECT_EQ(tolvo_gui_rechteck(c, 1, 2, 3, 4, text("#ff0000")), 0);
  tolvo_gui_rechteck_rund(c, 5, 6, 7, 8, 3, text(""), text("00ff00"), 2);
  tolvo_gui_kreis(c, 50, 40, 10, text("rot"));
  tolvo_gui_linie(c, 1, 1, 9, 9, text(" #FF0000 "), 0);
  tolvo_gui_text_an(c, 4, 5, text("Punkte"), text("#ffffff"), 0);
  auto p = primsOf(c);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].kind, primRect);
  EXPECT_EQ(p[0].col, 0xFF0000FFu);
  EXPECT_EQ(p[1].kind, primRoundRect);
  EXPECT_FALSE(p[1].hasCol);
  EXPECT_TRUE(p[1].hasStrokeCol);
  EXPECT_EQ(p[1].strokeCol, 0x00FF00FFu);
  EXPECT_EQ(p[2].col, 0x000000FFu);  // "rot" is no colour text
  EXPECT_EQ(p[3].col, 0xFF0000FFu);
  EXPECT_EQ(p[4].text, "Punkte");
  // Clearing empties the primitive list; the next read gives zero entries.
  tolvo_gui_leeren(c);
  EXPECT_TRUE(primsOf(c).empty());
}

TEST(GuiCanvas, DrawingOnOtherIdsChangesNothing) {
  // A container record with children {7, 8}: drawing and clearing on it must add no canvas state
  // and leave the children as they were.
  int64_t box = gt::record(guiKindContainer, [](guiWidget &w) { w.children = {7, 8}; });
  tolvo_gui_rechteck(box, 0, 0, 1, 1, text("#000000"));
  tolvo_gui_leeren(box);
  EXPECT_FALSE(carries<GuiCanvasState>(box));
  EXPECT_EQ(gt::rec(box)->children, (std::vector<int64_t>{7, 8}));
  // An id with no record at all is ignored, and the call still returns 0.
  EXPECT_EQ(tolvo_gui_kreis(987654, 1, 1, 1, text("")), 0);
}

TEST(GuiCanvas, FirstBuildDrawsTheWholeList) {
  // Four primitives, but the image path does not exist, so only three toolkit children are
  // expected.
  int64_t c = tolvo_gui_leinwand(300, 200);
  tolvo_gui_kreis(c, 50, 40, 10, text("#00ff00"));
  // The width -3 is expected to come out as a line width of 1.
  tolvo_gui_linie(c, 10, 20, 5, 2, text("#000000"), -3);
  tolvo_gui_text_an(c, 4, 5, text("x"), text("#ffffff"), 0);
  tolvo_gui_bild_an(c, text("/nicht/da.png"), 0, 0, 4, 4);
  // The circle at centre (50, 40) with radius 10 becomes a 20 x 20 object at (40, 30). The text
  // given size 0 gets the theme's "text" size.
  tk::Object *o = buildToolkitObject(gt::rec(c));
  auto *box = containerOf(c);
  ASSERT_EQ(o, box);  // no pointer handler: no catcher
  EXPECT_EQ(box->minSize(), (tk::Vec{300, 200}));
  ASSERT_EQ(box->children().size(), 3u);  // the missing image draws nothing
  auto *circle = dynamic_cast<tk::Circle *>(box->children()[0]);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->position(), (tk::Vec{40, 30}));
  EXPECT_EQ(circle->size(), (tk::Vec{20, 20}));
  auto *line = dynamic_cast<tk::Line *>(box->children()[1]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->width, 1.0f);
  EXPECT_EQ(line->from(), (tk::Vec{10, 20}));
  auto *t = dynamic_cast<tk::Text *>(box->children()[2]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, tk::themeSize("text"));
}

// Without FakeRunning the GUI counts as not running, so drawing after the build only appends to
// prims. Even after 25 ms and runPending the container stays empty.
TEST(GuiCanvas, HeadlessDrawingOnlyCollects) {
  int64_t c = tolvo_gui_leinwand(10, 10);
  buildToolkitObject(gt::rec(c));
  tolvo_gui_rechteck(c, 0, 0, 1, 1, text("#000000"));
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  tk::runPending();
  EXPECT_TRUE(containerOf(c)->children().empty());
  EXPECT_EQ(primsOf(c).size(), 1u);
}

// With FakeRunning, 100 rectangles mark the canvas once. The coalesced flush redraws all of them
// in call order, so child i sits at x = i.
TEST(GuiCanvas, OneFlushSixteenMillisecondsAfterTheFirstMark) {
  FakeRunning running;
  int64_t c = tolvo_gui_leinwand(100, 100);
  buildToolkitObject(gt::rec(c));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; i++) tolvo_gui_rechteck(c, i, 0, 1, 1, text("#000000"));
  // Only a quick run (not one with a collection before every allocation) is still inside the
  // first 16 ms here.
  bool quick = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(15);
  // Runs whatever is already due; if the loop was quick, the 16 ms flush is not due yet.
  tk::runPending();
  if (quick) {
    EXPECT_TRUE(containerOf(c)->children().empty());
    // Mark returns true only for the first id of a batch; c is already queued, so this returns
    // false and schedules nothing new.
    EXPECT_FALSE(canvasBatch->Mark(c));  // the flush is pending: marks only join it
  }
  // Past the 16 ms delay the single flush has run and built every rectangle.
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  tk::runPending();
  auto &kids = containerOf(c)->children();
  ASSERT_EQ(kids.size(), 100u);
  for (int i = 0; i < 100; i++) EXPECT_EQ(kids[i]->position().x, i);
  // Drained: the next mark schedules again; a clear gives an empty canvas.
  tolvo_gui_leeren(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  tk::runPending();
  EXPECT_TRUE(containerOf(c)->children().empty());
}

// Mark returns true only when the set was empty before it, so the caller schedules one drain per
// batch. A duplicate mark returns false and is stored once. Drain hands out the ids in no set
// order, hence the sort, and empties the set so the next Mark is first again.
TEST(GuiCanvas, CoalescerMarksAndDrains) {
  Coalescer co;
  EXPECT_TRUE(co.Mark(3));
  EXPECT_FALSE(co.Mark(4));
  EXPECT_FALSE(co.Mark(3));
  auto ids = co.Drain();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int64_t>{3, 4}));
  EXPECT_TRUE(co.Drain().empty());
  EXPECT_TRUE(co.Mark(5));
}

// Image id 999999 has no image behind it, so the persistent image stays null.
TEST(GuiCanvas, PersistentImageIsReadAgainOnlyWhenNew) {
  int64_t c = tolvo_gui_leinwand(10, 10);
  int64_t img = tolvo_bild_neu(4, 4, 1, 1);
  tolvo_gui_leinwand_bild_fest(c, 999999, 0, 0, 4, 4, 1);
  EXPECT_EQ(gt::state<GuiCanvasState>(c)->festBild, nullptr);
  // A new image is marked dirty even with a last argument of 0; the build reads it, clears the
  // flag and puts it first among the children.
  tolvo_gui_leinwand_bild_fest(c, img, 1, 2, 4, 4, 0);
  auto *fest = static_cast<tk::Image *>(gt::state<GuiCanvasState>(c)->festBild);
  ASSERT_NE(fest, nullptr);
  EXPECT_TRUE(gt::state<GuiCanvasState>(c)->festDirty);
  buildToolkitObject(gt::rec(c));
  EXPECT_FALSE(gt::state<GuiCanvasState>(c)->festDirty);
  EXPECT_EQ(containerOf(c)->children()[0], fest);
  // Clearing the primitives keeps the persistent image object. Setting the same image again with 0
  // only moves it to (3, 3) and sizes it 8 x 8 on the rebuild, without a re-read; a last argument
  // of 1 marks it dirty again.
  tolvo_gui_leeren(c);
  tolvo_gui_leinwand_bild_fest(c, img, 3, 3, 8, 8, 0);
  EXPECT_FALSE(gt::state<GuiCanvasState>(c)->festDirty);
  rebuildCanvas(c);
  EXPECT_EQ(fest->position(), (tk::Vec{3, 3}));
  EXPECT_EQ(fest->size(), (tk::Vec{8, 8}));
  tolvo_gui_leinwand_bild_fest(c, img, 3, 3, 8, 8, 1);
  EXPECT_TRUE(gt::state<GuiCanvasState>(c)->festDirty);
}

// An elastic canvas has a minimum of 120 x 120. Both resizes truncate to 300 x 200 (300.7 and
// 300.2 both give 300), so the size handler runs once, after the posted call is drained.
TEST(GuiCanvas, ElasticCanvasReportsOnlyIntegerSizeChanges) {
  gt::calls().clear();
  int64_t c = tolvo_gui_leinwand_elastisch();
  tolvo_gui_bei_größe(c, gt::closure(5));
  buildToolkitObject(gt::rec(c));
  auto *box = containerOf(c);
  EXPECT_EQ(box->minSize(), (tk::Vec{120, 120}));
  box->resize({300.7f, 200.2f});
  box->resize({300.2f, 200.9f});
  EXPECT_EQ(gt::rec(c)->width, 300);
  EXPECT_EQ(tolvo_gui_leinwand_breite(c), 300);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  tk::runPending();
  EXPECT_EQ(gt::callsFor({c}).size(), 1u);
}

TEST(GuiCanvas, TextWidthAtExactlyTheSize) {
  // Size 0 measures 0. At size 20 the width is textWidthAt rounded half up by adding 0.5 before
  // truncation, and doubling the size gives a wider result.
  EXPECT_EQ(tolvo_gui_text_breite(text("Punkte"), 0), 0);
  int64_t w20 = tolvo_gui_text_breite(text("Punkte"), 20);
  EXPECT_EQ(w20, static_cast<int64_t>(tk::textWidthAt("Punkte", 20) + 0.5f));
  EXPECT_GT(w20, 40);
  EXPECT_GT(tolvo_gui_text_breite(text("Punkte"), 40), w20);
}

// Letters outside the atlas's first ranges are baked when a text asks for them: measured and
// drawn with their own glyphs, not as the question marks of missing ones.
TEST(GuiCanvas, TextsInOtherScriptsGetTheirOwnGlyphs) {
  // Each case gives a text, its first code point and its letter count. The same number of question
  // marks is measured as a comparison, so an equal width would mean fallback glyphs were used.
  struct {
    const char *text;
    unsigned first;
    int letters;
  } cases[] = {{"αβγδ", 0x3B1, 4}, {"Привет", 0x41F, 6}, {"漢字かな", 0x6F22, 4}};
  for (auto &c : cases) {
    int64_t w = tolvo_gui_text_breite(text(c.text), 20);
    int64_t marks = tolvo_gui_text_breite(text(std::string(c.letters, '?')), 20);
    EXPECT_GT(w, 0) << c.text;
    EXPECT_NE(w, marks) << c.text;
    // Measuring has already run, so the first letter must now exist in the size-20 regular font
    // itself rather than as its fallback.
    ImFont *font = tk::fontFor(20, tk::TextStyle::regular).font;
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c.first)), nullptr) << c.text;
  }
}

TEST(GuiCanvas, TheWidthOfTheNullTextIsZero) {
  // Text id 0 and the empty text both measure 0, and so does an empty string passed directly to
  // textSize.
  EXPECT_EQ(tolvo_gui_text_breite(0, 20), 0);
  EXPECT_EQ(tolvo_gui_text_breite(text(""), 20), 0);
  EXPECT_EQ(tk::textSize({}, 20, tk::TextStyle::regular).x, 0);
}

// ---- Pointer input --------------------------------------------------------------------------

namespace {
// Controlled milliseconds for double-click timing; tests move it forward by hand and never reset
// it between tests.
int64_t fakeNow = 1000;
int64_t fakeClock() { return fakeNow; }

// Builds a 200 x 100 canvas on a window with no app, swaps canvasNowMs for the fake clock and
// records the handler calls that pointer input triggers.
struct PointerFixture : ::testing::Test {
  int64_t c = 0;
  tk::Window *win = nullptr;
  int64_t (*oldClock)() = nullptr;
  void SetUp() override {
    oldClock = canvasNowMs;
    canvasNowMs = fakeClock;
    gt::calls().clear();
    c = tolvo_gui_leinwand(200, 100);
  }
  // Restores the real clock so tests after this fixture do not read fakeNow.
  void TearDown() override { canvasNowMs = oldClock; }
  // Handlers must be registered before this, because the build takes them; one added afterwards is
  // never called (see NamedCursorsAndHandlersTakenAtTheBuild).
  void build() {
    win = new tk::Window(nullptr, "p");
    win->setContent(buildToolkitObject(gt::rec(c)));
  }
  // Sends one event through the window's pointer routing, then drains posted calls so the handlers
  // have run before the next assertion.
  void input(tk::PointerAction a, float x, float y, tk::MouseButton b = tk::MouseButton::primary,
             int mods = 0) {
    tk::PointerInput in;
    in.action = a;
    in.pos = {x, y};
    in.button = b;
    in.modifiers = mods;
    tk::pointerInput(win, in);
    tk::runPending();
  }
  void click(float x, float y, tk::MouseButton b = tk::MouseButton::primary, int mods = 0) {
    input(tk::PointerAction::press, x, y, b, mods);
    input(tk::PointerAction::release, x, y, b, mods);
  }
  // The closure tags of the calls recorded for canvas c, in call order.
  std::vector<int64_t> tags() {
    std::vector<int64_t> t;
    for (auto &p : gt::callsFor({c})) t.push_back(p.first);
    return t;
  }
};
}  // namespace

// The position is truncated, so (12.9, 7.2) reads as (12, 7), and the primary button reads as 1. A
// second click 300 ms later and 3 units away reports a click and then a double click. The third
// click starts a new pair; the next click 450 ms later is only a click, and one 100 ms later but 5
// units away is also only a click.
TEST_F(PointerFixture, TapsAndDoubleTaps) {
  tolvo_gui_bei_maus_klick(c, gt::closure(1));
  guiSetHandler(c, gt::closure(2), &guiWidget::doubleClickHandler);
  build();
  click(12.9f, 7.2f);
  EXPECT_EQ(tolvo_gui_maus_x(c), 12);
  EXPECT_EQ(tolvo_gui_maus_y(c), 7);
  EXPECT_EQ(tolvo_gui_maus_taste(c), 1);
  fakeNow += 300;
  click(15, 7);
  EXPECT_EQ(tags(), (std::vector<int64_t>{1, 1, 2}));
  fakeNow += 100;
  click(15, 7);  // a third click starts a new pair
  fakeNow += 450;
  click(15, 7);
  fakeNow += 100;
  click(20, 7);  // 5 units apart
  EXPECT_EQ(tags(), (std::vector<int64_t>{1, 1, 2, 1, 1, 1}));
}

// With only a click handler, a move changes nothing. A secondary click records button 2 and the
// Ctrl and Shift flags but leaves the position at 30, and the next plain click resets Ctrl to 0.
TEST_F(PointerFixture, OnlyExistingHandlersChangeThePosition) {
  tolvo_gui_bei_maus_klick(c, gt::closure(1));
  build();
  click(30, 40);
  input(tk::PointerAction::move, 60, 70);
  EXPECT_EQ(tolvo_gui_maus_x(c), 30);
  click(50, 50, tk::MouseButton::secondary, tk::ModControl | tk::ModShift);
  EXPECT_EQ(tolvo_gui_maus_taste(c), 2);
  EXPECT_EQ(tolvo_gui_maus_x(c), 30);
  EXPECT_EQ(tolvo_gui_strg_beim_klick(c), 1);
  EXPECT_EQ(tolvo_gui_umschalt_beim_klick(c), 1);
  click(50, 50);
  EXPECT_EQ(tolvo_gui_strg_beim_klick(c), 0);
}

// Drag deltas are measured from the press point: a press at (10, 10) and a move to (14, 13) give
// (4, 3). A move while a button is down reports a drag, not a movement, so the tags are only {3,
// 4}.
TEST_F(PointerFixture, PrimaryDragRightDragRightClickWheelAndMoves) {
  tolvo_gui_bei_maus_ziehen(c, gt::closure(3));
  tolvo_gui_bei_maus_los(c, gt::closure(4));
  tolvo_gui_bei_maus_rechts(c, gt::closure(5));
  tolvo_gui_bei_maus_rad(c, gt::closure(6));
  tolvo_gui_bei_maus_bewegung(c, gt::closure(7));
  build();
  input(tk::PointerAction::press, 10, 10);
  input(tk::PointerAction::move, 14, 13);
  EXPECT_EQ(tolvo_gui_zieh_dx(c), 4);
  EXPECT_EQ(tolvo_gui_zieh_dy(c), 3);
  input(tk::PointerAction::release, 14, 13);
  EXPECT_EQ(tags(), (std::vector<int64_t>{3, 4}));
  gt::calls().clear();
  // Right drag: drags with button 2, the end, no right click.
  input(tk::PointerAction::press, 20, 20, tk::MouseButton::secondary);
  input(tk::PointerAction::move, 25, 22, tk::MouseButton::secondary);
  EXPECT_EQ(tolvo_gui_maus_taste(c), 2);
  EXPECT_EQ(tolvo_gui_zieh_dx(c), 5);
  input(tk::PointerAction::release, 25, 22, tk::MouseButton::secondary);
  EXPECT_EQ(tags(), (std::vector<int64_t>{3, 4}));
  gt::calls().clear();
  // A secondary click with no move between press and release is the right click; it also sets the
  // position.
  click(30, 30, tk::MouseButton::secondary);
  EXPECT_EQ(tags(), (std::vector<int64_t>{5}));
  EXPECT_EQ(tolvo_gui_maus_x(c), 30);
  tk::PointerInput wheel;
  wheel.action = tk::PointerAction::scroll;
  wheel.pos = {5, 5};
  wheel.scroll = {0, -1};
  tk::pointerInput(win, wheel);
  tk::runPending();
  EXPECT_EQ(tolvo_gui_rad_dy(c), -1);
  input(tk::PointerAction::move, 80, 90);
  EXPECT_EQ(tolvo_gui_maus_x(c), 80);
  EXPECT_EQ(tags(), (std::vector<int64_t>{5, 6, 7}));
}

// Cursor names are case-sensitive: "hand" gives the hand, "Hand" is unknown and falls back to the
// arrow. "pipette" is an image cursor 24 pixels wide with its hot spot at (3, 20).
TEST_F(PointerFixture, NamedCursorsAndHandlersTakenAtTheBuild) {
  tolvo_gui_bei_maus_klick(c, gt::closure(1));
  build();
  input(tk::PointerAction::move, 5, 5);
  EXPECT_EQ(tk::pointerCursor(win), tk::standardCursor(tk::StandardCursor::arrow));
  tolvo_gui_setze_cursor(c, text("hand"));
  EXPECT_EQ(tk::pointerCursor(win), tk::standardCursor(tk::StandardCursor::hand));
  tolvo_gui_setze_cursor(c, text("Hand"));
  EXPECT_EQ(tk::pointerCursor(win), tk::standardCursor(tk::StandardCursor::arrow));
  tolvo_gui_setze_cursor(c, text("pipette"));
  const uint8_t *px;
  int w, h, hx, hy;
  ASSERT_TRUE(tk::pointerCursor(win)->image(px, w, h, hx, hy));
  EXPECT_EQ(w, 24);
  EXPECT_EQ(hx, 3);
  EXPECT_EQ(hy, 20);
  // A handler registered after the build is stored but never called.
  tolvo_gui_bei_maus_rechts(c, gt::closure(9));
  click(5, 5, tk::MouseButton::secondary);
  EXPECT_EQ(tags(), (std::vector<int64_t>{}));
}

// A canvas inside a dialog gets the input at its own positions and shows its cursor there; the
// window beneath and the dialogs below the top one get none until the dialogs are gone.
TEST_F(PointerFixture, DialogContentTakesTheInputAndIsModal) {
  tolvo_gui_bei_maus_klick(c, gt::closure(1));
  build();
  win->resize({200, 100});
  // Where a frame draws each dialog's content: canvas d at (50, 30), canvas e at (100, 40).
  struct Placed {
    int64_t id;
    tk::ContentDialog *dlg;
  };
  // Builds an 80 x 60 canvas with its own tag and cursor, shows it in a content dialog over win,
  // then places the content at `at`.
  auto dialogWith = [&](int64_t tag, tk::Vec at) {
    int64_t id = tolvo_gui_leinwand(80, 60);
    tolvo_gui_bei_maus_klick(id, gt::closure(tag));
    tolvo_gui_setze_cursor(id, text(tag == 2 ? "hand" : "kreuz"));
    tk::Object *o = buildToolkitObject(gt::rec(id));
    auto *dlg = new tk::ContentDialog("d", o, "", "Schließen", {}, {});
    dlg->show(win);
    o->move(at);
    o->resize({80, 60});
    return Placed{id, dlg};
  };
  Placed d = dialogWith(2, {50, 30});
  // The content of a shown dialog belongs to the window, so its refreshes redraw it.
  EXPECT_EQ(gt::rec(d.id)->obj->window(), win);
  click(60.5f, 45);
  click(10, 10);  // beneath the dialog
  input(tk::PointerAction::move, 70, 40);
  EXPECT_EQ(tk::pointerCursor(win), tk::standardCursor(tk::StandardCursor::hand));
  Placed e = dialogWith(3, {100, 40});
  click(60, 45);  // the first dialog, now beneath the second
  click(110, 50);
  input(tk::PointerAction::move, 120, 60);
  EXPECT_EQ(tk::pointerCursor(win), tk::standardCursor(tk::StandardCursor::crosshair));
  e.dlg->hide();
  d.dlg->hide();
  click(10, 10);
  using Calls = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(gt::callsFor({c, d.id, e.id}), (Calls{{2, d.id}, {3, e.id}, {1, c}}));
  EXPECT_EQ(tolvo_gui_maus_x(d.id), 10);
  EXPECT_EQ(tolvo_gui_maus_y(d.id), 15);
  EXPECT_EQ(tolvo_gui_maus_x(e.id), 10);
  EXPECT_EQ(tolvo_gui_maus_y(e.id), 10);
  EXPECT_EQ(tolvo_gui_maus_x(c), 10);
  EXPECT_EQ(gt::rec(d.id)->obj->window(), nullptr);
}

// Writes a 64 x 64 PNG and sets it as the cursor. The cursor image comes out 28 pixels wide, keeps
// hot spot x 2, and has the pixels asserted below. Bytes 0 and 3 of each 4-byte pixel are red and
// alpha, as at() reads them.
TEST(GuiCursor, ImageCursorsAreCachedAndFailuresWarnEachTime) {
  // The temporary directory comes from TOLVO_TEST_TMP, or /tmp when that variable is unset.
  std::string dir =
      std::string(std::getenv("TOLVO_TEST_TMP") ? std::getenv("TOLVO_TEST_TMP") : "/tmp");
  std::string png = dir + "/cursor64.png";
  int64_t img = tolvo_bild_neu(64, 64, 1, 1);
  BildImage *b = bildGet(img);
  b->pix[(10 * 64 + 10) * 4 + 0] = 255;
  b->pix[(10 * 64 + 10) * 4 + 3] = 255;
  b->pix[(40 * 64 + 40) * 4 + 3] = 255;  // outside the 28 x 28 part
  tolvo_bild_schreibe_png(img, text(png), 1, 1);
  int64_t c = tolvo_gui_leinwand(10, 10);
  tolvo_gui_setze_cursor_bild(c, text(png), 2, 3);
  auto *cur = static_cast<tk::Cursor *>(gt::state<GuiCursorState>(c)->cursorObj);
  ASSERT_NE(cur, nullptr);
  const uint8_t *px;
  int w, h, hx, hy;
  ASSERT_TRUE(cur->image(px, w, h, hx, hy));
  EXPECT_EQ(w, 28);
  EXPECT_EQ(hx, 2);
  auto at = [&](int x, int y) { return px + (y * 28 + x) * 4; };
  EXPECT_EQ(at(10, 10)[0], 255);
  EXPECT_EQ(at(10, 10)[1], 0);
  EXPECT_EQ(at(11, 11)[0], 250);
  EXPECT_EQ(at(11, 11)[3], 255);
  EXPECT_EQ(at(12, 12)[3], 0);
  unlink(png.c_str());
  // The same path with the same hot spot is served from the cache, so deleting the file causes no
  // read and no warning.
  testing::internal::CaptureStderr();
  tolvo_gui_setze_cursor_bild(c, text(png), 2, 3);  // cached: the file is not read again
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  // A different hot spot reads the deleted file again and warns once per call. The cursor that was
  // set before stays in place.
  tolvo_gui_setze_cursor_bild(c, text(png), 4, 4);
  tolvo_gui_setze_cursor_bild(c, text(png), 4, 4);
  std::string warn = "tolvo: setze_cursor_bild: \"" + png + "\" nicht ladbar (open " + png +
                     ": no such file or directory)\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warn + warn);
  EXPECT_EQ(gt::state<GuiCursorState>(c)->cursorObj, cur);
}

// A file that is not valid SVG must produce one warning line: the fixed prefix, the parser's
// message in parentheses, and exactly one newline at the end.
TEST(GuiCursor, ADamagedSvgCursorWarnsInOneLine) {
  std::string dir =
      std::string(std::getenv("TOLVO_TEST_TMP") ? std::getenv("TOLVO_TEST_TMP") : "/tmp");
  std::string svg = dir + "/kaputt.svg";
  FILE *f = std::fopen(svg.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("kein <svg", f);
  std::fclose(f);
  int64_t c = tolvo_gui_leinwand(10, 10);
  testing::internal::CaptureStderr();
  tolvo_gui_setze_cursor_bild(c, text(svg), 0, 0);
  std::string err = testing::internal::GetCapturedStderr();
  unlink(svg.c_str());
  std::string head = "tolvo: setze_cursor_bild: SVG \"" + svg + "\" fehlerhaft (";
  EXPECT_EQ(err.substr(0, head.size()), head) << err;
  ASSERT_GE(err.size(), 2u);
  EXPECT_EQ(err.substr(err.size() - 2), ")\n") << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
