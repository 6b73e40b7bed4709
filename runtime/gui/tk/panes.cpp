// The toolkit's interactive containers: scroll viewports, splits, tab sets and accordions.
// Their sizes and positions are plain layout code; drawing and the user's clicks and drags
// happen in draw, inside the window's ImGui frame, with ImGui ids pushed per object.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "gui/tk/font.h"
#include "gui/tk/tk.h"

namespace tk {
namespace {
// A scrolling axis of a viewport asks for no more than this, whatever its content needs.
constexpr float scrollMin = 32;   // smallest side of a viewport that scrolls that way
constexpr float scrollStep = 40;  // units per wheel notch
constexpr float iconSide = 20;    // tab icons are drawn this size

ImU32 imColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// One line of theme text with innerPadding above and below; tab bars and accordion headers share
// it.
float headerHeightFor() { return lineHeight(themeSize("text")) + 2 * themeSize("innerPadding"); }

// Always the theme's text size in the regular style; callers draw only when there is a draw list.
void drawText(DrawContext &ctx, const std::string &text, Vec at, Color c) {
  if (text.empty()) return;
  noteGlyphs(text);
  float size = themeSize("text");
  FontChoice fc = fontFor(size, TextStyle::regular);
  ctx.list->AddText(fc.font, fc.size, ImVec2(at.x, at.y), imColor(c), text.data(),
                    text.data() + text.size());
}

// An invisible button over a rectangle, its ImGui id from the owner and an index.
bool hitButton(const void *owner, int index, Vec at, Vec size) {
  // An empty rectangle creates no ImGui item and reports no click.
  if (size.x <= 0 || size.y <= 0) return false;
  // The owner's address and the index make the id unique per object and item, so two panes of one
  // kind do not share button state.
  ImGui::PushID(owner);
  ImGui::PushID(index);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  bool clicked = ImGui::InvisibleButton("##hit", ImVec2(size.x, size.y));
  ImGui::PopID();
  ImGui::PopID();
  return clicked;
}
}  // namespace

// ---- Scroll ---------------------------------------------------------------------------------

Scroll::Scroll(Object *content, ScrollDirection dir) : Container(nullptr, {content}), dir_(dir) {}

Vec Scroll::minSize() {
  // Vertical content 300 by 900 asks for 300 by 32: the scrolling axis stays at scrollMin and the
  // other takes the content's minimum.
  Vec m{scrollMin, scrollMin};
  Vec c = content()->minSize();
  if (dir_ == ScrollDirection::vertical) m.x = std::max(m.x, c.x);
  if (dir_ == ScrollDirection::horizontal) m.y = std::max(m.y, c.y);
  return m;
}

void Scroll::layout() {
  Vec view = size();
  Vec c = content()->minSize();
  Vec cs = view;
  // The content is at least the view on each axis and at least its own minimum on each scrolling
  // axis.
  if (dir_ != ScrollDirection::horizontal) cs.y = std::max(c.y, view.y);
  if (dir_ != ScrollDirection::vertical) cs.x = std::max(c.x, view.x);
  // Keeps the offset within what the content overhangs: a view 200 high over content 500 high
  // allows 0 to 300.
  offset_.x = std::clamp(offset_.x, 0.0f, std::max(0.0f, cs.x - view.x));
  offset_.y = std::clamp(offset_.y, 0.0f, std::max(0.0f, cs.y - view.y));
  content()->move({-offset_.x, -offset_.y});
  content()->resize(cs);
}

void Scroll::scrollTo(Vec o) {
  // layout clamps the offset, so any value may be passed.
  offset_ = o;
  layout();
  refresh();
}

void Scroll::draw(DrawContext &ctx, Vec at) {
  // Without a draw list the children are still visited, with no clipping, wheel or bars.
  if (ctx.list == nullptr) {
    Container::draw(ctx, at);
    return;
  }
  Vec s = size();
  ImGui::PushClipRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y), true);
  Container::draw(ctx, at);
  ImGui::PopClipRect();

  // Inner viewports are drawn first and take the wheel before this one sees it.
  ImGuiIO &io = ImGui::GetIO();
  Vec o = offset_;
  // The horizontal viewport turns both wheel axes into sideways scrolling; the others scroll
  // vertically, and both also sideways. Wheel up lowers the offset by 40 per notch, and the wheel
  // values are zeroed so viewports around this one do not scroll too.
  if (ImGui::IsMouseHoveringRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y))) {
    if (dir_ == ScrollDirection::horizontal) {
      o.x -= (io.MouseWheel + io.MouseWheelH) * scrollStep;
      io.MouseWheel = io.MouseWheelH = 0;
    } else {
      o.y -= io.MouseWheel * scrollStep;
      io.MouseWheel = 0;
      if (dir_ == ScrollDirection::both) {
        o.x -= io.MouseWheelH * scrollStep;
        io.MouseWheelH = 0;
      }
    }
  }

  // Bars along the right and bottom edges; dragging a bar moves its thumb with the pointer.
  Vec cs = content()->size();
  float bar = themeSize("scrollBar") / 2;
  Color col = themeColor("scrollBar");
  // Axis 0 is the vertical bar along the right edge, axis 1 the horizontal bar along the bottom; a
  // bar shows only when the content overhangs the view.
  for (int axis = 0; axis < 2; axis++) {
    float view = axis == 0 ? s.y : s.x, full = axis == 0 ? cs.y : cs.x;
    if (full <= view || view <= 0) continue;
    // The thumb is as long as the view's share of the content, at least twice the bar thickness:
    // view 200 over content 800 gives 50, and offset 300 places it at (200 - 50) * 300 / 600 = 75.
    float thumb = std::max(bar * 2, view * view / full);
    float off = axis == 0 ? o.y : o.x;
    float pos = (view - thumb) * off / (full - view);
    Vec tat = axis == 0 ? Vec{at.x + s.x - bar, at.y + pos} : Vec{at.x + pos, at.y + s.y - bar};
    Vec tsz = axis == 0 ? Vec{bar, thumb} : Vec{thumb, bar};
    ctx.list->AddRectFilled(ImVec2(tat.x, tat.y), ImVec2(tat.x + tsz.x, tat.y + tsz.y),
                            imColor(col), bar / 2);
    // The click result is unused; IsItemActive below tells whether the thumb is held.
    hitButton(this, axis, tat, tsz);
    if (ImGui::IsItemActive()) {
      float d = axis == 0 ? io.MouseDelta.y : io.MouseDelta.x;
      // The thumb's track maps onto the scrollable range: with a 150 track and a 600 range, a
      // pointer move of 10 gives 40. The floor of 1 avoids dividing by zero when the thumb fills
      // the track.
      float moved = d * (full - view) / std::max(1.0f, view - thumb);
      if (axis == 0) {
        o.y += moved;
      } else {
        o.x += moved;
      }
    }
  }
  // The content was already drawn at the old offset, so a new offset shows on the next frame.
  if (!(o == offset_)) scrollTo(o);
}

// ---- Split ----------------------------------------------------------------------------------

namespace {
// The gap between the two sides, which is also the dragging area.
float dividerThickness() { return 2 * layoutSpacing(); }
}  // namespace

Split::Split(bool horizontal, Object *leading, Object *trailing)
    : Container(nullptr, {leading, trailing}), horizontal_(horizontal) {}

Vec Split::minSize() {
  // The sides add up along the split axis with the divider between them; across it the larger one
  // counts.
  Vec a = children()[0]->minSize(), b = children()[1]->minSize();
  float d = dividerThickness();
  if (horizontal_) return {a.x + b.x + d, std::max(a.y, b.y)};
  return {std::max(a.x, b.x), a.y + b.y + d};
}

void Split::layout() {
  Object *a = children()[0], *b = children()[1];
  Vec s = size();
  float d = dividerThickness();
  float avail = std::max(0.0f, (horizontal_ ? s.x : s.y) - d);
  float aMin = horizontal_ ? a->minSize().x : a->minSize().y;
  float bMin = horizontal_ ? b->minSize().x : b->minSize().y;
  // Each side keeps its minimum where the space allows; the leading one wins otherwise.
  float lead = std::round(avail * static_cast<float>(offset_));
  // Avail 400 at offset 0.5 gives 200; with minimums 50 and 250 it becomes 150. With avail 100 and
  // minimums 80 and 60, the leading side takes 80.
  lead = std::max(aMin, std::min(lead, avail - bMin));
  lead = std::clamp(lead, 0.0f, avail);
  if (horizontal_) {
    a->move({0, 0});
    a->resize({lead, s.y});
    b->move({lead + d, 0});
    b->resize({avail - lead, s.y});
  } else {
    a->move({0, 0});
    a->resize({s.x, lead});
    b->move({0, lead + d});
    b->resize({s.x, avail - lead});
  }
}

void Split::setOffset(double o) {
  // NaN is ignored; other values are clamped to 0..1, though layout may still place the divider
  // elsewhere to keep the minimums.
  if (std::isnan(o)) return;
  offset_ = std::clamp(o, 0.0, 1.0);
  layout();
  refresh();
}

void Split::draw(DrawContext &ctx, Vec at) {
  Container::draw(ctx, at);
  if (ctx.list == nullptr) return;
  Vec s = size();
  float d = dividerThickness();
  Object *a = children()[0];
  // The divider sits right after the leading side's actual size.
  Vec dat = horizontal_ ? Vec{at.x + a->size().x, at.y} : Vec{at.x, at.y + a->size().y};
  Vec dsz = horizontal_ ? Vec{d, s.y} : Vec{s.x, d};
  // A short handle in the middle of the divider.
  Color col = themeColor("separator");
  Vec c{dat.x + dsz.x / 2, dat.y + dsz.y / 2};
  if (horizontal_) {
    ctx.list->AddRectFilled(ImVec2(c.x - 1, c.y - 12), ImVec2(c.x + 1, c.y + 12), imColor(col));
  } else {
    ctx.list->AddRectFilled(ImVec2(c.x - 12, c.y - 1), ImVec2(c.x + 12, c.y + 1), imColor(col));
  }
  hitButton(this, 0, dat, dsz);
  // A drag threshold of 0 makes the divider follow the pointer from the first movement while the
  // left button holds it.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
    float avail = (horizontal_ ? s.x : s.y) - d;
    if (avail > 0) {
      ImVec2 m = ImGui::GetIO().MousePos;
      // Subtracting half the divider keeps the pointer at the divider's centre.
      float lead = (horizontal_ ? m.x - at.x : m.y - at.y) - d / 2;
      setOffset(static_cast<double>(lead / avail));
    }
  }
}

// ---- Tabs -----------------------------------------------------------------------------------

Tabs::Tabs() : Container(nullptr, {}) {}

float Tabs::barHeight() const { return headerHeightFor(); }

namespace {
float tabWidth(const std::string &title, Bitmap *icon) {
  float pad = themeSize("innerPadding");
  float w = textSize(title, 0).x + 2 * pad;
  // The icon and the gap after it are added only when there is an icon; the gap is left out when
  // the title is empty.
  if (icon != nullptr) w += iconSide + (title.empty() ? 0 : themeSize("padding"));
  return w;
}
}  // namespace

// The width is the larger of all tabs side by side and the widest page; hidden pages count toward
// the minimum too.
Vec Tabs::minSize() {
  float bar = 0;
  for (size_t i = 0; i < titles_.size(); i++) bar += tabWidth(titles_[i], icons_[i]);
  Vec m{bar, 0};
  for (Object *o : children()) {
    Vec c = o->minSize();
    m.x = std::max(m.x, c.x);
    m.y = std::max(m.y, c.y);
  }
  m.y += barHeight() + layoutSpacing();
  return m;
}

void Tabs::layout() {
  Vec s = size();
  // Every page, shown or hidden, fills the area below the bar.
  float top = barHeight() + layoutSpacing();
  for (Object *o : children()) {
    o->move({0, top});
    o->resize({s.x, std::max(0.0f, s.y - top)});
  }
}

void Tabs::append(std::string title, Bitmap *icon, Object *content) {
  titles_.push_back(std::move(title));
  icons_.push_back(icon);
  // The first page appended becomes the selected one and stays visible; each later one starts
  // hidden. titles_, icons_ and the children stay index-aligned.
  if (selected_ >= 0) content->hide();
  add(content);
  if (selected_ < 0) selected_ = 0;
  relayout(this);
}

void Tabs::select(int index) {
  // An index out of range or already selected does nothing and queues no event.
  if (index < 0 || index >= count() || index == selected_) return;
  if (selected_ >= 0) children()[static_cast<size_t>(selected_)]->hide();
  selected_ = index;
  children()[static_cast<size_t>(index)]->show();
  layout();
  refresh();
  // The callback is queued with the new index as b, so it runs after the frame, not during select.
  if (onSelected_.fn != nullptr) queueEvent({onSelected_.fn, onSelected_.a, index});
}

void Tabs::draw(DrawContext &ctx, Vec at) {
  if (ctx.list != nullptr) {
    float h = barHeight(), pad = themeSize("innerPadding"), x = at.x;
    Color fg = themeColor("foreground"), accent = themeColor("primary");
    int clicked = -1;
    // Tabs are laid out left to right with no wrapping.
    for (int i = 0; i < count(); i++) {
      float w = tabWidth(titles_[static_cast<size_t>(i)], icons_[static_cast<size_t>(i)]);
      if (hitButton(this, i, {x, at.y}, {w, h})) clicked = i;
      // Asked right after hitButton so it refers to this tab's button.
      if (ImGui::IsItemHovered()) {
        ctx.list->AddRectFilled(ImVec2(x, at.y), ImVec2(x + w, at.y + h),
                                imColor(themeColor("hover")));
      }
      float tx = x + pad;
      if (Bitmap *p = icons_[static_cast<size_t>(i)]) {
        // The bitmap needs a texture before its id can be drawn.
        ensureTexture(p);
        float iy = at.y + (h - iconSide) / 2;
        ctx.list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(p->texture)),
                           ImVec2(tx, iy), ImVec2(tx + iconSide, iy + iconSide));
        tx += iconSide + themeSize("padding");
      }
      drawText(ctx, titles_[static_cast<size_t>(i)], {tx, at.y + pad},
               i == selected_ ? accent : fg);
      if (i == selected_) {
        ctx.list->AddRectFilled(ImVec2(x, at.y + h - 2), ImVec2(x + w, at.y + h), imColor(accent));
      }
      x += w;
    }
    // The click is applied after the loop, so every tab draws with the selection the frame started
    // with.
    if (clicked >= 0) select(clicked);
  }
  // Pages draw after the bar; only the selected page is visible.
  Container::draw(ctx, at);
}

// ---- Accordion ------------------------------------------------------------------------------

Accordion::Accordion() : Container(nullptr, {}) {}

float Accordion::headerHeight() const { return headerHeightFor(); }

Vec Accordion::minSize() {
  float arrow = themeSize("text");
  float pad = themeSize("innerPadding"), s = layoutSpacing();
  Vec m;
  for (size_t i = 0; i < titles_.size(); i++) {
    // The header's width is the text plus the arrow and three paddings: before the arrow, between
    // it and the text, and after. Closed details still count toward the width.
    m.x = std::max(m.x, textSize(titles_[i], 0).x + 3 * pad + arrow);
    m.y += headerHeight();
    if (i + 1 < titles_.size()) m.y += s;
    Object *d = children()[i];
    Vec c = d->minSize();
    m.x = std::max(m.x, c.x);
    if (open_[i]) m.y += s + c.y;
  }
  return m;
}

void Accordion::layout() {
  Vec size = this->size();
  float s = layoutSpacing(), y = 0;
  for (size_t i = 0; i < titles_.size(); i++) {
    // Each header is followed by spacing even when it is the last one.
    y += headerHeight() + s;
    Object *d = children()[i];
    // A closed detail keeps its old place; it is hidden and not drawn.
    if (!open_[i]) continue;
    float h = d->minSize().y;
    d->move({0, y});
    d->resize({size.x, h});
    y += h + s;
  }
}

void Accordion::append(std::string title, Object *detail) {
  titles_.push_back(std::move(title));
  open_.push_back(false);
  // A new section starts closed.
  detail->hide();
  add(detail);
  relayout(this);
}

void Accordion::open(int i) {
  if (i < 0 || i >= count()) return;
  // Opening one section closes every other, so open leaves exactly one section open.
  for (int j = 0; j < count(); j++) {
    bool o = j == i;
    open_[static_cast<size_t>(j)] = o;
    if (o) {
      children()[static_cast<size_t>(j)]->show();
    } else {
      children()[static_cast<size_t>(j)]->hide();
    }
  }
  relayout(this);
}

void Accordion::close(int i) {
  if (i < 0 || i >= count()) return;
  open_[static_cast<size_t>(i)] = false;
  children()[static_cast<size_t>(i)]->hide();
  relayout(this);
}

void Accordion::draw(DrawContext &ctx, Vec at) {
  if (ctx.list != nullptr) {
    float s = layoutSpacing(), pad = themeSize("innerPadding"), y = at.y;
    float arrow = themeSize("text"), w = size().x, h = headerHeight();
    Color fg = themeColor("foreground");
    int toggled = -1;
    for (int i = 0; i < count(); i++) {
      if (hitButton(this, i, {at.x, y}, {w, h})) toggled = i;
      // A hovered header uses the pressed colour; the others use the hover colour.
      Color bg = themeColor(ImGui::IsItemHovered() ? "pressed" : "hover");
      ctx.list->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + w, y + h), imColor(bg), 3);
      // A triangle pointing down when open, right when closed.
      float cx = at.x + pad + arrow / 2, cy = y + h / 2, r = arrow / 3;
      if (open_[static_cast<size_t>(i)]) {
        ctx.list->AddTriangleFilled(ImVec2(cx - r, cy - r / 2), ImVec2(cx + r, cy - r / 2),
                                    ImVec2(cx, cy + r / 2), imColor(fg));
      } else {
        ctx.list->AddTriangleFilled(ImVec2(cx - r / 2, cy - r), ImVec2(cx + r / 2, cy),
                                    ImVec2(cx - r / 2, cy + r), imColor(fg));
      }
      drawText(ctx, titles_[static_cast<size_t>(i)], {at.x + 2 * pad + arrow, y + pad}, fg);
      y += h + s;
      // The headers step over an open detail by its current size, matching where layout placed it.
      if (open_[static_cast<size_t>(i)]) y += children()[static_cast<size_t>(i)]->size().y + s;
    }
    // The toggle is applied after every header has drawn, so the frame draws the state it started
    // with.
    if (toggled >= 0) {
      if (open_[static_cast<size_t>(toggled)]) {
        close(toggled);
      } else {
        open(toggled);
      }
    }
  }
  Container::draw(ctx, at);
}

}  // namespace tk
