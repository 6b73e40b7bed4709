// The toolkit's simple widgets: buttons, entries (single-line, password, multi-line, combo and
// date), rich text from Markdown, hyperlinks, cards, icons and separators.
//
// Widgets issue their ImGui items while they draw and turn interaction into queued events
// (Task), which run after the frame. Text changes made by the program (setText) report nothing
// themselves; they tell the caller whether the text really changed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/tk/textedit.h"
#include "gui/tk/tk.h"

struct ImGuiInputTextState;

namespace tk {

// ---- Images ---------------------------------------------------------------------------------

// Draws the image scaled into the box (keeping its aspect ratio, centred).
void drawImage(DrawContext &ctx, Bitmap *img, Vec at, Vec box);

// ---- Buttons --------------------------------------------------------------------------------

enum class Importance { medium, high, danger, warning, success, low };

class Button : public Object {
 public:
  Button(std::string text, Bitmap *icon, Task onTap);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  void setText(std::string t);
  const std::string &text() const { return text_; }
  void setImportance(Importance i);
  Importance importance() const { return importance_; }
  Bitmap *icon() const { return icon_; }
  // Caption and icon at the leading edge (after the padding) instead of centred.
  void setLeading(bool on) { leading_ = on; }
  bool leading() const { return leading_; }
  // What a click does: queues the tap event.
  void tap();

 private:
  std::string text_;
  Bitmap *icon_;
  Task onTap_;
  Importance importance_ = Importance::medium;
  bool leading_ = false;
};

// The fill of a button of the importance in the current theme (transparent for low).
Color importanceColor(Importance i);

// ---- Entries --------------------------------------------------------------------------------

// Answers the empty text for a valid content, else the message to show.
using Validator = std::function<std::string(const std::string &)>;
// A validator that accepts a content in which the RE2 pattern matches anywhere; null when the
// pattern does not compile.
Validator patternValidator(const std::string &pattern, const std::string &message);

enum class EntryKind { single, password, multiline };

class Entry : public Object {
 public:
  explicit Entry(EntryKind kind = EntryKind::single);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;

  EntryKind kind() const { return kind_; }
  void setPlaceholder(std::string p);
  const std::string &placeholder() const { return placeholder_; }
  // Sets the content; true when it differs from the shown one.
  virtual bool setText(std::string t);
  const std::string &text() const { return text_; }
  void setValidator(Validator v);
  bool hasValidator() const { return static_cast<bool>(validator_); }
  // The validator's message for the current content; empty when valid or without one.
  std::string validate() const;
  // The size a validation message is shown at (its width, and its font size as the height).
  static Vec messageSize(const std::string &message);
  // Called (as an event after the frame) when the user changed the content.
  void setOnChanged(Task t) { onChanged_ = t; }
  // What a user's edit does: the content becomes the text and the change event is queued.
  virtual void userEdit(std::string t);
  // Takes the keyboard focus when it is next drawn.
  void takeFocus() { focusNext_ = true; }
  bool focusable() override { return true; }
  // Multi-line: whether the editor has the keyboard focus, and its state (null before the
  // first draw).
  bool editing() const { return editing_; }
  const TextEdit *editor() const { return edit_.get(); }

 protected:
  void drawField(DrawContext &ctx, Vec at, Vec size);
  void reportChange();
  std::string text_;
  std::string placeholder_;
  Task onChanged_;

 private:
  void takeProgramText(ImGuiInputTextState *st);
  void drawMultiline(DrawContext &ctx, Vec at);
  bool multilineInput(Vec at, Vec s, bool *hovered);
  void multilineScroll(Vec s, bool hovered, bool caretMoved);
  void drawMultilineText(DrawContext &ctx, Vec at, Vec s);
  void drawMultilineFrame(DrawContext &ctx, Vec at, Vec s);
  bool editKeys();
  EntryKind kind_;
  Validator validator_;
  bool touched_ = false;  // edited once: from then on an invalid content is marked
  bool editing_ = false;  // multi-line: the editor has the keyboard focus
  bool focusNext_ = false;
  bool programText_ = false;        // set by the program since the field last drew
  std::unique_ptr<TextEdit> edit_;  // multi-line: wrapped text, caret and selection
  float scrollY_ = 0;               // multi-line: rows scrolled out above the field
};

// An entry with a drop-down of choices; choosing one sets the content like typing.
class ComboEntry : public Entry {
 public:
  explicit ComboEntry(std::vector<std::string> options);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  const std::vector<std::string> &options() const { return options_; }
  // What choosing an option does.
  void choose(size_t i);

 private:
  std::vector<std::string> options_;
};

struct Date {
  int day = 0, month = 0, year = 0;
};
// Reads a date in the toolkit's date format: day, month and year separated by ".", day and
// month with one or two digits, the year with four; only real calendar days.
std::optional<Date> parseDate(std::string_view text);
// Day and month with two digits, the year with four, separated by ".".
std::string formatDate(Date d);

// An entry for a date. A change is reported only when the typed text is empty (no date) or
// reads as a date; the last accepted date stays until the text is emptied.
class DateEntry : public Entry {
 public:
  DateEntry();
  bool setText(std::string t) override;
  void userEdit(std::string t) override;
  const std::optional<Date> &date() const { return date_; }

 private:
  // Takes the content's date; true when the change is one to report.
  bool accept();
  std::optional<Date> date_;
};

// ---- Text -----------------------------------------------------------------------------------

// Breaks a text into lines no wider than `width` at word boundaries (blanks); a word wider
// than the width stands on a line of its own. Line feeds in the text always break.
std::vector<std::string> wrapLines(std::string_view text, float width, float size,
                                   TextStyle style = TextStyle::regular);

// Opens a URL with the desktop's handler. The toolkit starts no program: the GUI layer
// installs the desktop's opener; setUrlOpener puts another before it (tests record instead),
// null going back to the desktop's. Without either a URL opens nothing.
using UrlOpener = void (*)(const std::string &url);
void setDesktopUrlOpener(UrlOpener fn);
void setUrlOpener(UrlOpener fn);
void openUrl(const std::string &url);
// True when the text reads as a URL: no blanks or control characters, and a scheme made of
// a letter followed by letters, digits, "+", "-" or "." when a ":" comes before any "/", "?"
// or "#". The empty text is no URL.
bool parseUrl(std::string_view text);

class Hyperlink : public Object {
 public:
  // An empty url: a link that opens nothing.
  Hyperlink(std::string text, std::string url);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  const std::string &text() const { return text_; }
  const std::string &url() const { return url_; }
  // What a click does: opens the target (after the frame).
  void tap();

 private:
  std::string text_, url_;
};

// A run of text in one style inside a rich-text block.
struct Span {
  enum Style { plain = 0, bold = 1, italic = 2, code = 4, link = 8 };
  std::string text;
  int style = plain;
  std::string url;
};

struct Block {
  enum Kind { paragraph, heading, item, codeBlock, rule, quote };
  Kind kind = paragraph;
  int level = 0;       // heading level 1..6
  int indent = 0;      // list nesting, 1 for a top-level item
  std::string marker;  // "•" or "3." of a list item
  std::vector<Span> spans;
};

// Parses Markdown (CommonMark with tables and strike-through left as text) into blocks.
std::vector<Block> parseMarkdown(std::string_view source);

// Rich text from Markdown: headings, emphasis, lists, code and links, wrapped at word
// boundaries to the width it is given, without scrolling of its own.
class RichText : public Object {
 public:
  explicit RichText(std::string markdown);
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;
  const std::vector<Block> &blocks() const { return blocks_; }
  // Height of the laid-out text at a width.
  float heightFor(float width);
  // The link target under a point relative to the view, empty for none (after a layout).
  std::string linkAt(Vec p);

  struct Piece {
    Vec pos;  // relative to the view
    Vec size;
    std::string text;
    float fontSize;
    TextStyle style;
    int spanStyle;
    std::string url;
  };
  struct Decoration {
    Vec pos, size;
    bool fill;  // code background or rule
  };

 private:
  float flow(float width, std::vector<Piece> *pieces, std::vector<Decoration> *decos);
  std::vector<Block> blocks_;
  std::vector<Piece> pieces_;
  std::vector<Decoration> decos_;
  float laidWidth_ = -1;
};

// ---- Cards, icons, separators ---------------------------------------------------------------

// A card: title and subtitle above an optional content, on a raised background.
class Card : public Container {
 public:
  Card(std::string title, std::string subtitle, Object *content);
  void draw(DrawContext &ctx, Vec at) override;
  const std::string &title() const { return title_; }
  const std::string &subtitle() const { return subtitle_; }
  Object *content() const { return content_; }
  // Space above the content taken by title and subtitle.
  float headerHeight() const;

 private:
  std::string title_, subtitle_;
  Object *content_;
};

class Icon : public Object {
 public:
  explicit Icon(Bitmap *img);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  Bitmap *image() const { return img_; }

 private:
  Bitmap *img_;
};

class Separator : public Object {
 public:
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
};

// A container whose minimum height is at least minH; its objects fill it.
Container *newMinHeight(Object *o, float minH);

}  // namespace tk
