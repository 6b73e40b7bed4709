// Wrapped text editing: rows at a width, caret and selection on them, edits.
#include "gui/tk/textedit.h"

#include <cmath>

namespace tk {
namespace {
// A byte with top bits 10 continues a UTF-8 code point and never starts one, so position stepping
// skips over such bytes.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the code point after the one at i (never past the text's end).
size_t nextPos(std::string_view t, size_t i) {
  if (i >= t.size()) return t.size();
  i++;
  while (i < t.size() && continuation(t[i])) i++;
  return i;
}

// Steps back to the start of the code point before i by skipping continuation bytes; at 0 it stays
// at 0.
size_t prevPos(std::string_view t, size_t i) {
  if (i == 0) return 0;
  i--;
  while (i > 0 && continuation(t[i])) i--;
  return i;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Sums the widths of the code points in [from, to) one by one, which relies on widths adding up.
float widthOf(std::string_view t, size_t from, size_t to, const Measure &m) {
  float w = 0;
  for (size_t i = from; i < to;) {
    size_t n = nextPos(t, i);
    w += m(t.substr(i, n - i));
    i = n;
  }
  return w;
}

// Rows of one line [a, b) of the text (no line feed inside).
void wrapLine(std::string_view t, size_t a, size_t b, float width, const Measure &m,
              std::vector<TextRow> &out) {
  size_t rowStart = a;
  // Each pass emits one row starting at rowStart; the loop ends when the rest of the line fits.
  for (;;) {
    float used = 0;
    size_t wordStart = std::string_view::npos;  // the last word boundary inside the row
    size_t i = rowStart, breakAt = std::string_view::npos;
    while (i < b) {
      size_t n = nextPos(t, i);
      float w = m(t.substr(i, n - i));
      if (blank(t[i])) {
        // Blanks hang at the row's end: they never push a word to the next row themselves.
        used += w;
        i = n;
        wordStart = i;
        continue;
      }
      // The i > rowStart test lets the first code point of a row in even when it is wider than the
      // width, so every row advances and a zero width cannot loop forever.
      if (used + w > width && i > rowStart) {
        // This prefers the start of the word after the last blank, else it breaks mid-word. With
        // widths of 1 and a width of 4, "ab cd" reaches d with used 4, breaks at 3, and gives rows
        // [0,3) soft and [3,5).
        breakAt = wordStart != std::string_view::npos && wordStart > rowStart ? wordStart : i;
        break;
      }
      used += w;
      i = n;
    }
    // The rest fits and ends the line with a hard row. An empty line gives the single row [a,a).
    if (breakAt == std::string_view::npos) {
      out.push_back({rowStart, b, false});
      return;
    }
    out.push_back({rowStart, breakAt, true});
    rowStart = breakAt;
  }
}
}  // namespace

// The line feed byte belongs to no row, and a trailing one yields a final empty row: "a\n" gives
// [0,1) and [2,2).
std::vector<TextRow> wrapRows(std::string_view text, float width, const Measure &measure) {
  std::vector<TextRow> rows;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    size_t stop = nl == std::string_view::npos ? text.size() : nl;
    wrapLine(text, start, stop, width, measure, rows);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return rows;
}

// This is a binary search over rows sorted by begin. It assumes rows is not empty, and lo never
// passes the last row whose begin is at or before pos.
size_t rowOfCaret(const std::vector<TextRow> &rows, size_t pos, bool upstream) {
  size_t lo = 0, hi = rows.size();
  // The last row beginning at or before pos.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (rows[mid].begin <= pos) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // At a wrap, pos is both the end of the soft row above and the start of this one, and upstream
  // picks the row above.
  if (upstream && lo > 0 && rows[lo].begin == pos && rows[lo - 1].soft && rows[lo - 1].end == pos)
    lo--;
  return lo;
}

float caretX(std::string_view text, const TextRow &row, size_t pos, const Measure &measure) {
  return widthOf(text, row.begin, std::clamp(pos, row.begin, row.end), measure);
}

// A point left of a code point's midpoint lands before it. With widths of 10, x = 14 passes the
// first midpoint (5) but not the second (15), so it returns the second code point's start.
size_t caretAt(std::string_view text, const TextRow &row, float x, const Measure &measure,
               bool *upstream) {
  *upstream = false;
  float acc = 0;
  for (size_t i = row.begin; i < row.end;) {
    size_t n = nextPos(text, i);
    float w = measure(text.substr(i, n - i));
    if (x < acc + w / 2) return i;
    acc += w;
    i = n;
  }
  *upstream = row.soft;
  return row.end;
}

// ---- TextEdit -------------------------------------------------------------------------------

void TextEdit::setText(std::string text) {
  text_ = std::move(text);
  caret_ = anchor_ = text_.size();
  upstream_ = false;
  goalX_ = -1;
  undo_.clear();
  redo_.clear();
  rewrap();
}

void TextEdit::setWidth(float width) {
  // Equal widths return early so an unchanged width does not rewrap on every call.
  if (width == width_) return;
  width_ = width;
  rewrap();
}

// Every change to text_ must be followed by this, since caret lookups index rows_.
void TextEdit::rewrap() { rows_ = wrapRows(text_, width_, measure_); }

std::string TextEdit::selectedText() const {
  return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

float TextEdit::caretOffset() const { return caretX(text_, rows_[caretRow()], caret_, measure_); }

void TextEdit::moveTo(size_t pos, bool select, bool upstream) {
  caret_ = std::min(pos, text_.size());
  if (!select) anchor_ = caret_;
  upstream_ = upstream;
  // Clearing goalX_ makes the next Up or Down take its column from the new caret.
  goalX_ = -1;
}

void TextEdit::left(bool select) {
  // With a selection and no select, the caret collapses to the selection's start instead of
  // moving.
  if (!select && hasSelection()) return moveTo(selectionStart(), false);
  moveTo(prevPos(text_, caret_), select);
}

void TextEdit::right(bool select) {
  if (!select && hasSelection()) return moveTo(selectionEnd(), false);
  moveTo(nextPos(text_, caret_), select);
}

void TextEdit::vertical(int dir, bool select) {
  size_t row = caretRow();
  float goal = goalX_ >= 0 ? goalX_ : caretOffset();
  // Moving past the first or last row goes to the start or end of the text.
  if ((dir < 0 && row == 0) || (dir > 0 && row + 1 >= rows_.size())) {
    moveTo(dir < 0 ? 0 : text_.size(), select);
  } else {
    bool up = false;
    size_t pos = caretAt(text_, rows_[row + static_cast<size_t>(dir)], goal, measure_, &up);
    moveTo(pos, select, up);
  }
  // This is set after moveTo, which clears it, so a run of vertical moves keeps the first column.
  goalX_ = goal;
}

void TextEdit::up(bool select) { vertical(-1, select); }
void TextEdit::down(bool select) { vertical(1, select); }

void TextEdit::home(bool select) { moveTo(rows_[caretRow()].begin, select); }

void TextEdit::end(bool select) {
  const TextRow &r = rows_[caretRow()];
  // A soft row's end is also the next row's start, so upstream keeps the caret on this row.
  moveTo(r.end, select, r.soft);
}

void TextEdit::textStart(bool select) { moveTo(0, select); }
void TextEdit::textEnd(bool select) { moveTo(text_.size(), select); }

void TextEdit::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
  upstream_ = false;
  goalX_ = -1;
}

void TextEdit::placeAt(float x, float y, float rowHeight, bool select) {
  // A rowHeight of 20 and a y of 45 give row 2. A rowHeight of zero or less, or a y above the top,
  // gives row 0, and rows below the last clamp to the last; rows_ always holds at least one row.
  float r = rowHeight > 0 ? std::floor(y / rowHeight) : 0;
  size_t row = r <= 0 ? 0 : std::min(static_cast<size_t>(r), rows_.size() - 1);
  bool up = false;
  size_t pos = caretAt(text_, rows_[row], x, measure_, &up);
  moveTo(pos, select, up);
}

namespace {
// When the depth is reached, the oldest snapshot is dropped.
constexpr size_t undoDepth = 200;
}

void TextEdit::remember() {
  if (undo_.size() >= undoDepth) undo_.erase(undo_.begin());
  undo_.push_back({text_, caret_, anchor_});
  // A new edit starts a new branch, so whatever was undone can no longer be redone.
  redo_.clear();
}

void TextEdit::restore(std::vector<Snapshot> &from, std::vector<Snapshot> &to) {
  // The current state goes on the other stack so the step can be reversed.
  to.push_back({text_, caret_, anchor_});
  Snapshot s = std::move(from.back());
  from.pop_back();
  text_ = std::move(s.text);
  rewrap();
  caret_ = s.caret;
  anchor_ = s.anchor;
  upstream_ = false;
  goalX_ = -1;
}

bool TextEdit::undo() {
  if (undo_.empty()) return false;
  restore(undo_, redo_);
  return true;
}

bool TextEdit::redo() {
  if (redo_.empty()) return false;
  restore(redo_, undo_);
  return true;
}

// This takes no snapshot, so callers call remember first.
bool TextEdit::eraseSelection() {
  if (!hasSelection()) return false;
  size_t a = selectionStart();
  text_.erase(a, selectionEnd() - a);
  rewrap();
  moveTo(a, false);
  return true;
}

bool TextEdit::deleteSelection() {
  if (!hasSelection()) return false;
  remember();
  return eraseSelection();
}

bool TextEdit::insert(std::string_view s) {
  // An empty string with a selection still goes on and erases the selection.
  if (s.empty() && !hasSelection()) return false;
  remember();
  // Erasing moves the caret to the selection's start, which is where s is inserted.
  eraseSelection();
  text_.insert(caret_, s);
  rewrap();
  moveTo(caret_ + s.size(), false);
  return true;
}

bool TextEdit::backspace() {
  if (deleteSelection()) return true;
  if (caret_ == 0) return false;
  remember();
  size_t p = prevPos(text_, caret_);
  text_.erase(p, caret_ - p);
  rewrap();
  moveTo(p, false);
  return true;
}

bool TextEdit::deleteForward() {
  if (deleteSelection()) return true;
  if (caret_ >= text_.size()) return false;
  remember();
  size_t n = nextPos(text_, caret_);
  text_.erase(caret_, n - caret_);
  rewrap();
  // The caret stays where it is, while the anchor joins it and goalX_ is cleared.
  moveTo(caret_, false);
  return true;
}

std::string editableText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are kept, so multi-byte UTF-8 sequences pass through whole.
    if (u < 0x20 && c != '\n' && c != '\t') continue;
    if (u == 0x7F) continue;
    out += c;
  }
  return out;
}

}  // namespace tk
