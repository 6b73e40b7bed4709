// The date pattern language through the exported functions: every token both ways, escapes,
// the longest-token-first scan, the value's own offset, and every parse message.
#include <gtest/gtest.h>

#include "core/kalender.h"
#include "core/records.h"
#include "testutil.h"
#include "tolvo/zeit.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// Builds a value from components in UTC; for a non-zero offset it keeps the same wall clock by
// moving the seconds back by the offset and marks the value as not UTC.
uintptr_t at(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s,
             int32_t offset = 0) {
  uintptr_t utc = tolvo_zeit_von_komponenten(y, mo, d, h, mi, s, 6, 1, 1);
  if (offset == 0) return utc;
  ZeitInstant t = lookupZeit(utc);
  // Subtracting the offset keeps the given components as local time: 01:30 at +02:00 is 23:30 UTC
  // on the day before.
  t.seconds -= offset;
  t.offsetSeconds = offset;
  t.utc = false;
  return registerZeit(t);
}

std::string fmtZ(uintptr_t t, const std::string &pattern) {
  return str(tolvo_zeit_formatiert(t, text(pattern)));
}

// The parsed value's RFC 3339 form, or the message of the error.
std::string parse(const std::string &input, const std::string &pattern) {
  // The message is taken whether the call fails or not, and a failed parse must also return null.
  uintptr_t t = tolvo_zeit_geparst(text(input), text(pattern), 3, 4);
  std::string err = takeError();
  if (!err.empty()) {
    EXPECT_EQ(t, 0u);
    return err;
  }
  return str(tolvo_zeit_formatiert_iso(t));
}
}  // namespace

TEST(ZeitMuster, FormatsEveryToken) {
  // Tuesday 2024-03-05 07:08:09 UTC; each single-digit field is shown with a leading zero.
  uintptr_t t = at(2024, 3, 5, 7, 8, 9);
  struct Case {
    const char *pattern, *want;
  } cases[] = {
      {"TT.MM.JJJJ hh:mm:ss", "05.03.2024 07:08:09"},
      {"Wochentag, TT. Monatsname JJJJ", "Dienstag, 05. März 2024"},
      {"Wo Mo", "Di Mär"},
      {"\\TT", "TT"},
      {"TT\\", "05\\"},
      {"Monat", "Märnat"},  // the short month, then "nat"
      {"MMo", "03o"},
      {"\\\\TT", "\\05"},
      {"", ""},
      {"Uhr: hh Uhr", "Uhr: 07 Uhr"},  // "U", "h", "r" are no tokens alone
      {"JJJJJ", "2024J"},
      {"ä\\ö€", "äö€"},
  };
  // Tokens are taken longest first: JJJJJ is the year and a literal J, and MMo is MM then o. A
  // backslash makes the next character literal, and a backslash at the end is kept as it is.
  for (const Case &c : cases) EXPECT_EQ(fmtZ(t, c.pattern), c.want) << c.pattern;
}

TEST(ZeitMuster, FormatsEveryName) {
  const char *months[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  const char *shortMonths[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                               "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  // Day 1 of each month of 2023 checks every full name, short name and two-digit number.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(fmtZ(at(2023, m, 1, 0, 0, 0), "Monatsname Mo MM"),
              std::string(months[m - 1]) + " " + shortMonths[m - 1] + " " + (m < 10 ? "0" : "") +
                  std::to_string(m));
  // 2024-01-01 was a Monday.
  const char *days[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                        "Freitag", "Samstag",  "Sonntag"};
  const char *shortDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  // January 1 to 7 of 2024 walk through all seven weekdays in order.
  for (int d = 1; d <= 7; ++d)
    EXPECT_EQ(fmtZ(at(2024, 1, d, 0, 0, 0), "Wochentag Wo"),
              std::string(days[d - 1]) + " " + shortDays[d - 1]);
}

TEST(ZeitMuster, YearWidthAndSign) {
  EXPECT_EQ(fmtZ(at(7, 1, 1, 0, 0, 0), "JJJJ"), "0007");
  EXPECT_EQ(fmtZ(at(12345, 1, 1, 0, 0, 0), "JJJJ"), "12345");
  // A negative year keeps its sign inside the four-character width: -5 gives -005.
  EXPECT_EQ(fmtZ(at(-5, 1, 1, 0, 0, 0), "JJJJ"), "-005");
  // A null value formats as midnight on the first day of year 1.
  EXPECT_EQ(fmtZ(0, "JJJJ-MM-TT hh:mm:ss"), "0001-01-01 00:00:00");
}

TEST(ZeitMuster, FormatsInTheValuesOwnOffset) {
  // 2024-03-05 23:30 UTC is already the 6th at +02:00, and still the 5th at -05:00.
  EXPECT_EQ(fmtZ(at(2024, 3, 6, 1, 30, 0, 2 * 3600), "TT hh:mm Wo"), "06 01:30 Mi");
  EXPECT_EQ(fmtZ(at(2024, 3, 5, 18, 30, 0, -5 * 3600), "TT hh:mm Wo"), "05 18:30 Di");
  // Fractions never show.
  EXPECT_EQ(fmtZ(tolvo_zeit_von_unix_ms(1999), "ss"), "01");
}

TEST(ZeitMuster, InvalidPatternBytesBecomeReplacementCharacters) {
  // Each invalid byte in the pattern, even one just after a backslash, comes out as one U+FFFD.
  EXPECT_EQ(fmtZ(at(2024, 3, 5, 0, 0, 0), std::string("TT\xff") + "\\\xfe"),
            "05\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ZeitMuster, Parses) {
  struct Case {
    const char *input, *pattern, *want;
  } cases[] = {
      {"05.03.2024", "TT.MM.JJJJ", "2024-03-05T00:00:00Z"},
      {"12:30", "hh:mm", "1970-01-01T12:30:00Z"},
      {"29.02.2024", "TT.MM.JJJJ", "2024-02-29T00:00:00Z"},
      {"März 2024", "Monatsname JJJJ", "2024-03-01T00:00:00Z"},
      {"Mär 2024", "Mo JJJJ", "2024-03-01T00:00:00Z"},
      {"Montag 05.03.2024", "Wochentag TT.MM.JJJJ",
       "2024-03-05T00:00:00Z"},  // a Tuesday: not checked
      {"Fr, 31.12.1999 23:59:59", "Wo, TT.MM.JJJJ hh:mm:ss", "1999-12-31T23:59:59Z"},
      {"TT 07", "\\TT TT", "1970-01-07T00:00:00Z"},
      {"31", "TT", "1970-01-31T00:00:00Z"},  // a day alone is in January
      {"02", "MM", "1970-02-01T00:00:00Z"},  // a month alone keeps day 1
      {"September", "Monatsname", "1970-09-01T00:00:00Z"},
      {"0000", "JJJJ", "0000-01-01T00:00:00Z"},
      {"Dezember/Do", "Monatsname/Wo", "1970-12-01T00:00:00Z"},
      {"", "", "1970-01-01T00:00:00Z"},
      {"2024-ä", "JJJJ-ä", "2024-01-01T00:00:00Z"},
  };
  // Fields left out keep 1970, January, day 1 and midnight, and a weekday name is matched but not
  // checked against the date.
  for (const Case &c : cases)
    EXPECT_EQ(parse(c.input, c.pattern), c.want) << c.input << " / " << c.pattern;
  // Parsed values are in UTC.
  uintptr_t t = tolvo_zeit_geparst(text("05.03.2024 10:00"), text("TT.MM.JJJJ hh:mm"), 1, 1);
  EXPECT_TRUE(lookupZeit(t).utc);
  // 05.03.2024 10:00 UTC is 1709632800 seconds after the Unix epoch.
  EXPECT_EQ(tolvo_zeit_unix(t), 1709632800);
}

TEST(ZeitMuster, ParseMessages) {
  struct Case {
    const char *input, *pattern, *message;
  } cases[] = {
      {"31.04.2024", "TT.MM.JJJJ", "Tag 31 existiert nicht im Monat 4/2024"},
      {"29.02.2023", "TT.MM.JJJJ", "Tag 29 existiert nicht im Monat 2/2023"},
      {"29.02.1900", "TT.MM.JJJJ", "Tag 29 existiert nicht im Monat 2/1900"},
      {"5.03.2024", "TT.MM.JJJJ", "erwartete Ziffer für Tag an Position 1, bekam \".\""},
      {"05.03.20x4", "TT.MM.JJJJ", "erwartete Ziffer für Jahr an Position 2, bekam \"x\""},
      {"05.03.2ä24", "TT.MM.JJJJ", "erwartete Ziffer für Jahr an Position 1, bekam \"ä\""},
      {"05.13.2024", "TT.MM.JJJJ", "Monat muss zwischen 1 und 12 sein, bekam 13"},
      {"00.01.2024", "TT.MM.JJJJ", "Tag muss zwischen 1 und 31 sein, bekam 0"},
      {"32.01.2024", "TT.MM.JJJJ", "Tag muss zwischen 1 und 31 sein, bekam 32"},
      {"24:00", "hh:mm", "Stunde muss zwischen 0 und 23 sein, bekam 24"},
      {"23:60", "hh:mm", "Minute muss zwischen 0 und 59 sein, bekam 60"},
      {"23:59:60", "hh:mm:ss", "Sekunde muss zwischen 0 und 59 sein, bekam 60"},
      {"05.03.20", "TT.MM.JJJJ", "Eingabe zu kurz für Jahr (erwartete 4 Ziffern)"},
      {"1", "MM", "Eingabe zu kurz für Monat (erwartete 2 Ziffern)"},
      {"05.03.2024x", "TT.MM.JJJJ", "Eingabe hat überflüssige Zeichen am Ende: \"x\""},
      {"05.03.2024 \"ä\"", "TT.MM.JJJJ",
       "Eingabe hat überflüssige Zeichen am Ende: \" \\\"ä\\\"\""},
      {"märz 2024", "Monatsname JJJJ", "Eingabe passt nicht zu Monatsname"},
      {"Mrz", "Mo", "Eingabe passt nicht zu Monatsname-Kurzform"},
      {"montag", "Wochentag", "Eingabe passt nicht zu Wochentag"},
      {"Mx", "Wo", "Eingabe passt nicht zu Wochentag-Kurzform"},
      {"Mon", "Wo", "Eingabe hat überflüssige Zeichen am Ende: \"n\""},
      {"2024", "JJJJ\\", "Muster endet auf einem einzelnen Backslash"},
      {"2024-03", "JJJJ/MM", "Eingabe passt nicht zum Muster bei Position 4"},
      {"2024", "JJJJ/MM", "Eingabe passt nicht zum Muster bei Position 4"},
      {"äöü!", "äöü?", "Eingabe passt nicht zum Muster bei Position 3"},  // code points, not bytes
      {"TX", "\\TT", "Eingabe passt nicht zum Muster bei Position 1"},
      {"T", "\\T\\T", "Eingabe passt nicht zum Muster bei Position 1"},
  };
  // Digit errors give the position inside the field, for example the x at index 2 of 20x4; pattern
  // mismatches give the code point index in the input, for example 3 for the ! in äöü!.
  for (const Case &c : cases)
    EXPECT_EQ(parse(c.input, c.pattern), std::string("zeit.geparst: ") + c.message)
        << c.input << " / " << c.pattern;
}

TEST(ZeitMuster, FirstFailureWins) {
  // The month range fails before the impossible date would be seen; the day check needs both.
  EXPECT_EQ(parse("31.13.2024", "TT.MM.JJJJ"),
            "zeit.geparst: Monat muss zwischen 1 und 12 sein, bekam 13");
  // Trailing characters are reported even though 31.04 is impossible, so the end check comes
  // before the day-in-month check.
  EXPECT_EQ(parse("31.04.2024x", "TT.MM.JJJJ"),
            "zeit.geparst: Eingabe hat überflüssige Zeichen am Ende: \"x\"");
}

TEST(ZeitMuster, NamesMatchLongestFirst) {
  // "Mai" is a full and a short name; "Juni" and "Juli" share a prefix with "Jun"/"Jul".
  EXPECT_EQ(parse("Mai", "Monatsname"), "1970-05-01T00:00:00Z");
  EXPECT_EQ(parse("Juli", "Monatsname"), "1970-07-01T00:00:00Z");
  // Mo takes Jul, and then i fails against the literal x at position 3.
  EXPECT_EQ(parse("Julix", "Mox"), "zeit.geparst: Eingabe passt nicht zum Muster bei Position 3");
  // Donnerstag is matched whole as a name, and the weekday does not move the date from 1970-01-01.
  EXPECT_EQ(parse("Donnerstag!", "Wochentag!"), "1970-01-01T00:00:00Z");
}

TEST(ZeitMuster, RoundTripsItsOwnTexts) {
  const std::string pattern = "Wochentag, TT. Monatsname JJJJ hh:mm:ss";
  // Each value, formatted with every named and numeric token, must parse back to the same second
  // with no error.
  for (int64_t secs : {int64_t{0}, int64_t{951782400}, int64_t{1709632800}, int64_t{253402300799},
                       int64_t{-62135596800}}) {
    uintptr_t t = tolvo_zeit_von_unix(secs);
    std::string written = fmtZ(t, pattern);
    uintptr_t back = tolvo_zeit_geparst(text(written), text(pattern), 1, 1);
    EXPECT_EQ(takeError(), "") << written;
    EXPECT_EQ(tolvo_zeit_unix(back), secs) << written;
  }
}
