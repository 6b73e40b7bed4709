// Editing of wrapped text: the rows a text wraps into at a width, the caret and selection on
// those rows, and the edits of a multi-line entry. Plain code without ImGui: the entry draws
// the rows and feeds keys and clicks in; the widths come from a measure it passes.
//
// Positions are byte offsets into the UTF-8 text, always at the start of a code point. Rows
// cover the text without gaps: a row that ends at a wrap (soft) is followed by one starting at
// its end, a row that ends at a line feed by one starting after it. The caret at the end of a
// soft row is also the start of the next one; `upstream` says it is shown at the end of the
// row above (after End, or a click past a row's end).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

// Width of a run of text on one row (one code point at a time is enough: widths add up).
using Measure = std::function<float(std::string_view)>;

struct TextRow {
  size_t begin = 0, end = 0;  // end: before the line feed, or the text's end, or the wrap
  bool soft = false;          // ends at a wrap, not at a line feed or the text's end
};

// Breaks the text into rows no wider than `width` at word boundaries: blanks stay at the end
// of the row they follow, a word that does not fit starts the next row, and a word wider than
// a whole row breaks at the row's end. Each row holds at least one code point, whatever the
// width; an empty text and an empty line are one empty row. Line feeds always break.
std::vector<TextRow> wrapRows(std::string_view text, float width, const Measure &measure);

// The row showing the caret.
size_t rowOfCaret(const std::vector<TextRow> &rows, size_t pos, bool upstream);
// Offset of the caret from the row's left edge.
float caretX(std::string_view text, const TextRow &row, size_t pos, const Measure &measure);
// The caret position on the row nearest to x; `upstream` is set when that is the end of a soft
// row.
size_t caretAt(std::string_view text, const TextRow &row, float x, const Measure &measure,
               bool *upstream);

// The state of one wrapped editor: text, caret, selection anchor and the rows at the width.
class TextEdit {
 public:
  explicit TextEdit(Measure measure) : measure_(std::move(measure)) {}

  // Replaces the text (a change by the program); caret and selection go to its end, and the
  // edits before can no longer be taken back.
  void setText(std::string text);
  const std::string &text() const { return text_; }
  // The width the rows wrap at; rows are made again when it changes.
  void setWidth(float width);
  const std::vector<TextRow> &rows() const { return rows_; }

  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  bool upstream() const { return upstream_; }
  bool hasSelection() const { return caret_ != anchor_; }
  size_t selectionStart() const { return std::min(caret_, anchor_); }
  size_t selectionEnd() const { return std::max(caret_, anchor_); }
  std::string selectedText() const;
  size_t caretRow() const { return rowOfCaret(rows_, caret_, upstream_); }
  float caretOffset() const;

  // Caret movement; `select` keeps the anchor, so that the selection grows or shrinks.
  void left(bool select);
  void right(bool select);
  // One visual row up or down, keeping the column of the first of a run of such moves; past
  // the first or last row to the text's start or end.
  void up(bool select);
  void down(bool select);
  void home(bool select);  // the start of the caret's row
  void end(bool select);   // the end of the caret's row
  void textStart(bool select);
  void textEnd(bool select);
  void selectAll();
  // Places the caret at a point relative to the text's top-left corner (rows of `rowHeight`).
  void placeAt(float x, float y, float rowHeight, bool select);

  // Edits: each replaces the selection when there is one. True when the text changed.
  bool insert(std::string_view s);
  bool backspace();
  bool deleteForward();
  bool deleteSelection();
  // Takes back the last edit, or makes the last one taken back again; false when none.
  bool undo();
  bool redo();

 private:
  struct Snapshot {
    std::string text;
    size_t caret, anchor;
  };
  void remember();
  bool eraseSelection();
  void restore(std::vector<Snapshot> &from, std::vector<Snapshot> &to);
  void moveTo(size_t pos, bool select, bool upstream = false);
  void vertical(int dir, bool select);
  void rewrap();
  Measure measure_;
  std::string text_;
  float width_ = 0;
  std::vector<TextRow> rows_{TextRow{}};
  size_t caret_ = 0, anchor_ = 0;
  bool upstream_ = false;
  float goalX_ = -1;  // column kept across Up and Down; negative when none
  std::vector<Snapshot> undo_, redo_;
};

// Keeps text that may go into an entry: line feeds and tabs stay, carriage returns and other
// control characters are dropped (pasted text).
std::string editableText(std::string_view s);

}  // namespace tk
