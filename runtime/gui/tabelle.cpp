// Tables of text cells: their records, rows and cells, column widths, sorting by a column, the
// selection, cell-change and double-click reports, and the builder of the live table.
// Row and column indices from the program are checked against the current lengths under
// guiMu; one outside changes nothing and reads as "" or -1.
#include <algorithm>

#include "core/invariant.h"
#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/tabelle.h"
#include "gui/tk/rowviews.h"
#include "tolvo/gui.h"

namespace {
// Negative indices are rejected before the unsigned cast, so -1 never wraps to a huge value; with
// n = 3, indices 0 to 2 pass and 3 fails.
bool inside(int64_t i, size_t n) { return i >= 0 && static_cast<uint64_t>(i) < n; }

// The cell's text, or null when the row or cell does not exist; with guiMu held.
std::string *cellLocked(GuiTableState &t, int64_t row, int64_t col) {
  TOLVO_ASSERT(rtLockHeld(guiMu));
  // Rows are checked one at a time because they can differ in length: an appended row is padded up
  // to the column count, but a longer one keeps its extra cells.
  if (!inside(row, t.rows.size())) return nullptr;
  auto &r = t.rows[static_cast<size_t>(row)];
  return inside(col, r.size()) ? &r[static_cast<size_t>(col)] : nullptr;
}

// The toolkit object is read under guiMu and passed here only after the lock is released; it is
// null while the table has not been built, and then only the record changes.
void tableChangedLive(tk::Object *o) {
  if (o != nullptr) o->refresh();
}

// An entry cell that knows its table, for its change report.
struct CellEntry : tk::Entry {
  // The table's record id, not a pointer, so storeEdit finds the record again under guiMu and
  // finds nothing once the record is gone.
  int64_t table = 0;
};

int64_t newTable(uintptr_t colsH, bool readonly) {
  // The column titles are copied before any lock is taken; a slot that is not a text becomes an
  // empty title.
  std::vector<std::string> cols = guiTextList(colsH);
  return guiNewWith<GuiTableState>(guiKindTable, "", [&](guiWidget &, GuiTableState &t) {
    t.cols = std::move(cols);
    // -1 means no selected cell and no sort column; the getters return it unchanged.
    t.selRow = t.selCol = -1;
    t.sortCol = -1;
    t.tableReadonly = readonly;
  });
}
}  // namespace

float colWidthFor(int64_t longest) {
  // 28 plus 9 per byte of the longest text, limited to 80 to 320: a longest text of 10 gives 118,
  // 2 gives 46 and so 80, 40 gives 388 and so 320.
  float w = 28.0f + 9.0f * static_cast<float>(longest);
  return std::clamp(w, 80.0f, 320.0f);
}

float tableHeightFor(int64_t rows) {
  // The row count is limited to 2 to 8, and one more row is added for the header: 0 rows give 138,
  // 5 give 276, 20 give 414.
  rows = std::clamp<int64_t>(rows, 2, 8);
  return 46.0f * static_cast<float>(rows + 1);
}

int64_t tableLongestLocked(const GuiTableState &t, size_t col) {
  TOLVO_ASSERT(rtLockHeld(guiMu));
  // The header title counts as well, so a column with short cells is still as wide as its title.
  size_t longest = col < t.cols.size() ? t.cols[col].size() : 0;
  for (const auto &r : t.rows) {
    if (col < r.size()) longest = std::max(longest, r[col].size());
  }
  return static_cast<int64_t>(longest);
}

void tabelleSortiere(guiWidget *w, int64_t col) {
  tk::Object *o = guiLocked([&] {
    GuiTableState &t = *guiStateAnyLocked<GuiTableState>(w);
    // Sorting the same column again reverses the direction; a different column always starts
    // ascending.
    if (col == t.sortCol) {
      t.sortAsc = !t.sortAsc;
    } else {
      t.sortCol = col;
      t.sortAsc = true;
    }
    // A row without this column sorts as the empty text. Comparison is by bytes, not by locale.
    auto key = [col](const std::vector<std::string> &r) -> std::string_view {
      return inside(col, r.size()) ? std::string_view(r[static_cast<size_t>(col)])
                                   : std::string_view();
    };
    // Equal texts keep their order both ways, so descending is no reversal of ascending.
    if (t.sortAsc) {
      std::stable_sort(t.rows.begin(), t.rows.end(),
                       [&](const auto &a, const auto &b) { return key(a) < key(b); });
    } else {
      std::stable_sort(t.rows.begin(), t.rows.end(),
                       [&](const auto &a, const auto &b) { return key(a) > key(b); });
    }
    // The object is returned under the lock and refreshed after it is released, the same order
    // every mutator in this file follows.
    return w->obj;
  });
  tableChangedLive(o);
}

extern "C" int64_t tolvo_gui_tabelle(uintptr_t cols) {
  rtEnter();
  return newTable(cols, false);
}

extern "C" int64_t tolvo_gui_tabelle_wählbar(uintptr_t cols) {
  rtEnter();
  return newTable(cols, true);
}

extern "C" int64_t tolvo_gui_zeile_anhängen(int64_t id, uintptr_t rowH) {
  rtEnter();
  std::vector<std::string> row = guiTextList(rowH);
  tk::Object *o = nullptr;
  guiWithAny<GuiTableState>(id, [&](guiWidget &w, GuiTableState &t) {
    // A short row is padded with empty cells to the column count, so every column can be read and
    // edited.
    if (row.size() < t.cols.size()) row.resize(t.cols.size());
    t.rows.push_back(std::move(row));
    o = w.obj;
  });
  tableChangedLive(o);
  return 0;
}

extern "C" int64_t tolvo_gui_zeile_entfernen(int64_t id, int64_t row) {
  rtEnter();
  tk::Object *o = nullptr;
  bool removed = false;
  guiWithAny<GuiTableState>(id, [&](guiWidget &w, GuiTableState &t) {
    // The selection is cleared only when a row was actually removed, both in the record and in the
    // live table; an index outside the table changes neither.
    removed = inside(row, t.rows.size());
    if (removed) {
      t.rows.erase(t.rows.begin() + row);
      t.selRow = t.selCol = -1;
    }
    o = w.obj;
  });
  if (auto *t = dynamic_cast<tk::Table *>(o); t != nullptr && removed) t->unselectAll();
  tableChangedLive(o);
  return 0;
}

extern "C" int64_t tolvo_gui_zeilen_anzahl(int64_t id) {
  rtEnter();
  return guiReadAny<GuiTableState>(id, int64_t{0}, [](guiWidget &, GuiTableState &t) {
    return static_cast<int64_t>(t.rows.size());
  });
}

extern "C" uintptr_t tolvo_gui_zell_wert(int64_t id, int64_t row, int64_t col) {
  rtEnter();
  std::string text;
  // A missing table or cell leaves text empty, so the program receives a new empty text.
  guiWithAny<GuiTableState>(id, [&](guiWidget &, GuiTableState &t) {
    if (const std::string *cell = cellLocked(t, row, col)) text = *cell;
  });
  return registerString(text);
}

extern "C" int64_t tolvo_gui_setze_zell_wert(int64_t id, int64_t row, int64_t col,
                                             uintptr_t textH) {
  rtEnter();
  // The text is copied out of the program's handle before the lock; a cell outside the table
  // silently drops it.
  std::string text = guiText(textH);
  tk::Object *o = nullptr;
  guiWithAny<GuiTableState>(id, [&](guiWidget &w, GuiTableState &t) {
    if (std::string *cell = cellLocked(t, row, col)) *cell = std::move(text);
    o = w.obj;
  });
  tableChangedLive(o);
  return 0;
}

extern "C" int64_t tolvo_gui_gewählte_zeile(int64_t id) {
  rtEnter();
  return guiReadAny<GuiTableState>(id, int64_t{-1},
                                   [](guiWidget &, GuiTableState &t) { return t.selRow; });
}

extern "C" int64_t tolvo_gui_gewählte_spalte(int64_t id) {
  rtEnter();
  return guiReadAny<GuiTableState>(id, int64_t{-1},
                                   [](guiWidget &, GuiTableState &t) { return t.selCol; });
}

extern "C" int64_t tolvo_gui_spalten_breite(int64_t id, int64_t col, double breite) {
  rtEnter();
  // NaN fails the test too.
  if (col < 0 || !(breite > 0)) return 0;
  auto width = static_cast<float>(breite);
  tk::Object *o = nullptr;
  guiWithAny<GuiTableState>(id, [&](guiWidget &w, GuiTableState &t) {
    // A column past the current column count is still stored and passed to the live table;
    // buildTable uses stored widths only for columns that have titles.
    t.colWidths[col] = width;
    o = w.obj;
  });
  if (auto *t = dynamic_cast<tk::Table *>(o)) t->setColumnWidth(col, width);
  return 0;
}

extern "C" int64_t tolvo_gui_bei_zell_auswahl(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::selectHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_bei_zell_änderung(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::changeHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_tabelle_sortierbar(int64_t id) {
  rtEnter();
  guiWith<GuiTableState>(id, [](guiWidget &, GuiTableState &t) {
    // Resetting sortCol means no arrow is shown at first. The flag is read only by buildTable, so
    // a table that is already built does not change.
    t.sortable = true;
    t.sortCol = -1;
  });
  return 0;
}

// ---- The live table ---------------------------------------------------------------------------

namespace {
void tableSize(tk::Table *self, int64_t &rows, int64_t &cols) {
  // Zero sizes are the answer when the record no longer exists, so the live table then shows
  // nothing.
  rows = cols = 0;
  guiWithAny<GuiTableState>(self->tag, [&](guiWidget &, GuiTableState &t) {
    rows = static_cast<int64_t>(t.rows.size());
    cols = static_cast<int64_t>(t.cols.size());
  });
}

tk::Object *inset(tk::Object *inner) {
  // Each cell is its real widget inside a padded container; innerOf undoes this wrapping.
  return new tk::Container(tk::paddedLayout(tk::themeSize("innerPadding")), {inner});
}

tk::Object *labelCell(tk::Table *) { return inset(new tk::Label("")); }
tk::Object *tapCell(tk::Table *) { return inset(new tk::TapItem()); }
tk::Object *entryCell(tk::Table *self) {
  auto *e = new CellEntry();
  e->table = self->tag;
  return inset(e);
}

tk::Object *innerOf(tk::Object *cell) {
  auto *c = dynamic_cast<tk::Container *>(cell);
  // A container with no children, or a cell that was not wrapped, is returned as it is.
  return c != nullptr && !c->children().empty() ? c->children().front() : cell;
}

void selectCellTask(int64_t table, int64_t packed) {
  int64_t r, c;
  tk::unpackCell(packed, r, c);
  // The table pointer and the packed row and column arrive as the task's two integers, made by
  // fillCell.
  reinterpret_cast<tk::Table *>(table)->select(r, c);
}

GuiHandler storeSelection(int64_t id, int64_t row, int64_t col, GuiHandler guiWidget::*slot) {
  GuiHandler fn = 0;
  // The selection is stored and the handler read in one locked step; the handler is called by the
  // caller after the lock is released, which guiCallHandler requires.
  guiWithAny<GuiTableState>(id, [&](guiWidget &w, GuiTableState &t) {
    t.selRow = row;
    t.selCol = col;
    fn = w.*slot;
  });
  return fn;
}

void doubleCellTask(int64_t table, int64_t packed) {
  // The double click first becomes the selection, so the handler reads the clicked cell through
  // the selection getters.
  int64_t r, c, id = reinterpret_cast<tk::Table *>(table)->tag;
  tk::unpackCell(packed, r, c);
  guiCallHandler(storeSelection(id, r, c, &guiWidget::doubleClickHandler), id);
}

// Stores an edited cell's text (when the cell still exists) and the selection; returns the
// handler to call.
GuiHandler storeEdit(CellEntry *e, int64_t row, int64_t col) {
  // The entry's text is read before guiMu is taken, so no toolkit call happens under the lock.
  std::string text = e->text();
  GuiHandler fn = 0;
  guiWithAny<GuiTableState>(e->table, [&](guiWidget &w, GuiTableState &t) {
    if (std::string *cell = cellLocked(t, row, col)) *cell = std::move(text);
    t.selRow = row;
    t.selCol = col;
    fn = w.changeHandler;
  });
  return fn;
}

void cellEditTask(int64_t entry, int64_t packed) {
  int64_t r, c;
  tk::unpackCell(packed, r, c);
  auto *e = reinterpret_cast<CellEntry *>(entry);
  guiCallHandler(storeEdit(e, r, c), e->table);
}

// Cells are reused for other positions, so every fill binds the callbacks again with the current
// packed row and column.
void fillCell(tk::Table *self, int64_t row, int64_t col, tk::Object *cell) {
  std::string text;
  guiWithAny<GuiTableState>(self->tag, [&](guiWidget &, GuiTableState &t) {
    if (const std::string *c = cellLocked(t, row, col)) text = *c;
  });
  tk::Object *inner = innerOf(cell);
  int64_t packed = tk::packCell(row, col);
  if (auto *e = dynamic_cast<CellEntry *>(inner)) {
    // Refilling never reports a change.
    e->setOnChanged({});
    e->setText(std::move(text));
    e->setOnChanged({cellEditTask, reinterpret_cast<int64_t>(e), packed});
    return;
  }
  if (auto *t = dynamic_cast<tk::TapItem *>(inner)) {
    t->setOnTap({selectCellTask, reinterpret_cast<int64_t>(self), packed});
    t->setOnDouble({doubleCellTask, reinterpret_cast<int64_t>(self), packed});
  }
  if (auto *l = dynamic_cast<tk::Label *>(inner)) l->setText(std::move(text));
}

tk::Object *headerCell(tk::Table *) { return inset(new tk::Label("")); }

void fillHeader(tk::Table *self, int64_t col, tk::Object *cell) {
  std::string title;
  bool titled = guiReadAny<GuiTableState>(self->tag, false, [&](guiWidget &, GuiTableState &t) {
    // A header cell past the titles keeps whatever label it already has.
    if (!inside(col, t.cols.size())) return false;
    title = t.cols[static_cast<size_t>(col)];
    return true;
  });
  if (!titled) return;
  if (auto *l = dynamic_cast<tk::Label *>(innerOf(cell))) l->setText(std::move(title));
}

void cellSelected(tk::Table *self, int64_t row, int64_t col) {
  guiCallHandler(storeSelection(self->tag, row, col, &guiWidget::selectHandler), self->tag);
}

// The title buttons of a sortable table; made once per build, never freed.
struct SortHeader {
  int64_t id;
  std::vector<tk::Button *> buttons;
};

void relabel(SortHeader *h) {
  std::vector<std::string> cols;
  int64_t sortCol = 0;
  bool asc = false;
  // The titles and sort state are copied under the lock and the buttons are changed after it; a
  // sortCol of -1 matches no column, so no arrow is shown.
  bool found = guiWithAny<GuiTableState>(h->id, [&](guiWidget &, GuiTableState &t) {
    cols = t.cols;
    sortCol = t.sortCol;
    asc = t.sortAsc;
  });
  if (!found) return;
  for (size_t c = 0; c < h->buttons.size(); c++) {
    std::string title = c < cols.size() ? cols[c] : std::string();
    if (static_cast<int64_t>(c) == sortCol) title += asc ? " ▲" : " ▼";
    h->buttons[c]->setText(std::move(title));
    h->buttons[c]->refresh();
  }
}

void sortTask(int64_t header, int64_t col) {
  auto *h = reinterpret_cast<SortHeader *>(header);
  // The record is looked up again by id because the table may have been removed since the button
  // was made; then nothing happens.
  guiWidget *w = guiGet(h->id);
  if (w == nullptr) return;
  tabelleSortiere(w, col);
  relabel(h);
}

tk::Object *buildTable(guiWidget *w) {
  bool readonly, doubles, sortable;
  int64_t id, rows;
  std::vector<float> widths;
  // A single locked snapshot of everything the build needs, so no toolkit object is made while
  // guiMu is held.
  guiLocked([&] {
    const GuiTableState &t = *guiStateLocked<GuiTableState>(w);
    readonly = t.tableReadonly;
    doubles = w->doubleClickHandler != 0;
    sortable = t.sortable;
    id = w->id;
    rows = static_cast<int64_t>(t.rows.size());
    for (size_t c = 0; c < t.cols.size(); c++) {
      auto it = t.colWidths.find(static_cast<int64_t>(c));
      // An explicit width wins; otherwise the width comes from the longest text, so a column of 10
      // bytes at most gets 118.
      widths.push_back(it != t.colWidths.end() ? it->second
                                               : colWidthFor(tableLongestLocked(t, c)));
    }
  });
  tk::Table::Callbacks cb;
  cb.size = tableSize;
  // An editable table gets entry cells; a read-only one gets tap cells only if a double-click
  // handler was already set when it was built, otherwise plain labels.
  cb.makeCell = !readonly ? entryCell : doubles ? tapCell : labelCell;
  cb.fillCell = fillCell;
  cb.makeHeader = headerCell;
  cb.fillHeader = fillHeader;
  cb.selected = cellSelected;
  auto *table = new tk::Table(id, cb, !sortable);
  guiStoreObject(w, table);
  for (size_t c = 0; c < widths.size(); c++)
    table->setColumnWidth(static_cast<int64_t>(c), widths[c]);
  tk::Object *wrapped = wrapMinHeight(table, tableHeightFor(rows));
  if (!sortable) return wrapped;

  // A sortable table gets a row of title buttons above it, each 34 high and as wide as its column,
  // so the titles stay aligned with the cells.
  auto *h = new SortHeader{id, {}};
  std::vector<tk::Object *> cells;
  for (size_t c = 0; c < widths.size(); c++) {
    auto *b = new tk::Button("", nullptr,
                             {sortTask, reinterpret_cast<int64_t>(h), static_cast<int64_t>(c)});
    b->setImportance(tk::Importance::low);
    b->setLeading(true);
    h->buttons.push_back(b);
    cells.push_back(new tk::Container(new fixedSizeLayout(widths[c], 34), {b}));
  }
  relabel(h);
  auto *row = new tk::Container(tk::boxLayout(true), cells);
  return new tk::Container(tk::borderLayout(row, nullptr, nullptr, nullptr), {row, wrapped});
}
}  // namespace

// Registers the builder at load time.
TOLVO_LOAD_INIT(guiTabelleInit) { guiRegisterBuilder(guiKindTable, buildTable); }
