// The regex module: syntax and flags, successive and empty matches, groups, templates,
// replacing the first match in place, splitting, escaping, invalid patterns, and the records
// of group results kept reachable while they are built.
#include <gtest/gtest.h>

#include <gc.h>

#include <functional>

#include "core/listmap.h"
#include "core/werte.h"
#include "testutil.h"
#include "tolvo/regex.h"
#include "tolvo/wert.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
using Strs = std::vector<std::string>;

// Reads each item of a list through its handle as a text.
Strs strings(uintptr_t list) {
  Strs out;
  for (const TypedItem &it : lookupList(list)) out.push_back(str(it.asHandle()));
  return out;
}

// The texts of a boxed list of boxed texts.
Strs boxedStrings(uintptr_t boxed) {
  // Anything that is not a boxed list of boxed texts becomes a marker string. A wrongly shaped
  // result then fails the comparison with a readable value.
  const boxedValuePayload *b = lookupBoxedValue(boxed);
  if (b == nullptr || b->inner != IVListe) return {"<not a boxed list>"};
  Strs out;
  for (const TypedItem &it : lookupList(b->listHandle)) {
    const boxedValuePayload *e = lookupBoxedValue(it.asHandle());
    out.push_back(e != nullptr && e->inner == IVText ? str(e->textHandle) : "<not a boxed text>");
  }
  return out;
}

// A list of lists of texts, the shape returned for the groups of every match.
std::vector<Strs> nested(uintptr_t list) {
  std::vector<Strs> out;
  for (const TypedItem &it : lookupList(list)) out.push_back(strings(it.asHandle()));
  return out;
}

// Each wrapper passes 1, 1 as the trailing pair. The invalid-pattern test shows these become the
// line and column of a raised error.
int8_t passt(const char *p, std::string_view s) {
  return tolvo_regex_passt(text(p), text(s), 1, 1);
}
std::string ersetzt(const char *p, std::string_view s, const char *neu) {
  return str(tolvo_regex_ersetzt(text(p), text(s), text(neu), 1, 1));
}
std::string ersetztErstes(const char *p, std::string_view s, const char *neu) {
  return str(tolvo_regex_ersetzt_erstes(text(p), text(s), text(neu), 1, 1));
}
Strs alle(const char *p, std::string_view s) {
  return strings(tolvo_regex_treffer_alle(text(p), text(s), 1, 1));
}
Strs zerlegt(const char *p, std::string_view s) {
  return strings(tolvo_regex_zerlegt(text(p), text(s), 1, 1));
}
}  // namespace

// passt searches anywhere in the subject, as "\\d+" in "ab12" shows. ^ and $ hold only at the
// text's edges unless (?m) is set, so "b$" fails before a trailing "\n". "." skips newlines unless
// (?s) is set, and "a.c" on "aäc" shows it takes a whole UTF-8 character.
TEST(RegexMatch, SyntaxAndFlags) {
  struct Case {
    const char *pattern, *subject;
    int8_t want;
  } cases[] = {
      {"^b", "ab", 0},
      {"(?m)^b", "a\nb", 1},
      {"b$", "ab\n", 0},
      {"(?m)b$", "ab\nc", 1},
      {".", "\n", 0},
      {"(?s).", "\n", 1},
      {"[^a]", "\n", 1},
      {"(?i)GRÜN", "grün", 1},
      {"\\d+", "ab12", 1},
      {"\\w\\s\\w", "a b", 1},
      {"\\p{Greek}", "xαy", 1},
      {"\\p{Lu}", "abc", 0},
      {"a.c", "aäc", 1},
      {"^$", "", 1},
      {"", "anything", 1},
      {"x", "", 0},
      {"(?P<jahr>\\d{4})", "im Jahr 2024", 1},
      {"a+?b", "aaab", 1},
      {"\\bwort\\b", "ein wort.", 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(passt(c.pattern, c.subject), c.want) << c.pattern << " on " << c.subject;
  // Null handles for both pattern and subject are treated as empty texts.
  EXPECT_EQ(tolvo_regex_passt(0, 0, 1, 1), 1);  // the empty pattern matches the empty text
  EXPECT_EQ(takeError(), "");
}

TEST(RegexMatch, FirstMatchIsLeftmostFirst) {
  struct Case {
    const char *pattern, *subject, *want;
  } cases[] = {{"a|ab", "xab", "a"},
               {"a+?", "aaa", "a"},
               {"a+", "baaa", "aaa"},
               {"x*", "abc", ""},
               {"(?i)straße", "STRAßE", "STRAßE"},
               {"[0-9]+", "a1b22", "1"}};
  for (const Case &c : cases) {
    // has starts at 7 so the test can see that the call writes it.
    int8_t has = 7;
    uintptr_t got = tolvo_regex_treffer(text(c.pattern), text(c.subject), &has, 1, 1);
    EXPECT_EQ(has, 1) << c.pattern;
    // An empty match still returns a text handle, so has alone tells no match apart from an empty
    // match.
    ASSERT_NE(got, 0u) << c.pattern;  // an empty match is still a text
    EXPECT_EQ(str(got), c.want) << c.pattern;
  }
  int8_t has = 7;
  // With no match, the result is 0 and has is set to 0.
  EXPECT_EQ(tolvo_regex_treffer(text("z"), text("abc"), &has, 1, 1), 0u);
  EXPECT_EQ(has, 0);
  EXPECT_EQ(takeError(), "");
}

TEST(RegexAll, SuccessiveMatchesWithEmptyOnes) {
  struct Case {
    const char *pattern;
    std::string subject;
    Strs want;
  } cases[] = {
      {"a*", "baaac", {"", "aaa", ""}},
      {"x*", "abc", {"", "", "", ""}},
      {"\\d+", "a1b22c333", {"1", "22", "333"}},
      {"", "äb", {"", "", ""}},  // an empty match steps a whole character
      {"",
       "\xFF"
       "b",
       {"", "", ""}},           // or one byte of a bad sequence
      {"a|", "ab", {"a", ""}},  // no empty match right after "a"
      {"\\b", "ab cd", {"", "", "", ""}},
      {"z", "abc", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(alle(c.pattern, c.subject), c.want) << c.pattern << " on " << c.subject;
  // No match gives a non-null list of element kind listElemEmpty. Any match gives a list of
  // handles.
  uintptr_t none = tolvo_regex_treffer_alle(text("z"), text("abc"), 1, 1);
  ASSERT_NE(none, 0u);
  EXPECT_EQ(listKind(none), static_cast<uint32_t>(listElemEmpty));
  uintptr_t some = tolvo_regex_treffer_alle(text("a"), text("aa"), 1, 1);
  EXPECT_EQ(listKind(some), static_cast<uint32_t>(listElemHandle));
}

TEST(RegexGroups, FirstMatchAsBoxedTexts) {
  // The whole match comes first, then each group. The optional group that did not take part gives
  // "".
  EXPECT_EQ(boxedStrings(tolvo_regex_gruppen(text("(a)(x)?"), text("ab"), 1, 1)),
            (Strs{"a", "a", ""}));
  EXPECT_EQ(
      boxedStrings(tolvo_regex_gruppen(text("(?P<k>\\w+)=(?P<v>\\w*)"), text("- a=1 b="), 1, 1)),
      (Strs{"a=1", "a", "1"}));
  EXPECT_EQ(boxedStrings(tolvo_regex_gruppen(text("x*"), text("abc"), 1, 1)), (Strs{""}));
  uintptr_t none = tolvo_regex_gruppen(text("(a)(x)?"), text("zzz"), 1, 1);
  // With no match, the result is the shared nichts value itself, compared by handle.
  EXPECT_EQ(none, nichtsBoxedValue());  // the shared one
  EXPECT_EQ(takeError(), "");
}

TEST(RegexGroups, EveryMatch) {
  // "a1 b" gives two matches. In the second, "b", group 2 did not take part and gives "".
  EXPECT_EQ(nested(tolvo_regex_treffer_alle_gruppen(text("(\\w)(\\d)?"), text("a1 b"), 1, 1)),
            (std::vector<Strs>{{"a1", "a", "1"}, {"b", "b", ""}}));
  EXPECT_EQ(nested(tolvo_regex_treffer_alle_gruppen(text("a*"), text("baaac"), 1, 1)),
            (std::vector<Strs>{{""}, {"aaa"}, {""}}));
  // No match gives a non-null list of length 0.
  uintptr_t none = tolvo_regex_treffer_alle_gruppen(text("(q)"), text("abc"), 1, 1);
  ASSERT_NE(none, 0u);
  EXPECT_EQ(listLen(none), 0);
  uintptr_t some = tolvo_regex_treffer_alle_gruppen(text("(a)"), text("aa"), 1, 1);
  EXPECT_EQ(listKind(some), static_cast<uint32_t>(listElemHandle));
  // The inner group lists also hold handles.
  EXPECT_EQ(listKind(lookupList(some)[0].asHandle()), static_cast<uint32_t>(listElemHandle));
}

TEST(RegexReplace, TemplatesAndEmptyMatches) {
  struct Case {
    const char *pattern, *subject, *tpl, *want;
  } cases[] = {
      {"(\\w+)-(\\w+)", "max-ort", "$2 bei $1", "ort bei max"},
      {"(\\w+)-(\\w+)", "max-ort", "$$1", "$1"},
      {"(\\w+)-(\\w+)", "max-ort", "${1}x", "maxx"},
      {"(\\w+)-(\\w+)", "max-ort", "$1x", ""},  // the group called "1x" does not exist
      {"(\\w+)-(\\w+)", "max-ort", "[$0]", "[max-ort]"},
      {"(\\w+)-(\\w+)", "max-ort", "$9", ""},
      {"(\\w+)-(\\w+)", "max-ort", "$99999999999999999999", ""},
      {"(?P<k>\\d+)", "a12b3", "<$k>", "a<12>b<3>"},
      {"(?P<k>\\d+)", "a12b3", "<${k}>", "a<12>b<3>"},
      {"(?P<k>\\d+)", "a1", "$äx", "a"},  // a name of letters, not found
      {"(a)|(b)", "ab", "[$1$2]", "[a][b]"},
      {"b", "abc", "$", "a$c"},
      {"b", "abc", "${1", "a${1c"},
      {"b", "abc", "$-", "a$-c"},
      {"b", "abc", "${}", "a${}c"},
      {"b", "abc", "", "ac"},
      {"a*", "baaac", "-", "-b-c-"},
      {"x*", "abc", "-", "-a-b-c-"},
      {"", "äb", "|", "|ä|b|"},
      {"(a)", "a", "$01", "a"},  // digits only: a group number
      {"z", "abc", "$1", "abc"},
  };
  // "a*" on "baaac" with "-" gives "-b-c-": one dash each for the empty match at 0, for "aaa", and
  // for the empty match at 5.
  for (const Case &c : cases)
    EXPECT_EQ(ersetzt(c.pattern, c.subject, c.tpl), c.want)
        << c.pattern << " / " << c.tpl << " on " << c.subject;
  EXPECT_EQ(takeError(), "");
}

TEST(RegexReplace, FirstMatchReplacedInPlaceJudgedInTheWholeText) {
  struct Case {
    const char *pattern, *subject, *tpl, *want;
  } cases[] = {
      {"o", "foo", "0", "f0o"},
      {"^a|ab", "zab", "X", "zX"},    // "^a" cannot match inside the text
      {"\\Bb", "ab b", "X", "aX b"},  // the boundary is judged with the text around it
      {"\\bb", "ab b", "X", "ab X"},
      {"a+", "baaab", "<$0>", "b<aaa>b"},  // one match, even when the match holds several "a"
      {"(\\d+)", "a12b34", "<$1>", "a<12>b34"},
      {"x*", "abc", "-", "-abc"},
      {"z", "abc", "-", "abc"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ersetztErstes(c.pattern, c.subject, c.tpl), c.want)
        << c.pattern << " on " << c.subject;
  // Even when nothing matches, the result is a new handle, not the subject's handle.
  uintptr_t s = text("abc");
  uintptr_t same = tolvo_regex_ersetzt_erstes(text("z"), s, text("-"), 1, 1);
  EXPECT_NE(same, s);  // a new copy
  EXPECT_EQ(takeError(), "");
}

TEST(RegexSplit, PiecesBetweenMatches) {
  struct Case {
    const char *pattern, *subject;
    Strs want;
  } cases[] = {
      {",", "a,b,", {"a", "b", ""}},
      {"x*", "abc", {"a", "b", "c"}},
      {"\\s+", "", {""}},
      {",", "abc", {"abc"}},
      {",", ",a", {"", "a"}},
      {",", ",", {"", ""}},
      {"a*", "baaac", {"b", "c"}},
      {"\\s*,\\s*", "eins , zwei,drei", {"eins", "zwei", "drei"}},
      {"$", "ab", {"ab"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zerlegt(c.pattern, c.subject), c.want) << c.pattern << " on " << c.subject;
  EXPECT_EQ(takeError(), "");
  // An empty separator pattern raises an error instead of splitting into characters.
  EXPECT_EQ(tolvo_regex_zerlegt(text(""), text("abc"), 3, 4), 0u);
  EXPECT_EQ(
      takeError(),
      "regex.zerlegt: Trenner-Muster darf nicht leer sein — nutze text.zeichen für Zeichen-Zerlegung");
  // A null pattern counts as empty and fails too.
  EXPECT_EQ(tolvo_regex_zerlegt(0, text("abc"), 3, 4), 0u);
  EXPECT_NE(takeError(), "");
}

TEST(RegexEscape, EveryMetaCharacterAndNothingElse) {
  EXPECT_EQ(str(tolvo_regex_maskiert(text("a.b*c"))), "a\\.b\\*c");
  // Each metacharacter in this input gets one backslash, the backslash itself included.
  EXPECT_EQ(str(tolvo_regex_maskiert(text("\\.+*?()|[]{}^$"))),
            "\\\\\\.\\+\\*\\?\\(\\)\\|\\[\\]\\{\\}\\^\\$");
  // Other punctuation and non-ASCII letters stay as they are.
  EXPECT_EQ(str(tolvo_regex_maskiert(text("-/ä#&~"))), "-/ä#&~");
  EXPECT_EQ(str(tolvo_regex_maskiert(0)), "");
  // An escaped text matches exactly itself.
  for (const char *s : {"1+1=2?", "(a|b)[c]{2}", "^$\\.", "C:\\pfad\\*.txt"}) {
    // Anchored at both ends, the escaped pattern must match the whole original text and nothing
    // less.
    std::string anchored = "^" + str(tolvo_regex_maskiert(text(s))) + "$";
    EXPECT_EQ(passt(anchored.c_str(), s), 1) << s;
  }
}

// gültig returns 0 for a bad pattern and raises no error. A null pattern counts as the empty
// pattern and is valid.
TEST(RegexInvalid, ValidityNeverRaises) {
  EXPECT_EQ(tolvo_regex_gültig(text("(")), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_regex_gültig(text("(?P<n>a)\\d")), 1);
  EXPECT_EQ(tolvo_regex_gültig(text("\xFF")), 0);  // a pattern must be UTF-8
  EXPECT_EQ(tolvo_regex_gültig(0), 1);
  EXPECT_EQ(takeError(), "");
}

TEST(RegexInvalid, EveryOperationNamesItself) {
  uintptr_t bad = text("(");
  uintptr_t s = text("abc");
  // has starts at 7, so the final check shows that treffer sets it to 0 even when the pattern
  // fails.
  int8_t has = 7;
  struct Case {
    std::function<uintptr_t()> call;
    const char *op;
  } cases[] = {
      {[&] { return static_cast<uintptr_t>(tolvo_regex_passt(bad, s, 4, 5)); }, "passt"},
      {[&] { return tolvo_regex_treffer(bad, s, &has, 4, 5); }, "treffer"},
      {[&] { return tolvo_regex_treffer_alle(bad, s, 4, 5); }, "treffer_alle"},
      {[&] { return tolvo_regex_gruppen(bad, s, 4, 5); }, "gruppen"},
      {[&] { return tolvo_regex_treffer_alle_gruppen(bad, s, 4, 5); }, "treffer_alle_gruppen"},
      {[&] { return tolvo_regex_ersetzt(bad, s, s, 4, 5); }, "ersetzt"},
      {[&] { return tolvo_regex_ersetzt_erstes(bad, s, s, 4, 5); }, "ersetzt_erstes"},
      {[&] { return tolvo_regex_zerlegt(bad, s, 4, 5); }, "zerlegt"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.call(), 0u) << c.op;
    ASSERT_TRUE(tolvo_thrown_active_load()) << c.op;
    uintptr_t e = tolvo_thrown_handle_load();
    EXPECT_EQ(reinterpret_cast<tolvoFehlerObj *>(e)->line, 4);
    EXPECT_EQ(reinterpret_cast<tolvoFehlerObj *>(e)->col, 5);
    std::string prefix = std::string("regex.") + c.op + ": ungültiges Muster: ";
    std::string msg = takeError();
    EXPECT_EQ(msg.substr(0, prefix.size()), prefix);
    EXPECT_GT(msg.size(), prefix.size()) << "the engine's reason follows";
  }
  EXPECT_EQ(has, 0);
  // Failures are not cached: the same pattern fails again.
  EXPECT_EQ(tolvo_regex_passt(bad, s, 1, 1), 0);
  EXPECT_NE(takeError(), "");
}

// The records of a group result are made while more are allocated; a collection at any point
// (in the stress build, at every allocation) must leave them all in place.
TEST(RegexReachable, GroupResultsSurviveCollections) {
  // 200 entries "k<i>=v<7i>;", for example "k3=v21;" for i = 3.
  std::string subject;
  for (int i = 0; i < 200; ++i)
    subject += "k" + std::to_string(i) + "=v" + std::to_string(i * 7) + ";";
  uintptr_t pattern = text("k(\\d+)=v(\\d+)");
  // The subject is a temporary only the callee sees.
  uintptr_t all =
      tolvo_regex_treffer_alle_gruppen(pattern, tolvo_string_concat(text(subject), 0), 1, 1);
  uintptr_t first = tolvo_regex_gruppen(pattern, tolvo_string_concat(text(subject), 0), 1, 1);
  // Three full collections, each followed by a thousand allocations that may take freed blocks. A
  // record left unreachable while being built would be overwritten.
  for (int i = 0; i < 3; ++i) {
    GC_gcollect();
    for (int k = 0; k < 1000; ++k) text("garbage that may reuse freed blocks");
  }
  std::vector<Strs> got = nested(all);
  ASSERT_EQ(got.size(), 200u);
  // Entry i holds the whole match and both groups, for example "k3=v21", "3" and "21" for i = 3.
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(got[i], (Strs{"k" + std::to_string(i) + "=v" + std::to_string(i * 7),
                            std::to_string(i), std::to_string(i * 7)}));
  // gruppen keeps only the first match, "k0=v0".
  EXPECT_EQ(boxedStrings(first), (Strs{"k0=v0", "0", "0"}));
  // treffer_alle on a fresh copy of the same subject also finds all 200 values.
  EXPECT_EQ(
      strings(tolvo_regex_treffer_alle(text("v\\d+"), tolvo_string_concat(text(subject), 0), 1, 1))
          .size(),
      200u);
}
