// The toolkit's layouts: boxes with spacers, grids, the border layout, centring and tile grids.
// Hidden objects take no space and no spacing.
#include <algorithm>
#include <cmath>

#include "gui/tk/tk.h"

namespace tk {

// The gap between neighbouring visible objects in box and grid layouts, and between an edge and
// the centre of the border layout. It is read from the theme on every call, so a new theme applies
// at the next layout.
float layoutSpacing() { return themeSize("padding"); }

namespace {
// Spacers have no minimum length of their own; instead they split whatever length is left over
// along a box.
bool isSpacer(Object *o) { return dynamic_cast<Spacer *>(o) != nullptr; }

// Stacks visible objects along one axis (left to right when h_ is true, else top to bottom). Each
// object gets its minimum length along the axis and the full size across it.
class BoxLayout : public Layout {
 public:
  explicit BoxLayout(bool h) : h_(h) {}

  // Sums the minimum lengths along the axis and takes the largest minimum across it. Spacers add
  // neither length nor spacing. Example: a horizontal box with widths 40 and 60 and spacing 4
  // gives an along length of 104.
  Vec minSize(const std::vector<Object *> &objects) override {
    float along = 0, across = 0;
    int n = 0;
    for (Object *o : objects) {
      if (!o->visible() || isSpacer(o)) continue;
      Vec m = o->minSize();
      along += h_ ? m.x : m.y;
      across = std::max(across, h_ ? m.y : m.x);
      n++;
    }
    // Gaps are counted only between two or more objects, so one or zero objects get no spacing.
    if (n > 1) along += layoutSpacing() * static_cast<float>(n - 1);
    return h_ ? Vec{along, across} : Vec{across, along};
  }

  // The first pass measures the non-spacer objects and counts the spacers. The second pass places
  // everything, in order, at a running position.
  void layout(const std::vector<Object *> &objects, Vec size) override {
    float space = layoutSpacing();
    float total = 0;
    int n = 0, spacers = 0;
    for (Object *o : objects) {
      if (!o->visible()) continue;
      if (isSpacer(o)) {
        spacers++;
        continue;
      }
      Vec m = o->minSize();
      total += h_ ? m.x : m.y;
      n++;
    }
    float avail = h_ ? size.x : size.y;
    // extra is the length left after the objects and their gaps. It is negative when the box is
    // smaller than its minimum; then spacers get 0 and the objects run past the end.
    float extra = avail - total - (n > 1 ? space * static_cast<float>(n - 1) : 0);
    // Example: 200 available, objects totalling 96, two objects with spacing 4 gives extra 100.
    // Two spacers then get 50 each.
    float spacerLen = spacers > 0 ? std::max(0.0f, extra) / static_cast<float>(spacers) : 0;
    float pos = 0;
    for (Object *o : objects) {
      if (!o->visible()) continue;
      if (isSpacer(o)) {
        // A spacer advances pos by its own length only. An object also adds the spacing after
        // itself (the step at the end of the loop).
        o->move(h_ ? Vec{pos, 0} : Vec{0, pos});
        o->resize(h_ ? Vec{spacerLen, size.y} : Vec{size.x, spacerLen});
        pos += spacerLen;
        continue;
      }
      Vec m = o->minSize();
      float len = h_ ? m.x : m.y;
      o->move(h_ ? Vec{pos, 0} : Vec{0, pos});
      o->resize(h_ ? Vec{len, size.y} : Vec{size.x, len});
      pos += len + space;
    }
  }

 private:
  bool h_;
};

// Filters out hidden objects and keeps their order. The grids number cells by position in this
// list, so a hidden object leaves no empty cell.
std::vector<Object *> visibleOf(const std::vector<Object *> &objects) {
  std::vector<Object *> v;
  for (Object *o : objects) {
    if (o->visible()) v.push_back(o);
  }
  return v;
}

// Puts visible objects row by row into cols_ columns of equal cells.
class GridLayout : public Layout {
 public:
  // Clamped to at least one column, so rowsFor and the divisions and modulos below never divide by
  // zero.
  explicit GridLayout(int cols) : cols_(std::max(1, cols)) {}

  // Rounds up: 7 objects in 3 columns need 3 rows.
  int rowsFor(size_t n) const {
    return static_cast<int>((n + static_cast<size_t>(cols_) - 1) / static_cast<size_t>(cols_));
  }

  // Every cell is as large as the largest minimum of any visible object. The column count is
  // capped by the object count, so 2 objects in a 4-column grid need only 2 cells of width.
  Vec minSize(const std::vector<Object *> &objects) override {
    std::vector<Object *> v = visibleOf(objects);
    if (v.empty()) return {};
    Vec cell;
    for (Object *o : v) {
      Vec m = o->minSize();
      cell.x = std::max(cell.x, m.x);
      cell.y = std::max(cell.y, m.y);
    }
    int cols = std::min(cols_, static_cast<int>(v.size()));
    int rows = rowsFor(v.size());
    float s = layoutSpacing();
    return {cell.x * static_cast<float>(cols) + s * static_cast<float>(cols - 1),
            cell.y * static_cast<float>(rows) + s * static_cast<float>(rows - 1)};
  }

  void layout(const std::vector<Object *> &objects, Vec size) override {
    std::vector<Object *> v = visibleOf(objects);
    if (v.empty()) return;
    int rows = rowsFor(v.size());
    float s = layoutSpacing();
    // Divides the full width among all cols_ columns, however few objects there are. Example:
    // width 100, 3 columns, spacing 5 gives cw = (100 - 10) / 3 = 30. Sizes smaller than the
    // spacing clamp to 0.
    float cw = (size.x - s * static_cast<float>(cols_ - 1)) / static_cast<float>(cols_);
    float ch = (size.y - s * static_cast<float>(rows - 1)) / static_cast<float>(rows);
    cw = std::max(0.0f, cw);
    ch = std::max(0.0f, ch);
    for (size_t i = 0; i < v.size(); i++) {
      int c = static_cast<int>(i % static_cast<size_t>(cols_));
      int r = static_cast<int>(i / static_cast<size_t>(cols_));
      // Object i goes to column i % cols_ and row i / cols_. Example: i = 4 with 3 columns lands
      // in column 1, row 1.
      v[i]->move({static_cast<float>(c) * (cw + s), static_cast<float>(r) * (ch + s)});
      v[i]->resize({cw, ch});
    }
  }

 private:
  int cols_;
};

// Up to four edge objects surround a centre; any edge may be null. Every object that is not an
// edge fills the centre.
class BorderLayout : public Layout {
 public:
  BorderLayout(Object *t, Object *b, Object *l, Object *r) : t_(t), b_(b), l_(l), r_(r) {}

  // A null edge or a hidden edge takes no space and no spacing.
  bool shown(Object *o) const { return o != nullptr && o->visible(); }
  bool isEdge(Object *o) const { return o == t_ || o == b_ || o == l_ || o == r_; }

  // The centre needs the largest minimum of the visible non-edge objects. Left and right add their
  // width plus spacing. Top and bottom add their height plus spacing, and they widen the result if
  // they are wider than the middle row.
  Vec minSize(const std::vector<Object *> &objects) override {
    float s = layoutSpacing();
    Vec m;
    for (Object *o : objects) {
      if (!o->visible() || isEdge(o)) continue;
      Vec c = o->minSize();
      m.x = std::max(m.x, c.x);
      m.y = std::max(m.y, c.y);
    }
    // Sides are added before top and bottom, so the top and bottom widths are compared against the
    // whole middle row, side columns included.
    for (Object *e : {l_, r_}) {
      if (!shown(e)) continue;
      Vec c = e->minSize();
      m.x += c.x + s;
      m.y = std::max(m.y, c.y);
    }
    for (Object *e : {t_, b_}) {
      if (!shown(e)) continue;
      Vec c = e->minSize();
      m.x = std::max(m.x, c.x);
      m.y += c.y + s;
    }
    return m;
  }

  // Top and bottom span the full width. Left and right fill the height between them, and the
  // centre gets the rest. Example: size 300 by 200, a top 20 high and spacing 4 gives top = 24 for
  // everything below it.
  void layout(const std::vector<Object *> &objects, Vec size) override {
    float s = layoutSpacing();
    float top = 0, bottom = size.y, left = 0, right = size.x;
    if (shown(t_)) {
      float h = t_->minSize().y;
      t_->move({0, 0});
      t_->resize({size.x, h});
      top = h + s;
    }
    if (shown(b_)) {
      float h = b_->minSize().y;
      b_->move({0, size.y - h});
      b_->resize({size.x, h});
      bottom = size.y - h - s;
    }
    // Clamped because top and bottom can overlap when the size is below the minimum.
    float midH = std::max(0.0f, bottom - top);
    if (shown(l_)) {
      float w = l_->minSize().x;
      l_->move({0, top});
      l_->resize({w, midH});
      left = w + s;
    }
    if (shown(r_)) {
      float w = r_->minSize().x;
      r_->move({size.x - w, top});
      r_->resize({w, midH});
      right = size.x - w - s;
    }
    // Visibility is not checked here. Every non-edge object gets the same centre rectangle, so
    // several centre objects overlap.
    for (Object *o : objects) {
      if (isEdge(o)) continue;
      o->move({left, top});
      o->resize({std::max(0.0f, right - left), midH});
    }
  }

 private:
  Object *t_, *b_, *l_, *r_;
};

// Each object is kept at its minimum size and centred. The minimum is the largest minimum among
// the visible objects.
class CenterLayout : public Layout {
 public:
  Vec minSize(const std::vector<Object *> &objects) override {
    Vec m;
    for (Object *o : objects) {
      if (!o->visible()) continue;
      Vec c = o->minSize();
      m.x = std::max(m.x, c.x);
      m.y = std::max(m.y, c.y);
    }
    return m;
  }
  void layout(const std::vector<Object *> &objects, Vec size) override {
    for (Object *o : objects) {
      Vec m = o->minSize();
      // When the size is below the object's minimum, the offset goes negative and the object
      // overhangs evenly on both sides. Example: size 100 with minimum 40 gives x = 30.
      o->move({(size.x - m.x) / 2, (size.y - m.y) / 2});
      o->resize(m);
    }
  }
};

// Remembers the rows of its last layout, so that its minimum height grows with the rows the
// width it was given needs.
class GridWrapLayout : public Layout {
 public:
  // cell_ is the fixed size given to every object, whatever its own minimum.
  explicit GridWrapLayout(Vec cell) : cell_(cell) {}

  // The width is a single cell, so the layout can shrink to one column. The height comes from the
  // rows of the last layout, so before any layout it reports one row.
  Vec minSize(const std::vector<Object *> &objects) override {
    if (visibleOf(objects).empty()) return {};
    float s = layoutSpacing();
    return {cell_.x, cell_.y * static_cast<float>(rows_) + s * static_cast<float>(rows_ - 1)};
  }

  void layout(const std::vector<Object *> &objects, Vec size) override {
    float s = layoutSpacing();
    float x = 0, y = 0;
    int rows = 1;
    bool first = true;
    for (Object *o : visibleOf(objects)) {
      // The first object is always placed at x = 0, so a width below one cell still gives one
      // object per row. Example: width 100, cell 40, spacing 5 places objects at 0 and 45; the
      // next would start at 90, and 90 + 40 > 100, so it wraps.
      if (!first && x + cell_.x > size.x) {
        x = 0;
        y += cell_.y + s;
        rows++;
      }
      first = false;
      o->move({x, y});
      o->resize(cell_);
      x += cell_.x + s;
    }
    // Stored for minSize. An empty list also stores 1.
    rows_ = rows;
  }

 private:
  Vec cell_;
  int rows_ = 1;
};
}  // namespace

// Box layouts hold nothing but their direction, so each call returns one shared instance per
// direction. These instances are created once and never freed.
Layout *boxLayout(bool horizontal) {
  static Layout *h = new BoxLayout(true);
  static Layout *v = new BoxLayout(false);
  return horizontal ? h : v;
}

// Grid, border and wrap layouts keep their own state (columns, edges, rows), so each call makes a
// new one.
Layout *gridLayout(int columns) { return new GridLayout(columns); }

Layout *borderLayout(Object *top, Object *bottom, Object *left, Object *right) {
  return new BorderLayout(top, bottom, left, right);
}

Layout *centerLayout() {
  // One shared instance, as centring keeps no state.
  static Layout *l = new CenterLayout();
  return l;
}

Layout *gridWrapLayout(Vec cell) { return new GridWrapLayout(cell); }

}  // namespace tk
