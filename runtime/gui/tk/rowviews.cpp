// Virtual lists, trees and tables on ImGui: a child window (or an ImGui table) over the
// object's rectangle, ImGui's list clipper picking the visible rows, and only those rows filled
// through the owner's callbacks and drawn. Clicks become queued events.
#include "gui/tk/rowviews.h"

#include <imgui.h>

#include <algorithm>
#include <climits>

namespace tk {
namespace {
ImU32 imColor(std::string_view role) {
  Color c = themeColor(role);
  return IM_COL32(c.r, c.g, c.b, c.a);
}

// The text line height plus the inner padding above and below; List and Tree rows use it as is,
// and Table adds one more padding on each side.
float standardRowHeight() { return lineHeight(themeSize("text")) + 2 * themeSize("innerPadding"); }

// ImGui's list clipper counts rows in an int, so counts are clamped to 0..INT_MAX: a negative
// count shows no rows, and a count of 5e9 shows INT_MAX.
int clampRows(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 0, INT_MAX)); }

// Colours of the rows' highlight and the view's background.
int pushRowColors() {
  // The caller must pop exactly these pushes: eight colours, whose count is the value returned,
  // and three style vars, which popRowColors pops by its fixed 3. A push added here must also
  // change the return value or that 3.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, imColor("inputBackground"));
  ImGui::PushStyleColor(ImGuiCol_Border, imColor("inputBorder"));
  ImGui::PushStyleColor(ImGuiCol_Header, imColor("selection"));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, imColor("hover"));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, imColor("selection"));
  ImGui::PushStyleColor(ImGuiCol_TableHeaderBg, imColor("headerBackground"));
  ImGui::PushStyleColor(ImGuiCol_TableBorderLight, imColor("separator"));
  ImGui::PushStyleColor(ImGuiCol_TableBorderStrong, imColor("separator"));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  return 8;
}

void popRowColors(int n) {
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(n);
}

// A row's or cell's object at its place in the current ImGui window.
void drawAt(Object *o, ImVec2 p, Vec size) {
  // Resized before drawing so that the object lays itself out to the row or cell it fills.
  o->resize(size);
  DrawContext inner{ImGui::GetWindowDrawList(), {p.x, p.y}};
  o->draw(inner, {p.x, p.y});
}

// A click on the last item: 1 for a tap, 2 for a double tap, 0 for none.
int clickOf(bool pressed) {
  if (!pressed) return 0;
  // A double click first reports 1 for its first click and then 2 for the second, so a double tap
  // on a row queues a tap before it.
  return ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) ? 2 : 1;
}

}  // namespace

// ---- List -----------------------------------------------------------------------------------

float List::rowHeight() { return standardRowHeight(); }

// Ten wide letters across and one row high.
Vec List::minSize() { return {textSize("MMMMMMMMMM", 0).x, rowHeight()}; }

void List::select(int64_t row) {
  // Rows outside 0..count() are ignored. A row already selected is still reported, after the
  // refresh.
  if (row < 0 || row >= count()) return;
  selected_ = row;
  refresh();
  if (cb_.selected != nullptr) cb_.selected(this, row);
}

// Goes through markSelected, so clearing the selection is never reported to the owner.
void List::unselectAll() { markSelected(-1); }

void List::markSelected(int64_t row) {
  // Any value below -1 means no selection. An unchanged row causes no refresh.
  if (row < -1) row = -1;
  if (row == selected_) return;
  selected_ = row;
  refresh();
}

Object *List::rowObject(int64_t row) {
  // Only the first pooled object is used. draw also shows its first visible row with it, so its
  // contents are overwritten here until the next frame fills it again.
  if (pool_.empty()) pool_.push_back(cb_.makeRow(this));
  Object *o = pool_[0];
  if (cb_.fillRow != nullptr) cb_.fillRow(this, row, o);
  return o;
}

void List::tapRow(int64_t row) {
  // The count is checked again because it may have changed between the frame that queued the tap
  // and this call.
  if (row < 0 || row >= count()) return;
  // The row object is filled for this row first, so the TapItem found carries that row's tasks.
  if (auto *t = dynamic_cast<TapItem *>(rowObject(row))) {
    t->tap();
  } else {
    select(row);
  }
}

void List::doubleTapRow(int64_t row) {
  if (row < 0 || row >= count()) return;
  if (auto *t = dynamic_cast<TapItem *>(rowObject(row))) t->doubleTap();
}

void List::scrollToRow(int64_t row) {
  scrollTo_ = row;
  refresh();
}

// The queued task holds the List pointer in its first word and the row in its second, so the List
// must still exist when the event runs.
void List::tapTask(int64_t self, int64_t row) { reinterpret_cast<List *>(self)->tapRow(row); }
void List::doubleTask(int64_t self, int64_t row) {
  reinterpret_cast<List *>(self)->doubleTapRow(row);
}

void List::draw(DrawContext &ctx, Vec at) {
  // Reset first, so a frame without a draw list reports zero rows drawn.
  drawn_ = 0;
  if (ctx.list == nullptr) return;
  int n = clampRows(count());
  float rh = rowHeight();
  int colours = pushRowColors();
  // The List's address as ID scope keeps the "##r" rows of separate lists apart.
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  if (ImGui::BeginChild("##list", ImVec2(size().x, size().y), true)) {
    if (scrollTo_ >= 0) {
      // A pending scroll is applied once, inside the child so that the child scrolls. For example,
      // row 10 with 24-pixel rows scrolls to y = 240.
      ImGui::SetScrollY(static_cast<float>(scrollTo_) * rh);
      scrollTo_ = -1;
    }
    float w = ImGui::GetContentRegionAvail().x;
    ImGuiListClipper clip;
    clip.Begin(n, rh);
    // Counts visible rows across all clipper steps, so each on-screen position keeps its own
    // pooled object. The pool grows to the largest number of rows ever visible at once.
    size_t slot = 0;
    while (clip.Step()) {
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; i++, slot++) {
        ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::PushID(i);
        // The selectable covers the whole row, and the row object is then drawn over it at p, the
        // cursor position taken before the selectable moved it.
        bool pressed = ImGui::Selectable("##r", selected_ == i,
                                         ImGuiSelectableFlags_AllowDoubleClick, ImVec2(w, rh));
        ImGui::PopID();
        // The click is only queued: the tap runs after the frame, never while ImGui is drawing.
        if (int c = clickOf(pressed))
          queueEvent({c == 2 ? doubleTask : tapTask, reinterpret_cast<int64_t>(this), i});
        if (slot >= pool_.size()) pool_.push_back(cb_.makeRow(this));
        Object *o = pool_[slot];
        if (cb_.fillRow != nullptr) cb_.fillRow(this, i, o);
        drawAt(o, p, {w, rh});
        drawn_++;
      }
    }
  }
  // EndChild is called whether or not BeginChild returned true, as ImGui requires.
  ImGui::EndChild();
  ImGui::PopID();
  popRowColors(colours);
}

// ---- Tree -----------------------------------------------------------------------------------

float Tree::rowHeight() { return standardRowHeight(); }

// Adds room for two indent steps beside ten letters.
Vec Tree::minSize() { return {textSize("MMMMMMMMMM", 0).x + 2 * indent(), rowHeight()}; }

// Depth first, children in order, with a stack of its own: a program can hang its nodes as
// deep as it likes, and the rows go as deep as they are open.
std::vector<Tree::Row> Tree::rows() {
  std::vector<Row> out;
  // Without a children callback the tree shows nothing.
  if (cb_.children == nullptr) return out;
  struct Level {
    std::string id;
    std::vector<std::string> kids;
    size_t next;
  };
  std::vector<Level> levels;
  // Root "" starts on the path, so a node with the id "" is never listed. If A lists A among its
  // children, the inner A is skipped, which keeps a cycle from looping.
  std::set<std::string> path{""};  // the ids of the open levels, a node's ancestors
  levels.push_back({"", cb_.children(this, ""), 0});
  while (!levels.empty()) {
    Level &l = levels.back();
    // When a level has no more children, its id leaves the path and its parent's walk resumes.
    if (l.next == l.kids.size()) {
      path.erase(l.id);
      levels.pop_back();
      continue;
    }
    // Copied by value: the push_back below may reallocate levels and leave l dangling.
    std::string k = l.kids[l.next++];
    if (path.count(k) != 0) continue;
    // Children are asked for even on closed nodes, only to know whether the node is a branch.
    std::vector<std::string> kids = cb_.children(this, k);
    bool branch = !kids.empty();
    // Children of the root are at depth 0, their children at depth 1, and so on.
    out.push_back({k, static_cast<int>(levels.size() - 1), branch});
    if (branch && isOpen(k)) {
      path.insert(k);
      levels.push_back({std::move(k), std::move(kids), 0});
    }
  }
  return out;
}

void Tree::select(const std::string &id) {
  // No range check, and a repeated id is reported again.
  selected_ = id;
  refresh();
  if (cb_.selected != nullptr) cb_.selected(this, selected_);
}

void Tree::unselect() {
  if (selected_.empty()) return;
  selected_.clear();
  refresh();
}

void Tree::tapRow(size_t row, bool onArrow) {
  // Holds nothing of its own: the selection report may leave by a jump.
  if (shown_.empty()) shown_ = rows();
  // The row index refers to shown_ as the queuing frame built it. After a toggle, shown_ is
  // rebuilt so that later queued taps index the new rows.
  if (row >= shown_.size()) return;
  if (onArrow && shown_[row].branch) {
    if (isOpen(shown_[row].id)) {
      close(shown_[row].id);
    } else {
      open(shown_[row].id);
    }
    shown_ = rows();
  } else {
    select(shown_[row].id);
  }
}

// Like List::rowObject: fills and returns the first pooled object, the same one draw uses for its
// first visible node.
Object *Tree::nodeObject(const Row &r) {
  if (pool_.empty()) pool_.push_back(cb_.makeNode(this));
  if (cb_.fillNode != nullptr) cb_.fillNode(this, r.id, pool_[0]);
  return pool_[0];
}

void Tree::tapTask(int64_t self, int64_t packed) {
  // Packed as row * 2 + onArrow, so for example 11 is row 5 with its arrow hit.
  reinterpret_cast<Tree *>(self)->tapRow(static_cast<size_t>(packed >> 1), (packed & 1) != 0);
}

void Tree::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  // Rebuilt on every frame so that the taps this frame queues index these rows.
  shown_ = rows();
  float rh = rowHeight(), ind = indent();
  int colours = pushRowColors();
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  if (ImGui::BeginChild("##tree", ImVec2(size().x, size().y), true)) {
    float w = ImGui::GetContentRegionAvail().x;
    ImGuiListClipper clip;
    clip.Begin(clampRows(static_cast<int64_t>(shown_.size())), rh);
    size_t slot = 0;
    ImU32 fg = imColor("foreground");
    while (clip.Step()) {
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; i++, slot++) {
        const Row &r = shown_[static_cast<size_t>(i)];
        ImVec2 p = ImGui::GetCursorScreenPos();
        // Each depth level indents by one step: depth 2 with a 20-pixel indent starts at p.x + 40.
        float x = p.x + static_cast<float>(r.depth) * ind;
        ImGui::PushID(i);
        bool pressed = ImGui::Selectable("##n", r.id == selected_, 0, ImVec2(w, rh));
        ImGui::PopID();
        if (pressed) {
          // Any press left of x + ind counts as on the arrow, including the indent area of the
          // node's ancestors.
          bool onArrow = ImGui::GetIO().MousePos.x < x + ind;
          queueEvent({tapTask, reinterpret_cast<int64_t>(this),
                      static_cast<int64_t>(i) * 2 + (onArrow ? 1 : 0)});
        }
        ImDrawList *dl = ImGui::GetWindowDrawList();
        if (r.branch) {
          // The arrow sits centred in its indent cell, with a half size of a quarter indent (5
          // pixels for 20). It points down when open and right when closed.
          float cx = x + ind / 2, cy = p.y + rh / 2, s = ind / 4;
          if (isOpen(r.id)) {
            dl->AddTriangleFilled(ImVec2(cx - s, cy - s / 2), ImVec2(cx + s, cy - s / 2),
                                  ImVec2(cx, cy + s), fg);
          } else {
            dl->AddTriangleFilled(ImVec2(cx - s / 2, cy - s), ImVec2(cx + s, cy),
                                  ImVec2(cx - s / 2, cy + s), fg);
          }
        }
        if (slot >= pool_.size()) pool_.push_back(cb_.makeNode(this));
        Object *o = pool_[slot];
        if (cb_.fillNode != nullptr) cb_.fillNode(this, r.id, o);
        // The object takes the width left after the indent and the arrow, never less than zero.
        drawAt(o, ImVec2(x + ind, p.y), {std::max(0.0f, w - (x + ind - p.x)), rh});
      }
    }
  }
  ImGui::EndChild();
  ImGui::PopID();
  popRowColors(colours);
}

// ---- Table ----------------------------------------------------------------------------------

float Table::rowHeight() { return standardRowHeight() + 2 * themeSize("innerPadding"); }

Vec Table::minSize() {
  float w = 0;
  for (float c : widths_) w += c;
  // Widths that were never set count as 0 here, while columnWidth treats them as 80. The width is
  // capped at 400, and the height is two rows with a header, one without.
  return {std::min(w, 400.0f), rowHeight() * (header_ ? 2 : 1)};
}

void Table::setColumnWidth(int64_t col, float w) {
  // !(w > 0) also rejects NaN. Columns skipped over are stored as 0 and read back as the 80
  // default.
  if (col < 0 || !(w > 0)) return;
  if (static_cast<size_t>(col) >= widths_.size()) widths_.resize(static_cast<size_t>(col) + 1, 0);
  widths_[static_cast<size_t>(col)] = w;
  // Changes the ID the table is drawn under, so ImGui starts a fresh table state that takes the
  // new widths instead of the widths it kept.
  widthGen_++;
  refresh();
}

float Table::columnWidth(int64_t col) const {
  if (col < 0 || static_cast<size_t>(col) >= widths_.size() ||
      widths_[static_cast<size_t>(col)] <= 0)
    return 80;
  return widths_[static_cast<size_t>(col)];
}

void Table::select(int64_t row, int64_t col) {
  int64_t rows = 0, cols = 0;
  if (cb_.size != nullptr) cb_.size(this, rows, cols);
  // Without a size callback both counts stay 0, so no cell can be selected.
  if (row < 0 || row >= rows || col < 0 || col >= cols) return;
  selRow_ = row;
  selCol_ = col;
  refresh();
  if (cb_.selected != nullptr) cb_.selected(this, row, col);
}

void Table::unselectAll() {
  if (selRow_ < 0 && selCol_ < 0) return;
  selRow_ = selCol_ = -1;
  refresh();
}

// The TapItem inside a cell object (itself or the child of its inset container), or null.
static TapItem *tapItemIn(Object *o) {
  // Looks only at the object itself and at its direct children.
  if (auto *t = dynamic_cast<TapItem *>(o)) return t;
  if (auto *c = dynamic_cast<Container *>(o)) {
    for (Object *k : c->children()) {
      if (auto *t = dynamic_cast<TapItem *>(k)) return t;
    }
  }
  return nullptr;
}

static bool holdsEntry(Object *o) {
  if (dynamic_cast<Entry *>(o) != nullptr) return true;
  if (auto *c = dynamic_cast<Container *>(o)) {
    for (Object *k : c->children()) {
      if (dynamic_cast<Entry *>(k) != nullptr) return true;
    }
  }
  return false;
}

void Table::tapCell(int64_t row, int64_t col) {
  if (TapItem *t = tapItemIn(cellObject(row, col))) {
    t->tap();
  } else {
    select(row, col);
  }
}

void Table::doubleTapCell(int64_t row, int64_t col) {
  if (TapItem *t = tapItemIn(cellObject(row, col))) t->doubleTap();
}

Object *Table::cellObject(int64_t row, int64_t col) {
  Slot *free = nullptr;
  // Prefers the slot already showing this cell. Failing that, it takes the first slot not stamped
  // during the current draw. With frame_ = 6, a slot stamped 4 is free (4 + 1 < 6) and one stamped
  // 6 is not.
  for (Slot &s : slots_) {
    if (s.row == row && s.col == col) {
      free = &s;
      break;
    }
    if (free == nullptr && s.frame + 1 < frame_) free = &s;
  }
  if (free == nullptr) {
    // A new slot starts with frame 0 and is stamped just below.
    slots_.push_back({row, col, cb_.makeCell(this), 0});
    free = &slots_.back();
  }
  free->row = row;
  free->col = col;
  free->frame = frame_;
  // The object may have shown another cell before, so it is refilled on every call.
  if (cb_.fillCell != nullptr) cb_.fillCell(this, row, col, free->o);
  return free->o;
}

Object *Table::headerObject(int64_t col) {
  while (headers_.size() <= static_cast<size_t>(col)) headers_.push_back(cb_.makeHeader(this));
  Object *o = headers_[static_cast<size_t>(col)];
  if (cb_.fillHeader != nullptr) cb_.fillHeader(this, col, o);
  return o;
}

void Table::scrollToRow(int64_t row) {
  scrollTo_ = row;
  refresh();
}

void Table::tapTask(int64_t self, int64_t packed) {
  int64_t r, c;
  unpackCell(packed, r, c);
  reinterpret_cast<Table *>(self)->tapCell(r, c);
}

void Table::doubleTask(int64_t self, int64_t packed) {
  int64_t r, c;
  unpackCell(packed, r, c);
  reinterpret_cast<Table *>(self)->doubleTapCell(r, c);
}

// Whether the columns, their cell padding and borders fit beside the vertical bar (when the
// rows need one).
bool Table::columnsFit(int64_t cols, int64_t rows) {
  const ImGuiStyle &style = ImGui::GetStyle();
  float need = 2;  // the outer borders
  // With the row style's zero cell padding, three 80-pixel columns need 2 + 3 × 81 = 245 pixels,
  // each column adding 1 for its border.
  for (int64_t c = 0; c < cols; c++) need += columnWidth(c) + 2 * style.CellPadding.x + 1;
  float rowsH = static_cast<float>(clampRows(rows) + (header_ ? 1 : 0)) * rowHeight();
  // The vertical bar's width is taken off only when all rows plus the header are taller than the
  // table.
  float avail = size().x - (rowsH > size().y ? style.ScrollbarSize : 0);
  return need <= avail;
}

void Table::draw(DrawContext &ctx, Vec at) {
  drawn_ = 0;
  if (ctx.list == nullptr) return;
  // Advancing by 2 is what makes slots not reused this draw count as free in cellObject.
  frame_ += 2;
  int64_t rows = 0, cols = 0;
  if (cb_.size != nullptr) cb_.size(this, rows, cols);
  // At most 64 columns, which keeps the per-cell IDs c + r * 64 below distinct.
  if (cols <= 0 || cols > 64) cols = std::clamp<int64_t>(cols, 0, 64);
  if (cols == 0) return;
  float rh = rowHeight();
  int colours = pushRowColors();
  ImGui::PushID(this);
  ImGui::PushID(widthGen_);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                          ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit;
  // Scrolling sideways, and its bar, only for columns wider than the table.
  if (!columnsFit(cols, rows)) flags |= ImGuiTableFlags_ScrollX;
  if (ImGui::BeginTable("##table", static_cast<int>(cols), flags, ImVec2(size().x, size().y))) {
    for (int64_t c = 0; c < cols; c++)
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, columnWidth(c));
    if (header_) {
      // The header row stays in place while the rows scroll.
      ImGui::TableSetupScrollFreeze(0, 1);
      ImGui::TableNextRow(ImGuiTableRowFlags_Headers, rh);
      for (int64_t c = 0; c < cols; c++) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        ImVec2 p = ImGui::GetCursorScreenPos();
        // The header background is painted by hand under the header object, which draws straight
        // into the draw list.
        ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + columnWidth(c), p.y + rh),
                                                  imColor("headerBackground"));
        drawAt(headerObject(c), p, {columnWidth(c), rh});
        // The header object submits no ImGui item, so the dummy gives the cell its size.
        ImGui::Dummy(ImVec2(columnWidth(c), rh));
      }
    }
    if (scrollTo_ >= 0) {
      // Set inside the table, so the table's own scroll region moves, to row × row height.
      ImGui::SetScrollY(static_cast<float>(scrollTo_) * rh);
      scrollTo_ = -1;
    }
    ImGuiListClipper clip;
    clip.Begin(clampRows(rows), rh);
    while (clip.Step()) {
      for (int r = clip.DisplayStart; r < clip.DisplayEnd; r++) {
        ImGui::TableNextRow(0, rh);
        for (int64_t c = 0; c < cols; c++) {
          ImGui::TableSetColumnIndex(static_cast<int>(c));
          ImVec2 p = ImGui::GetCursorScreenPos();
          Object *o = cellObject(r, c);
          Vec cs{columnWidth(c), rh};
          // Cells holding an entry get no selectable, so the entry takes the clicks. For other
          // cells the cursor goes back to p so that the object draws over the selectable.
          if (!holdsEntry(o)) {
            ImGui::PushID(static_cast<int>(c) + r * 64);
            bool pressed =
                ImGui::Selectable("##c", selRow_ == r && selCol_ == c,
                                  ImGuiSelectableFlags_AllowDoubleClick, ImVec2(cs.x, cs.y));
            ImGui::PopID();
            if (int k = clickOf(pressed)) {
              queueEvent(
                  {k == 2 ? doubleTask : tapTask, reinterpret_cast<int64_t>(this), packCell(r, c)});
            }
            ImGui::SetCursorScreenPos(p);
          }
          drawAt(o, p, cs);
          // After an entry, the cursor is put below the row before the zero-height dummy records
          // the cell's width.
          if (holdsEntry(o)) ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + rh));
          ImGui::Dummy(ImVec2(cs.x, 0));
        }
        // Counts rows, not cells.
        drawn_++;
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopID();
  ImGui::PopID();
  popRowColors(colours);
}

}  // namespace tk
