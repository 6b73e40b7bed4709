// Buttons, hyperlinks, cards, icons, separators and the minimum-height wrapper; image textures
// and word wrapping shared with the other widgets.
#include "gui/tk/widgets.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "core/env.h"
#include "gui/tk/font.h"

namespace tk {
namespace {
ImU32 imColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

UrlOpener desktopOpener = nullptr;
UrlOpener urlOpener = nullptr;

// Event handler queued by Hyperlink::tap: the first argument carries the link's address as an
// integer, and the second is unused. The URL is read when the event runs after the frame, and an
// empty URL opens nothing.
void openTask(int64_t link, int64_t) {
  auto *h = reinterpret_cast<Hyperlink *>(link);
  if (!h->url().empty()) openUrl(h->url());
}

// Lays out its objects over the whole container and gives the container a fixed minimum height.
class MinHeightLayout : public Layout {
 public:
  explicit MinHeightLayout(float h) : h_(h) {}
  // The width is the widest object's minimum width, while the height is h_ whatever the objects
  // ask for. For example, minimum sizes (40,10) and (60,80) with h_ 50 give (60,50).
  Vec minSize(const std::vector<Object *> &objects) override {
    Vec m{0, h_};
    for (Object *o : objects) m.x = std::max(m.x, o->minSize().x);
    return m;
  }
  void layout(const std::vector<Object *> &objects, Vec size) override {
    // Every object is placed at the origin with the full size, so the objects overlap one another.
    for (Object *o : objects) {
      o->move({0, 0});
      o->resize(size);
    }
  }

 private:
  float h_;
};

// Title, subtitle, then the content below them inside the card's padding.
class CardLayout : public Layout {
 public:
  // The layout reads the title, subtitle and header height from the card each time it runs.
  explicit CardLayout(Card *c) : card_(c) {}
  Vec minSize(const std::vector<Object *> &objects) override;
  void layout(const std::vector<Object *> &objects, Vec size) override;
  Card *card_;
};
}  // namespace

// ---- Images ---------------------------------------------------------------------------------

void ensureTexture(Bitmap *img) {
  // A nonzero texture means the bitmap is already uploaded, so the upload happens once. A bitmap
  // with no pixels never gets a texture.
  if (img->texture != 0 || img->width <= 0 || img->height <= 0) return;
  img->texture = uploadTexture(0, img->rgba.data(), img->width, img->height, true);
}

void drawImage(DrawContext &ctx, Bitmap *img, Vec at, Vec box) {
  if (ctx.list == nullptr || img == nullptr || img->width <= 0 || img->height <= 0) return;
  ensureTexture(img);
  // The smaller of the two ratios keeps the whole image inside the box. For example, a 200x100
  // image in a 50x50 box scales by 0.25 to 50x25 and is offset 12.5 down so it is centred.
  float scale = std::min(box.x / img->width, box.y / img->height);
  float w = img->width * scale, h = img->height * scale;
  float x = at.x + (box.x - w) / 2, y = at.y + (box.y - h) / 2;
  // ImGui's texture ID is pointer-sized, so the integer handle is widened through intptr_t first.
  ctx.list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(img->texture)),
                     ImVec2(x, y), ImVec2(x + w, y + h));
}

// ---- Button ---------------------------------------------------------------------------------

Color importanceColor(Importance i) {
  // High, danger, warning and success map to theme accent colours. Medium falls through to the
  // "button" colour after the switch, as does any value not listed.
  switch (i) {
    case Importance::high:
      return themeColor("primary");
    case Importance::danger:
      return themeColor("error");
    case Importance::warning:
      return themeColor("warning");
    case Importance::success:
      return themeColor("success");
    case Importance::low:
      // Fully transparent: draw skips the fill when alpha is 0.
      return {0, 0, 0, 0};
    case Importance::medium:
      break;
  }
  return themeColor("button");
}

Button::Button(std::string text, Bitmap *icon, Task onTap)
    : text_(std::move(text)), icon_(icon), onTap_(onTap) {}

Vec Button::minSize() {
  float pad = themeSize("innerPadding");
  Vec t = textSize(text_, 0);
  // The height is at least one line, so an empty caption still keeps a text row.
  float h = std::max(t.y, lineHeight(0));
  float w = t.x;
  if (icon_ != nullptr) {
    float is = themeSize("iconInline");
    h = std::max(h, is);
    // The gap between icon and text is added only when both exist.
    w += is + (text_.empty() ? 0 : themeSize("padding"));
  }
  // innerPadding is added on every side.
  return {w + 2 * pad, h + 2 * pad};
}

void Button::setText(std::string t) {
  // Equal text returns early, so no relayout is requested.
  if (t == text_) return;
  text_ = std::move(t);
  relayout(this);
}

void Button::setImportance(Importance i) {
  importance_ = i;
  // Importance changes colours only, not minSize, so a refresh is enough and no relayout is
  // needed.
  refresh();
}

// The tap runs later as a queued event, not inside draw.
void Button::tap() { queueEvent(onTap_); }

void Button::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  Vec s = size();
  // Pushing the widget's address makes each button's ImGui ID distinct, even though every button
  // uses the same label.
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  // The invisible button covers the whole widget and is kept at least 1 pixel in each direction,
  // since ImGui does not accept a zero-sized item.
  bool clicked =
      ImGui::InvisibleButton("##knopf", ImVec2(std::max(1.0f, s.x), std::max(1.0f, s.y)));
  bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  ImGui::PopID();
  float r = themeSize("inputRadius");
  ImVec2 a(at.x, at.y), b(at.x + s.x, at.y + s.y);
  Color fill = importanceColor(importance_);
  if (fill.a != 0) ctx.list->AddRectFilled(a, b, imColor(fill), r);
  // The pressed overlay takes precedence over hover, and both are drawn over the importance fill.
  if (held) {
    ctx.list->AddRectFilled(a, b, imColor(themeColor("pressed")), r);
  } else if (hovered) {
    ctx.list->AddRectFilled(a, b, imColor(themeColor("hover")), r);
  }
  // Buttons with accent fills (high, danger, warning, success) get white text. Medium and low use
  // the theme foreground.
  bool strong = importance_ != Importance::medium && importance_ != Importance::low;
  Color fg = strong ? Color{255, 255, 255, 255} : themeColor("foreground");
  Vec t = textSize(text_, 0);
  float is = icon_ != nullptr ? themeSize("iconInline") : 0;
  float gap = icon_ != nullptr && !text_.empty() ? themeSize("padding") : 0;
  // When centred, the icon, gap and text are centred as one block, clamped so that overflowing
  // content starts at the left edge. For example, width 100 with text 40, icon 16 and gap 8 starts
  // at at.x + 18.
  float x =
      leading_ ? at.x + themeSize("padding") : at.x + std::max(0.0f, (s.x - (t.x + is + gap)) / 2);
  if (icon_ != nullptr) {
    drawImage(ctx, icon_, {x, at.y + (s.y - is) / 2}, {is, is});
    x += is + gap;
  }
  if (!text_.empty()) {
    FontChoice fc = fontFor(themeSize("text"), TextStyle::regular);
    ctx.list->AddText(fc.font, fc.size, ImVec2(x, at.y + (s.y - t.y) / 2), imColor(fg),
                      text_.data(), text_.data() + text_.size());
  }
  if (clicked) tap();
}

// ---- Word wrapping --------------------------------------------------------------------------

std::vector<std::string> wrapLines(std::string_view text, float width, float size,
                                   TextStyle style) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass handles one paragraph ending at a '\n' or at the end of the text. A trailing line
  // feed therefore yields a final empty line.
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view para =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    size_t i = 0;
    bool any = false;
    // The `<=` lets an empty paragraph run once and produce an empty line. Consecutive blanks give
    // empty words, which are rejoined with single blanks, so runs of spaces are kept.
    while (i <= para.size()) {
      size_t sp = para.find(' ', i);
      std::string_view word =
          para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
      std::string candidate = any ? line + " " + std::string(word) : std::string(word);
      // The first word of a line is always taken, so a word wider than the width stands alone. For
      // example, if "aa bb" fits but "aa bb cc" does not, "aa bb" is pushed and "cc" starts the
      // next line.
      if (any && textSize(candidate, size, style).x > width) {
        lines.push_back(line);
        line = std::string(word);
      } else {
        line = candidate;
      }
      any = true;
      if (sp == std::string_view::npos) break;
      i = sp + 1;
    }
    // The last line of each paragraph is pushed, even when it is empty.
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// ---- Hyperlink ------------------------------------------------------------------------------

void setDesktopUrlOpener(UrlOpener fn) { desktopOpener = fn; }
void setUrlOpener(UrlOpener fn) { urlOpener = fn; }
void openUrl(const std::string &url) {
  // An opener set with setUrlOpener takes precedence over the desktop's opener.
  UrlOpener fn = urlOpener != nullptr ? urlOpener : desktopOpener;
  if (fn != nullptr) fn(url);
}

bool parseUrl(std::string_view t) {
  if (t.empty()) return false;
  for (unsigned char c : t) {
    // Blanks, control characters and DEL reject the text.
    if (c <= 0x20 || c == 0x7f) return false;
  }
  size_t colon = t.find(':');
  size_t stop = t.find_first_of("/?#");
  // With no colon, or with a "/", "?" or "#" before the colon, the text is taken as a reference
  // without a scheme and accepted without further checks. For example, "a/b:c" is true.
  if (colon == std::string_view::npos || (stop != std::string_view::npos && stop < colon))
    return true;
  auto alpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The scheme must be non-empty and start with a letter. For example, ":x" and "1a:x" are false.
  if (colon == 0 || !alpha(static_cast<unsigned char>(t[0]))) return false;
  for (size_t i = 1; i < colon; i++) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Hyperlink::Hyperlink(std::string text, std::string url)
    : text_(std::move(text)), url_(std::move(url)) {}

Vec Hyperlink::minSize() {
  float pad = themeSize("innerPadding");
  Vec t = textSize(text_, 0);
  return {t.x + 2 * pad, t.y + 2 * pad};
}

// The link's address travels as an integer inside the event, and openTask reads the URL when the
// event runs.
void Hyperlink::tap() { queueEvent({openTask, reinterpret_cast<int64_t>(this), 0}); }

void Hyperlink::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  Vec s = size();
  float pad = themeSize("innerPadding");
  Vec t = textSize(text_, 0);
  ImGui::PushID(this);
  // The clickable area covers only the text inside the padding, not the whole widget.
  ImGui::SetCursorScreenPos(ImVec2(at.x + pad, at.y + pad));
  bool clicked =
      ImGui::InvisibleButton("##verweis", ImVec2(std::max(1.0f, t.x), std::max(1.0f, t.y)));
  ImGui::PopID();
  FontChoice fc = fontFor(themeSize("text"), TextStyle::regular);
  // The text is centred vertically but never placed closer than pad to the top.
  float y = at.y + std::max(pad, (s.y - t.y) / 2);
  ImU32 col = imColor(themeColor("hyperlink"));
  ctx.list->AddText(fc.font, fc.size, ImVec2(at.x + pad, y), col, text_.data(),
                    text_.data() + text_.size());
  // The underline runs along the bottom of the text in the link colour.
  ctx.list->AddLine(ImVec2(at.x + pad, y + t.y), ImVec2(at.x + pad + t.x, y + t.y), col);
  if (clicked) tap();
}

// ---- Card -----------------------------------------------------------------------------------

namespace {
// These fixed font sizes are used alike by minSize, headerHeight and draw, so the measured and
// drawn header agree.
constexpr float cardTitleSize = 24, cardSubtitleSize = 18;

Vec CardLayout::minSize(const std::vector<Object *> &objects) {
  float pad = themeSize("innerPadding");
  Vec m{0, 0};
  for (Object *o : objects) {
    // Hidden objects do not count toward the card's minimum size.
    if (!o->visible()) continue;
    Vec s = o->minSize();
    m.x = std::max(m.x, s.x);
    m.y = std::max(m.y, s.y);
  }
  m.x = std::max({m.x, textSize(card_->title(), cardTitleSize, TextStyle::bold).x,
                  textSize(card_->subtitle(), cardSubtitleSize).x});
  // Both axes add 2*pad on each side, and the height also adds the header. For example, with pad
  // 4, content 100x20 and header 30, the result is 116x66.
  return {m.x + 4 * pad, m.y + card_->headerHeight() + 4 * pad};
}

void CardLayout::layout(const std::vector<Object *> &objects, Vec size) {
  float pad = themeSize("innerPadding");
  // The content starts below the header, matching draw, whose title also starts 2*pad from the
  // top.
  float top = 2 * pad + card_->headerHeight();
  for (Object *o : objects) {
    o->move({2 * pad, top});
    // The size is clamped at zero, so a card smaller than its padding gives its content an empty
    // size rather than a negative one.
    o->resize({std::max(0.0f, size.x - 4 * pad), std::max(0.0f, size.y - top - 2 * pad)});
  }
}
}  // namespace

Card::Card(std::string title, std::string subtitle, Object *content)
    : Container(new CardLayout(this),
                content != nullptr ? std::vector<Object *>{content} : std::vector<Object *>{}),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      content_(content) {
  // The layout only keeps the pointer; it asks the card for its texts when it runs.
}

float Card::headerHeight() const {
  float pad = themeSize("innerPadding");
  float h = 0;
  // Each present line adds its height plus pad, the same advance draw uses between title and
  // subtitle.
  if (!title_.empty()) h += textSize(title_, cardTitleSize, TextStyle::bold).y + pad;
  if (!subtitle_.empty()) h += textSize(subtitle_, cardSubtitleSize).y + pad;
  return h;
}

void Card::draw(DrawContext &ctx, Vec at) {
  if (ctx.list != nullptr) {
    Vec s = size();
    float pad = themeSize("innerPadding");
    // The shadow is the same rounded rectangle shifted 2 right and 3 down, drawn before the
    // background so that only its offset edge shows.
    ctx.list->AddRectFilled(ImVec2(at.x + 2, at.y + 3), ImVec2(at.x + s.x + 2, at.y + s.y + 3),
                            imColor(themeColor("shadow")), 6);
    ctx.list->AddRectFilled(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y),
                            imColor(themeColor("overlayBackground")), 6);
    float y = at.y + 2 * pad;
    ImU32 fg = imColor(themeColor("foreground"));
    if (!title_.empty()) {
      FontChoice fc = fontFor(cardTitleSize, TextStyle::bold);
      ctx.list->AddText(fc.font, fc.size, ImVec2(at.x + 2 * pad, y), fg, title_.data(),
                        title_.data() + title_.size());
      y += textSize(title_, cardTitleSize, TextStyle::bold).y + pad;
    }
    if (!subtitle_.empty()) {
      FontChoice fc = fontFor(cardSubtitleSize, TextStyle::regular);
      ctx.list->AddText(fc.font, fc.size, ImVec2(at.x + 2 * pad, y), fg, subtitle_.data(),
                        subtitle_.data() + subtitle_.size());
    }
  }
  // The objects are drawn after the card background, and this step runs even without a draw list.
  Container::draw(ctx, at);
}

// ---- Icon and separator ---------------------------------------------------------------------

Icon::Icon(Bitmap *img) : img_(img) {}

Vec Icon::minSize() {
  float s = themeSize("iconInline");
  return {s, s};
}

void Icon::draw(DrawContext &ctx, Vec at) {
  Vec s = size();
  // The image is drawn into the largest centred square that fits the widget.
  float side = std::min(s.x, s.y);
  drawImage(ctx, img_, {at.x + (s.x - side) / 2, at.y + (s.y - side) / 2}, {side, side});
}

Vec Separator::minSize() {
  float t = themeSize("separatorThickness");
  return {t, t};
}

void Separator::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  Vec s = size();
  ctx.list->AddRectFilled(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y),
                          imColor(themeColor("separator")));
}

Container *newMinHeight(Object *o, float minH) {
  // The object fills the container, whose minimum height is minH.
  return new Container(new MinHeightLayout(minH), {o});
}

}  // namespace tk
