// Built lists, trees and tables without a display: the toolkit objects the builders make, their
// sizes, and what taps, double taps, edits and title clicks do to the records and handlers.
// Covers gui/listenfeld.cpp, gui/baum.cpp, gui/tabelle.cpp and gui/tk/rowviews.cpp.
#include <gtest/gtest.h>

#include <gc.h>

#include <string>

#include "core/listmap.h"
#include "gui/baum.h"
#include "gui/tk/rowviews.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
using gt::handler;
using gt::texts;

// Builds the record's toolkit object and then runs guiRunBuildFires, so each test sees the state
// that follows the build. The returned object can be a wrapper around the one stored in the
// record.
tk::Object *build(int64_t id) {
  tk::Object *o = buildToolkitObject(gt::rec(id));
  guiRunBuildFires();
  return o;
}

template <typename T>
T *live(int64_t id) {
  return dynamic_cast<T *>(gt::rec(id)->obj);
}

// Rows and cells may be a Label inside a Container, so a container is replaced by its first child;
// "?" when the result is not a Label.
std::string labelText(tk::Object *o) {
  if (auto *c = dynamic_cast<tk::Container *>(o)) o = c->children().front();
  auto *l = dynamic_cast<tk::Label *>(o);
  return l == nullptr ? "?" : l->text();
}

// n entries named "e0" up to "e" followed by n-1.
Texts entries(int n) {
  Texts v;
  for (int i = 0; i < n; i++) v.push_back("e" + std::to_string(i));
  return v;
}
}  // namespace

// The expected minimum heights are 138 for 1 entry, 230 for 5 and 368 for 20. The height is taken
// at the build and does not change when 30 entries are set later. The builder returns a wrapper,
// while the record keeps the list itself.
TEST(GuiListLive, MinimumHeightIsFixedAtTheBuild) {
  struct {
    int n;
    float want;
  } cases[] = {{1, 138}, {5, 230}, {20, 368}};
  for (auto &c : cases) {
    int64_t l = tolvo_gui_liste_anzeige(texts(entries(c.n)));
    tk::Object *o = build(l);
    EXPECT_EQ(o->minSize().y, c.want) << c.n;
    ASSERT_NE(live<tk::List>(l), nullptr);
    EXPECT_NE(o, gt::rec(l)->obj);  // the record keeps the list, not its wrapper
    tolvo_gui_setze_einträge(l, texts(entries(30)));
    EXPECT_EQ(o->minSize().y, c.want);
  }
}

// The list was built without a double-click handler, so its rows are not TapItems. Appending and
// removing entries change the row count and the row texts on the built list directly.
TEST(GuiListLive, RowsFollowTheEntries) {
  int64_t l = tolvo_gui_liste_anzeige(texts({"a", "b"}));
  build(l);
  tk::List *list = live<tk::List>(l);
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(labelText(list->rowObject(1)), "b");
  EXPECT_EQ(dynamic_cast<tk::TapItem *>(list->rowObject(0)), nullptr);
  tolvo_gui_eintrag_anhängen(l, text("c"));
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(labelText(list->rowObject(2)), "c");
  tolvo_gui_eintrag_entfernen(l, 0);
  EXPECT_EQ(labelText(list->rowObject(0)), "b");
  // A row outside the entries keeps its text.
  EXPECT_EQ(labelText(list->rowObject(7)), "b");
}

// Tapping row 2 reports once with the list id and sets both the record's index and the live
// selection. Row 3 is past the three entries and reports nothing.
TEST(GuiListLive, TapsSelectAndReport) {
  gt::calls().clear();
  int64_t l = tolvo_gui_liste_anzeige(texts({"a", "b", "c"}));
  tolvo_gui_bei_auswahl(l, handler(1));
  build(l);
  tk::List *list = live<tk::List>(l);
  list->tapRow(2);
  EXPECT_EQ(gt::calls(), (Calls{{1, l}}));
  EXPECT_EQ(tolvo_gui_gewählter_index(l), 2);
  EXPECT_EQ(list->selected(), 2);
  list->tapRow(3);  // outside
  EXPECT_EQ(gt::calls().size(), 1u);

  // Built without a double-click handler: double taps never report, also with one set later.
  tolvo_gui_bei_doppelklick(l, handler(2), 1, 1);
  // No double-click handler existed at the build, so this double tap reports nothing.
  list->doubleTapRow(0);
  EXPECT_EQ(gt::calls().size(), 1u);

  // Removing the selected entry drops the live selection too.
  tolvo_gui_eintrag_entfernen(l, 2);
  EXPECT_EQ(list->selected(), -1);
  EXPECT_EQ(tolvo_gui_gewählter_index(l), -1);
}

// With a double-click handler present at the build, the rows are TapItems. A double tap moves the
// selection but reports only to the double-click handler, so the calls are {1 from the tap, 2}.
TEST(GuiListLive, DoubleTapsWithAHandlerAtTheBuild) {
  gt::calls().clear();
  int64_t l = tolvo_gui_liste_anzeige(texts({"a", "b", "c"}));
  tolvo_gui_bei_auswahl(l, handler(1));
  tolvo_gui_bei_doppelklick(l, handler(2), 1, 1);
  build(l);
  tk::List *list = live<tk::List>(l);
  EXPECT_NE(dynamic_cast<tk::TapItem *>(list->rowObject(0)), nullptr);
  list->tapRow(1);
  EXPECT_EQ(list->selected(), 1);
  list->doubleTapRow(2);
  EXPECT_EQ(gt::calls(), (Calls{{1, l}, {2, l}}));
  EXPECT_EQ(tolvo_gui_gewählter_index(l), 2);
  // The handler is read at each double tap.
  tolvo_gui_bei_doppelklick(l, handler(3), 1, 1);
  list->doubleTapRow(0);
  EXPECT_EQ(gt::calls().back(), (std::pair<int64_t, int64_t>{3, l}));
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(l)), "a");
}

// "blatt" is given its parent "ast" before "ast" exists and still appears under it. Tapping the
// arrow opens or closes a branch without reporting. Tapping the row selects the node and reports
// it, and closing the branch keeps the record's selection.
TEST(GuiTreeLive, RowsOpenAndSelect) {
  gt::calls().clear();
  int64_t t = tolvo_gui_baum();
  tolvo_gui_baum_knoten(t, text("blatt"), text("ast"), text(""));  // parent comes later
  tolvo_gui_baum_knoten(t, text("ast"), text(""), text("Ast"));
  tolvo_gui_baum_knoten(t, text("zweig"), text(""), text("Zweig"));
  tolvo_gui_bei_baum_auswahl(t, handler(1));
  tk::Object *o = build(t);
  tk::Tree *tree = live<tk::Tree>(t);
  ASSERT_EQ(o, tree);  // no wrapper
  auto ids = [&] {
    Texts v;
    for (auto &r : tree->rows())
      v.push_back(r.id + "/" + std::to_string(r.depth) + (r.branch ? "+" : ""));
    return v;
  };
  // Each entry is id/depth, with "+" marking a branch.
  EXPECT_EQ(ids(), (Texts{"ast/0+", "zweig/0"}));
  EXPECT_EQ(labelText(tree->nodeObject(tree->rows()[0])), "Ast");
  tree->tapRow(0, true);  // the arrow opens
  EXPECT_EQ(ids(), (Texts{"ast/0+", "blatt/1", "zweig/0"}));
  EXPECT_TRUE(gt::calls().empty());
  EXPECT_EQ(labelText(tree->nodeObject(tree->rows()[1])), "blatt");  // empty title: the id
  tree->tapRow(1, false);
  EXPECT_EQ(gt::calls(), (Calls{{1, t}}));
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(t)), "blatt");
  tree->tapRow(0, true);  // closes again
  EXPECT_EQ(ids(), (Texts{"ast/0+", "zweig/0"}));
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(t)), "blatt");
}

// Children lists are edited directly so "a" is listed under "b" and under itself. After opening
// both, only the two rows a and b remain, because no node is shown twice.
TEST(GuiTreeLive, ANodeUnderItselfIsShownOnce) {
  int64_t t = tolvo_gui_baum();
  tolvo_gui_baum_knoten(t, text("a"), text(""), text("A"));
  tolvo_gui_baum_knoten(t, text("b"), text("a"), text("B"));
  // "a" is also listed under "b" and under itself: their parent lists name it, its place stays.
  gt::state<GuiTreeState>(t)->treeChildren["b"].push_back("a");
  gt::state<GuiTreeState>(t)->treeChildren["a"].push_back("a");
  build(t);
  tk::Tree *tree = live<tk::Tree>(t);
  tree->open("a");
  tree->open("b");
  EXPECT_EQ(tree->rows().size(), 2u);
}

// Expected rows: the 100000 chain nodes in order, each one level deeper than the last, and then
// "neben" back at depth 0. Only the last chain node is not a branch.
TEST(GuiTreeLive, AChainOfAHundredThousandOpenNodesIsShownWhole) {
  // Each node under the one before, all open: the rows once came from a walk that recursed per
  // level and searched its path for every node. The collector-stress build holds the collector
  // off while the chain is made: nodes keep no records, and it would collect for each title.
  constexpr int depth = 100000;
  int64_t t = tolvo_gui_baum();
  if (tt::underStress) GC_disable();
  for (int i = 0; i < depth; ++i)
    tolvo_gui_baum_knoten(t, text("n" + std::to_string(i)),
                          i == 0 ? 0 : text("n" + std::to_string(i - 1)), 0);
  if (tt::underStress) GC_enable();
  tolvo_gui_baum_knoten(t, text("neben"), 0, 0);
  build(t);
  tk::Tree *tree = live<tk::Tree>(t);
  // Every node must be opened one by one; the rows are then copied once for the checks.
  for (int i = 0; i < depth; ++i) tree->open("n" + std::to_string(i));
  std::vector<tk::Tree::Row> rows = tree->rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(depth) + 1);
  EXPECT_EQ(rows[depth - 1].id, "n" + std::to_string(depth - 1));
  EXPECT_EQ(rows[depth - 1].depth, depth - 1);
  EXPECT_FALSE(rows[depth - 1].branch);
  EXPECT_TRUE(rows[depth - 2].branch);
  EXPECT_EQ(rows[depth].id, "neben");  // after the whole chain, back at the top
  EXPECT_EQ(rows[depth].depth, 0);
}

// The expected minimum heights are 138 for 0 rows, 184 for 3 and 414 for 50. In the width part,
// column 3 gets the 55 set before the build, and after the build a new width for column 1 applies
// to the live table at once.
TEST(GuiTableLive, SizesAndWidths) {
  struct {
    int rows;
    float want;
  } cases[] = {{0, 138}, {3, 184}, {50, 414}};
  for (auto &c : cases) {
    int64_t t = tolvo_gui_tabelle_wählbar(texts({"Name"}));
    for (int i = 0; i < c.rows; i++) tolvo_gui_zeile_anhängen(t, texts({"x"}));
    EXPECT_EQ(build(t)->minSize().y, c.want) << c.rows;
  }
  int64_t t = tolvo_gui_tabelle_wählbar(texts({"Name", "Kurz", "Lang", "Fest"}));
  tolvo_gui_zeile_anhängen(t, texts({std::string(30, 'n'), "abc", std::string(40, 'l'), "x"}));
  tolvo_gui_spalten_breite(t, 3, 55);
  build(t);
  tk::Table *table = live<tk::Table>(t);
  // A table that is not sortable shows its own header; TitleClicksSortAndRelabel checks the
  // opposite case.
  EXPECT_TRUE(table->showsHeader());
  EXPECT_EQ(table->columnWidth(0), 298);
  EXPECT_EQ(table->columnWidth(1), 80);
  EXPECT_EQ(table->columnWidth(2), 320);
  EXPECT_EQ(table->columnWidth(3), 55);
  tolvo_gui_spalten_breite(t, 1, 120);
  EXPECT_EQ(table->columnWidth(1), 120);
  EXPECT_EQ(labelText(table->headerObject(2)), "Lang");
  EXPECT_EQ(labelText(table->cellObject(0, 1)), "abc");
}

// Tapping (1, 0) reports to the cell handler and stores row 1, column 0. Row 2 does not exist, and
// the double tap reports nothing because no double-click handler existed at the build.
TEST(GuiTableLive, ReadOnlyTapsAndDoubleTaps) {
  gt::calls().clear();
  int64_t plain = tolvo_gui_tabelle_wählbar(texts({"A", "B"}));
  tolvo_gui_zeile_anhängen(plain, texts({"1", "2"}));
  tolvo_gui_zeile_anhängen(plain, texts({"3", "4"}));
  tolvo_gui_bei_zell_auswahl(plain, handler(1));
  build(plain);
  tk::Table *table = live<tk::Table>(plain);
  table->tapCell(1, 0);
  EXPECT_EQ(gt::calls(), (Calls{{1, plain}}));
  EXPECT_EQ(tolvo_gui_gewählte_zeile(plain), 1);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(plain), 0);
  table->tapCell(2, 0);  // no such row
  table->doubleTapCell(0, 0);
  EXPECT_EQ(gt::calls().size(), 1u);

  // With both handlers present, a tap reports 2 and a double tap reports only 3. The double tap
  // moves the selection to (0, 0).
  int64_t taps = tolvo_gui_tabelle_wählbar(texts({"A", "B"}));
  tolvo_gui_zeile_anhängen(taps, texts({"1", "2"}));
  tolvo_gui_bei_zell_auswahl(taps, handler(2));
  tolvo_gui_bei_doppelklick(taps, handler(3), 1, 1);
  build(taps);
  table = live<tk::Table>(taps);
  table->tapCell(0, 1);
  table->doubleTapCell(0, 0);
  EXPECT_EQ(gt::callsFor({taps}), (Calls{{2, taps}, {3, taps}}));
  EXPECT_EQ(tolvo_gui_gewählte_zeile(taps), 0);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(taps), 0);
}

// An editable cell is a Container holding an Entry filled from the record. Filling it reports
// nothing. A user edit stores the text, reports it and selects that cell.
TEST(GuiTableLive, EditingACellStoresAndReports) {
  gt::calls().clear();
  int64_t t = tolvo_gui_tabelle(texts({"A", "B"}));
  tolvo_gui_zeile_anhängen(t, texts({"1", "2"}));
  tolvo_gui_zeile_anhängen(t, texts({"3", "4"}));
  tolvo_gui_bei_zell_änderung(t, handler(1));
  build(t);
  tk::Table *table = live<tk::Table>(t);
  auto *cell = dynamic_cast<tk::Container *>(table->cellObject(1, 1));
  ASSERT_NE(cell, nullptr);
  auto *entry = dynamic_cast<tk::Entry *>(cell->children().front());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "4");
  tk::runPending();
  EXPECT_TRUE(gt::calls().empty());  // filling reports nothing
  entry->userEdit("vier");
  tk::runPending();
  EXPECT_EQ(gt::calls(), (Calls{{1, t}}));
  EXPECT_EQ(tt::str(tolvo_gui_zell_wert(t, 1, 1)), "vier");
  EXPECT_EQ(tolvo_gui_gewählte_zeile(t), 1);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(t), 1);
  // Refilled from the record, again without a report.
  tolvo_gui_setze_zell_wert(t, 1, 1, text("neu"));
  table->cellObject(1, 1);
  tk::runPending();
  EXPECT_EQ(entry->text(), "neu");
  EXPECT_EQ(gt::calls().size(), 1u);
}

// A sortable table hides its own header. The build returns a container whose first child is a row
// of title cells, each holding a leading, low-importance button and measuring at least 80 x 34.
TEST(GuiTableLive, TitleClicksSortAndRelabel) {
  int64_t t = tolvo_gui_tabelle_wählbar(texts({"Name", "Zahl"}));
  for (auto *r : {"b", "a", "c"}) tolvo_gui_zeile_anhängen(t, texts({r, "x"}));
  tolvo_gui_tabelle_sortierbar(t);
  auto *top = dynamic_cast<tk::Container *>(build(t));
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(live<tk::Table>(t)->showsHeader());
  auto *row = dynamic_cast<tk::Container *>(top->children().front());
  ASSERT_NE(row, nullptr);
  auto button = [&](size_t c) {
    return dynamic_cast<tk::Button *>(
        dynamic_cast<tk::Container *>(row->children()[c])->children().front());
  };
  EXPECT_EQ(button(0)->text(), "Name");
  EXPECT_TRUE(button(0)->leading());
  EXPECT_EQ(button(0)->importance(), tk::Importance::low);
  EXPECT_EQ(row->children()[0]->minSize().x, 80);
  EXPECT_EQ(row->children()[0]->minSize().y, 34);
  auto names = [&] {
    Texts v;
    for (int64_t r = 0; r < 3; r++) v.push_back(tt::str(tolvo_gui_zell_wert(t, r, 0)));
    return v;
  };
  // Each click lists the expected names and both titles. Clicking the same column again flips ▲ to
  // ▼ and back, and clicking the other column moves the marker there. Sorting by "Zahl" keeps a,
  // b, c, since every value in it is "x".
  struct {
    size_t col;
    Texts want;
    const char *title0, *title1;
  } clicks[] = {{0, {"a", "b", "c"}, "Name ▲", "Zahl"},
                {0, {"c", "b", "a"}, "Name ▼", "Zahl"},
                {0, {"a", "b", "c"}, "Name ▲", "Zahl"},
                {1, {"a", "b", "c"}, "Name", "Zahl ▲"}};
  for (auto &c : clicks) {
    button(c.col)->tap();
    tk::runPending();
    EXPECT_EQ(names(), c.want);
    EXPECT_EQ(button(0)->text(), c.title0);
    EXPECT_EQ(button(1)->text(), c.title1);
  }
}

// The highlight shown by a live list, tree or table is the record's selection: it moves with
// it when an entry before it goes and is gone when the selection is cleared.
TEST(GuiListLive, HighlightFollowsTheRecordsSelection) {
  int64_t l = tolvo_gui_liste_anzeige(texts(entries(5)));
  build(l);
  tk::List *list = live<tk::List>(l);
  struct {
    const char *what;
    void (*change)(int64_t l);
    int64_t want;
  } cases[] = {
      {"append", [](int64_t id) { tolvo_gui_eintrag_anhängen(id, text("x")); }, 3},
      {"remove before", [](int64_t id) { tolvo_gui_eintrag_entfernen(id, 1); }, 2},
      {"remove after", [](int64_t id) { tolvo_gui_eintrag_entfernen(id, 4); }, 3},
      {"remove outside", [](int64_t id) { tolvo_gui_eintrag_entfernen(id, 9); }, 3},
      {"remove selected", [](int64_t id) { tolvo_gui_eintrag_entfernen(id, 3); }, -1},
      {"new entries", [](int64_t id) { tolvo_gui_setze_einträge(id, texts(entries(5))); }, -1},
  };
  // Each case starts from six fresh entries with row 3 tapped. Removing an entry before row 3
  // moves the selection to 2; removing one after it, or an index past the end, keeps 3. Removing
  // row 3 itself, or setting new entries, clears the selection to -1.
  for (auto &c : cases) {
    tolvo_gui_setze_einträge(l, texts(entries(6)));
    list->tapRow(3);
    c.change(l);
    EXPECT_EQ(tolvo_gui_gewählter_index(l), c.want) << c.what;
    EXPECT_EQ(list->selected(), c.want) << c.what;
  }

  // Clearing the tree drops its selection, even when a node with the same id "a" is added again.
  int64_t t = tolvo_gui_baum();
  tolvo_gui_baum_knoten(t, text("a"), text(""), text("A"));
  build(t);
  tk::Tree *tree = live<tk::Tree>(t);
  tree->tapRow(0, false);
  ASSERT_EQ(tree->selected(), "a");
  tolvo_gui_baum_leeren(t);
  tolvo_gui_baum_knoten(t, text("a"), text(""), text("A"));
  EXPECT_EQ(tree->selected(), "");
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(t)), "");

  int64_t tb = tolvo_gui_tabelle_wählbar(texts({"A"}));
  for (auto *r : {"0", "1", "2"}) tolvo_gui_zeile_anhängen(tb, texts({r}));
  build(tb);
  tk::Table *table = live<tk::Table>(tb);
  table->tapCell(1, 0);
  tolvo_gui_zeile_entfernen(tb, 5);  // no such row: the selection stays
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_EQ(tolvo_gui_gewählte_zeile(tb), 1);
  // Removing the selected row clears both the row and the column of the selection.
  tolvo_gui_zeile_entfernen(tb, 1);
  EXPECT_EQ(tolvo_gui_gewählte_zeile(tb), -1);
  EXPECT_EQ(table->selectedRow(), -1);
  EXPECT_EQ(table->selectedCol(), -1);
}
