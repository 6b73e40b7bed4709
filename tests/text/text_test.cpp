// The text module: clusters, NFC searches, case, trimming, cutting, padding, splitting, joining.
// Covers text/text.cpp, text/graphem.cpp and core/utf8.cpp.
#include <gtest/gtest.h>

#include <gc.h>
#include <utf8proc.h>

#include "core/listmap.h"
#include "core/records.h"
#include "core/utf8.h"
#include "testutil.h"
#include "text/graphem.h"
#include "tolvo/text.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
const char *eAcute = "e\xCC\x81";    // e + combining acute
const char *eAcuteNfc = "\xC3\xA9";  // é
const char *flagDE = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";

// Reads a list handle back as std::strings, turning each item's handle into text through str in
// the order lookupList gives, so the tests can compare whole lists at once.
std::vector<std::string> strings(uintptr_t list) {
  std::vector<std::string> out;
  for (const TypedItem &it : lookupList(list)) out.push_back(str(it.asHandle()));
  return out;
}
using Strs = std::vector<std::string>;

// A plain model of the core's decoder and counter (one U+FFFD per invalid byte, every pair of
// code points asked of the segmenter): the core's fast paths must give the same answers.
Utf8Char modelDecode(std::string_view s, size_t i) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  unsigned char c = p[i];
  // ASCII bytes decode to themselves with length 1 and are always valid.
  if (c < 0x80) return {c, 1, true};
  int len;
  int32_t cp, min;
  // Lead bytes 0xC0 and 0xC1 are left out of the two-byte range because they could only start
  // overlong forms; the min check below rejects the other overlong encodings.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    // Any other lead byte, including a stray continuation byte or 0xF5 and above, gives one
    // replacement code point and consumes only that byte.
    return {0xFFFD, 1, false};
  }
  // A sequence cut off by the end of the string fails after one byte, so the bytes after it are
  // decoded again on their own.
  if (i + len > s.size()) return {0xFFFD, 1, false};
  for (int k = 1; k < len; ++k) {
    unsigned char b = p[i + k];
    // A non-continuation byte inside a sequence stops it after the lead byte, so "\xC3a" decodes
    // as U+FFFD of length 1 and then 'a'.
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Values below min (overlong), past U+10FFFF or in the surrogate range each count as one bad
  // byte, for example a three-byte form whose value is below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
  return {cp, len, true};
}

// Counts clusters by opening one at the first code point and at each place utf8proc reports a
// break between the previous and current code point. state carries across calls so that rules
// spanning several code points hold, and invalid bytes take part as U+FFFD.
int64_t modelGraphemeCount(std::string_view s) {
  int64_t count = 0;
  utf8proc_int32_t state = 0;
  // prev < 0 means no code point has been seen yet, so the first code point always opens a cluster
  // and the empty string counts 0.
  int32_t prev = -1;
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = modelDecode(s, i);
    if (prev < 0 || utf8proc_grapheme_break_stateful(prev, c.cp, &state)) ++count;
    prev = c.cp;
    i += static_cast<size_t>(c.len);
  }
  return count;
}
}  // namespace

// The three measures differ: e plus combining accent is one cluster, two code points and three
// bytes.
TEST(TextMeasure, ClustersCodePointsAndBytes) {
  uintptr_t t = text(eAcute);
  EXPECT_EQ(tolvo_text_länge(t), 1);
  EXPECT_EQ(tolvo_text_zeichen_länge(t), 2);
  EXPECT_EQ(tolvo_text_bytes_länge(t), 3);
  EXPECT_EQ(tolvo_text_länge(text(flagDE)), 1);
  // CR LF forms one cluster, so a, CR LF, b gives 3.
  EXPECT_EQ(tolvo_text_länge(text("a\r\nb")), 3);
  EXPECT_EQ(tolvo_text_zeichen_länge(text("a\xFF\xC3")), 3);  // each bad byte counts once
  // A null handle reads as the empty text, with length 0 and leer giving 1; a lone space is not
  // empty.
  EXPECT_EQ(tolvo_text_länge(0), 0);
  EXPECT_EQ(tolvo_text_leer(0), 1);
  EXPECT_EQ(tolvo_text_leer(text(" ")), 0);
}

// The module's cluster count must equal tolvo_string_länge for each sample: emoji sequences,
// regional indicators, Indic and Hangul syllables, CR LF runs, stacked marks, bad bytes and the
// empty string.
TEST(TextMeasure, CountMatchesTheCoreAcrossScripts) {
  const char *samples[] = {"Grüße",
                           "👩‍👩‍👧 family",
                           "🇩🇪🇫🇷🇮",
                           "नमस्ते",
                           "한국어",
                           "a\r\n\r\nb",
                           "e\xCC\x81\xCC\x81x",
                           "\xFF\xFE"
                           "abc",
                           "ﾊﾟ",
                           ""};
  for (const char *s : samples)
    EXPECT_EQ(tolvo_text_länge(text(s)), tolvo_string_länge(text(s))) << s;
  // Regional indicators pair up two by two, so five in a row give two pairs plus a lone fifth: 3.
  EXPECT_EQ(tolvo_text_länge(text("🇩🇪🇫🇷🇮")), 3);
}

// enthält, beginnt_mit and endet_mit compare NFC forms, so composed and decomposed é find each
// other in either direction.
TEST(TextSearch, ComparesNfcForms) {
  uintptr_t composed = text(std::string("caf") + eAcuteNfc);
  uintptr_t decomposed = text(std::string("caf") + eAcute);
  EXPECT_EQ(tolvo_text_enthält(composed, text(eAcute)), 1);
  EXPECT_EQ(tolvo_text_enthält(decomposed, text(eAcuteNfc)), 1);
  EXPECT_EQ(tolvo_text_endet_mit(decomposed, text(eAcuteNfc)), 1);
  EXPECT_EQ(tolvo_text_beginnt_mit(composed, text("caf")), 1);
  EXPECT_EQ(tolvo_text_beginnt_mit(text("ab"), text("abc")), 0);
  EXPECT_EQ(tolvo_text_endet_mit(text("ab"), text("xab")), 0);
  // A null needle acts as the empty text, with which every text begins and ends, even a null one.
  EXPECT_EQ(tolvo_text_beginnt_mit(text("ab"), 0), 1);
  EXPECT_EQ(tolvo_text_endet_mit(0, 0), 1);
  // Replacing works on bytes: neither form replaces the other.
  EXPECT_EQ(str(tolvo_text_ersetzt(composed, text(eAcute), text("E"), 1, 1)), str(composed));
  // The same holds the other way round: the decomposed haystack keeps its bytes when the composed
  // form is the search string.
  EXPECT_EQ(str(tolvo_text_ersetzt(decomposed, text(eAcuteNfc), text("E"), 1, 1)), str(decomposed));
  // Bytes that are not UTF-8 survive normalisation untouched.
  EXPECT_EQ(tolvo_text_enthält(text("x\xFF"
                                    "e\xCC\x81"),
                               text("\xFF\xC3\xA9")),
            1);
}

// Every text contains the empty text, but zähle refuses an empty search string, gives 0 and leaves
// a message for takeError.
TEST(TextSearch, EmptyNeedlesCountAndFind) {
  for (const char *s : {"", "abc"}) EXPECT_EQ(tolvo_text_enthält(text(s), text("")), 1);
  // Matches do not overlap: "aa" occurs in "aaaa" 2 times, not 3.
  EXPECT_EQ(tolvo_text_zähle(text("aaaa"), text("aa"), 1, 1), 2);
  // zähle also matches on NFC, so both the decomposed and the composed é count.
  EXPECT_EQ(tolvo_text_zähle(text(std::string(eAcute) + eAcuteNfc), text(eAcuteNfc), 1, 1), 2);
  EXPECT_EQ(tolvo_text_zähle(text("abc"), text(""), 4, 5), 0);
  EXPECT_EQ(takeError(), "text.zähle: leerer Suchstring nicht erlaubt");

  // has starts at 7 so that each call's write to it can be seen: 1 when found, 0 when not.
  int8_t has = 7;
  uintptr_t s = text(std::string("x") + flagDE + "y");
  // The index is in clusters: x is 0, the eight-byte cluster is 1 and y is 2.
  EXPECT_EQ(tolvo_text_finde_index(s, text("y"), &has), 2);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(tolvo_text_finde_index(s, text("z"), &has), 0);
  EXPECT_EQ(has, 0);
  // An empty search string is found at index 0 with has set to 1, while zähle refuses it.
  EXPECT_EQ(tolvo_text_finde_index(s, text(""), &has), 0);
  EXPECT_EQ(has, 1);
  // The index counts clusters of NFC(s): the decomposed é is one cluster before "x".
  EXPECT_EQ(tolvo_text_finde_index(text(std::string(eAcute) + "x"), text("x"), &has), 1);
}

// Case maps one code point to one code point: ß stays because its uppercase needs two letters, Ǆ
// maps to its own upper and lower forms, and every Σ lowers to σ.
TEST(TextCase, SimpleMappingPerCodePoint) {
  struct Case {
    const char *in, *upper, *lower;
  } cases[] = {
      {"straße", "STRAßE", "straße"},
      {"ÄÖÜ äöü", "ÄÖÜ ÄÖÜ", "äöü äöü"},
      {"Ǆemal", "ǄEMAL", "ǆemal"},
      {"ΣΊΣΥΦΟΣ", "ΣΊΣΥΦΟΣ", "σίσυφοσ"},  // no final-sigma context rule
      {"a\xFF"
       "b",
       "A\xEF\xBF\xBD"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
      {"", "", ""},
  };
  // Invalid bytes come out as U+FFFD in both directions, while kapitalisiert below leaves
  // everything after the first cluster as it was.
  for (const Case &c : cases) {
    EXPECT_EQ(str(tolvo_text_großgeschrieben(text(c.in))), c.upper) << c.in;
    EXPECT_EQ(str(tolvo_text_kleingeschrieben(text(c.in))), c.lower) << c.in;
  }
  EXPECT_EQ(str(tolvo_text_kapitalisiert(text("äpfel"))), "Äpfel");
  EXPECT_EQ(str(tolvo_text_kapitalisiert(text("éa\xFF"))), "Éa\xFF");  // the rest unchanged
  // A null input still yields a new empty text record, not a null handle.
  uintptr_t empty = tolvo_text_kapitalisiert(0);
  EXPECT_NE(empty, 0u);
  EXPECT_EQ(str(empty), "");
}

// The third argument is the argument count: with 2 the second argument is the set of clusters to
// trim, and with 1 White_Space is trimmed.
TEST(TextTrim, WhiteSpaceAndClusterSets) {
  uintptr_t s = text("xyhixy");
  EXPECT_EQ(str(tolvo_text_beschnitten(s, text("yx"), 2)), "hi");
  EXPECT_EQ(str(tolvo_text_links_beschnitten(s, text("yx"), 2)), "hixy");
  EXPECT_EQ(str(tolvo_text_rechts_beschnitten(s, text("yx"), 2)), "xyhi");
  // An empty set trims nothing.
  EXPECT_EQ(str(tolvo_text_beschnitten(s, text(""), 2)), "xyhixy");
  // With argument count 1 the given set plays no part; the text has no white space, so it comes
  // back whole.
  EXPECT_EQ(str(tolvo_text_beschnitten(text("xyhixy"), text("yx"), 1)), "xyhixy");
  // With argCount 1 White_Space goes: tab, no-break space, ideographic space, line separator.
  EXPECT_EQ(str(tolvo_text_beschnitten(text("\t\u00A0 a b\u3000\u2028\n"), 0, 1)), "a b");
  EXPECT_EQ(str(tolvo_text_links_beschnitten(text("  a  "), 0, 1)), "a  ");
  EXPECT_EQ(str(tolvo_text_rechts_beschnitten(text("  a  "), 0, 1)), "  a");
  // Every character here down to U+0085 is White_Space, so nothing is left.
  EXPECT_EQ(str(tolvo_text_beschnitten(text(" \t\r\n\v\f\u0085"), 0, 1)), "");
  // Zero-width space and a bad byte are not white space.
  EXPECT_EQ(str(tolvo_text_beschnitten(text("\u200B a\xFF "), 0, 1)), "\u200B a\xFF");
  // A set cluster is compared whole: "e" does not trim the cluster e + accent.
  EXPECT_EQ(str(tolvo_text_beschnitten(text(std::string(eAcute) + "xe"), text("e"), 2)),
            std::string(eAcute) + "x");
  // A cluster of several code points in the set trims matching clusters at both ends and leaves
  // the middle.
  EXPECT_EQ(str(tolvo_text_beschnitten(text(std::string(flagDE) + "a" + flagDE), text(flagDE), 2)),
            "a");
}

// umgekehrt reverses the order of clusters but keeps each cluster's bytes in order, so the accent
// stays after its e.
TEST(TextCut, ReverseSliceAndIndex) {
  EXPECT_EQ(str(tolvo_text_umgekehrt(text(std::string("ab") + eAcute + flagDE))),
            std::string(flagDE) + eAcute + "ba");
  uintptr_t h = text("Hallo");
  // Both ends are inclusive cluster indexes: 1..3 of Hallo is a, l, l. Negative ends count from
  // the end (-3 is 2, -1 is 4), ends out of range are clamped (-99 to 0, 99 to 4), and a start
  // after the end gives empty.
  struct Slice {
    int64_t from, to;
    const char *want;
  } slices[] = {{1, 3, "all"}, {-3, -1, "llo"}, {2, 99, "llo"},
                {-99, 0, "H"}, {3, 1, ""},      {9, 12, ""}};
  for (const Slice &c : slices)
    EXPECT_EQ(str(tolvo_text_scheibe(h, c.from, c.to)), c.want) << c.from << ".." << c.to;
  EXPECT_EQ(str(tolvo_text_scheibe(0, 0, 5)), "");

  uintptr_t abc = text("abc");
  // -1 picks the last cluster; a cluster of two code points comes back whole.
  EXPECT_EQ(str(tolvo_text_zeichen_bei(abc, -1, 1, 1)), "c");
  EXPECT_EQ(str(tolvo_text_zeichen_bei(text(std::string("x") + eAcute), 1, 1, 1)), eAcute);
  EXPECT_EQ(tolvo_text_zeichen_bei(abc, 3, 1, 1), 0u);
  // Index 3 equals the length, so it is already out of range and a null handle comes back.
  EXPECT_EQ(takeError(), "text.zeichen_bei: Index 3 außerhalb des Bereichs (Länge 3)");
  EXPECT_EQ(tolvo_text_zeichen_bei(abc, -10, 1, 1), 0u);
  // The message shows the index after the length is added: -10 + 3 = -7.
  EXPECT_EQ(takeError(), "text.zeichen_bei: Index -7 außerhalb des Bereichs (Länge 3)");
}

TEST(TextCut, FirstAndLastN) {
  uintptr_t h = text("Hallo");
  // n past the length gives the whole text and 0 gives empty, from either end.
  EXPECT_EQ(str(tolvo_text_erste_n(h, 10, 1, 1)), "Hallo");
  EXPECT_EQ(str(tolvo_text_erste_n(h, 2, 1, 1)), "Ha");
  EXPECT_EQ(str(tolvo_text_letzte_n(h, 2, 1, 1)), "lo");
  EXPECT_EQ(str(tolvo_text_letzte_n(h, 0, 1, 1)), "");
  EXPECT_EQ(str(tolvo_text_letzte_n(h, 99, 1, 1)), "Hallo");
  // The game deletes the last typed character this way.
  uintptr_t name = text(std::string("Jos") + eAcute);
  // länge counts J, o, s and é as 4 clusters, so the first 3 drop the whole e plus accent, not
  // only the accent.
  EXPECT_EQ(str(tolvo_text_erste_n(name, tolvo_text_länge(name) - 1, 1, 1)), "Jos");
  // A negative n gives a null handle and a message naming the function.
  EXPECT_EQ(tolvo_text_erste_n(h, -1, 3, 4), 0u);
  EXPECT_EQ(takeError(), "text.erste_n: n muss ≥ 0 sein, bekam -1");
  EXPECT_EQ(tolvo_text_letzte_n(h, -1, 3, 4), 0u);
  EXPECT_EQ(takeError(), "text.letzte_n: n muss ≥ 0 sein, bekam -1");
}

TEST(TextChange, RepeatAndReplace) {
  EXPECT_EQ(str(tolvo_text_wiederholt(text("ab"), 3, 1, 1)), "ababab");
  EXPECT_EQ(str(tolvo_text_wiederholt(text("ab"), 0, 1, 1)), "");
  // An empty text repeated INT64_MAX times is empty and not an error, so the size check has to
  // allow an empty base.
  EXPECT_EQ(str(tolvo_text_wiederholt(text(""), INT64_MAX, 1, 1)), "");
  EXPECT_EQ(tolvo_text_wiederholt(text("ab"), -2, 1, 1), 0u);
  EXPECT_EQ(takeError(), "text.wiederholt: n muss ≥ 0 sein, bekam -2");
  // A result larger than memory is refused before anything is allocated.
  for (int64_t n : {INT64_MAX, int64_t{1} << 62, int64_t{1} << 50}) {
    EXPECT_EQ(tolvo_text_wiederholt(text("ab"), n, 2, 3), 0u);
    EXPECT_EQ(takeError(), "text.wiederholt: Ergebnis zu groß für den Speicher");
  }

  // Replacing runs left to right without overlap: aaa becomes b plus the leftover a.
  EXPECT_EQ(str(tolvo_text_ersetzt(text("aaa"), text("aa"), text("b"), 1, 1)), "ba");
  EXPECT_EQ(str(tolvo_text_ersetzt(text("a.b.c"), text("."), text(""), 1, 1)), "abc");
  // ersetzt_erstes changes only the first match.
  EXPECT_EQ(str(tolvo_text_ersetzt_erstes(text("a.b.c"), text("."), text("::"), 1, 1)), "a::b.c");
  EXPECT_EQ(str(tolvo_text_ersetzt(text("abc"), text("x"), text("y"), 1, 1)), "abc");
  // Both replace functions refuse an empty search string; a null handle counts as empty.
  EXPECT_EQ(tolvo_text_ersetzt(text("abc"), text(""), text("y"), 1, 1), 0u);
  EXPECT_EQ(takeError(), "text.ersetzt: leerer Suchstring nicht erlaubt");
  EXPECT_EQ(tolvo_text_ersetzt_erstes(text("abc"), 0, text("y"), 1, 1), 0u);
  EXPECT_EQ(takeError(), "text.ersetzt_erstes: leerer Suchstring nicht erlaubt");
}

TEST(TextChange, Padding) {
  EXPECT_EQ(str(tolvo_text_gefüllt_links(text("7"), 3, text("0"), 1, 1)), "007");
  // Width counts clusters: ab is 2, so two e plus accent clusters fill it to 4.
  EXPECT_EQ(str(tolvo_text_gefüllt_rechts(text("ab"), 4, text(eAcute), 1, 1)),
            std::string("ab") + eAcute + eAcute);
  // A text already wider than the width comes back unchanged, not cut.
  EXPECT_EQ(str(tolvo_text_gefüllt_rechts(text("abcd"), 2, text("."), 1, 1)), "abcd");
  EXPECT_EQ(str(tolvo_text_gefüllt_links(text(eAcute), 2, text(" "), 1, 1)),
            std::string(" ") + eAcute);
  // With width -1 and an empty filler the width message is the one given, so the width is checked
  // before the filler.
  struct Bad {
    bool left;
    int64_t width;
    const char *filler, *msg;
  } bad[] = {
      {true, 3, "", "text.gefüllt_links: Füller muss genau 1 Grapheme breit sein, bekam 0"},
      {false, 3, "ab", "text.gefüllt_rechts: Füller muss genau 1 Grapheme breit sein, bekam 2"},
      {true, -1, "", "text.gefüllt_links: Breite muss ≥ 0 sein, bekam -1"},
      {false, INT64_MAX, "x", "text.gefüllt_rechts: Ergebnis zu groß für den Speicher"},
  };
  for (const Bad &b : bad) {
    uintptr_t r = b.left ? tolvo_text_gefüllt_links(text("7"), b.width, text(b.filler), 1, 1)
                         : tolvo_text_gefüllt_rechts(text("7"), b.width, text(b.filler), 1, 1);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(takeError(), b.msg);
  }
}

// Lines end at LF or CR LF; a lone CR stays in its line, and one final line break adds no trailing
// empty line.
TEST(TextSplit, Lines) {
  struct Case {
    std::string in;
    Strs want;
  } cases[] = {
      {"", {}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\rb", {"a\rb"}},
      {"a\r", {"a\r"}},
      {"a\r\r\n", {"a\r"}},
      {"x\r\n\r\ny", {"x", "", "y"}},
  };
  for (const Case &c : cases) {
    uintptr_t l = tolvo_text_zeilen(text(c.in));
    EXPECT_EQ(strings(l), c.want) << c.in;
    // An empty result has the empty element kind; any lines make it a list of handles.
    EXPECT_EQ(listKind(l), c.want.empty() ? uint32_t{listElemEmpty} : uint32_t{listElemHandle});
  }
}

TEST(TextSplit, PiecesWordsAndClusters) {
  // Splitting the empty text gives one empty piece, and a separator at the end gives a trailing
  // empty piece.
  EXPECT_EQ(strings(tolvo_text_zerlegt(text(""), text(","), 1, 1)), Strs{""});
  EXPECT_EQ(strings(tolvo_text_zerlegt(text("a,,b"), text(","), 1, 1)), (Strs{"a", "", "b"}));
  EXPECT_EQ(strings(tolvo_text_zerlegt(text("a<>b<>"), text("<>"), 1, 1)), (Strs{"a", "b", ""}));
  EXPECT_EQ(tolvo_text_zerlegt(text("abc"), text(""), 6, 7), 0u);
  EXPECT_EQ(
      takeError(),
      "text.zerlegt: leerer Trenner nicht erlaubt — nutze text.zeichen(t) für Grapheme-weise Aufteilung");

  // wörter splits on runs of White_Space, drops empty pieces and keeps bad bytes inside words.
  EXPECT_EQ(strings(tolvo_text_wörter(text(" a \t b\n"))), (Strs{"a", "b"}));
  EXPECT_EQ(strings(tolvo_text_wörter(text("eins\u00A0zwei\u3000drei\xFF"))),
            (Strs{"eins", "zwei", "drei\xFF"}));
  // Only white space gives an empty list of the empty element kind.
  uintptr_t none = tolvo_text_wörter(text("   "));
  EXPECT_EQ(listLen(none), 0);
  EXPECT_EQ(listKind(none), uint32_t{listElemEmpty});

  EXPECT_EQ(strings(tolvo_text_zeichen(text(std::string("a") + eAcute + flagDE))),
            (Strs{"a", eAcute, flagDE}));
  EXPECT_EQ(listLen(tolvo_text_zeichen(text(""))), 0);
}

TEST(TextJoin, TextListsAndForeignSlots) {
  EXPECT_EQ(str(tolvo_text_verkettet(listCreate(), text("-"))), "");
  // A null list joins to the empty text and a null separator joins with nothing between.
  EXPECT_EQ(str(tolvo_text_verkettet(0, text("-"))), "");
  uintptr_t l = textBuildListOfStrings({"a", "b", "c"});
  EXPECT_EQ(str(tolvo_text_verkettet(l, text("-"))), "a-b-c");
  EXPECT_EQ(str(tolvo_text_verkettet(l, 0)), "abc");
  // A null slot, a byte string, and raw integers all read as the empty text.
  uintptr_t mixed =
      registerList({TypedItem::handle(text("x")), TypedItem::handle(0),
                    TypedItem::handle(registerBytes("zz")), TypedItem::handle(text("y"))});
  // The null slot and the byte string each give an empty piece, so separators still stand between
  // them: x,,,y.
  EXPECT_EQ(str(tolvo_text_verkettet(mixed, text(","))), "x,,,y");
  uintptr_t ints = registerList({TypedItem::ganz(0x41), TypedItem::ganz(12345)});
  // Two integer items join as two empty texts around one separator.
  EXPECT_EQ(str(tolvo_text_verkettet(ints, text("+"))), "+");
  // Foreign items are read as empty and raise no error.
  EXPECT_FALSE(tolvo_thrown_active_load());
}

TEST(TextResults, AreNewRecordsThatSurviveCollections) {
  uintptr_t s = text("abc");
  // Slicing and trimming give new handles even where the result has the same content as the input.
  EXPECT_NE(tolvo_text_scheibe(s, 0, 2), s);
  EXPECT_NE(tolvo_text_beschnitten(s, 0, 1), s);
  std::string long_(5000, 'w');
  for (int i = 0; i < 500; ++i) long_ += " wort" + std::to_string(i);
  uintptr_t words = tolvo_text_wörter(text(long_));
  // Forcing a collection before reading checks that the words stay alive while only the list
  // handle refers to them.
  GC_gcollect();
  auto got = strings(words);
  // 5000 w's then 500 words give 501 words, the last being wort499.
  ASSERT_EQ(got.size(), 501u);
  EXPECT_EQ(got[500], "wort499");
}

TEST(TextHelpers, ClusterIndexes) {
  std::string s = std::string("a") + eAcute + "b";  // clusters at 0, 1, 4
  EXPECT_EQ(textByteIndexToGraphemeIndex(s, 0), 0);
  EXPECT_EQ(textByteIndexToGraphemeIndex(s, 1), 1);
  EXPECT_EQ(textByteIndexToGraphemeIndex(s, 2), 2);  // inside the cluster: counted as covered
  EXPECT_EQ(textByteIndexToGraphemeIndex(s, 4), 2);
  // A byte offset past the end gives the full cluster count, 3.
  EXPECT_EQ(textByteIndexToGraphemeIndex(s, 99), 3);
  std::string_view out;
  // A slice starting past the last cluster is valid and empty, while a negative start is refused.
  EXPECT_TRUE(textGraphemeSlice(s, 5, 9, &out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(textGraphemeSlice(s, -1, 1, &out));
  // Index 3 equals the count and fails.
  EXPECT_FALSE(textGraphemeAt(s, 3, &out));
  EXPECT_TRUE(textGraphemeAt(s, 1, &out));
  EXPECT_EQ(out, eAcute);
}

TEST(TextHelpers, FastPathsAgreeWithTheCoreOnRandomBytes) {
  // Random mixes of ASCII, CR LF, multi-byte sequences, combining marks and broken bytes.
  const char *atoms[] = {"a",
                         "\r",
                         "\n",
                         "\xC3\xA9",
                         "\xCC\x81",
                         "\xE2\x80\x8D",
                         "\xF0\x9F\x87\xA9",
                         "\xF0\x9F\x91\xA9",
                         "\xFF",
                         "\xC3",
                         "\xED\xA0\x80",
                         "\xE0\x80\xAF",
                         "\xF4\x90\x80\x80",
                         "\xE1\x84\x80",
                         "\xE1\x85\xA1",
                         " ",
                         "a run of plain ASCII longer than one block of 32 bytes"};
  // A fixed seed and a linear congruential step make every run build the same 2000 strings; the
  // upper bits pick each of 12 atoms.
  uint64_t x = 99;
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    for (int k = 0; k < 12; ++k) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      s += atoms[(x >> 33) % std::size(atoms)];
    }
    bool valid = true;
    // Decoding is checked at every byte offset, including the middle of sequences, not only where
    // code points start.
    for (size_t i = 0; i < s.size(); ++i) {
      Utf8Char c = utf8Decode(s, i), m = modelDecode(s, i);
      ASSERT_TRUE(c.cp == m.cp && c.len == m.len && c.valid == m.valid) << s << " at " << i;
    }
    // Stepping by decoded lengths gives the validity that textValidUtf8 has to report.
    for (size_t i = 0; i < s.size();) {
      Utf8Char c = utf8Decode(s, i);
      valid = valid && c.valid;
      i += static_cast<size_t>(c.len);
    }
    ASSERT_EQ(textValidUtf8(s), valid) << s;
    ASSERT_EQ(modelGraphemeCount(s), graphemeCount(s)) << s;
    ASSERT_EQ(static_cast<int64_t>(textGraphemes(s).size()), graphemeCount(s)) << s;
    // When the quick check says NFC leaves the text as it is, the full NFC must give the same
    // bytes.
    if (textNfcTrivially(s)) {
      ASSERT_EQ(textNfc(s), s);
    }
    // The cluster index of every byte offset: the first k clusters that cover it.
    std::vector<std::string_view> clusters = textGraphemes(s);
    // k is how many clusters it takes for their bytes to reach off, so an offset inside a cluster
    // counts that cluster.
    for (size_t off = 0; off <= s.size(); ++off) {
      int64_t k = 0;
      for (size_t covered = 0; covered < off;
           covered += clusters[static_cast<size_t>(k++)].size()) {
      }
      ASSERT_EQ(textByteIndexToGraphemeIndex(s, static_cast<int64_t>(off)), k)
          << s << " at " << off;
    }
  }
}

TEST(TextHelpers, Utf8CheckAgreesWithTheDecoderAcrossLongAsciiRuns) {
  // Broken and good sequences at every offset of, and just past, the 32-byte ASCII steps.
  const char *seqs[] = {
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF",         "\xC3",
      "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80",     "\xE0\x80\xAF", "\xF4\x90\x80\x80",
      "\xC1\xBF", "\x80",         "\xF5\x80\x80\x80"};
  for (const char *seq : seqs) {
    // before runs from 0 to 69 so that each sequence starts at every position in and past two
    // 32-byte steps.
    for (size_t before = 0; before < 70; ++before) {
      for (size_t after : {size_t{0}, size_t{1}, size_t{31}, size_t{40}}) {
        std::string s = std::string(before, 'a') + seq + std::string(after, 'b');
        bool valid = true;
        for (size_t i = 0; i < s.size();) {
          Utf8Char c = utf8Decode(s, i);
          valid = valid && c.valid;
          i += static_cast<size_t>(c.len);
        }
        ASSERT_EQ(textValidUtf8(s), valid) << before << " " << after;
      }
    }
  }
}
