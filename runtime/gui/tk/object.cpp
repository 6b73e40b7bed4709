// Toolkit objects: the base object, containers with their layouts, labels and rectangles.
#include <imgui.h>

#include <algorithm>

#include "gui/tk/font.h"
#include "gui/tk/tk.h"

namespace tk {

// ---- Object ---------------------------------------------------------------------------------

void Object::refresh() {
  // Only asks the window that holds this object to redraw; an object with no window does nothing.
  if (Window *w = window()) w->requestRedraw();
}

void Object::resize(Vec s) {
  // Returning on an unchanged size keeps layout from running, so relayout passes stop at children
  // whose size stays the same.
  if (s == size_) return;
  size_ = s;
  layout();
}

// A repeated call with the current state asks for no redraw.
void Object::setHidden(bool h) {
  if (h == hidden_) return;
  hidden_ = h;
  refresh();
}

// Adds the position of each ancestor up to the root: at (5,5) in a container at (10,20) inside a
// root at (0,30), the result is (15,55).
Vec Object::absolutePosition() const {
  Vec p = pos_;
  for (const Container *c = parent_; c != nullptr; c = c->parent_) {
    p.x += c->pos_.x;
    p.y += c->pos_.y;
  }
  return p;
}

// Only the topmost object of a tree carries rootOf_, so every object answers with its root's
// window.
Window *Object::window() const {
  const Object *o = this;
  while (o->parent_ != nullptr) o = o->parent_;
  return o->rootOf_;
}

// ---- Layouts --------------------------------------------------------------------------------

namespace {
// Gives every child, hidden ones included, the whole area at the origin; the minimum counts only
// visible children, taking the largest on each axis.
class StackLayout : public Layout {
 public:
  Vec minSize(const std::vector<Object *> &objects) override {
    Vec m;
    for (Object *o : objects) {
      if (!o->visible()) continue;
      Vec s = o->minSize();
      m.x = std::max(m.x, s.x);
      m.y = std::max(m.y, s.y);
    }
    return m;
  }
  void layout(const std::vector<Object *> &objects, Vec size) override {
    for (Object *o : objects) {
      o->move({0, 0});
      o->resize(size);
    }
  }
};

class PaddedLayout : public Layout {
 public:
  explicit PaddedLayout(float m) : m_(m) {}
  Vec minSize(const std::vector<Object *> &objects) override {
    Vec m;
    for (Object *o : objects) {
      if (!o->visible()) continue;
      Vec s = o->minSize();
      m.x = std::max(m.x, s.x);
      m.y = std::max(m.y, s.y);
    }
    // Margin 8 with a widest and tallest visible child of 100 by 20 gives 116 by 36.
    return {m.x + 2 * m_, m.y + 2 * m_};
  }
  void layout(const std::vector<Object *> &objects, Vec size) override {
    for (Object *o : objects) {
      o->move({m_, m_});
      // Clamped at zero when the area is smaller than the two margins.
      o->resize({std::max(0.0f, size.x - 2 * m_), std::max(0.0f, size.y - 2 * m_)});
    }
  }

 private:
  float m_;
};
}  // namespace

Layout *stackLayout() {
  // One shared instance for every stack, created on first use and never freed.
  static Layout *l = new StackLayout();
  return l;
}

// Each call makes a new layout, since the margin is part of it.
Layout *paddedLayout(float margin) { return new PaddedLayout(margin); }

// ---- Container ------------------------------------------------------------------------------

Container::Container(Layout *layout, std::vector<Object *> children)
    : layout_(layout), children_(std::move(children)) {
  // Only links the children; nothing is laid out until the container gets a size.
  for (Object *c : children_) c->parent_ = this;
}

Vec Container::minSize() {
  // Without a layout the children are placed by hand and ask for nothing.
  return layout_ != nullptr ? layout_->minSize(children_) : Vec{};
}

void Container::layout() {
  if (layout_ != nullptr) layout_->layout(children_, size());
}

// The new child is placed at once and the window asked to redraw.
void Container::add(Object *child) {
  child->parent_ = this;
  children_.push_back(child);
  layout();
  refresh();
}

void Container::setChildren(std::vector<Object *> children) {
  // The old children are unlinked before the new ones are linked, so a child kept in both lists
  // ends up linked to this container.
  for (Object *c : children_) c->parent_ = nullptr;
  children_ = std::move(children);
  for (Object *c : children_) c->parent_ = this;
  layout();
  refresh();
}

void Container::draw(DrawContext &ctx, Vec at) {
  // Clips only when clipping is on and there is a draw list, to the smaller of the size and
  // clipLimit_ on each axis, intersected with the clip already in force.
  bool clip = clips_ && ctx.list != nullptr;
  if (clip) {
    Vec s{std::min(size().x, clipLimit_.x), std::min(size().y, clipLimit_.y)};
    ctx.list->PushClipRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y), true);
  }
  // Children draw in list order, so later ones cover earlier ones; positions are relative to this
  // container.
  for (Object *c : children_) {
    if (!c->visible()) continue;
    Vec p = c->position();
    c->draw(ctx, {at.x + p.x, at.y + p.y});
  }
  if (clip) ctx.list->PopClipRect();
}

Container *newStack(std::vector<Object *> children) {
  return new Container(stackLayout(), std::move(children));
}

void relayout(Object *o) {
  // Lays out o and then each ancestor in turn, so a change in o's minimum size reaches the
  // containers above it; one redraw follows.
  for (Object *p = o; p != nullptr; p = p->parent()) p->layout();
  o->refresh();
}

// ---- Label ----------------------------------------------------------------------------------

Label::Label(std::string text, float size, TextStyle style)
    : text_(std::move(text)), size_(size), style_(style) {}

Vec Label::minSize() {
  // The text's size plus innerPadding on every side.
  float pad = themeSize("innerPadding");
  Vec t = textSize(text_, size_, style_);
  return {t.x + 2 * pad, t.y + 2 * pad};
}

void Label::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  relayout(this);
}

static ImU32 toImColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void Label::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr || text_.empty()) return;
  float pad = themeSize("innerPadding");
  float size = size_ > 0 ? size_ : themeSize("text");
  FontChoice fc = fontFor(size, style_);
  Vec t = textSize(text_, size_, style_);
  // Centres the text vertically, but never closer than the padding to the top edge.
  float y = at.y + std::max(pad, (this->size().y - t.y) / 2);
  ctx.list->AddText(fc.font, fc.size, ImVec2(at.x + pad, y), toImColor(themeColor("foreground")),
                    text_.data(), text_.data() + text_.size());
}

// ---- Rect -----------------------------------------------------------------------------------

Rect::Rect(Color f, float r, Color s, float sw) : fill(f), stroke(s), radius(r), strokeWidth(sw) {}

void Rect::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  ImVec2 a(at.x, at.y), b(at.x + size().x, at.y + size().y);
  if (fill.a != 0) ctx.list->AddRectFilled(a, b, toImColor(fill), radius);
  if (strokeWidth > 0 && stroke.a != 0) {
    // The stroke is inset by half its width so it stays inside the rectangle: width 2 on a
    // rectangle from 0 to 100 strokes from 1 to 99.
    float h = strokeWidth / 2;
    ctx.list->AddRect(ImVec2(a.x + h, a.y + h), ImVec2(b.x - h, b.y - h), toImColor(stroke), radius,
                      0, strokeWidth);
  }
}

}  // namespace tk
