// Tables: the state of a table record and what the other GUI files and the tests use of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gui/model.h"

// A table's state: titles, rows of cells, the selected cell, column widths and sorting.
struct GuiTableState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindTable; }
  std::vector<std::string> cols;
  std::vector<std::vector<std::string>> rows;
  int64_t selRow = -1;
  int64_t selCol = -1;
  bool tableReadonly = false;
  std::map<int64_t, float> colWidths;
  bool sortable = false;
  int64_t sortCol = 0;
  bool sortAsc = false;
};

// Greatest byte length among the title and the cells of a column; with guiMu held.
int64_t tableLongestLocked(const GuiTableState &t, size_t col);
// Sorts the rows stably by the texts of a column (a missing cell is ""): ascending when the
// column differs from the last sorted one, else in the other direction than last time. Takes
// guiMu; refreshes a live table after releasing it.
void tabelleSortiere(guiWidget *w, int64_t col);
