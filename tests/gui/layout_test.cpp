// Layout records, their builders and the toolkit's layout maths, without a display.
// Covers gui/layout.cpp, gui/tk/layouts.cpp and gui/tk/panes.cpp.
#include <gtest/gtest.h>

#include "gui/layout.h"
#include "model_util.h"
#include "testutil.h"
#include "tolvo/tolvo.h"

namespace {
uintptr_t ids(std::initializer_list<int64_t> v) {
  uintptr_t l = tolvo_list_create();
  for (int64_t i : v) tolvo_list_append_ganz(l, i);
  return l;
}

// A fixed minimum, for layout maths.
struct Box : tk::Object {
  explicit Box(float w, float h) : m{w, h} {}
  tk::Vec minSize() override { return m; }
  tk::Vec m;
};

tk::Object *build(int64_t id) { return buildToolkitObject(guiGet(id)); }
}  // namespace

// Each constructor below is checked only through the record or state it leaves behind; nothing is
// built unless build() is called.
TEST(GuiLayout, ConstructorsRecordTheirFields) {
  int64_t a = tolvo_gui_dehnbar(), b = tolvo_gui_dehnbar();
  // A column count of zero or below is stored as 1.
  EXPECT_EQ(gt::rec(tolvo_gui_raster(0, ids({a})))->columns, 1);
  EXPECT_EQ(gt::rec(tolvo_gui_raster(-3, ids({a})))->columns, 1);
  EXPECT_TRUE(gt::rec(tolvo_gui_horizontal(ids({a, b})))->horizontal);
  uintptr_t truth = tolvo_list_create();
  tolvo_list_append_bool(truth, 1);
  // A list holding a boolean instead of ids yields a box with no children.
  EXPECT_TRUE(gt::rec(tolvo_gui_vertikal(truth))->children.empty());
  // The record keeps the centre first and then the four edge slots in the order given, so {0, 0,
  // b, 0} becomes {a, 0, 0, b, 0}; a list of 0 leaves all four edges 0.
  EXPECT_EQ(gt::rec(tolvo_gui_rand_layout(a, ids({0, 0, b, 0})))->children,
            (std::vector<int64_t>{a, 0, 0, b, 0}));
  EXPECT_EQ(gt::rec(tolvo_gui_rand_layout(a, 0))->children, (std::vector<int64_t>{a, 0, 0, 0, 0}));
  // Both sizes are clamped: width 0 becomes 1 and height 10000 becomes 8192.
  guiWidget *f = gt::rec(tolvo_gui_feste_größe(a, 0, 10000));
  EXPECT_EQ(f->width, 1);
  EXPECT_EQ(f->height, 8192);
  EXPECT_EQ(gt::state<GuiScrollState>(tolvo_gui_scroll_horizontal(a))->scrollDir, 2);
  // A split created at 150 reads back as 100, and setting 150 afterwards stores 99 in splitPos;
  // reading an id that is no split, such as a, gives 0.
  int64_t s = tolvo_gui_teiler_h(a, b, 150);
  EXPECT_EQ(tolvo_gui_teiler_wert(s), 100);
  tolvo_gui_setze_teiler_wert(s, 150);
  EXPECT_EQ(gt::state<GuiSplitState>(s)->splitPos, 99);
  EXPECT_EQ(tolvo_gui_teiler_wert(a), 0);
}

TEST(GuiLayout, BoxesPlaceChildrenAtMinimumWithSpacingAndSpacers) {
  float sp = tk::layoutSpacing();
  // Box reports the fixed minimum given at construction, so every expected position below can be
  // worked out by hand.
  auto *a = new Box(10, 20), *b = new Box(30, 5);
  auto *spacer = new tk::Spacer();
  tk::Container c(tk::boxLayout(false), {a, spacer, b});
  // The minimum width is the widest child, 30; the height is 20 + 5 with a single spacing,
  // although there are three children.
  EXPECT_EQ(c.minSize(), (tk::Vec{30, 25 + sp}));
  // At 50x100 every child takes the full width 50 and a keeps its height 20 at the top; the spacer
  // takes the rest, which puts b at 100 - 5 = 95.
  c.resize({50, 100});
  EXPECT_EQ(a->position(), (tk::Vec{0, 0}));
  EXPECT_EQ(a->size(), (tk::Vec{50, 20}));
  EXPECT_EQ(b->position(), (tk::Vec{0, 95}));
  EXPECT_EQ(b->size(), (tk::Vec{50, 5}));
}

// A label that is given a longer text takes the width it needs, as a button does, and its row
// lays out again: a score label in a row of controls was cut at four digits.
TEST(GuiLayout, ALabelGivenALongerTextWidensItsRow) {
  float sp = tk::layoutSpacing();
  auto *label = new tk::Label("Punkte: 0");
  auto *after = new Box(20, 10);
  tk::Container row(tk::boxLayout(true), {label, after});
  row.resize({400, 30});
  // The row was laid out with the short text; only setText runs between that and the checks, so
  // the widening must come from setText itself.
  label->setText("Punkte: 123456");
  EXPECT_EQ(label->size().x, label->minSize().x);
  EXPECT_EQ(after->position().x, label->minSize().x + sp);
  // The minimum width exceeds the measured width of the bare text, so the label adds room around
  // it.
  EXPECT_GT(label->minSize().x, tk::textSize("Punkte: 123456", 0).x);
}

TEST(GuiLayout, VerticalBoxSkipsIdsWithoutRecord) {
  int64_t a = tolvo_gui_dehnbar();
  // 9999 has no record, so of three ids only the two copies of a become children.
  auto *c = dynamic_cast<tk::Container *>(build(tolvo_gui_vertikal(ids({a, 9999, a}))));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->children().size(), 2u);
}

TEST(GuiLayout, BorderLayoutPutsEdgesAroundTheCentre) {
  float sp = tk::layoutSpacing();
  auto *top = new Box(10, 10), *left = new Box(20, 5), *centre = new Box(30, 30);
  // The border layout takes top, bottom, left and right in that order; bottom and right are absent
  // here.
  tk::Container c(tk::borderLayout(top, nullptr, left, nullptr), {top, left, centre});
  // Minimum width is left 20 + centre 30 + one spacing; height is top 10 + centre 30 + one
  // spacing.
  EXPECT_EQ(c.minSize(), (tk::Vec{50 + sp, 40 + sp}));
  // At 200x100 the top spans the full width at its height 10; left and centre start one spacing
  // below it and fill the remaining 90 - sp, and the centre takes every column right of left, 200
  // - 20 - sp.
  c.resize({200, 100});
  EXPECT_EQ(top->size(), (tk::Vec{200, 10}));
  EXPECT_EQ(left->position(), (tk::Vec{0, 10 + sp}));
  EXPECT_EQ(left->size(), (tk::Vec{20, 90 - sp}));
  EXPECT_EQ(centre->position(), (tk::Vec{20 + sp, 10 + sp}));
  EXPECT_EQ(centre->size(), (tk::Vec{180 - sp, 90 - sp}));
}

TEST(GuiLayout, GridFixedSizeAndTileGrid) {
  float sp = tk::layoutSpacing();
  auto *a = new Box(10, 10), *b = new Box(20, 5), *c3 = new Box(1, 1);
  tk::Container g(tk::gridLayout(2), {a, b, c3});
  // Each column is as wide as its widest cell and each row as tall as its tallest: two columns of
  // 20 give 40 + sp, two rows of 10 give 20 + sp.
  EXPECT_EQ(g.minSize(), (tk::Vec{40 + sp, 20 + sp}));
  // Extra room is shared evenly: (100 + sp - sp) / 2 gives cells 50 wide and (60 + sp - sp) / 2
  // gives rows 30 tall, so the third child opens the second row at y 30 + sp.
  g.resize({100 + sp, 60 + sp});
  EXPECT_EQ(c3->position(), (tk::Vec{0, 30 + sp}));
  EXPECT_EQ(b->size(), (tk::Vec{50, 30}));

  auto *in = new Box(3, 3);
  // The child is forced to 1x8192 whatever the container's size and centred in it: x = (11 - 1) /
  // 2 = 5, and y is negative because the child is taller than 100.
  tk::Container f(new fixedSizeLayout(1, 8192), {in});
  EXPECT_EQ(f.minSize(), (tk::Vec{1, 8192}));
  f.resize({11, 100});
  EXPECT_EQ(in->size(), (tk::Vec{1, 8192}));
  EXPECT_EQ(in->position(), (tk::Vec{5, (100 - 8192) / 2.0f}));

  auto *m = new Box(7, 3);
  // The child's width 7 is kept and its height is raised to 50.
  tk::Container mh(new minHeightLayout(50), {m});
  EXPECT_EQ(mh.minSize(), (tk::Vec{7, 50}));

  std::vector<tk::Object *> tiles;
  for (int i = 0; i < 5; i++) tiles.push_back(new Box(1, 1));
  tk::Container w(tk::gridWrapLayout({10, 10}), tiles);
  // A width of 2 * 10 + sp fits exactly two 10-wide tiles with one spacing, so five tiles take
  // three rows and tile 2 is the first of the second row.
  w.resize({2 * 10 + sp, 0});
  EXPECT_EQ(tiles[2]->position(), (tk::Vec{0, 10 + sp}));
  EXPECT_EQ(w.minSize().y, 3 * 10 + 2 * sp);
}

TEST(GuiLayout, CardsAndFramesWithValidAndInvalidColours) {
  int64_t a = tolvo_gui_dehnbar();
  // A card with a valid fill, an unparseable stroke colour, radius 6 and stroke 2: the frame is
  // built, but its stroke width stays 0.
  int64_t card = tolvo_gui_karte(a, tt::text("#112233"), tt::text("kaputt"), 6, 2);
  build(card);
  tk::Rect *r = gt::state<GuiFrameState>(card)->frameRect;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->strokeWidth, 0);
  EXPECT_EQ(r->radius, 6);
  // A valid colour sets the fill and the record's text; an unparseable one leaves the text as it
  // was.
  tolvo_gui_setze_rahmen_farbe(card, tt::text("#445566"));
  EXPECT_EQ(r->fill, (tk::Color{0x44, 0x55, 0x66, 255}));
  EXPECT_EQ(gt::rec(card)->text, "#445566");
  tolvo_gui_setze_rahmen_farbe(card, tt::text("nein"));
  EXPECT_EQ(gt::rec(card)->text, "#445566");

  // A frame whose colour cannot be parsed builds no frame rectangle, and a later valid colour does
  // not change its record either.
  int64_t bad = tolvo_gui_farb_rahmen(a, tt::text("grün"));
  build(bad);
  EXPECT_EQ(gt::state<GuiFrameState>(bad)->frameRect, nullptr);
  tolvo_gui_setze_rahmen_farbe(bad, tt::text("#000000"));
  EXPECT_EQ(gt::rec(bad)->text, "grün");
}

TEST(GuiLayout, SplitStartsInTheMiddleAndMovesLive) {
  // A position given as 0 reads 0 until the split is built, which puts it at 50; -4 is clamped to
  // 1, which the built split sees as an offset of 0.01.
  int64_t s = tolvo_gui_teiler_v(tolvo_gui_dehnbar(), 0, 0);
  EXPECT_EQ(tolvo_gui_teiler_wert(s), 0);
  auto *sp = dynamic_cast<tk::Split *>(build(s));
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(tolvo_gui_teiler_wert(s), 50);
  tolvo_gui_setze_teiler_wert(s, -4);
  EXPECT_DOUBLE_EQ(sp->offset(), 0.01);
  EXPECT_EQ(tolvo_gui_teiler_wert(s), 1);
}

TEST(GuiLayout, TabSetsSelectAddAndReportChanges) {
  gt::calls().clear();
  int64_t t = tolvo_gui_reiter_neu();
  EXPECT_EQ(tolvo_gui_gewählter_reiter(t), 0);
  auto *empty = dynamic_cast<tk::Tabs *>(build(tolvo_gui_reiter_neu()));
  ASSERT_NE(empty, nullptr);
  tolvo_gui_reiter_hinzufügen(t, tt::text("Eins"), tolvo_gui_dehnbar());
  // 9999 has no record: its title and icon are still kept, so there are three icons, but no tab is
  // built for it, so the icon tab ends up at index 1.
  tolvo_gui_reiter_hinzufügen(t, tt::text("Fehlt"), 9999);
  tolvo_gui_reiter_hinzufügen_icon(t, tt::text("Zwei"), tt::text("speichern"), tolvo_gui_dehnbar());
  tolvo_gui_setze_reiter(t, 1);  // not built: nothing happens
  tolvo_gui_bei_reiter_wechsel(t, gt::closure(7));
  auto *tabs = dynamic_cast<tk::Tabs *>(build(t));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(gt::state<GuiTabsState>(t)->tabIcons, (std::vector<std::string>{"", "", "speichern"}));
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->icon(0), nullptr);
  ASSERT_NE(tabs->icon(1), nullptr);
  EXPECT_EQ(tolvo_gui_gewählter_reiter(t), 0);
  tolvo_gui_setze_reiter(t, 0);
  // Selecting the tab already shown (0) or one out of range (5) reports nothing; only 1 does, and
  // since the handler runs as a posted task, runPending must run before the calls are checked.
  tolvo_gui_setze_reiter(t, 5);
  tolvo_gui_setze_reiter(t, 1);
  tk::runPending();
  EXPECT_EQ(gt::calls(), (std::vector<std::pair<int64_t, int64_t>>{{7, t}}));
  EXPECT_EQ(tolvo_gui_gewählter_reiter(t), 1);
  // Added live: shown at once.
  tolvo_gui_reiter_hinzufügen(t, tt::text("Drei"), tolvo_gui_dehnbar());
  EXPECT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->title(2), "Drei");
}

TEST(GuiLayout, AccordionSectionsAndOpening) {
  int64_t acc = tolvo_gui_akkordeon();
  tolvo_gui_akkordeon_abschnitt(acc, tt::text("A"), tolvo_gui_dehnbar());
  tolvo_gui_akkordeon_abschnitt(acc, tt::text("B"), 9999);
  auto *a = dynamic_cast<tk::Accordion *>(build(acc));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count(), 2);
  EXPECT_EQ(a->title(1), "B");
  // Opening section 1 closes section 0, which was opened just before.
  a->open(0);
  a->open(1);
  EXPECT_FALSE(a->isOpen(0));
  EXPECT_TRUE(a->isOpen(1));
}
