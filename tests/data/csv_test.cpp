// The csv module: reading into boxed rows and maps (line ends, quoting, comments, separators,
// field counts, fault positions), writing from boxed rows and maps (quoting, cells, line ends),
// every message, the options of both directions, and round trips of awkward fields.
// Covers data/csv.cpp, data/csv_lesen.cpp and data/csv_erzeugt.cpp.
#include <gtest/gtest.h>

#include <gc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include <unistd.h>

#include <fmt/format.h>

#include "core/werte.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {

// ---- Building values (handles stay on the stack, which the collector scans) ----------------

uintptr_t boxedList(std::initializer_list<uintptr_t> items) {
  // Each item handle is appended as it stands, boxed or raw, so tests can build malformed input as
  // well as good rows.
  uintptr_t l = tolvo_list_create();
  for (uintptr_t h : items) tolvo_list_append_text(l, h);
  return tolvo_wert_liste(l);
}
uintptr_t wtext(const char *s) { return tolvo_wert_text(text(s)); }
// One boxed row of boxed texts, the shape csv.erzeugt expects for each entry of its list.
uintptr_t row(std::initializer_list<const char *> cells) {
  uintptr_t l = tolvo_list_create();
  for (const char *c : cells) tolvo_list_append_text(l, wtext(c));
  return tolvo_wert_liste(l);
}
using Rows = std::vector<std::vector<std::string>>;
// Each inner list is appended to the outer one before its cells are added, so the outer list holds
// it from the start; the result has the shape that rowsOf reads back.
uintptr_t boxedRows(const Rows &rows) {
  uintptr_t top = tolvo_list_create();
  for (const auto &r : rows) {
    uintptr_t l = tolvo_list_create();
    tolvo_list_append_text(top, tolvo_wert_liste(l));
    for (const auto &c : r) tolvo_list_append_text(l, tolvo_wert_text(text(c)));
  }
  return tolvo_wert_liste(top);
}
// A boxed map of boxed texts, keys in the order given.
uintptr_t boxedMap(std::initializer_list<std::pair<const char *, const char *>> entries) {
  uintptr_t m = tolvo_map_create();
  for (auto &e : entries) tolvo_map_set_text(m, text(e.first), wtext(e.second));
  return tolvo_wert_karte(m);
}

// An options map: key -> value handle.
uintptr_t opts(std::initializer_list<std::pair<const char *, uintptr_t>> entries) {
  // Returns the raw map handle, not a boxed one: the csv exports take options as a raw map and
  // refuse a boxed map (see CsvOptions.Messages).
  uintptr_t m = tolvo_map_create();
  for (auto &e : entries) tolvo_map_set_text(m, text(e.first), e.second);
  return m;
}

// ---- Reading results ------------------------------------------------------------------------

// The display of what the text reads as ([["a", "b"]]), or the message.
std::string zeilen(std::string_view s, uintptr_t o = 0) {
  // The third argument is the count of arguments the caller gave; with 1 the options are not read
  // (see CsvOptions.ReadOnlyWhenTheCountReachesThem), so it is 2 only when options are passed. The
  // last two are the caller's line and column, which a failure carries.
  uintptr_t v = tolvo_csv_zeilen(text(s), o, o ? 2 : 1, 1, 1);
  // Any pending message is returned in place of the display, so each case compares a single string
  // whether reading failed or not.
  std::string err = takeError();
  if (!err.empty()) return err;
  // A zero result without a message shows as <0>, which no case expects, so such a result fails
  // the comparison visibly.
  return v == 0 ? "<0>" : displayBoxedTop(v);
}
std::string karten(std::string_view s, uintptr_t o = 0) {
  // Same calling rules as zeilen, for reading a table into header-keyed maps.
  uintptr_t v = tolvo_csv_karten(text(s), o, o ? 2 : 1, 1, 1);
  std::string err = takeError();
  if (!err.empty()) return err;
  return v == 0 ? "<0>" : displayBoxedTop(v);
}

// The rows of a result of csv.zeilen, checking that every level is boxed as it must be.
Rows rowsOf(uintptr_t v) {
  Rows out;
  // Every level is checked: the top value, each row and each cell must be a boxed value of the
  // expected kind. A failed check records a test failure and then stops or skips, so nothing is
  // read through a null pointer.
  const boxedValuePayload *b = lookupBoxedValue(v);
  EXPECT_TRUE(b != nullptr && b->inner == IVListe);
  if (b == nullptr || b->inner != IVListe) return out;
  const tolvoListObj *l = listObj(b->listHandle);
  for (int64_t i = 0; i < l->len; ++i) {
    // Row entries must be handles, or dataPtr would hold numbers that are not boxed values.
    EXPECT_EQ(l->elemKind, static_cast<uint32_t>(listElemHandle));
    const boxedValuePayload *r = lookupBoxedValue(l->dataPtr[i]);
    EXPECT_TRUE(r != nullptr && r->inner == IVListe);
    if (r == nullptr) return out;
    const tolvoListObj *cells = listObj(r->listHandle);
    out.emplace_back();
    for (int64_t j = 0; j < cells->len; ++j) {
      const boxedValuePayload *c = lookupBoxedValue(cells->dataPtr[j]);
      EXPECT_TRUE(c != nullptr && c->inner == IVText);
      if (c != nullptr) out.back().push_back(str(c->textHandle));
    }
  }
  return out;
}

// ---- Writing results ------------------------------------------------------------------------

std::string erzeugt(uintptr_t v, uintptr_t o = 0) {
  // Like zeilen, but the result is a text handle turned into a std::string; count and position
  // arguments follow the same rules.
  uintptr_t t = tolvo_csv_erzeugt(v, o, o ? 2 : 1, 1, 1);
  std::string err = takeError();
  if (!err.empty()) return err;
  return t == 0 ? "<0>" : str(t);
}
std::string ausKarten(uintptr_t v, uintptr_t o = 0) {
  uintptr_t t = tolvo_csv_erzeugt_aus_karten(v, o, o ? 2 : 1, 1, 1);
  std::string err = takeError();
  if (!err.empty()) return err;
  return t == 0 ? "<0>" : str(t);
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------

TEST(CsvRead, RecordsFieldsAndLineEnds) {
  // Blank lines, CR LF ones included, are skipped; a lone CR inside a field is data, while one at
  // the very end ends the record. Inside quotes a CR LF reads as LF and a lone CR stays. Without
  // options, spaces and # are plain data.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a,b\n1,2\n", R"([["a", "b"], ["1", "2"]])"},
      {"a,b\n1,2", R"([["a", "b"], ["1", "2"]])"},
      {"a,b\r\n1,2\r\n", R"([["a", "b"], ["1", "2"]])"},
      {"a,b\r", R"([["a", "b"]])"},
      {"", "[]"},
      {"\n\r\n\n", "[]"},
      {"a\n\n\r\nb\n", R"([["a"], ["b"]])"},
      {" \n", R"([[" "]])"},
      {"a\rb,c\n", R"([["a\rb", "c"]])"},
      {"a,\n", R"([["a", ""]])"},
      {",", R"([["", ""]])"},
      {"a,b,", R"([["a", "b", ""]])"},
      {" a , b ", R"([[" a ", " b "]])"},
      {"#x,y", R"([["#x", "y"]])"},
      {"ä,€\n", R"([["ä", "€"]])"},
      {"\xFF,\xC3", R"([["\xff", "\xc3"]])"},
      // Quoted fields.
      {R"("a,b","c""d")", R"([["a,b", "c\"d"]])"},
      {R"("")", R"([[""]])"},
      {R"("","")", R"([["", ""]])"},
      {R"(a,"b")", R"([["a", "b"]])"},
      {"\"a\nb\",c\n", R"([["a\nb", "c"]])"},
      {"\"a\r\nb\",c\r\n", R"([["a\nb", "c"]])"},
      {"\"a\r\",\"\rb\"\n", R"([["a\r", "\rb"]])"},
      {"\"\n\n\"\n", R"([["\n\n"]])"},
      {"\"a\"\"\nb\"\"\"\r\n", R"([["a\"\nb\""]])"},
      {"\"x\"\r", R"([["x"]])"},
      {"a\"\"b", "csv.zeilen: parse error on line 1, column 2: bare \" in non-quoted-field"},
  };
  // Each failure shows the input that produced it.
  for (const Case &c : cases) EXPECT_EQ(zeilen(c.in), c.out) << c.in;
}

TEST(CsvRead, ResultIsBoxedAllTheWayDown) {
  // Goes through rowsOf so that the boxing of each level is checked, not only the display; the
  // quoted second record spans two lines.
  EXPECT_EQ(rowsOf(tolvo_csv_zeilen(text("a,b\n\"c\nd\",e"), 0, 1, 1, 1)),
            (Rows{{"a", "b"}, {"c\nd", "e"}}));
  // A zero text handle with count 0 reads as an empty table and sets no message.
  EXPECT_EQ(rowsOf(tolvo_csv_zeilen(0, 0, 0, 1, 1)), Rows{});
  EXPECT_EQ(takeError(), "");
}

TEST(CsvRead, FaultsAndTheirPositions) {
  struct Case {
    std::string in, msg;
  } cases[] = {
      {"a,b\n1,2\n1,2,3\n", "record on line 3: wrong number of fields"},
      {"a,b\n \n", "record on line 2: wrong number of fields"},
      {"a\n\n\nb,c\n", "record on line 4: wrong number of fields"},
      {"a,b\n\"x\ny\",z\n1\n", "record on line 4: wrong number of fields"},
      {"a\n\"x\ny\",z\n", "record on line 2: wrong number of fields"},
      {" \"a\"", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"a,b\nc,d\"\n", "parse error on line 2, column 4: bare \" in non-quoted-field"},
      {"x\n\"a\nb\nc\"d,e\"f\n",
       "record on line 2; parse error on line 4, column 2: extraneous or missing \" in quoted-field"},
      {"\"a\"b", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"a,\"b\" ", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"\"a\"\rb", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\"abc", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"a,\"", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"ab\n", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"\"ab\r\n", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"x\n\"a\nbc",
       "record on line 2; parse error on line 3, column 3: extraneous or missing \" in quoted-field"},
      {"x\n\"a\n\n",
       "record on line 2; parse error on line 3, column 2: extraneous or missing \" in quoted-field"},
      // A parse fault in a record wins over its field count; the first fault stops reading.
      {"a,b\nc\"\n", "parse error on line 2, column 2: bare \" in non-quoted-field"},
      {"a,b\n1\n\"", "record on line 2: wrong number of fields"},
  };
  // Every message is prefixed with the name of the operation.
  for (const Case &c : cases) EXPECT_EQ(zeilen(c.in), "csv.zeilen: " + c.msg) << c.in;
}

TEST(CsvRead, CommentsSeparatorsAndEmptyLines) {
  // A line whose first byte is the comment character is dropped, even one holding an unclosed
  // quote. A # inside a quoted field, after a leading space, or in a later field is data.
  uintptr_t hash = opts({{"kommentar", wtext("#")}});
  EXPECT_EQ(zeilen("#c\na,b\n#x,\"y\n1,#2\n#", hash), R"([["a", "b"], ["1", "#2"]])");
  EXPECT_EQ(zeilen("\"a\n#b\"\n", hash), R"([["a\n#b"]])");
  EXPECT_EQ(zeilen(" #a\n", hash), R"([[" #a"]])");
  // nichts as the comment value switches comments off, so # is data again.
  EXPECT_EQ(zeilen("#a\n", opts({{"kommentar", tolvo_wert_nichts()}})), R"([["#a"]])");
  // A multi-byte comment character works as one character.
  EXPECT_EQ(zeilen("§a\nb\n", opts({{"kommentar", wtext("§")}})), R"([["b"]])");

  // With ; as separator a comma is ordinary data, and a quoted ; is kept in its field.
  EXPECT_EQ(zeilen("a;b,c\n\"x;\";y", opts({{"trenner", wtext(";")}})),
            R"([["a", "b,c"], ["x;", "y"]])");
  EXPECT_EQ(zeilen("a\tb\n", opts({{"trenner", wtext("\t")}})), R"([["a", "b"]])");
  EXPECT_EQ(zeilen("a§b\n\"c§\"§d\n", opts({{"trenner", wtext("§")}})),
            R"([["a", "b"], ["c§", "d"]])");
  // Bytes that only begin like the separator are data.
  EXPECT_EQ(zeilen("öéü\xC3", opts({{"trenner", wtext("é")}})), R"([["ö", "ü\xc3"]])");
  // The same lone byte after a closing quote is not a separator, so the quote counts as misplaced,
  // at column 3.
  EXPECT_EQ(
      zeilen("\"a\"\xC3", opts({{"trenner", wtext("é")}})),
      "csv.zeilen: parse error on line 1, column 3: extraneous or missing \" in quoted-field");

  // With blank lines kept, each one becomes a row of one empty cell; in the third case the
  // trailing lone CR ends the text without adding a row.
  uintptr_t keep = opts({{"behalte_leere_zeilen", tolvo_wert_bool(1)}});
  EXPECT_EQ(zeilen("a\n\nb\n\r\n", keep), R"([["a"], [""], ["b"], [""]])");
  EXPECT_EQ(zeilen("\n", keep), R"([[""]])");
  EXPECT_EQ(zeilen("a\n\n\r", keep), R"([["a"], [""]])");
  EXPECT_EQ(zeilen("a,b\n\n", keep), "csv.zeilen: record on line 2: wrong number of fields");
  // A comment line is still dropped when blank lines are kept; only the truly blank line becomes a
  // row.
  EXPECT_EQ(zeilen("a\n#x\n\nb",
                   opts({{"behalte_leere_zeilen", tolvo_wert_bool(1)}, {"kommentar", wtext("#")}})),
            R"([["a"], [""], ["b"]])");
  EXPECT_EQ(zeilen("a\n\nb\n", opts({{"behalte_leere_zeilen", tolvo_wert_bool(0)}})),
            R"([["a"], ["b"]])");
}

TEST(CsvRead, DelimitersItCannotUse) {
  // The reader refuses each of these with one shared message: CR, LF, a NUL byte and the byte
  // sequences below as separator, and a quote, LF, comma or the separator itself as comment.
  const char *msg = "csv.zeilen: csv: invalid field or comment delimiter";
  EXPECT_EQ(zeilen("a", opts({{"trenner", wtext("\r")}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"trenner", wtext("\n")}})), msg);
  // The explicit length builds a one-byte text that holds NUL, which text() from a C string could
  // not.
  EXPECT_EQ(zeilen("a", opts({{"trenner", tolvo_wert_text(tolvo_string_create("\0", 1))}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"trenner", wtext("\xFF")}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"trenner", wtext("\xEF\xBF\xBD")}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"kommentar", wtext("\"")}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"kommentar", wtext("\n")}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"kommentar", wtext(",")}})), msg);
  EXPECT_EQ(zeilen("a", opts({{"trenner", wtext(";")}, {"kommentar", wtext(";")}})), msg);
  // Even for a text without records.
  EXPECT_EQ(karten("", opts({{"trenner", wtext("\r")}})),
            "csv.karten: csv: invalid field or comment delimiter");
}

// The delimiter check runs before the reader looks for a header.
TEST(CsvRead, Maps) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a,b\n1,2\n3,4\n", R"([{"a": "1", "b": "2"}, {"a": "3", "b": "4"}])"},
      {"b,a\n1,2", R"([{"b": "1", "a": "2"}])"},
      {"a,b\n", "[]"},
      {"\"\"\nx\n", R"([{"": "x"}])"},
      {"", "csv.karten: kann keine Karten ohne Header bauen — text ist leer"},
      {"\n\n", "csv.karten: kann keine Karten ohne Header bauen — text ist leer"},
      {"a,a\n", "csv.karten: doppelter Header-Spaltenname: \"a\""},
      {"a,b,\"b\",a\n1,2,3,4", "csv.karten: doppelter Header-Spaltenname: \"b\""},
      // Reading comes first: a fault anywhere wins over the header's names.
      {"a,a\n1\n", "csv.karten: record on line 2: wrong number of fields"},
      {"a,b\n1\n", "csv.karten: record on line 2: wrong number of fields"},
      {"a\n\"",
       "csv.karten: parse error on line 2, column 2: extraneous or missing \" in quoted-field"},
  };
  for (const Case &c : cases) EXPECT_EQ(karten(c.in), c.out) << c.in;
  // A text of comment lines only has no header either.
  EXPECT_EQ(karten("#h\n", opts({{"kommentar", wtext("#")}})),
            "csv.karten: kann keine Karten ohne Header bauen — text ist leer");
  EXPECT_EQ(karten("k;v\nx;1", opts({{"trenner", wtext(";")}})), R"([{"k": "x", "v": "1"}])");

  // Each map is a boxed map of boxed texts that map operations find by key.
  uintptr_t v = tolvo_csv_karten(text("name,zahl\nAda,1\nBob,2\n"), 0, 0, 1, 1);
  const boxedValuePayload *b = lookupBoxedValue(v);
  ASSERT_TRUE(b != nullptr && b->inner == IVListe);
  ASSERT_EQ(listLen(b->listHandle), 2);
  const boxedValuePayload *m = lookupBoxedValue(listObj(b->listHandle)->dataPtr[1]);
  ASSERT_TRUE(m != nullptr && m->inner == IVKarte);
  // Returns the boxed value under name, which tolvo_wert_als_text turns into the text Bob.
  uintptr_t bob = tolvo_map_get_boxed_or_nichts(m->mapHandle, text("name"));
  EXPECT_EQ(str(tolvo_wert_als_text(bob, 1, 1)), "Bob");
  EXPECT_EQ(takeError(), "");
}

TEST(CsvRead, EveryRecordSurvivesCollections) {
  std::string big = "k,v\n";
  // Each record has a quoted field with a doubled quote, so writing it back must quote it again
  // for the text to match byte for byte.
  for (int i = 0; i < 300; ++i) big += fmt::format("t{},\"q\"\"{}\"\n", i, i);
  // The results are kept only in uncollectable memory, which the collector scans, so they survive
  // only if every inner list and text is reachable from the top value.
  uintptr_t *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
  cell[0] = tolvo_csv_zeilen(text(big), 0, 0, 1, 1);
  cell[1] = tolvo_csv_karten(text(big), 0, 0, 1, 1);
  GC_gcollect();
  // Many small allocations after a collection would reuse any block that was freed; a record lost
  // to the collector would then show up as wrong text.
  for (int i = 0; i < 1000; ++i) GC_MALLOC_ATOMIC(64);
  GC_gcollect();
  EXPECT_EQ(erzeugt(cell[0]), big);
  EXPECT_EQ(ausKarten(cell[1]), big);
  GC_FREE(cell);
}

TEST(CsvRead, LargeTablesInManyBatches) {
  // Well beyond the fields the reader cuts before it builds (fewer under stress, where the
  // batches are small too).
  int n = tt::underStress ? 150 : 20000;
  std::string table = "nr,text\n";
  // Each record's quoted second field ends in an LF, so every record spans two physical lines.
  for (int i = 0; i < n; ++i) table += fmt::format("{},\"z\"\"{}\n\"\n", i, i);
  uintptr_t *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
  cell[0] = tolvo_csv_zeilen(text(table), 0, 0, 1, 1);
  cell[1] = tolvo_csv_karten(text(table), 0, 0, 1, 1);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  Rows rows = rowsOf(cell[0]);
  // One row per record, plus the header.
  ASSERT_EQ(rows.size(), static_cast<size_t>(n) + 1);
  // Row n holds record n-1 with its field decoded: the doubled quote becomes one and the LF stays.
  // For n = 150 that is {"149", "z\"149\n"}.
  EXPECT_EQ(rows[static_cast<size_t>(n)],
            (std::vector<std::string>{std::to_string(n - 1), fmt::format("z\"{}\n", n - 1)}));
  // Writing the maps back gives the table byte for byte, so key order and quoting survive as well.
  EXPECT_EQ(ausKarten(cell[1]), table);
  // A fault far into the table still fails the whole read.
  table += "1,2,3\n";
  EXPECT_EQ(zeilen(table),
            fmt::format("csv.zeilen: record on line {}: wrong number of fields", 2 * n + 2));
  GC_FREE(cell);
}

TEST(CsvRead, ShortTextsAllocateForWhatTheyHold) {
  // A few cells must not cost a whole batch of room: programs read many small tables.
  uintptr_t t = text("a,b\n1,2\n");
  // A first call is made so that the measured call is not charged with allocations that only a
  // first call makes.
  tolvo_csv_zeilen(t, 0, 0, 1, 1);
  // GC_get_total_bytes counts all bytes allocated so far, so the difference is what the second
  // read allocated.
  size_t before = GC_get_total_bytes();
  uintptr_t rows = tolvo_csv_zeilen(t, 0, 0, 1, 1);
  size_t used = GC_get_total_bytes() - before;
  EXPECT_EQ(erzeugt(rows), "a,b\n1,2\n");
  EXPECT_LT(used, 4096u);
}

TEST(CsvRead, RepeatedShortCellsAreOneRecordAndEveryCellReadsAsWritten) {
  // Cells from a small vocabulary (some decoded from quotes, some at and past the length that
  // is shared, some differing in one byte) beside unique ones, over many batches.
  const std::vector<std::string> vocabulary = {"",
                                               "ja",
                                               "jb",
                                               "nein",
                                               "rot, grün",
                                               "sagt \"hallo\"",
                                               std::string(24, 'x'),
                                               std::string(25, 'x'),
                                               std::string(23, 'x') + "y",
                                               "2026-12-16"};
  int n = tt::underStress ? 60 : 6000;
  Rows want;
  std::string table = "a,b,c\n";
  want.push_back({"a", "b", "c"});
  // A fixed seed and a fixed multiply-add step make the table the same on every run; the upper
  // bits of x pick the vocabulary entry.
  uint64_t x = 7;
  auto quoted = [](const std::string &c) {
    std::string q = "\"";
    // Every vocabulary cell is written quoted, with inner quotes doubled, so empty texts and texts
    // with commas read back as written. The third cell is the bare record number, which keeps each
    // row unique.
    for (char ch : c) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
  };
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> row;
    for (int k = 0; k < 2; ++k) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      row.push_back(vocabulary[(x >> 33) % vocabulary.size()]);
    }
    row.push_back(std::to_string(i));
    table += quoted(row[0]) + "," + quoted(row[1]) + "," + row[2] + "\n";
    want.push_back(row);
  }
  uintptr_t *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
  cell[0] = tolvo_csv_zeilen(text(table), 0, 0, 1, 1);
  cell[1] = tolvo_csv_karten(text(table), 0, 0, 1, 1);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  EXPECT_EQ(rowsOf(cell[0]), want);
  // Each result is written through its own writer, and the two texts must agree, since the maps
  // hold the same cells under the header a,b,c.
  EXPECT_EQ(ausKarten(cell[1]), erzeugt(cell[0]));
  // The same short cell in the first and the last record, batches apart, is one boxed text.
  auto cellOf = [&](size_t r, size_t k) {
    const tolvoListObj *rows = listObj(lookupBoxedValue(cell[0])->listHandle);
    const tolvoListObj *c = listObj(lookupBoxedValue(rows->dataPtr[r])->listHandle);
    return c->dataPtr[k];
  };
  // first maps each text to the handle of its first appearance in column 0. A later appearance of
  // a text of at most 24 bytes counts as shared when its handle is that same handle.
  std::map<std::string, uint64_t> first;
  size_t shared = 0;
  for (size_t r = 1; r < want.size(); ++r) {
    auto [at, fresh] = first.emplace(want[r][0], cellOf(r, 0));
    if (!fresh && want[r][0].size() <= 24) shared += at->second == cellOf(r, 0);
  }
  // Nine of the ten vocabulary entries are 24 bytes or shorter, so most rows repeat a counted
  // text, and more than half of all rows must reuse the first handle.
  EXPECT_GT(shared, want.size() / 2);
  GC_FREE(cell);
}

// ---- Options --------------------------------------------------------------------------------

TEST(CsvOptions, Messages) {
  // write selects csv.erzeugt on one row of one cell, otherwise csv.zeilen on "a"; the options map
  // holds only key.
  struct Case {
    const char *key;
    uintptr_t value;
    bool write;
    std::string msg;
  } cases[] = {
      {"trenner", wtext(""), false, "csv.zeilen: trenner darf nicht leer sein"},
      {"trenner", wtext(";;"), false,
       "csv.zeilen: trenner muss genau ein Zeichen sein, bekam \";;\""},
      {"trenner", wtext("\xFF\xFF"), true,
       "csv.erzeugt: trenner muss genau ein Zeichen sein, bekam \"\\xff\\xff\""},
      {"trenner", wtext("\""), false, "csv.zeilen: Trenner darf nicht das Quote-Zeichen sein"},
      {"trenner", wtext("\""), true, "csv.erzeugt: Trenner darf nicht das Quote-Zeichen sein"},
      {"trenner", tolvo_wert_ganz(1), false, "csv.zeilen: trenner muss text sein, bekam ganz"},
      {"trenner", tolvo_wert_nichts(), true, "csv.erzeugt: trenner muss text sein, bekam nichts"},
      {"kommentar", tolvo_wert_bool(1), false, "csv.zeilen: kommentar muss text sein, bekam bool"},
      {"kommentar", wtext("##"), false,
       "csv.zeilen: kommentar muss genau ein Zeichen sein, bekam \"##\""},
      {"kommentar", wtext(""), false, "csv.zeilen: kommentar darf nicht leer sein"},
      {"behalte_leere_zeilen", wtext("ja"), false,
       "csv.zeilen: behalte_leere_zeilen muss wahrheit sein, bekam text"},
      {"crlf_zeilenumbrüche", tolvo_wert_ganz(1), true,
       "csv.erzeugt: crlf_zeilenumbrüche muss wahrheit sein, bekam ganz"},
      {"crlf_zeilenumbrüche", tolvo_wert_bool(1), false,
       "csv.zeilen: unbekannte Option \"crlf_zeilenumbrüche\" — erlaubt: [trenner kommentar behalte_leere_zeilen]"},
      {"kommentar", wtext("#"), true,
       "csv.erzeugt: unbekannte Option \"kommentar\" — erlaubt: [trenner crlf_zeilenumbrüche]"},
      {"behalte_leere_zeilen", tolvo_wert_bool(1), true,
       "csv.erzeugt: unbekannte Option \"behalte_leere_zeilen\" — erlaubt: [trenner crlf_zeilenumbrüche]"},
      {"Trenner", wtext(";"), false,
       "csv.zeilen: unbekannte Option \"Trenner\" — erlaubt: [trenner kommentar behalte_leere_zeilen]"},
      {"trenner", 0, true, "csv.erzeugt: Option \"trenner\" hat ungültigen Wert"},
  };
  for (const Case &c : cases) {
    uintptr_t o = opts({{c.key, c.value}});
    std::string got = c.write ? erzeugt(boxedList({row({"a"})}), o) : zeilen("a", o);
    EXPECT_EQ(got, c.msg) << c.key;
  }
  // Each export names its own operation.
  uintptr_t bad = opts({{"x", wtext("")}});
  EXPECT_EQ(
      karten("a", bad),
      "csv.karten: unbekannte Option \"x\" — erlaubt: [trenner kommentar behalte_leere_zeilen]");
  EXPECT_EQ(
      ausKarten(boxedList({}), bad),
      "csv.erzeugt_aus_karten: unbekannte Option \"x\" — erlaubt: [trenner crlf_zeilenumbrüche]");
  // A raw list handle and a boxed map are both refused where a raw options map is expected.
  EXPECT_EQ(zeilen("a", tt::ganze({1})), "csv.zeilen: optionen-Karte-Handle ungültig");
  EXPECT_EQ(ausKarten(boxedList({}), tolvo_wert_karte(tolvo_map_create())),
            "csv.erzeugt_aus_karten: optionen-Karte-Handle ungültig");
  // The first problem is reported; raw values are boxed for their check.
  uintptr_t two = tolvo_map_create();
  tolvo_map_set_ganz(two, text("behalte_leere_zeilen"), 1);
  tolvo_map_set_text(two, text("trenner"), wtext(""));
  EXPECT_EQ(zeilen("a", two), "csv.zeilen: behalte_leere_zeilen muss wahrheit sein, bekam ganz");
  // An unboxed text as the value is accepted and works as the separator.
  uintptr_t raw = tolvo_map_create();
  tolvo_map_set_text(raw, text("trenner"), text(";"));
  EXPECT_EQ(zeilen("a;b", raw), R"([["a", "b"]])");
}

TEST(CsvOptions, ReadOnlyWhenTheCountReachesThem) {
  uintptr_t semi = opts({{"trenner", wtext(";")}});
  // With a count of 1 the semicolon option is not read, so a;b stays one field; with 2 it splits.
  // The writer behaves the same way.
  EXPECT_EQ(displayBoxedTop(tolvo_csv_zeilen(text("a;b"), semi, 1, 1, 1)), R"([["a;b"]])");
  EXPECT_EQ(displayBoxedTop(tolvo_csv_zeilen(text("a;b"), semi, 2, 1, 1)), R"([["a", "b"]])");
  EXPECT_EQ(str(tolvo_csv_erzeugt(boxedList({row({"a", "b"})}), semi, 1, 1, 1)), "a,b\n");
  EXPECT_EQ(str(tolvo_csv_erzeugt(boxedList({row({"a", "b"})}), semi, 2, 1, 1)), "a;b\n");
  EXPECT_EQ(takeError(), "");
}

TEST(CsvOptions, FailureCarriesThePosition) {
  EXPECT_EQ(tolvo_csv_zeilen(text("a\nb,c"), 0, 0, 12, 34), 0u);
  // The call returns 0 and leaves a thrown error active, which takeError then reads as text.
  ASSERT_TRUE(tolvo_thrown_active_load());
  const auto *e = reinterpret_cast<const tolvoFehlerObj *>(tolvo_thrown_handle_load());
  EXPECT_EQ(e->line, 12);
  EXPECT_EQ(e->col, 34);
  EXPECT_EQ(takeError(), "csv.zeilen: record on line 2: wrong number of fields");
  // A single row is passed where a list of rows is expected, so entry 0 is a text and not a list.
  EXPECT_EQ(tolvo_csv_erzeugt(row({"a"}), 0, 0, 5, 6), 0u);
  EXPECT_EQ(reinterpret_cast<const tolvoFehlerObj *>(tolvo_thrown_handle_load())->line, 5);
  EXPECT_EQ(takeError(), "csv.erzeugt: Zeile 0 muss liste sein, bekam text");
}

// ---- Writing rows ---------------------------------------------------------------------------

TEST(CsvWrite, QuotingAndLineEnds) {
  // Quotes are needed for the separator, a quote, CR or LF anywhere, a leading space, tab or the
  // listed leading multi-byte spaces, and the exact text \. alone. A trailing space, a leading #,
  // a ; under the comma separator and a lone invalid byte are written bare.
  struct Case {
    const char *field, *out;
  } cases[] = {
      {"abc", "abc"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"sagt \"hi\"", "\"sagt \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {" x", "\" x\""},
      {"\tx", "\"\tx\""},
      {"\xC2\xA0x", "\"\xC2\xA0x\""},
      {"\xE3\x80\x80x", "\"\xE3\x80\x80x\""},
      {"x ", "x "},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"a\nb", "\"a\nb\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"a\rb", "\"a\rb\""},
      {"#a", "#a"},
      {"a;b", "a;b"},
      {"\xFF", "\xFF"},
  };
  // Each field is tried as the first and as the last cell, so quoting cannot depend on position.
  for (const Case &c : cases) {
    EXPECT_EQ(erzeugt(boxedList({row({c.field, "z"})})), std::string(c.out) + ",z\n") << c.field;
    EXPECT_EQ(erzeugt(boxedList({row({"z", c.field})})), "z," + std::string(c.out) + "\n")
        << c.field;
  }
  EXPECT_EQ(erzeugt(boxedList({row({"a", "b"}), row({"1", "2"})})), "a,b\n1,2\n");
  EXPECT_EQ(erzeugt(boxedList({})), "");
  // A boxed list with a zero list handle writes as an empty text, like an empty list does.
  EXPECT_EQ(erzeugt(tolvo_wert_liste(0)), "");
  // A lone empty cell is quoted so that reading gives the row back; an empty row stays empty.
  EXPECT_EQ(erzeugt(boxedList({row({"a"}), row({""}), row({"b"})})), "a\n\"\"\nb\n");
  // Two empty cells already give a separator, so they need no quotes; a row of no cells is just a
  // line end.
  EXPECT_EQ(erzeugt(boxedList({row({"", ""})})), ",\n");
  EXPECT_EQ(erzeugt(boxedList({row({})})), "\n");

  uintptr_t crlf = opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(1)}});
  // With CRLF line ends, a field's lone LF is written as CR LF, while a CR LF and a lone CR stay
  // as they are, all inside quotes. The lone empty cell is still quoted.
  EXPECT_EQ(erzeugt(boxedList({row({"a\nb", "c\rd", "e\r\nf"}), row({""}), row({"x"})}), crlf),
            "\"a\r\nb\",\"c\rd\",\"e\r\nf\"\r\n\"\"\r\nx\r\n");
  EXPECT_EQ(
      erzeugt(boxedList({row({"a", "b"})}), opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(0)}})),
      "a,b\n");

  uintptr_t semi = opts({{"trenner", wtext(";")}});
  // Only the active separator forces quotes: a;b is quoted and c,d is not.
  EXPECT_EQ(erzeugt(boxedList({row({"a;b", "c,d"})}), semi), "\"a;b\";c,d\n");
  uintptr_t para = opts({{"trenner", wtext("§")}});
  // A lone \xC2 byte beside the two-byte § is not taken for it, so those cells stay bare.
  EXPECT_EQ(erzeugt(boxedList({row({"a§b", "c\xC2", "\xC2x"})}), para), "\"a§b\"§c\xC2§\xC2x\n");
}

TEST(CsvWrite, Cells) {
  // Non-text cells are converted. Integers are written in full, the smallest int64 included.
  // Floats keep .0 when whole and switch to exponent form at 1e21 but not at 9.2e18. NaN is
  // written as NaN, a decimal keeps its text with the trailing zero, and bools become wahr and
  // falsch.
  uintptr_t cells =
      boxedList({tolvo_wert_ganz(-7), tolvo_wert_ganz(INT64_MIN), tolvo_wert_komma(2.0),
                 tolvo_wert_komma(0.25), tolvo_wert_komma(1e21), tolvo_wert_komma(9.2e18),
                 tolvo_wert_komma(__builtin_nan("")), tolvo_wert_dezimal(text("12.50")),
                 tolvo_wert_bool(1), tolvo_wert_bool(0), wtext("t")});
  EXPECT_EQ(
      erzeugt(boxedList({cells})),
      "-7,-9223372036854775808,2.0,0.25,1e+21,9200000000000000000.0,NaN,12.50,wahr,falsch,t\n");
  // A decimal read from JSON holds its canonical text.
  EXPECT_EQ(erzeugt(boxedList({boxedList({tolvo_json_geparst(text("1.50"), 1, 1)})})), "1.5\n");
}

TEST(CsvWrite, Messages) {
  // A boxed list of raw integers: a valid row container whose cells are not boxed values.
  uintptr_t typedRow = tolvo_wert_liste(tt::ganze({1, 2}));
  // A boxed bytes value, one of the kinds that has no cell form.
  uintptr_t bytesCell = tolvo_wert_bytes(tolvo_bytes_von_text(text("x")));
  struct Case {
    uintptr_t value;
    std::string msg;
  } cases[] = {
      {tt::texts({"a"}), "Argument muss liste sein (BoxedValue IVListe), bekam nichts"},
      {0, "Argument muss liste sein (BoxedValue IVListe), bekam nichts"},
      {tolvo_wert_ganz(1), "Argument muss liste sein (BoxedValue IVListe), bekam ganz"},
      {boxedList({tt::texts({"a"})}), "Zeile 0 muss liste sein, bekam nichts"},
      {boxedList({row({"a"}), wtext("b")}), "Zeile 1 muss liste sein, bekam text"},
      {boxedList({row({"a"}), 0}), "Zeile 1 muss liste sein, bekam nichts"},
      {tolvo_wert_liste(tt::ganze({1})), "Zeile 0 muss liste sein, bekam Non-Handle int64"},
      {tolvo_wert_liste(tt::kommas({1.5})), "Zeile 0 muss liste sein, bekam Non-Handle float64"},
      {tolvo_wert_liste(tt::bools({1})), "Zeile 0 muss liste sein, bekam Non-Handle bool"},
      {boxedList({row({"a"}), typedRow}), "Zeile 1, Spalte 0: Non-Handle int64"},
      {boxedList({tolvo_wert_liste(tt::texts({"a"}))}),
       "Zeile 0, Spalte 0: Zelle ist ungültig (kein BoxedValue)"},
      {boxedList({boxedList({wtext("a"), 0})}),
       "Zeile 0, Spalte 1: Zelle ist ungültig (kein BoxedValue)"},
      {boxedList({boxedList({tolvo_wert_nichts()})}),
       "Zeile 0, Spalte 0: nichts kann nicht in CSV-Zelle konvertiert werden"},
      {boxedList({boxedList({row({"x"})})}),
       "Zeile 0, Spalte 0: liste kann nicht in CSV-Zelle konvertiert werden"},
      {boxedList({boxedList({boxedMap({})})}),
       "Zeile 0, Spalte 0: karte kann nicht in CSV-Zelle konvertiert werden"},
      {boxedList({boxedList({wtext("a"), bytesCell})}),
       "Zeile 0, Spalte 1: bytes kann nicht in CSV-Zelle konvertiert werden"},
  };
  for (const Case &c : cases) EXPECT_EQ(erzeugt(c.value), "csv.erzeugt: " + c.msg) << c.msg;

  // The writer's own check comes after every cell is converted, and holds without records too.
  uintptr_t lf = opts({{"trenner", wtext("\n")}});
  // LF as separator passes the option check and is refused only by the writer's own check.
  EXPECT_EQ(erzeugt(boxedList({row({"a"})}), lf),
            "csv.erzeugt: csv: invalid field or comment delimiter");
  EXPECT_EQ(erzeugt(boxedList({}), lf), "csv.erzeugt: csv: invalid field or comment delimiter");
  // Converting the bad cell fails first, so its message wins over the separator's.
  EXPECT_EQ(erzeugt(boxedList({boxedList({tolvo_wert_nichts()})}), lf),
            "csv.erzeugt: Zeile 0, Spalte 0: nichts kann nicht in CSV-Zelle konvertiert werden");
  // A one-byte invalid separator also passes the option check but not the writer's.
  EXPECT_EQ(erzeugt(boxedList({row({"a"})}), opts({{"trenner", wtext("\xFF")}})),
            "csv.erzeugt: csv: invalid field or comment delimiter");
}

// ---- Writing maps ---------------------------------------------------------------------------

TEST(CsvWriteMaps, HeaderAndRows) {
  // The first map's key order is the header, and later maps are written in that order whatever
  // their own; the second map gives 4,3.
  EXPECT_EQ(ausKarten(boxedList(
                {boxedMap({{"a", "1"}, {"b", "2"}}), boxedMap({{"b", "3"}, {"a", "4"}})})),
            "a,b\n1,2\n4,3\n");
  // Header names are quoted by the same rules as cells.
  EXPECT_EQ(ausKarten(boxedList({boxedMap({{"x y", " v"}, {"k,", "\"q\""}})})),
            "x y,\"k,\"\n\" v\",\"\"\"q\"\"\"\n");
  // A header of one empty name is quoted so it does not read as a blank line, and so is a row of
  // one empty cell.
  EXPECT_EQ(ausKarten(boxedList({boxedMap({{"", "x"}}), boxedMap({{"", ""}})})), "\"\"\nx\n\"\"\n");
  EXPECT_EQ(ausKarten(boxedList({})), "");
  // An empty list gives the empty text before the writer looks at its separator.
  EXPECT_EQ(ausKarten(boxedList({}), opts({{"trenner", wtext("\r")}})), "");
  // With one map present the separator is checked, and CR is refused.
  EXPECT_EQ(ausKarten(boxedList({boxedMap({{"a", "1"}})}), opts({{"trenner", wtext("\r")}})),
            "csv.erzeugt_aus_karten: csv: invalid field or comment delimiter");
  EXPECT_EQ(ausKarten(boxedList({boxedMap({{"a", "1"}, {"b", "2"}})}),
                      opts({{"trenner", wtext(";")}, {"crlf_zeilenumbrüche", tolvo_wert_bool(1)}})),
            "a;b\r\n1;2\r\n");
  // The map is built by hand because boxedMap takes only texts; the boxed number values are
  // converted as row cells are.
  uintptr_t typed = tolvo_map_create();
  tolvo_map_set_text(typed, text("a"), tolvo_wert_ganz(5));
  tolvo_map_set_text(typed, text("b"), tolvo_wert_komma(0.5));
  EXPECT_EQ(ausKarten(boxedList({tolvo_wert_karte(typed)})), "a,b\n5,0.5\n");
}

TEST(CsvWriteMaps, Messages) {
  uintptr_t ab = boxedMap({{"a", "1"}, {"b", "2"}});
  // Values stored raw, not boxed, which the writer reports by their type.
  uintptr_t rawValues = tolvo_map_create();
  tolvo_map_set_ganz(rawValues, text("a"), 1);
  tolvo_map_set_ganz(rawValues, text("b"), 2);
  // A map with the same keys as ab, whose b value is nichts.
  uintptr_t nichtsCell = tolvo_map_create();
  tolvo_map_set_text(nichtsCell, text("a"), wtext("x"));
  tolvo_map_set_text(nichtsCell, text("b"), tolvo_wert_nichts());
  // A raw text where a boxed cell value is expected.
  uintptr_t rawCell = tolvo_map_create();
  tolvo_map_set_text(rawCell, text("a"), text("x"));
  struct Case {
    uintptr_t value;
    std::string msg;
  } cases[] = {
      {tolvo_wert_karte(tolvo_map_create()), "Argument muss liste sein, bekam karte"},
      {tt::texts({}), "Argument muss liste sein, bekam nichts"},
      {tolvo_wert_liste(tt::ganze({1})), "erstes Element muss karte sein, bekam Non-Handle int64"},
      {tolvo_wert_liste(tt::kommas({1})),
       "erstes Element muss karte sein, bekam Non-Handle float64"},
      {boxedList({row({"a"})}), "erstes Element muss karte sein, bekam liste"},
      {boxedList({tolvo_map_create()}), "erstes Element muss karte sein, bekam nichts"},
      {boxedList({tolvo_wert_karte(text("x"))}), "erstes Element: Karte-Handle ungültig"},
      {boxedList({tolvo_wert_karte(0)}), "erstes Element: Karte-Handle ungültig"},
      {boxedList({ab, wtext("x")}), "Eintrag 1 muss karte sein, bekam text"},
      {boxedList({ab, 0}), "Eintrag 1 muss karte sein, bekam nichts"},
      {boxedList({ab, tolvo_wert_karte(tt::ganze({}))}), "Eintrag 1: Karte-Handle ungültig"},
      {boxedList({ab, boxedMap({{"a", "1"}, {"c", "2"}})}),
       "Eintrag 1 hat zusätzlichen Schlüssel \"c\" (Header hat: [a b])"},
      {boxedList({ab, boxedMap({{"a", "1"}})}), "Eintrag 1 fehlt der Schlüssel \"b\""},
      {boxedList({ab, boxedMap({{"c", "1"}, {"b", "2"}, {"d", "3"}})}),
       "Eintrag 1 fehlt der Schlüssel \"a\""},
      {boxedList({ab, boxedMap({{"b", "1"}, {"a", "2"}, {"c", "3"}})}),
       "Eintrag 1 hat 3 Schlüssel, erwartet 2 (Header: [a b])"},
      {boxedList({tolvo_wert_karte(rawValues)}), "Eintrag 0, Spalte \"a\": Non-Handle int64"},
      {boxedList({ab, tolvo_wert_karte(nichtsCell)}),
       "Eintrag 1, Spalte \"b\": nichts kann nicht in CSV-Zelle konvertiert werden"},
      {boxedList({boxedMap({{"a", "1"}}), tolvo_wert_karte(rawCell)}),
       "Eintrag 1, Spalte \"a\": Zelle ist ungültig (kein BoxedValue)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ausKarten(c.value), "csv.erzeugt_aus_karten: " + c.msg) << c.msg;
  // Entries are checked in order: a bad cell before a bad entry is what is reported.
  EXPECT_EQ(
      ausKarten(boxedList({tolvo_wert_karte(nichtsCell), boxedMap({{"a", "1"}})})),
      "csv.erzeugt_aus_karten: Eintrag 0, Spalte \"b\": nichts kann nicht in CSV-Zelle konvertiert werden");
}

// ---- Round trips ----------------------------------------------------------------------------

namespace {
// Rows of random fields made from the characters that matter to the format (no CR directly
// before LF, which reading turns into LF by design).
Rows randomRows(std::mt19937 &rng, size_t nRows, size_t nFields) {
  // The pieces cover separators, quotes, doubled quotes, CR, LF, tab, multi-byte characters, #,
  // backslash and the \. text, so random fields meet every quoting rule.
  static const char *pieces[] = {"a", ",",        ";", "\"", " ", "\n",  "\r", "\t",   "§",
                                 "ä", "\xC2\xA0", "#", "\\", ".", "\\.", "x",  "\"\"", "\xFF"};
  Rows rows(nRows);
  for (auto &r : rows)
    for (size_t f = 0; f < nFields; ++f) {
      std::string s;
      // From 0 to 5 pieces, so empty fields occur often.
      size_t len = rng() % 6;
      for (size_t k = 0; k < len; ++k) {
        const char *p = pieces[rng() % (sizeof pieces / sizeof *pieces)];
        // An LF right after a CR is skipped, so no field holds CR LF; the writer keeps it, but
        // reading would return LF.
        if (*p == '\n' && !s.empty() && s.back() == '\r') continue;
        s += p;
      }
      r.push_back(s);
    }
  return rows;
}
}  // namespace

TEST(CsvRoundTrip, WrittenRowsReadBack) {
  // The fixed seed makes every run write the same tables.
  std::mt19937 rng(7);
  int rounds = tt::underStress ? 20 : 300;
  for (int round = 0; round < rounds; ++round) {
    // The separator cycles through comma, semicolon and the two-byte §.
    const char *sep = round % 3 == 0 ? "," : round % 3 == 1 ? ";" : "§";
    Rows rows = randomRows(rng, 1 + rng() % 4, 1 + rng() % 3);
    std::string written = erzeugt(boxedRows(rows), opts({{"trenner", wtext(sep)}}));
    // Count 2, so the separator option is read back as well.
    uintptr_t back = tolvo_csv_zeilen(text(written), opts({{"trenner", wtext(sep)}}), 2, 1, 1);
    ASSERT_EQ(takeError(), "") << written;
    ASSERT_EQ(rowsOf(back), rows) << written;
  }
}

TEST(CsvRoundTrip, RowsOfOneEmptyCellAndCrlfLines) {
  // Rows of one empty cell between other rows check the quoted "" form, and the field with an LF
  // checks quoting of line ends.
  Rows rows{{""}, {"a"}, {""}, {"b\nc"}, {""}};
  EXPECT_EQ(rowsOf(tolvo_csv_zeilen(text(erzeugt(boxedRows(rows))), 0, 0, 1, 1)), rows);
  uintptr_t crlf = opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(1)}});
  std::string written = erzeugt(boxedRows(rows), crlf);
  // The field's LF is written as CR LF inside quotes, and reading turns it back into LF.
  EXPECT_EQ(written, "\"\"\r\na\r\n\"\"\r\n\"b\r\nc\"\r\n\"\"\r\n");
  EXPECT_EQ(rowsOf(tolvo_csv_zeilen(text(written), 0, 0, 1, 1)), rows);
}

TEST(CsvRoundTrip, CrBeforeLfInAFieldIsLostOneReadingAtATime) {
  // Reading drops a CR directly before an LF even inside quotes, and the writer has no way to
  // keep one: each round trip takes one CR from such a run; a CR elsewhere survives.
  Rows rows{{"a\r\r\nb", "c\r"}, {"\r\r\r\n\n", "d"}};
  std::string once = erzeugt(boxedRows(rows));
  // Fields that hold a CR are quoted, and the CR runs are written unchanged.
  EXPECT_EQ(once, "\"a\r\r\nb\",\"c\r\"\n\"\r\r\r\n\n\",d\n");
  Rows back = rowsOf(tolvo_csv_zeilen(text(once), 0, 0, 1, 1));
  // Of \r\r\n only the CR right before the LF goes; the trailing CR of c\r survives.
  EXPECT_EQ(back, (Rows{{"a\r\nb", "c\r"}, {"\r\r\n\n", "d"}}));
  back = rowsOf(tolvo_csv_zeilen(text(erzeugt(boxedRows(back))), 0, 0, 1, 1));
  EXPECT_EQ(back, (Rows{{"a\nb", "c\r"}, {"\r\n\n", "d"}}));
  // With CRLF line ends a field's CR LF is written as it is too, and a lone LF as CR LF: the
  // same CR is lost each round.
  uintptr_t crlf = opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(1)}});
  std::string written = erzeugt(boxedRows(rows), crlf);
  // The lone LF after \r\r\r\n is written as CR LF, and reading turns it back into LF.
  EXPECT_EQ(written, "\"a\r\r\nb\",\"c\r\"\r\n\"\r\r\r\n\r\n\",d\r\n");
  EXPECT_EQ(rowsOf(tolvo_csv_zeilen(text(written), 0, 0, 1, 1)),
            (Rows{{"a\r\nb", "c\r"}, {"\r\r\n\n", "d"}}));
}

TEST(CsvRoundTrip, CrlfWritingKeepsHeaderNamesApart) {
  // A header name's CR is kept with CRLF line ends too, so "\r" and "" stay two names (the CR
  // once left out made them one, and reading refused the header; found by fuzzing).
  uintptr_t maps = boxedList({boxedMap({{"\r", "x"}, {"", "y"}})});
  uintptr_t crlf = opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(1)}});
  std::string written = ausKarten(maps, crlf);
  // The header holds the quoted \r name, then the empty name after the separator.
  EXPECT_EQ(written, "\"\r\",\r\nx,y\r\n");
  EXPECT_EQ(karten(written), R"([{"\r": "x", "": "y"}])");
  // With LF line ends the two names stay apart as well.
  EXPECT_EQ(karten(ausKarten(maps)), R"([{"\r": "x", "": "y"}])");
}

TEST(CsvRoundTrip, CarriageReturnsAndLineFeedsInFields) {
  // Each field as a cell between two others and as a header name, read back after writing with
  // LF and with CRLF line ends. Either way a CR LF of a field is written as it is, and reading
  // takes its CR; a lone CR comes back.
  struct Case {
    const char *field, *back;
  } cases[] = {
      {"x\ry", "x\ry"}, {"x\ny", "x\ny"}, {"x\r\ny", "x\ny"},
      {"\r", "\r"},     {"\rx", "\rx"},   {"x\r", "x\r"},
      {"\r\n", "\n"},   {"\n\r", "\n\r"}, {"\r\r\n\n", "\r\n\n"},
  };
  uintptr_t crlf = opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(1)}});
  for (const Case &c : cases) {
    for (bool withCrlf : {false, true}) {
      std::string back = c.back;
      uintptr_t o = withCrlf ? crlf : 0;
      // The field appears in the middle and in first and last place; the empty middle cell of the
      // second row checks that it does not merge with its neighbours.
      Rows rows{{"a", c.field, "b"}, {c.field, "", c.field}};
      std::string written = erzeugt(boxedRows(rows), o);
      EXPECT_EQ(rowsOf(tolvo_csv_zeilen(text(written), 0, 0, 1, 1)),
                (Rows{{"a", back, "b"}, {back, "", back}}))
          << c.field << (withCrlf ? " with CRLF" : "");
      // One map holds the field as both a key and its value, plus an empty key, so the header row
      // is the field followed by an empty name.
      std::string header = ausKarten(boxedList({boxedMap({{c.field, c.field}, {"", "z"}})}), o);
      EXPECT_EQ(rowsOf(tolvo_csv_zeilen(text(header), 0, 0, 1, 1)), (Rows{{back, ""}, {back, "z"}}))
          << c.field << (withCrlf ? " with CRLF" : "");
      // rfind at position 0 tests whether the result starts with the prefix. Reading as maps must
      // not fail, so the read-back name still differs from the empty one.
      EXPECT_EQ(karten(header).rfind("csv.karten:", 0), std::string::npos) << c.field;
    }
  }
}

namespace {
// Hexadecimal bytes of each field ("-" for an empty one), blank between fields, one line a row.
std::string hexRows(const Rows &rows) {
  // Empty fields get a dash so that they show, and each row ends in a newline as Python's print
  // does, so the two outputs compare directly.
  std::string out;
  for (const auto &r : rows) {
    for (size_t k = 0; k < r.size(); ++k) {
      if (k > 0) out += ' ';
      if (r[k].empty()) out += '-';
      for (unsigned char c : r[k]) out += fmt::format("{:02x}", c);
    }
    out += '\n';
  }
  return out;
}
// The rows Python's csv module reads from a file of the text, in hexRows' form.
std::string pythonRows(const std::string &csvText) {
  // TOLVO_TEST_TMP picks the folder for the temporary file, /tmp when it is unset; mkstemp
  // replaces the X's with a unique name and opens the file.
  const char *tmp = std::getenv("TOLVO_TEST_TMP");
  std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/csv-python-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return "mkstemp failed";
  // A short write is not retried; Python is then not run, and the result is a message that cannot
  // match.
  bool full = write(fd, csvText.data(), csvText.size()) == static_cast<ssize_t>(csvText.size());
  close(fd);
  // The script opens the file with newline="", so the csv module sees the line-end bytes as
  // written, and it prints each row as hex fields in the form hexRows uses.
  std::string cmd =
      "python3 -c 'import csv,sys\n"
      "for r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
      "  print(\" \".join(f.encode().hex() or \"-\" for f in r))' '" +
      path + "'";
  std::string out = full ? "" : "write failed";
  // popen runs the command through the shell; all output is read before pclose, whose non-zero
  // status marks a failed run.
  if (FILE *p = full ? popen(cmd.c_str(), "r") : nullptr) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) out += "python3 failed";
  }
  // The temporary file is removed however Python ended.
  unlink(path.c_str());
  return out;
}
}  // namespace

TEST(CsvRoundTrip, OtherReadersGetTheFieldsOfCrlfWriting) {
  // A reader that keeps a quoted field's bytes, as Python's csv module does, reads a field's
  // CR LF and a lone CR as they were; a lone LF comes back as the CR LF it was written as.
  struct Case {
    const char *field, *read;
  } cases[] = {
      {"crlf\r\nin", "crlf\r\nin"}, {"lone\rcr", "lone\rcr"}, {"lf\nalone", "lf\r\nalone"},
      {"\r\r\n", "\r\r\n"},         {"\r\n\r\n", "\r\n\r\n"}, {"\n\r", "\r\n\r"},
      {"q\"\r\n,", "q\"\r\n,"},     {"x\r", "x\r"},           {"plain", "plain"},
  };
  // Row 0 holds each field and row 1 an empty cell per field, with the expected reads in matching
  // columns.
  Rows rows(2), read(2);
  for (const Case &c : cases) {
    rows[0].push_back(c.field), read[0].push_back(c.read);
    rows[1].push_back(""), read[1].push_back("");
  }
  // The last cell of row 1 is end in both tables, so that row is not made of empty cells only.
  rows[1].back() = read[1].back() = "end";
  uintptr_t crlf = opts({{"crlf_zeilenumbrüche", tolvo_wert_bool(1)}});
  std::string written = erzeugt(boxedRows(rows), crlf);
  EXPECT_EQ(pythonRows(written), hexRows(read)) << written;
  // A trailing LF in a field is written as CR LF inside the quotes, before the record's own CR LF.
  EXPECT_EQ(erzeugt(boxedRows({{"a\r\nb", "c\rd", "e\n"}}), crlf),
            "\"a\r\nb\",\"c\rd\",\"e\r\n\"\r\n");
}

TEST(CsvRoundTrip, WrittenMapsReadBack) {
  // The keys include an empty one, and the values include a comma, a leading space, quotes, an LF
  // and the \. text, each of which must be quoted.
  uintptr_t maps = boxedList({boxedMap({{"name", "Ada, Gräfin"}, {"notiz", " \"hi\"\n"}, {"", ""}}),
                              boxedMap({{"", "leer"}, {"notiz", "\\."}, {"name", ""}})});
  std::string written = ausKarten(maps);
  // The header follows the first map; the second map is reordered to name, notiz and the empty
  // key, so leer comes last.
  EXPECT_EQ(written, "name,notiz,\n\"Ada, Gräfin\",\" \"\"hi\"\"\n\",\n,\"\\.\",leer\n");
  EXPECT_EQ(karten(written), R"([{"name": "Ada, Gräfin", "notiz": " \"hi\"\n", "": ""}, )"
                             R"({"name": "", "notiz": "\\.", "": "leer"}])");
}
