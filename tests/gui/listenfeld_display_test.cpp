// Lists, trees and tables in a real window on the test X server, driven with xdotool: a row
// clicked selects and reports, a double click reports with the row selected, a tree branch
// opens on its arrow and a child is selected, a sortable title clicked twice sorts ascending
// then descending (read back from the record and seen on the screen), and text typed into an
// editable cell is stored and reported.
// Covers gui/listenfeld.cpp, gui/baum.cpp, gui/tabelle.cpp and gui/tk/rowviews.cpp.
#include <gtest/gtest.h>

#include "display_util.h"
// After the test framework: Xlib's macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/listmap.h"
#include "gui/tk/rowviews.h"
#include "model_util.h"
#include "testutil.h"

namespace {
using Texts = std::vector<std::string>;
uintptr_t texts(const Texts &v) { return textBuildListOfStrings(v); }

// What the double-click handler saw of its list.
int64_t g_doubleIndex = -2;
void doubled(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  g_doubleIndex = tolvo_gui_gewählter_index(id);
}

void closeWindow(int64_t win, int64_t) { reinterpret_cast<tk::Window *>(win)->close(); }

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

Texts column(int64_t table) {
  Texts v;
  for (int64_t r = 0; r < tolvo_gui_zeilen_anzahl(table); r++)
    v.push_back(tt::str(tolvo_gui_zell_wert(table, r, 0)));
  return v;
}
}  // namespace

TEST(GuiListDisplay, ClickingRowsNodesTitlesAndCells) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  tt::text("");
  gt::calls().clear();

  int64_t list = tolvo_gui_liste_anzeige(texts({"Anna", "Berta", "Cäsar", "Dora"}));
  tolvo_gui_bei_auswahl(list, gt::closure(1));
  tolvo_gui_bei_doppelklick(list, gt::closure(2, doubled), 1, 1);
  int64_t tree = tolvo_gui_baum();
  tolvo_gui_baum_knoten(tree, tt::text("ast"), tt::text(""), tt::text("Ast"));
  tolvo_gui_baum_knoten(tree, tt::text("blatt"), tt::text("ast"), tt::text("Blatt"));
  tolvo_gui_baum_knoten(tree, tt::text("zweig"), tt::text(""), tt::text("Zweig"));
  tolvo_gui_bei_baum_auswahl(tree, gt::closure(3));
  int64_t sorted = tolvo_gui_tabelle_wählbar(texts({"Name", "Ort"}));
  for (auto *n : {"mitte", "anfang", "zuletzt"}) tolvo_gui_zeile_anhängen(sorted, texts({n, "x"}));
  tolvo_gui_tabelle_sortierbar(sorted);
  int64_t edit = tolvo_gui_tabelle(texts({"A", "B"}));
  tolvo_gui_zeile_anhängen(edit, texts({"1", "2"}));
  tolvo_gui_bei_zell_änderung(edit, gt::closure(4));

  struct Place {
    int64_t id;
    float x, y, w, h;
  } places[] = {{list, 10, 10, 200, 200},
                {tree, 220, 10, 200, 200},
                {sorted, 10, 220, 410, 200},
                {edit, 10, 430, 300, 130}};
  std::vector<tk::Object *> objects;
  for (auto &p : places) {
    tk::Object *o = buildToolkitObject(gt::rec(p.id));
    o->move({p.x, p.y});
    o->resize({p.w, p.h});
    objects.push_back(o);
  }
  guiRunBuildFires();
  auto *win = new tk::Window(app, "Listenprobe");
  win->resize({430, 570});
  win->setContent(new tk::Container(nullptr, objects));
  win->show();

  auto *l = dynamic_cast<tk::List *>(gt::rec(list)->obj);
  auto *tr = dynamic_cast<tk::Tree *>(gt::rec(tree)->obj);
  auto *tb = dynamic_cast<tk::Table *>(gt::rec(edit)->obj);
  auto *st = dynamic_cast<tk::Table *>(gt::rec(sorted)->obj);
  ASSERT_TRUE(l && tr && tb && st);
  float rh = l->rowHeight(), trh = tb->rowHeight();
  int rowX = 60;
  auto rowY = [&](int i) { return static_cast<int>(10 + rh * (static_cast<float>(i) + 0.5f)); };
  int arrowX = static_cast<int>(220 + tr->indent() / 2), childX = 320;
  int titleX = 10 + 40, titleY = 220 + 17;
  // The sorted table's first data row, below the title buttons.
  int dataY = static_cast<int>(220 + 34 + trh / 2);
  int cellX = 10 + 80 + 40, cellY = static_cast<int>(430 + trh * 1.5f);

  std::vector<uint32_t> asc, desc;
  Texts ascRows, descRows;
  std::thread driver([&] {
    std::string w = "W=$(xdotool search --sync --onlyvisible --name '^Listenprobe$' | head -1); ";
    runShell(w + "sleep 0.5");
    runShell(w + "xdotool mousemove --window $W " + at(rowX, rowY(1)) + " click 1; sleep 0.5; " +
             "xdotool mousemove --window $W " + at(rowX, rowY(2)) +
             " click --repeat 2 --delay 60 1; sleep 0.5; " + "xdotool mousemove --window $W " +
             at(arrowX, rowY(0)) + " click 1; sleep 0.5; " + "xdotool mousemove --window $W " +
             at(childX, rowY(1)) + " click 1; sleep 0.5; " + "xdotool mousemove --window $W " +
             at(titleX, titleY) + " click 1; sleep 0.6");
    asc = grabWindow("Listenprobe", 12, dataY - 6, 76, 12);
    ascRows = column(sorted);
    runShell(w + "xdotool mousemove --window $W " + at(titleX, titleY) + " click 1; sleep 0.6");
    desc = grabWindow("Listenprobe", 12, dataY - 6, 76, 12);
    descRows = column(sorted);
    runShell(w + "xdotool mousemove --window $W " + at(cellX, cellY) + " click 1; sleep 0.4; " +
             "xdotool type --delay 60 'xyz'; sleep 0.5");
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();

  // The click selected row 1, the double click row 2 and reported it.
  auto listCalls = gt::callsFor({list});
  ASSERT_GE(listCalls.size(), 3u);
  EXPECT_EQ(listCalls[0], (std::pair<int64_t, int64_t>{1, list}));
  EXPECT_EQ(listCalls.back(), (std::pair<int64_t, int64_t>{2, list}));
  EXPECT_EQ(g_doubleIndex, 2);
  EXPECT_EQ(tolvo_gui_gewählter_index(list), 2);
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_wert(list)), "Cäsar");

  // The arrow opened the branch without selecting; the child then was selected.
  EXPECT_TRUE(tr->isOpen("ast"));
  EXPECT_EQ(gt::callsFor({tree}), (std::vector<std::pair<int64_t, int64_t>>{{3, tree}}));
  EXPECT_EQ(tt::str(tolvo_gui_baum_gewählt(tree)), "blatt");

  // Two title clicks: ascending, then descending, and the first row on screen changed.
  EXPECT_EQ(ascRows, (Texts{"anfang", "mitte", "zuletzt"}));
  EXPECT_EQ(descRows, (Texts{"zuletzt", "mitte", "anfang"}));
  ASSERT_FALSE(asc.empty());
  EXPECT_NE(asc, desc);

  // Typing into the cell stored the text and reported each change with the table id.
  std::string cell = tt::str(tolvo_gui_zell_wert(edit, 0, 1));
  EXPECT_EQ(cell.substr(cell.size() >= 3 ? cell.size() - 3 : 0), "xyz") << cell;
  auto editCalls = gt::callsFor({edit});
  EXPECT_GE(editCalls.size(), 1u);
  for (auto &c : editCalls) EXPECT_EQ(c.first, 4);
  EXPECT_EQ(tolvo_gui_gewählte_zeile(edit), 0);
  EXPECT_EQ(tolvo_gui_gewählte_spalte(edit), 1);
}

namespace {
int64_t g_list = 0, g_tree = 0, g_table = 0;
void changeSelections(int64_t, int64_t) {
  tolvo_gui_eintrag_entfernen(g_list, 0);  // before the selected entry
  tolvo_gui_baum_leeren(g_tree);
  tolvo_gui_baum_knoten(g_tree, tt::text("a"), tt::text(""), tt::text("A"));
  tolvo_gui_baum_knoten(g_tree, tt::text("b"), tt::text(""), tt::text("B"));
  tolvo_gui_zeile_entfernen(g_table, 1);  // the selected row
}
}  // namespace

// The highlight on the screen is the record's selection: it moves with the list's selected
// entry, and a cleared tree or a removed selected table row leaves none.
TEST(GuiListDisplay, HighlightsFollowSelectionsChangedByTheProgram) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  if (runShell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);

  g_list = tolvo_gui_liste_anzeige(texts({"a", "b", "c", "d"}));
  g_tree = tolvo_gui_baum();
  tolvo_gui_baum_knoten(g_tree, tt::text("a"), tt::text(""), tt::text("A"));
  tolvo_gui_baum_knoten(g_tree, tt::text("b"), tt::text(""), tt::text("B"));
  g_table = tolvo_gui_tabelle_wählbar(texts({"Nr"}));
  for (auto *r : {"0", "1", "2"}) tolvo_gui_zeile_anhängen(g_table, texts({r}));
  struct Place {
    int64_t id;
    float x, y, w, h;
  } places[] = {
      {g_list, 10, 10, 200, 200}, {g_tree, 220, 10, 200, 200}, {g_table, 10, 220, 200, 200}};
  std::vector<tk::Object *> objects;
  for (auto &p : places) {
    tk::Object *o = buildToolkitObject(gt::rec(p.id));
    o->move({p.x, p.y});
    o->resize({p.w, p.h});
    objects.push_back(o);
  }
  auto *win = new tk::Window(app, "Markierprobe");
  win->resize({430, 430});
  win->setContent(new tk::Container(nullptr, objects));
  win->show();

  float rh = dynamic_cast<tk::List *>(gt::rec(g_list)->obj)->rowHeight();
  float trh = dynamic_cast<tk::Table *>(gt::rec(g_table)->obj)->rowHeight();
  auto rowY = [&](int i) { return static_cast<int>(10 + rh * (static_cast<float>(i) + 0.5f)); };
  // Below the table's title row; a cell is 80 wide.
  auto cellY = [&](int r) { return static_cast<int>(220 + trh * (static_cast<float>(r) + 1.5f)); };
  // Points in each row away from its text: list rows 0..3, tree rows 0..1, table rows 0..1.
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 4; i++) points.push_back({190, rowY(i)});
  for (int i = 0; i < 2; i++) points.push_back({400, rowY(i)});
  for (int r = 0; r < 2; r++) points.push_back({80, cellY(r)});
  auto sample = [&] {
    std::vector<uint32_t> v;
    for (auto &p : points) {
      std::vector<uint32_t> px = grabWindow("Markierprobe", p.first, p.second, 1, 1);
      v.push_back(px.empty() ? 0xFFFFFFFF : px[0]);
    }
    return v;
  };

  std::vector<uint32_t> before, selected, after;
  std::thread driver([&] {
    std::string w = "W=$(xdotool search --sync --onlyvisible --name '^Markierprobe$' | head -1); ";
    runShell(w + "xdotool mousemove --window $W 425 425; sleep 0.6");
    before = sample();
    runShell(w + "xdotool mousemove --window $W " + at(60, rowY(3)) + " click 1; sleep 0.3; " +
             "xdotool mousemove --window $W " + at(300, rowY(1)) + " click 1; sleep 0.3; " +
             "xdotool mousemove --window $W " + at(40, cellY(1)) + " click 1; sleep 0.3; " +
             "xdotool mousemove --window $W 425 425; sleep 0.6");
    selected = sample();
    tk::post({changeSelections, 0, 0});
    runShell("sleep 0.6");
    after = sample();
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();

  ASSERT_EQ(before.size(), points.size());
  // The clicks highlighted list row 3, tree row 1 and table row 1, and nothing else.
  std::vector<bool> lit(points.size()), litAfter(points.size());
  for (size_t i = 0; i < points.size(); i++) {
    lit[i] = selected[i] != before[i];
    litAfter[i] = after[i] != before[i];
  }
  EXPECT_EQ(lit, (std::vector<bool>{false, false, false, true, false, true, false, true}));
  // Afterwards the list's entry "d" is row 2; the tree and the table show no highlight.
  EXPECT_EQ(litAfter, (std::vector<bool>{false, false, true, false, false, false, false, false}));
  EXPECT_EQ(tolvo_gui_gewählter_index(g_list), 2);
  EXPECT_EQ(tolvo_gui_gewählte_zeile(g_table), -1);
}

// A table shows a horizontal scroll bar only when its columns are wider than the table.
TEST(GuiListDisplay, AHorizontalBarOnlyForColumnsThatDoNotFit) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  DisplayTurn turn;
  tk::App *app = tk::App::create(guiAppID);
  ASSERT_NE(app, nullptr);
  int64_t narrow = tolvo_gui_tabelle(texts({"Nr", "Name"}));
  int64_t wide = tolvo_gui_tabelle(texts({"a", "b", "c", "d", "e", "f"}));
  for (int64_t t : {narrow, wide}) {
    for (int r = 0; r < 3; r++)
      tolvo_gui_zeile_anhängen(t, texts(Texts(t == narrow ? 2 : 6, std::to_string(r))));
  }
  tk::Object *a = buildToolkitObject(gt::rec(narrow));
  tk::Object *b = buildToolkitObject(gt::rec(wide));
  a->move({10, 10});
  a->resize({300, 200});
  b->move({10, 220});
  b->resize({300, 200});
  auto *win = new tk::Window(app, "Tabellenbreite");
  win->resize({320, 430});
  win->setContent(new tk::Container(nullptr, {a, b}));
  win->show();
  // The bottom strip of each table right of the narrow one's columns, inside the borders: only
  // the table's empty background when no bar is drawn there.
  auto others = [](const std::vector<uint32_t> &px, uint32_t bg) {
    return std::count_if(px.begin(), px.end(), [bg](uint32_t p) { return p != bg; });
  };
  std::vector<uint32_t> stripA, stripB, empty;
  std::thread driver([&] {
    runShell(
        "W=$(xdotool search --sync --onlyvisible --name '^Tabellenbreite$' | head -1); "
        "sleep 0.6");
    empty = grabWindow("Tabellenbreite", 250, 150, 1, 1);
    stripA = grabWindow("Tabellenbreite", 200, 194, 100, 12);
    stripB = grabWindow("Tabellenbreite", 200, 404, 100, 12);
    tk::post({closeWindow, reinterpret_cast<int64_t>(win), 0});
  });
  app->run();
  driver.join();
  ASSERT_FALSE(stripA.empty());
  ASSERT_FALSE(stripB.empty());
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(others(stripA, empty[0]), 0);
  EXPECT_GT(others(stripB, empty[0]), 100);
}
