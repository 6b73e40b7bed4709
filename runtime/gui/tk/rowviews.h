// Virtual lists, trees and tables: they keep no data of their own and ask their owner, through
// plain callbacks with the owner's word (`tag`), for sizes and for the text of each row, node or
// cell they show. Only the visible rows are filled and drawn, whatever the count.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "gui/tk/tk.h"
#include "gui/tk/widgets.h"

namespace tk {

// A label that answers a single tap and a double tap with tasks of its own; a missing task
// makes the tap do nothing.
class TapItem : public Label {
 public:
  TapItem() : Label("") {}
  void setOnTap(Task t) { onTap_ = t; }
  void setOnDouble(Task t) { onDouble_ = t; }
  // What a tap and a double tap do (run at once; call them after the frame).
  void tap() {
    if (onTap_.fn != nullptr) onTap_.fn(onTap_.a, onTap_.b);
  }
  void doubleTap() {
    if (onDouble_.fn != nullptr) onDouble_.fn(onDouble_.a, onDouble_.b);
  }

 private:
  Task onTap_, onDouble_;
};

// Rows of one height, scrolled vertically; at most one selected. A tap on a row selects it,
// unless the row is a TapItem, which answers taps itself.
// A cell's row and column in one task word (columns below 2^20).
inline int64_t packCell(int64_t row, int64_t col) { return (row << 20) | (col & 0xFFFFF); }
inline void unpackCell(int64_t packed, int64_t &row, int64_t &col) {
  row = packed >> 20;
  col = packed & 0xFFFFF;
}

class List;
class Tree;
class Table;

class List : public Object {
 public:
  struct Callbacks {
    int64_t (*count)(List *self) = nullptr;
    Object *(*makeRow)(List *self) = nullptr;
    void (*fillRow)(List *self, int64_t row, Object *o) = nullptr;
    void (*selected)(List *self, int64_t row) = nullptr;
  };
  List(int64_t tag, Callbacks cb) : tag(tag), cb_(cb) {}
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  int64_t count() const { return cb_.count != nullptr ? cb_.count(const_cast<List *>(this)) : 0; }
  float rowHeight();
  // Selects a row and reports it (also when it was selected); a row outside does nothing.
  void select(int64_t row);
  void unselectAll();
  // Shows a row as the selected one without reporting it (-1 for none): the owner's selection
  // moved or was cleared.
  void markSelected(int64_t row);
  int64_t selected() const { return selected_; }
  // What a click and a double click on a row do, as the frame's events queue them.
  void tapRow(int64_t row);
  void doubleTapRow(int64_t row);
  // The row object showing a row, filled now (made on first use, reused for other rows later).
  Object *rowObject(int64_t row);
  // Rows filled and drawn by the last frame; for the tests and the benchmark.
  int64_t lastDrawnRows() const { return drawn_; }
  void scrollToRow(int64_t row);
  // Whether `cols` columns fit the table's width, so that no horizontal bar is shown.
  bool columnsFit(int64_t cols, int64_t rows);
  const int64_t tag;

 private:
  static void tapTask(int64_t self, int64_t row);
  static void doubleTask(int64_t self, int64_t row);
  Callbacks cb_;
  int64_t selected_ = -1;
  std::vector<Object *> pool_;  // row objects by visible slot
  int64_t drawn_ = 0;
  int64_t scrollTo_ = -1;
};

// Nodes by id under parents ("" is the invisible root); a node is a branch when it has
// children. Branches open and close by a tap on their arrow; a tap elsewhere selects the node.
class Tree : public Object {
 public:
  struct Callbacks {
    std::vector<std::string> (*children)(Tree *self, const std::string &id) = nullptr;
    Object *(*makeNode)(Tree *self) = nullptr;
    void (*fillNode)(Tree *self, const std::string &id, Object *o) = nullptr;
    void (*selected)(Tree *self, const std::string &id) = nullptr;
  };
  Tree(int64_t tag, Callbacks cb) : tag(tag), cb_(cb) {}
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  // The shown rows: ids and depths of the open part of the tree, in order. A node that is its
  // own ancestor is not shown again under itself.
  struct Row {
    std::string id;
    int depth;
    bool branch;
  };
  std::vector<Row> rows();
  void open(const std::string &id) {
    open_.insert(id);
    refresh();
  }
  void close(const std::string &id) {
    open_.erase(id);
    refresh();
  }
  bool isOpen(const std::string &id) const { return open_.count(id) != 0; }
  void select(const std::string &id);
  // Shows no node as selected, without a report.
  void unselect();
  const std::string &selected() const { return selected_; }
  // What a tap on a shown row does: on the arrow of a branch it opens or closes it.
  void tapRow(size_t row, bool onArrow);
  float rowHeight();
  float indent() const { return 20; }
  Object *nodeObject(const Row &r);
  const int64_t tag;

 private:
  static void tapTask(int64_t self, int64_t packed);
  Callbacks cb_;
  std::set<std::string> open_;
  std::string selected_;
  std::vector<Object *> pool_;
  std::vector<Row> shown_;  // rows of the last frame, for the queued taps
};

// A grid of cells under an optional title row, scrolled both ways, columns of set widths. Each
// cell object is made by the owner; a tap on a cell selects it, unless the cell holds a TapItem
// (or an entry, which takes the input).
class Table : public Object {
 public:
  struct Callbacks {
    void (*size)(Table *self, int64_t &rows, int64_t &cols) = nullptr;
    Object *(*makeCell)(Table *self) = nullptr;
    void (*fillCell)(Table *self, int64_t row, int64_t col, Object *o) = nullptr;
    Object *(*makeHeader)(Table *self) = nullptr;
    void (*fillHeader)(Table *self, int64_t col, Object *o) = nullptr;
    void (*selected)(Table *self, int64_t row, int64_t col) = nullptr;
  };
  Table(int64_t tag, Callbacks cb, bool showHeader) : tag(tag), cb_(cb), header_(showHeader) {}
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  void setColumnWidth(int64_t col, float w);
  float columnWidth(int64_t col) const;
  bool showsHeader() const { return header_; }
  float rowHeight();
  void select(int64_t row, int64_t col);
  // Shows no cell as selected, without a report.
  void unselectAll();
  int64_t selectedRow() const { return selRow_; }
  int64_t selectedCol() const { return selCol_; }
  void tapCell(int64_t row, int64_t col);
  void doubleTapCell(int64_t row, int64_t col);
  // The cell object showing a cell, filled now. Objects are kept per cell while it is shown
  // and handed to other cells once it is not.
  Object *cellObject(int64_t row, int64_t col);
  Object *headerObject(int64_t col);
  int64_t lastDrawnRows() const { return drawn_; }
  void scrollToRow(int64_t row);
  // Whether `cols` columns fit the table's width, so that no horizontal bar is shown.
  bool columnsFit(int64_t cols, int64_t rows);
  const int64_t tag;

 private:
  struct Slot {
    int64_t row, col;
    Object *o;
    uint64_t frame;
  };
  static void tapTask(int64_t self, int64_t packed);
  static void doubleTask(int64_t self, int64_t packed);
  Callbacks cb_;
  bool header_;
  std::vector<float> widths_;
  std::vector<Slot> slots_;
  std::vector<Object *> headers_;
  uint64_t frame_ = 0;
  int widthGen_ = 0;
  int64_t selRow_ = -1, selCol_ = -1;
  int64_t drawn_ = 0;
  int64_t scrollTo_ = -1;
};

}  // namespace tk
