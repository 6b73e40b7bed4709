// The wrapped editor's logic without a display: rows for given widths, the caret's row and
// column both ways, movement by visual row and to a row's ends, clicks, and edits on UTF-8
// text. Every code point measures 10 units, so widths read as counts of characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tk/textedit.h"

namespace {
float tenEach(std::string_view s) {
  float w = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) w += 10;
  }
  return w;
}

// The rows as texts; a row that ends at a wrap is marked with "~".
std::vector<std::string> shown(std::string_view text, float width) {
  std::vector<std::string> out;
  for (const tk::TextRow &r : tk::wrapRows(text, width, tenEach)) {
    out.push_back(std::string(text.substr(r.begin, r.end - r.begin)) + (r.soft ? "~" : ""));
  }
  return out;
}

using Rows = std::vector<std::string>;

tk::TextEdit editor(const std::string &text, float width) {
  tk::TextEdit e(tenEach);
  e.setWidth(width);
  e.setText(text);
  return e;
}
}  // namespace

TEST(TextEditWrap, RowsBreakAtWordBoundariesAndLongWordsAtTheRowsEnd) {
  struct {
    const char *text;
    float width;
    Rows rows;
  } cases[] = {
      {"eins zwei drei", 95, {"eins zwei ~", "drei"}},
      {"eins zwei drei", 45, {"eins ~", "zwei ~", "drei"}},
      {"eins zwei drei", 1000, {"eins zwei drei"}},
      // A word longer than a row breaks where the row ends, also after a short word.
      {"abcdefghij", 35, {"abc~", "def~", "ghi~", "j"}},
      {"ab abcdefgh", 50, {"ab ~", "abcde~", "fgh"}},
      // Blanks hang at the end of their row, however many.
      {"a    b", 30, {"a    ~", "b"}},
      // Line feeds always break; empty lines and texts are one empty row.
      {"a\n\nb", 1000, {"a", "", "b"}},
      {"ab\n", 1000, {"ab", ""}},
      {"", 100, {""}},
      // No width still puts one character on each row.
      {"abc", 0, {"a~", "b~", "c"}},
      // Umlauts are one character each, never split.
      {"äöü äöü", 35, {"äöü ~", "äöü"}},
      {"Grüße", 20, {"Gr~", "üß~", "e"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shown(c.text, c.width), c.rows) << c.text << " at " << c.width;
  }
}

TEST(TextEditWrap, CaretRowAndColumnMapBothWays) {
  std::string t = "eins zwei drei";
  std::vector<tk::TextRow> rows = tk::wrapRows(t, 95, tenEach);
  ASSERT_EQ(rows.size(), 2u);
  // Position 10 ends the first row and begins the second: upstream says which shows it.
  struct {
    size_t pos;
    bool upstream;
    size_t row;
    float x;
  } toRow[] = {{0, false, 0, 0},   {3, false, 0, 30},  {10, false, 1, 0}, {10, true, 0, 100},
               {12, false, 1, 20}, {14, false, 1, 40}, {14, true, 1, 40}};
  for (const auto &c : toRow) {
    size_t row = tk::rowOfCaret(rows, c.pos, c.upstream);
    EXPECT_EQ(row, c.row) << c.pos << " " << c.upstream;
    EXPECT_EQ(tk::caretX(t, rows[row], c.pos, tenEach), c.x) << c.pos;
  }
  struct {
    size_t row;
    float x;
    size_t pos;
    bool upstream;
  } fromX[] = {{0, -5, 0, false},  {0, 4, 0, false},    {0, 6, 1, false}, {1, 24, 12, false},
               {0, 500, 10, true}, {1, 500, 14, false}, {1, 0, 10, false}};
  for (const auto &c : fromX) {
    bool up = !c.upstream;
    EXPECT_EQ(tk::caretAt(t, rows[c.row], c.x, tenEach, &up), c.pos) << c.row << " " << c.x;
    EXPECT_EQ(up, c.upstream) << c.row << " " << c.x;
  }
  // Columns count characters, positions bytes.
  std::string u = "äöü";
  std::vector<tk::TextRow> ur = tk::wrapRows(u, 100, tenEach);
  bool up;
  EXPECT_EQ(tk::caretAt(u, ur[0], 14, tenEach, &up), 2u);
  EXPECT_EQ(tk::caretX(u, ur[0], 4, tenEach), 20);
}

TEST(TextEditMove, UpDownByVisualRowHomeAndEndToTheRowsEnds) {
  tk::TextEdit e = editor("eins zwei drei", 95);
  EXPECT_EQ(e.caret(), 14u);
  EXPECT_EQ(e.caretRow(), 1u);
  e.up(false);  // column 4 of the row above
  EXPECT_EQ(e.caret(), 4u);
  EXPECT_EQ(e.caretRow(), 0u);
  e.up(false);  // past the first row: the text's start
  EXPECT_EQ(e.caret(), 0u);
  e.down(false);  // back at column 4 of the run
  EXPECT_EQ(e.caret(), 14u);
  EXPECT_EQ(e.caretRow(), 1u);
  e.left(false);
  e.down(false);  // past the last row: the text's end
  EXPECT_EQ(e.caret(), 14u);
  e.home(false);
  EXPECT_EQ(e.caret(), 10u);
  EXPECT_EQ(e.caretRow(), 1u);
  e.up(false);
  e.home(false);
  EXPECT_EQ(e.caret(), 0u);
  // End stays on the wrapped row, so typing there continues that row.
  e.end(false);
  EXPECT_EQ(e.caret(), 10u);
  EXPECT_EQ(e.caretRow(), 0u);
  EXPECT_EQ(e.caretOffset(), 100);
  e.insert("X");
  EXPECT_EQ(e.text(), "eins zwei Xdrei");
  e.end(false);
  EXPECT_EQ(e.caret(), 15u);
}

TEST(TextEditMove, TheColumnIsKeptAcrossShortRows) {
  tk::TextEdit e = editor("abcdef\nab\nabcdef", 1000);
  e.textStart(false);
  for (int i = 0; i < 5; i++) e.right(false);
  e.down(false);
  EXPECT_EQ(e.caret(), 9u);  // the end of "ab"
  e.down(false);
  EXPECT_EQ(e.caret(), 15u);  // column 5 again
  e.left(false);
  e.up(false);  // a new run of vertical moves starts at the new column
  EXPECT_EQ(e.caret(), 9u);
}

TEST(TextEditMove, AClickPlacesTheCaretOnTheRowUnderIt) {
  tk::TextEdit e = editor("eins zwei drei", 95);
  struct {
    float x, y;
    size_t caret;
    size_t row;
  } cases[] = {{24, 20 + 3, 12, 1}, {0, 0, 0, 0},      {42, 5, 4, 0},
               {500, 5, 10, 0},     {500, 999, 14, 1}, {-3, -40, 0, 0}};
  for (const auto &c : cases) {
    e.placeAt(c.x, c.y, 20, false);
    EXPECT_EQ(e.caret(), c.caret) << c.x << "," << c.y;
    EXPECT_EQ(e.caretRow(), c.row) << c.x << "," << c.y;
    EXPECT_FALSE(e.hasSelection());
  }
  e.placeAt(0, 0, 20, false);
  e.placeAt(42, 5, 20, true);  // a drag or Shift-click selects
  EXPECT_EQ(e.selectedText(), "eins");
}

TEST(TextEditEdit, EditsWorkOnCharactersAndReplaceTheSelection) {
  tk::TextEdit e = editor("Grüße", 1000);
  EXPECT_TRUE(e.backspace());
  EXPECT_TRUE(e.backspace());  // ß is two bytes: one key removes it whole
  EXPECT_EQ(e.text(), "Grü");
  e.left(false);
  EXPECT_TRUE(e.deleteForward());
  EXPECT_EQ(e.text(), "Gr");
  EXPECT_FALSE(e.deleteForward());
  e.textStart(false);
  EXPECT_FALSE(e.backspace());
  e.insert("Ä\n");
  EXPECT_EQ(e.text(), "Ä\nGr");
  EXPECT_EQ(e.caretRow(), 1u);
  // Shift with the arrows selects; typing replaces the selection, an arrow collapses it.
  e.textEnd(false);
  e.left(true);
  e.left(true);
  EXPECT_EQ(e.selectedText(), "Gr");
  e.left(false);
  EXPECT_EQ(e.caret(), 3u);
  EXPECT_FALSE(e.hasSelection());
  e.selectAll();
  EXPECT_EQ(e.selectedText(), "Ä\nGr");
  EXPECT_TRUE(e.insert("neu"));
  EXPECT_EQ(e.text(), "neu");
  e.selectAll();
  EXPECT_TRUE(e.deleteSelection());
  EXPECT_EQ(e.text(), "");
  EXPECT_FALSE(e.deleteSelection());
}

TEST(TextEditEdit, RowsFollowTheWidthAndTheText) {
  tk::TextEdit e = editor("eins zwei drei", 1000);
  EXPECT_EQ(e.rows().size(), 1u);
  e.setWidth(45);
  EXPECT_EQ(e.rows().size(), 3u);
  EXPECT_EQ(e.caretRow(), 2u);
  e.insert(" vier");
  EXPECT_EQ(e.rows().size(), 4u);
  EXPECT_EQ(e.caretRow(), 3u);
  // Wrapping never changes the text: it holds no line break.
  EXPECT_EQ(e.text(), "eins zwei drei vier");
}

TEST(TextEditEdit, PastedTextKeepsLineFeedsAndTabsOnly) {
  EXPECT_EQ(tk::editableText("a\r\nb\tc\x01\x7f"
                             "d"),
            "a\nb\tcd");
  EXPECT_EQ(tk::editableText("Übergröße"), "Übergröße");
}

TEST(TextEditEdit, EditsAreTakenBackAndMadeAgainInOrder) {
  tk::TextEdit e = editor("ab", 1000);
  EXPECT_FALSE(e.undo());  // the program's text is no edit
  e.insert("c");
  e.left(false);
  e.backspace();
  EXPECT_EQ(e.text(), "ac");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.text(), "abc");
  EXPECT_EQ(e.caret(), 2u);
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.text(), "ab");
  EXPECT_FALSE(e.undo());
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.text(), "abc");
  // A new edit drops what was taken back.
  e.textEnd(false);
  e.insert("!");
  EXPECT_FALSE(e.redo());
  EXPECT_EQ(e.text(), "abc!");
  e.setText("neu");
  EXPECT_FALSE(e.undo());
}
