// Lists, trees and tables without a display: their records, entry, node, row and cell changes,
// the selection rules, sorting, the size rules and the headless pass.
// Covers gui/listenfeld.cpp, gui/baum.cpp and gui/tabelle.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/listmap.h"
#include "gui/baum.h"
#include "gui/tabelle.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
using gt::handler;
using gt::texts;

int64_t listOf(const Texts &entries) { return tolvo_gui_liste_anzeige(texts(entries)); }
}  // namespace

TEST(GuiList, NewListAndReading) {
  int64_t l = listOf({"a", "b", "c"});
  guiWidget *w = gt::rec(l);
  EXPECT_EQ(w->kind, guiKindList);
  EXPECT_EQ(w->options, (Texts{"a", "b", "c"}));
  EXPECT_EQ(tolvo_gui_gewählter_index(l), -1);
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(l)), "");
  EXPECT_EQ(tolvo_gui_einträge_anzahl(l), 3);
  w->selectedIndex = 2;
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(l)), "c");
  w->selectedIndex = 3;
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(l)), "");

  // Unknown ids give the neutral results.
  EXPECT_EQ(tolvo_gui_gewählter_index(999999), -1);
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(999999)), "");
  EXPECT_EQ(tolvo_gui_einträge_anzahl(999999), 0);

  // Selection boxes and radio groups are read the same way.
  int64_t s = tolvo_gui_auswahl_box(texts({"rot", "grün"}));
  gt::rec(s)->selectedIndex = 1;
  EXPECT_EQ(tolvo_gui_gewählter_index(s), 1);
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(s)), "grün");
  EXPECT_EQ(tolvo_gui_einträge_anzahl(s), 2);
}

// Each case starts from a fresh five-entry list: removing before the selection shifts it down by
// one (selected 3, remove 1 gives 2), removing the selected entry clears it to -1, and indices -1,
// 5 (one past the end) and INT64_MIN change nothing, yet every call still returns 0.
TEST(GuiList, RemovingMovesOrDropsTheSelection) {
  struct {
    int64_t selected, remove, wantSelected;
    Texts wantEntries;
  } cases[] = {
      {3, 1, 2, {"e0", "e2", "e3", "e4"}},         // before the selection: moves down
      {3, 3, -1, {"e0", "e1", "e2", "e4"}},        // the selection itself: dropped
      {1, 3, 1, {"e0", "e1", "e2", "e4"}},         // after it: stays
      {-1, 0, -1, {"e1", "e2", "e3", "e4"}},       // no selection: none
      {2, -1, 2, {"e0", "e1", "e2", "e3", "e4"}},  // outside: nothing changes
      {2, 5, 2, {"e0", "e1", "e2", "e3", "e4"}},  {2, INT64_MIN, 2, {"e0", "e1", "e2", "e3", "e4"}},
  };
  for (auto &c : cases) {
    int64_t l = listOf({"e0", "e1", "e2", "e3", "e4"});
    gt::rec(l)->selectedIndex = c.selected;
    EXPECT_EQ(tolvo_gui_eintrag_entfernen(l, c.remove), 0);
    EXPECT_EQ(tolvo_gui_gewählter_index(l), c.wantSelected) << c.selected << " " << c.remove;
    EXPECT_EQ(gt::rec(l)->options, c.wantEntries) << c.remove;
  }
}

// Appending keeps selection 0, but replacing all entries resets it to -1 even though index 0 still
// exists in the new entries.
TEST(GuiList, ReplacingAndAppendingEntries) {
  int64_t l = listOf({"a"});
  gt::rec(l)->selectedIndex = 0;
  tolvo_gui_eintrag_anhängen(l, text("b"));
  EXPECT_EQ(gt::rec(l)->options, (Texts{"a", "b"}));
  EXPECT_EQ(tolvo_gui_gewählter_index(l), 0);
  tolvo_gui_setze_einträge(l, texts({"x", "y", "z"}));
  EXPECT_EQ(gt::rec(l)->options, (Texts{"x", "y", "z"}));
  EXPECT_EQ(tolvo_gui_gewählter_index(l), -1);

  // Records of other kinds keep their options.
  int64_t s = tolvo_gui_auswahl_box(texts({"o"}));
  // These three calls act only on list records: on a selection box, appending, replacing with an
  // empty set and removing index 0 all leave its options as they were.
  tolvo_gui_eintrag_anhängen(s, text("p"));
  tolvo_gui_setze_einträge(s, texts({}));
  tolvo_gui_eintrag_entfernen(s, 0);
  EXPECT_EQ(gt::rec(s)->options, (Texts{"o"}));
}

// A double-click handler is stored on a list, a selectable table and a canvas, and an unknown id
// returns 0 without raising an error.
TEST(GuiList, DoubleClickHandlerOnlyWhereSupported) {
  int64_t h = handler(1);
  int64_t l = listOf({});
  int64_t t = tolvo_gui_tabelle_wählbar(texts({"A"}));
  int64_t c = tolvo_gui_leinwand(10, 10);
  for (int64_t id : {l, t, c}) {
    EXPECT_EQ(tolvo_gui_bei_doppelklick(id, h, 3, 4), 0);
    EXPECT_EQ(tt::takeError(), "") << id;
    EXPECT_EQ(gt::rec(id)->doubleClickHandler, h);
  }
  EXPECT_EQ(tolvo_gui_bei_doppelklick(999999, h, 3, 4), 0);
  EXPECT_EQ(tt::takeError(), "");

  int64_t b = tolvo_gui_knopf_neu(text("OK"));
  // On a button the call still returns 0 but raises a thrown error whose line and column are the
  // last two arguments, 12 and 7, and the handler stays 0.
  EXPECT_EQ(tolvo_gui_bei_doppelklick(b, h, 12, 7), 0);
  ASSERT_TRUE(tolvo_thrown_active_load());
  uintptr_t err = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(err), 12);
  EXPECT_EQ(tolvo_fehler_spalte(err), 7);
  EXPECT_EQ(tt::takeError(),
            "gui.bei_doppelklick: dieses Widget unterstützt keinen Doppelklick — möglich bei: "
            "Liste, Tabelle (tabelle_wählbar), Leinwand");
  EXPECT_EQ(gt::rec(b)->doubleClickHandler, 0);
}

TEST(GuiList, HandlersAndHeightRule) {
  int64_t l = listOf({"a"});
  int64_t h1 = handler(1), h2 = handler(2);
  // A second registration replaces the first rather than adding to it.
  tolvo_gui_bei_auswahl(l, h1);
  tolvo_gui_bei_auswahl(l, h2);
  EXPECT_EQ(gt::rec(l)->selectHandler, h2);

  struct {
    int64_t entries;
    float want;
  } cases[] = {{0, 138}, {1, 138}, {3, 138}, {5, 230}, {8, 368}, {20, 368}};
  for (auto &c : cases) EXPECT_EQ(listHeightFor(c.entries), c.want) << c.entries;
}

// Nodes are added as id, parent and title; a child may name its parent before that parent exists,
// and a repeated id only updates the title.
TEST(GuiTree, NodesTitlesAndClearing) {
  int64_t t = tolvo_gui_baum();
  guiWidget *w = gt::rec(t);
  GuiTreeState *ts = gt::state<GuiTreeState>(t);
  EXPECT_EQ(w->kind, guiKindTree);
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(t)), "");
  tolvo_gui_baum_knoten(t, text("kind"), text("eltern"), text("Kind"));  // parent comes later
  tolvo_gui_baum_knoten(t, text("eltern"), text(""), text("Eltern"));
  tolvo_gui_baum_knoten(t, text("b"), text(""), text(""));
  tolvo_gui_baum_knoten(t, text("kind"), text("b"), text("Neu"));  // only the title changes
  tolvo_gui_baum_knoten(t, text(""), text(""), text("leer"));      // ignored
  // Children are kept per parent in insertion order, with "" as the root; "kind" stays under
  // "eltern" and "b" gets no child list because the repeated "kind" was not moved.
  EXPECT_EQ(ts->treeChildren[""], (Texts{"eltern", "b"}));
  EXPECT_EQ(ts->treeChildren["eltern"], (Texts{"kind"}));
  EXPECT_EQ(ts->treeChildren.count("b"), 0u);
  EXPECT_EQ(ts->treeTitles["kind"], "Neu");
  EXPECT_EQ(ts->treeTitles.size(), 3u);

  int64_t h = handler(1);
  tolvo_gui_bei_baum_auswahl(t, h);
  EXPECT_EQ(w->selectHandler, h);
  // The selection is written straight into the state; clearing the tree empties children, titles
  // and the selection alike.
  ts->treeSelected = "b";
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(t)), "b");
  tolvo_gui_baum_leeren(t);
  EXPECT_TRUE(ts->treeChildren.empty());
  EXPECT_TRUE(ts->treeTitles.empty());
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(t)), "");

  // Other kinds are left alone.
  int64_t l = listOf({"a"});
  tolvo_gui_baum_knoten(l, text("x"), text(""), text("X"));
  EXPECT_TRUE(gt::state<GuiTreeState>(l)->treeTitles.empty());
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(999999)), "");
}

// Appended rows shorter than the column count are padded with "" to four cells, while a longer row
// keeps all five cells.
TEST(GuiTable, RecordsRowsAndCells) {
  int64_t t = tolvo_gui_tabelle(texts({"A", "B", "C", "D"}));
  GuiTableState *w = gt::state<GuiTableState>(t);
  EXPECT_EQ(gt::rec(t)->kind, guiKindTable);
  EXPECT_FALSE(w->tableReadonly);
  EXPECT_TRUE(gt::state<GuiTableState>(tolvo_gui_tabelle_wählbar(texts({"A"})))->tableReadonly);
  EXPECT_EQ(tolvo_gui_gewählte_zeile(t), -1);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(t), -1);

  tolvo_gui_zeile_anhängen(t, texts({"1", "2"}));
  tolvo_gui_zeile_anhängen(t, texts({"a", "b", "c", "d", "e"}));
  EXPECT_EQ(w->rows, (Rows{{"1", "2", "", ""}, {"a", "b", "c", "d", "e"}}));
  EXPECT_EQ(tolvo_gui_zeilen_anzahl(t), 2);

  struct {
    int64_t row, col;
    const char *want;
  } reads[] = {{0, 1, "2"}, {0, 3, ""},  {1, 4, "e"}, {0, 4, ""},
               {2, 0, ""},  {-1, 0, ""}, {0, -1, ""}};
  for (auto &r : reads)
    EXPECT_EQ(tt::str(tolvo_gui_zell_wert(t, r.row, r.col)), r.want) << r.row << "," << r.col;

  // Only existing cells are written, so column 4 of the long row changes even though it lies past
  // the last column.
  tolvo_gui_setze_zell_wert(t, 1, 4, text("E"));
  tolvo_gui_setze_zell_wert(t, 0, 4, text("nein"));  // no such cell
  tolvo_gui_setze_zell_wert(t, 5, 0, text("nein"));  // no such row
  tolvo_gui_setze_zell_wert(t, -1, 0, text("nein"));
  EXPECT_EQ(w->rows, (Rows{{"1", "2", "", ""}, {"a", "b", "c", "d", "E"}}));

  w->selRow = 1;
  w->selCol = 2;
  // Removing row 2 of two rows is out of range and keeps the selection; removing row 0 clears both
  // row and column, unlike a list, which shifts its selection down.
  tolvo_gui_zeile_entfernen(t, 2);  // outside: the selection stays
  EXPECT_EQ(tolvo_gui_gewählte_zeile(t), 1);
  tolvo_gui_zeile_entfernen(t, 0);
  EXPECT_EQ(w->rows, (Rows{{"a", "b", "c", "d", "E"}}));
  EXPECT_EQ(tolvo_gui_gewählte_zeile(t), -1);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(t), -1);

  EXPECT_EQ(tolvo_gui_zeilen_anzahl(999999), 0);
  EXPECT_EQ(tolvo_gui_gewählte_zeile(999999), -1);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(999999), -1);
  EXPECT_EQ(tt::str(tolvo_gui_zell_wert(999999, 0, 0)), "");
}

TEST(GuiTable, WidthsAndHandlers) {
  int64_t t = tolvo_gui_tabelle(texts({"A"}));
  // Only positive, non-NaN widths are stored, keyed by column index even when that column does not
  // exist (3 with one column); -1, 0, -5 and NaN are dropped.
  tolvo_gui_spalten_breite(t, 0, 150);
  tolvo_gui_spalten_breite(t, 3, 99.5);
  tolvo_gui_spalten_breite(t, -1, 150);
  tolvo_gui_spalten_breite(t, 1, 0);
  tolvo_gui_spalten_breite(t, 2, -5);
  tolvo_gui_spalten_breite(t, 4, NAN);
  EXPECT_EQ(gt::state<GuiTableState>(t)->colWidths,
            (std::map<int64_t, float>{{0, 150.0f}, {3, 99.5f}}));

  int64_t h1 = handler(1), h2 = handler(2);
  tolvo_gui_bei_zell_auswahl(t, h1);
  tolvo_gui_bei_zell_änderung(t, h2);
  EXPECT_EQ(gt::rec(t)->selectHandler, h1);
  EXPECT_EQ(gt::rec(t)->changeHandler, h2);

  struct {
    int64_t n;
    float width, height;
  } cases[] = {{0, 80, 138},   {5, 80, 276},   {3, 80, 184},
               {30, 298, 414}, {40, 320, 414}, {50, 320, 414}};
  for (auto &c : cases) {
    EXPECT_EQ(colWidthFor(c.n), c.width) << c.n;
    EXPECT_EQ(tableHeightFor(c.n), c.height) << c.n;
  }
  GuiTableState *w = gt::state<GuiTableState>(t);
  w->cols = {"Name"};
  w->rows = {{std::string(30, 'x')}, {}, {"kurz"}};
  // The function expects the GUI mutex to be held by the caller, so it is locked for the rest of
  // the test.
  std::lock_guard<GuiMutex> lock(guiMu);
  // The longest cell in column 0 is the 30-character one; column 1 exists in no row and the empty
  // row adds nothing, giving 0.
  EXPECT_EQ(tableLongestLocked(*w, 0), 30);
  EXPECT_EQ(tableLongestLocked(*w, 1), 0);
}

TEST(GuiTable, SortingTogglesAndKeepsEqualRowsInOrder) {
  int64_t t = tolvo_gui_tabelle_wählbar(texts({"K", "V"}));
  GuiTableState *w = gt::state<GuiTableState>(t);
  EXPECT_FALSE(w->sortable);
  tolvo_gui_tabelle_sortierbar(t);
  EXPECT_TRUE(w->sortable);
  EXPECT_EQ(w->sortCol, -1);
  // Keys in column 0 are "b", "a", "b", "ab", "a" and "B"; the fifth row has no second cell.
  w->rows = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"ab", "4"}, {"a"}, {"B", "6"}};

  auto column = [&](size_t c) {
    Texts out;
    // A missing cell is shown as "-" so it can be told apart from an empty one.
    for (auto &r : w->rows) out.push_back(c < r.size() ? r[c] : "-");
    return out;
  };
  tabelleSortiere(gt::rec(t), 0);
  EXPECT_EQ(w->sortCol, 0);
  EXPECT_TRUE(w->sortAsc);
  // Ascending order compares bytes, so "B" comes first, then both "a" rows, "ab", then both "b"
  // rows, each tie keeping its original order (2 before the row without a value).
  EXPECT_EQ(column(1), (Texts{"6", "2", "-", "4", "1", "3"}));
  tabelleSortiere(gt::rec(t), 0);
  EXPECT_FALSE(w->sortAsc);
  // Equal keys keep the order of the ascending sort: no reversal.
  EXPECT_EQ(column(1), (Texts{"1", "3", "4", "2", "-", "6"}));
  tabelleSortiere(gt::rec(t), 0);
  EXPECT_TRUE(w->sortAsc);
  EXPECT_EQ(column(1), (Texts{"6", "2", "-", "4", "1", "3"}));
  // Another column starts ascending; a missing cell counts as "".
  tabelleSortiere(gt::rec(t), 1);
  EXPECT_EQ(w->sortCol, 1);
  EXPECT_TRUE(w->sortAsc);
  // The row without a second cell sorts first because its missing key counts as "".
  EXPECT_EQ(column(1), (Texts{"-", "1", "2", "3", "4", "6"}));

  // Only tables become sortable.
  int64_t l = listOf({});
  // On a list the call has no effect.
  tolvo_gui_tabelle_sortierbar(l);
  EXPECT_FALSE(gt::state<GuiTableState>(l)->sortable);
}

TEST(GuiList, HeadlessPassThroughTheExports) {
  struct Seen {
    int64_t index;
    std::string value;
    int64_t row, col;
  };
  // Static so the capture-free lambda can reach it.
  static std::vector<Seen> seen;
  seen.clear();
  auto look = [](int64_t, int64_t id) {
    seen.push_back({tolvo_gui_gewählter_index(id), tt::str(tolvo_gui_gewählter_wert(id)),
                    tolvo_gui_gewählte_zeile(id), tolvo_gui_gewählte_spalte(id)});
  };
  text("");
  int64_t l = listOf({"erst", "zweit"});
  tolvo_gui_bei_auswahl(l, gt::closure(1, look));
  tolvo_gui_bei_doppelklick(l, gt::closure(2, look), 1, 1);
  int64_t empty = listOf({});
  tolvo_gui_bei_auswahl(empty, gt::closure(3, look));
  int64_t t = tolvo_gui_tabelle(texts({"A"}));
  tolvo_gui_zeile_anhängen(t, texts({"x"}));
  tolvo_gui_bei_zell_änderung(t, gt::closure(4, look));
  int64_t tree = tolvo_gui_baum();
  tolvo_gui_baum_knoten(tree, text("n"), text(""), text("N"));
  tolvo_gui_bei_baum_auswahl(tree, gt::closure(5, look));
  // The records are checked right after this returns, so the handlers run within this call.
  guiStarteHeadless();
  // Five handlers are registered but only three records appear; the two first-list handlers both
  // see entry 0, "erst", selected, and the third record sees table cell 0, 0.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].index, 0);
  EXPECT_EQ(seen[0].value, "erst");
  EXPECT_EQ(seen[1].value, "erst");
  EXPECT_EQ(seen[2].row, 0);
  EXPECT_EQ(seen[2].col, 0);
}
