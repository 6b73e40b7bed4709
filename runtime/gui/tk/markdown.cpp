// Rich text from Markdown: md4c parses, we turn its events into blocks of styled spans and
// flow them into lines at word boundaries.
#include <imgui.h>
#include <md4c.h>

#include <algorithm>
#include <cstring>

#include "core/lazy.h"
#include "gui/tk/font.h"
#include "gui/tk/widgets.h"

namespace tk {
namespace {
// IM_COL32 packs the four 0–255 channels into ImGui's 32-bit colour.
ImU32 imColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// One entry per open list, innermost last. next is the number the next ordered item will show.
struct ListCtx {
  bool ordered;
  unsigned next;
};

// Collects md4c's callbacks into a flat list of blocks. Nesting survives only as indent (the count
// of open lists) and as the quote kind. styles starts with plain, so back() is always valid; urls
// stacks the targets of open links.
struct Parser {
  std::vector<Block> blocks;
  std::vector<ListCtx> lists;
  std::vector<int> styles{Span::plain};
  std::vector<std::string> urls;
  int quoteDepth = 0;
  bool inBlock = false;
  // A list item's first paragraph continues the item's own block.
  bool itemOpen = false;

  // The block is indented by the current list depth, and inside any quote a paragraph becomes a
  // quote block. The returned reference holds only until the next push onto blocks.
  Block &open(Block::Kind k) {
    Block b;
    b.kind = k;
    b.indent = static_cast<int>(lists.size());
    if (quoteDepth > 0 && k == Block::paragraph) b.kind = Block::quote;
    blocks.push_back(b);
    inBlock = true;
    return blocks.back();
  }

  // Text outside an open block starts a paragraph. Text in the same style and with the same link
  // joins the last span, so two plain pieces "a" and "b" become one span "ab".
  void append(std::string_view text) {
    if (!inBlock) open(Block::paragraph);
    std::vector<Span> &spans = blocks.back().spans;
    int style = styles.back();
    // A link target is recorded only while the link flag is in the current style.
    std::string url = (style & Span::link) && !urls.empty() ? urls.back() : std::string();
    if (!spans.empty() && spans.back().style == style && spans.back().url == url) {
      spans.back().text.append(text);
    } else {
      spans.push_back({std::string(text), style, url});
    }
  }
};

// Encodes a code point as 1 to 4 UTF-8 bytes. Zero, values past the last code point and surrogates
// become the replacement character. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string &out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Numeric entities and the few named ones that plain text needs; others stay as written.
std::string decodeEntity(std::string_view e) {
  // e spans from '&' through ';'. The digits run from index 2 (3 for hex) up to, but not
  // including, the final ';'. Example: "&#x41;" gives 0x41. Any other character returns the entity
  // unchanged.
  if (e.size() > 3 && e[1] == '#') {
    uint32_t cp = 0;
    bool hex = e[2] == 'x' || e[2] == 'X';
    for (size_t i = hex ? 3 : 2; i + 1 < e.size(); i++) {
      char c = e[i];
      int d = c >= '0' && c <= '9'          ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                            : -1;
      if (d < 0) return std::string(e);
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      // Pinned just past the valid range, so long digit runs cannot overflow and still end up as
      // the replacement character.
      if (cp > 0x10FFFF) cp = 0x110000;
    }
    std::string out;
    appendUtf8(out, cp);
    return out;
  }
  // Matched whole, '&' and ';' included.
  static const struct {
    const char *name, *text;
  } named[] = {{"&amp;", "&"},   {"&lt;", "<"},   {"&gt;", ">"},
               {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"}};
  for (const auto &n : named) {
    if (e == n.name) return n.text;
  }
  return std::string(e);
}

// Returning 0 tells md4c to go on parsing.
int enterBlock(MD_BLOCKTYPE type, void *detail, void *user) {
  auto *p = static_cast<Parser *>(user);
  switch (type) {
    case MD_BLOCK_UL:
      p->lists.push_back({false, 0});
      break;
    case MD_BLOCK_OL:
      // An ordered list numbers from the start its source gave.
      p->lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start});
      break;
    case MD_BLOCK_LI: {
      Block &b = p->open(Block::item);
      ListCtx &l = p->lists.back();
      // Ordered items show "n." and count up; unordered items show a bullet.
      b.marker = l.ordered ? std::to_string(l.next++) + "." : "\xE2\x80\xA2";
      p->itemOpen = true;
      break;
    }
    case MD_BLOCK_QUOTE:
      p->quoteDepth++;
      break;
    // inBlock is cleared at once, so text after a rule opens a new paragraph instead of joining
    // the rule.
    case MD_BLOCK_HR:
      p->open(Block::rule);
      p->inBlock = false;
      p->itemOpen = false;
      break;
    case MD_BLOCK_H:
      p->open(Block::heading).level =
          static_cast<int>(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
      p->itemOpen = false;
      break;
    case MD_BLOCK_CODE:
      p->open(Block::codeBlock);
      p->itemOpen = false;
      break;
    case MD_BLOCK_P:
    case MD_BLOCK_HTML:
    case MD_BLOCK_TABLE:
      // When a list item has just opened and has no text yet, its first paragraph reuses the item
      // block, so the text sits beside the marker. Tables are flattened into a single paragraph.
      if (p->itemOpen && p->blocks.back().spans.empty()) {
        p->inBlock = true;
      } else {
        p->open(Block::paragraph);
      }
      p->itemOpen = false;
      break;
    case MD_BLOCK_TR:
      // Each table row after the first starts on a new line.
      if (!p->blocks.empty() && !p->blocks.back().spans.empty()) p->append("\n");
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      // Cells are separated by " | ", except at the start of a line.
      if (!p->blocks.empty() && !p->blocks.back().spans.empty() &&
          p->blocks.back().spans.back().text.back() != '\n') {
        p->append(" | ");
      }
      break;
    default:
      break;
  }
  return 0;
}

// Lists and quotes give back their depth. Text blocks close, so the next text opens a new block.
int leaveBlock(MD_BLOCKTYPE type, void *, void *user) {
  auto *p = static_cast<Parser *>(user);
  switch (type) {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      p->lists.pop_back();
      break;
    case MD_BLOCK_QUOTE:
      p->quoteDepth--;
      break;
    case MD_BLOCK_LI:
    case MD_BLOCK_H:
    case MD_BLOCK_CODE:
    case MD_BLOCK_P:
    case MD_BLOCK_HTML:
    case MD_BLOCK_TABLE:
      p->inBlock = false;
      p->itemOpen = false;
      break;
    default:
      break;
  }
  return 0;
}

// Span types not listed here add no flag and render plain.
int spanStyle(MD_SPANTYPE type) {
  switch (type) {
    case MD_SPAN_EM:
      return Span::italic;
    case MD_SPAN_STRONG:
      return Span::bold;
    case MD_SPAN_CODE:
      return Span::code;
    case MD_SPAN_A:
      return Span::link;
    default:
      return 0;
  }
}

// Flags accumulate down the stack: bold inside italic gives bold|italic. A link also pushes its
// href, which md4c gives by pointer and size, not NUL-terminated.
int enterSpan(MD_SPANTYPE type, void *detail, void *user) {
  auto *p = static_cast<Parser *>(user);
  p->styles.push_back(p->styles.back() | spanStyle(type));
  if (type == MD_SPAN_A) {
    const MD_ATTRIBUTE &href = static_cast<MD_SPAN_A_DETAIL *>(detail)->href;
    p->urls.emplace_back(href.text, href.size);
  }
  return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *user) {
  auto *p = static_cast<Parser *>(user);
  // The base plain style is never popped.
  if (p->styles.size() > 1) p->styles.pop_back();
  if (type == MD_SPAN_A && !p->urls.empty()) p->urls.pop_back();
  return 0;
}

// A NUL character becomes the replacement character and a hard break a line feed. A soft break
// becomes a space, so flow rewraps the text to the width.
int onText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *user) {
  auto *p = static_cast<Parser *>(user);
  std::string_view t(text, size);
  switch (type) {
    case MD_TEXT_NULLCHAR:
      p->append("\xEF\xBF\xBD");
      break;
    case MD_TEXT_BR:
      p->append("\n");
      break;
    case MD_TEXT_SOFTBR:
      p->append(" ");
      break;
    case MD_TEXT_ENTITY:
      p->append(decodeEntity(t));
      break;
    default:
      p->append(t);
      break;
  }
  return 0;
}

// Font size in pixels for heading levels 1 to 3; level 4 and deeper use 14.
float headingSize(int level) {
  switch (level) {
    case 1:
      return 24;
    case 2:
      return 20;
    case 3:
      return 18;
    default:
      return 14;
  }
}

// Precedence is code, then bold (or any heading), then italic. Bold italic text renders bold.
TextStyle fontStyleOf(int spanStyle, bool heading) {
  if (spanStyle & Span::code) return TextStyle::mono;
  if ((spanStyle & Span::bold) || heading) return TextStyle::bold;
  if (spanStyle & Span::italic) return TextStyle::italic;
  return TextStyle::regular;
}
}  // namespace

std::vector<Block> parseMarkdown(std::string_view source) {
  lazyRequireOrExit(lazyGuiMarkdown, "gui");
  Parser p;
  MD_PARSER parser{};
  // Raw HTML is not recognised; tables and strikethrough are enabled.
  parser.flags = MD_FLAG_NOHTML | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
  parser.enter_block = enterBlock;
  parser.leave_block = leaveBlock;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  md_parse(source.data(), static_cast<MD_SIZE>(source.size()), &parser, &p);
  // A code block's text ends with its last line feed.
  for (Block &b : p.blocks) {
    if (b.kind == Block::codeBlock && !b.spans.empty() && !b.spans.back().text.empty() &&
        b.spans.back().text.back() == '\n') {
      b.spans.back().text.pop_back();
    }
  }
  return std::move(p.blocks);
}

// Parses once; the text is laid out later, per width.
RichText::RichText(std::string markdown) : blocks_(parseMarkdown(markdown)) {}

// One routine both measures and places. With null outputs it only returns the height. y starts at
// the padding, and the result includes the bottom padding.
float RichText::flow(float width, std::vector<Piece> *pieces, std::vector<Decoration> *decos) {
  float pad = themeSize("innerPadding");
  float gap = themeSize("lineSpacing");
  float indentStep = 24;
  float y = pad;
  for (size_t bi = 0; bi < blocks_.size(); bi++) {
    const Block &b = blocks_[bi];
    // Neighbouring list items are one gap apart; any other pair of blocks is two gaps apart.
    if (bi > 0) y += b.kind == Block::item && blocks_[bi - 1].kind == Block::item ? gap : 2 * gap;
    if (b.kind == Block::rule) {
      // A rule is a 1-pixel-tall decoration one gap down, across the width inside the padding. It
      // takes 2 gaps plus 1 in all.
      if (decos) decos->push_back({{pad, y + gap}, {std::max(0.0f, width - 2 * pad), 1}, true});
      y += 2 * gap + 1;
      continue;
    }
    bool heading = b.kind == Block::heading;
    float size = heading ? headingSize(b.level) : themeSize("text");
    // Each list level indents 24 more. Quotes indent 12 further, with their bar drawn 10 left of
    // the text.
    float left = pad + indentStep * static_cast<float>(b.indent);
    if (b.kind == Block::quote) left += 12;
    // Keeps the line at least one pixel wide at very small widths.
    float right = std::max(left + 1, width - pad);
    float lh = lineHeight(size) + gap;
    float x = left;
    float top = y;
    bool lineEmpty = true;
    if (b.kind == Block::item && pieces) {
      Vec m = textSize(b.marker, size);
      // The marker goes into the indent, 6 pixels left of the item's text.
      pieces->push_back(
          {{left - m.x - 6, y}, m, b.marker, size, TextStyle::regular, Span::plain, ""});
    }
    if (b.kind == Block::codeBlock) {
      // Kept line by line, not wrapped.
      std::string all;
      for (const Span &s : b.spans) all += s.text;
      size_t start = 0;
      float codeTop = y;
      x = left + pad;
      y += pad;
      while (true) {
        size_t nl = all.find('\n', start);
        std::string line =
            all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (pieces && !line.empty()) {
          Vec m = textSize(line, size, TextStyle::mono);
          pieces->push_back({{x, y}, m, line, size, TextStyle::mono, Span::plain, ""});
        }
        // Empty lines still advance y, so blank lines in code are kept.
        y += lh;
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      y += pad;
      if (decos)
        decos->push_back({{left, codeTop}, {std::max(0.0f, right - left), y - codeTop}, true});
      continue;
    }
    float spaceW = textSize(" ", size).x;
    for (const Span &s : b.spans) {
      TextStyle ts = fontStyleOf(s.style, heading);
      size_t i = 0;
      const std::string &t = s.text;
      while (i < t.size()) {
        if (t[i] == '\n') {
          x = left;
          y += lh;
          lineEmpty = true;
          i++;
          continue;
        }
        if (t[i] == ' ') {
          // A space adds width but no piece, and none at the start of a line, so spaces after a
          // wrap vanish.
          if (!lineEmpty) x += spaceW;
          i++;
          continue;
        }
        size_t end = t.find_first_of(" \n", i);
        if (end == std::string::npos) end = t.size();
        std::string word = t.substr(i, end - i);
        Vec m = textSize(word, size, ts);
        // A word wider than the line still goes onto an empty line and overflows; words are never
        // broken.
        if (!lineEmpty && x + m.x > right) {
          x = left;
          y += lh;
        }
        if (pieces) pieces->push_back({{x, y}, m, word, size, ts, s.style, s.url});
        x += m.x;
        lineEmpty = false;
        i = end;
      }
    }
    // Accounts for the last line of the block.
    y += lh;
    if (b.kind == Block::quote && decos) decos->push_back({{left - 10, top}, {3, y - top}, true});
  }
  return y + pad;
}

float RichText::heightFor(float width) { return flow(width, nullptr, nullptr); }

Vec RichText::minSize() {
  float pad = themeSize("innerPadding");
  // An unsized widget is measured at a huge width, which gives its unwrapped height. The reported
  // width is capped at ten text sizes.
  float w = size().x > 0 ? size().x : 1e6f;
  // Narrow enough to wrap; the height follows the width it was last given.
  return {std::min(w, 10 * themeSize("text")) + 2 * pad, heightFor(w)};
}

void RichText::layout() {
  // Reflows only when the width changes; a theme change alone keeps the old pieces.
  if (size().x == laidWidth_) return;
  laidWidth_ = size().x;
  pieces_.clear();
  decos_.clear();
  flow(laidWidth_, &pieces_, &decos_);
}

// p is relative to the widget's top left. The first link piece containing it wins.
std::string RichText::linkAt(Vec p) {
  for (const Piece &pc : pieces_) {
    if (!pc.url.empty() && p.x >= pc.pos.x && p.y >= pc.pos.y && p.x < pc.pos.x + pc.size.x &&
        p.y < pc.pos.y + pc.size.y) {
      return pc.url;
    }
  }
  return {};
}

void RichText::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  if (size().x != laidWidth_) layout();
  for (const Decoration &d : decos_) {
    // The decoration's shape picks its look. A thin one (at most 3 wide or at most 1 tall) is a
    // separator-coloured bar with square corners; a larger one is a code background with radius 4.
    ctx.list->AddRectFilled(ImVec2(at.x + d.pos.x, at.y + d.pos.y),
                            ImVec2(at.x + d.pos.x + d.size.x, at.y + d.pos.y + d.size.y),
                            imColor(d.size.x <= 3 || d.size.y <= 1 ? themeColor("separator")
                                                                   : themeColor("inputBackground")),
                            d.size.y > 1 && d.size.x > 3 ? 4.0f : 0.0f);
  }
  Color fg = themeColor("foreground"), link = themeColor("hyperlink");
  for (const Piece &pc : pieces_) {
    FontChoice fc = fontFor(pc.fontSize, pc.style);
    bool isLink = !pc.url.empty();
    ImVec2 p(at.x + pc.pos.x, at.y + pc.pos.y);
    // Inline code gets a background 1 pixel wider on each side.
    if (pc.spanStyle & Span::code) {
      ctx.list->AddRectFilled(ImVec2(p.x - 1, p.y), ImVec2(p.x + pc.size.x + 1, p.y + pc.size.y),
                              imColor(themeColor("inputBackground")), 2);
    }
    ctx.list->AddText(fc.font, fc.size, p, imColor(isLink ? link : fg), pc.text.data(),
                      pc.text.data() + pc.text.size());
    if (isLink) {
      ctx.list->AddLine(ImVec2(p.x, p.y + pc.size.y), ImVec2(p.x + pc.size.x, p.y + pc.size.y),
                        imColor(link));
    }
  }
  // Clicks on a link open it after the frame.
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  Vec s = size();
  // Covers the whole widget so a click anywhere is caught. It is kept at least 1 by 1, since ImGui
  // rejects a zero-sized button.
  bool clicked = ImGui::InvisibleButton("##text", ImVec2(std::max(1.0f, s.x), std::max(1.0f, s.y)));
  ImGui::PopID();
  if (clicked) {
    ImVec2 m = ImGui::GetIO().MousePos;
    std::string url = linkAt({m.x - at.x, m.y - at.y});
    if (!url.empty() && parseUrl(url)) {
      // The URL is copied to the heap and its address travels in the task's first argument. The
      // task deletes it after opening the URL, so it must run exactly once.
      auto *keep = new std::string(url);
      queueEvent({[](int64_t u, int64_t) {
                    auto *s = reinterpret_cast<std::string *>(u);
                    openUrl(*s);
                    delete s;
                  },
                  reinterpret_cast<int64_t>(keep), 0});
    }
  }
}

}  // namespace tk
