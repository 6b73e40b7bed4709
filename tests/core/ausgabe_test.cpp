// Printed and text forms: doubles, quoted texts, byte strings, truth values, responses.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "core/rt.h"
#include "testutil.h"

using tt::str;
using tt::text;

TEST(Forms, PrintFormOfDoubles) {
  struct {
    double x;
    const char *want;
  } cases[] = {
      {3.0, "3.0"},
      {-0.0, "0.0"},
      {0.1, "0.1"},
      {1e20, "1e+20"},
      {123456.5, "123456.5"},
      {1234567.5, "1.2345675e+06"},
      {9.2e18, "9.2e+18"},
      {-9.2e18, "-9.2e+18"},
      {9.1e18, "9100000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001234, "1.234e-05"},
      {-2.5, "-2.5"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  // Streaming the expected text labels a failing case, since one loop covers all of them.
  for (auto &c : cases) EXPECT_EQ(str(tolvo_text_komma(c.x)), c.want) << c.want;
}

// The shortest form keeps the sign of negative zero and drops ".0", while the display form writes
// 1e6 and ±9.2e18 as full digits with ".0" but leaves 1e-05 in exponent form.
TEST(Forms, ShortestAndDisplayForms) {
  struct {
    double x;
    const char *shortest, *display;
  } cases[] = {
      {2.0, "2", "2.0"},
      {100000.5, "100000.5", "100000.5"},
      {1e6, "1e+06", "1000000.0"},
      {-0.0, "-0", "0.0"},
      {1e-5, "1e-05", "1e-05"},
      {9.2e18, "9.2e+18", "9200000000000000000.0"},
      {-9.2e18, "-9.2e+18", "-9200000000000000000.0"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(formatKommaShortest(c.x), c.shortest);
    EXPECT_EQ(formatKommaForDisplay(c.x), c.display);
  }
}

TEST(Forms, QuotedForm) {
  struct {
    const char *in, *want;
  } cases[] = {
      {"abc", "\"abc\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"\x01\x7f", "\"\\x01\\x7f\""},
      {"\xC2\xA0", "\"\\u00a0\""},  // no-break space is not printable
      {"\xC3\xA9\xE2\x80\xA6", "\"\xC3\xA9\xE2\x80\xA6\""},
      {"\xFF"
       "a",
       "\"\\xffa\""},                           // invalid byte
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},  // format character above U+FFFF
      {"\xE2\x80\x8B", "\"\\u200b\""},          // zero width space
      {"", "\"\""},
  };
  // The input is streamed so a failure shows which case it was.
  for (auto &c : cases) EXPECT_EQ(quoteText(c.in), c.want) << c.in;
}

// Up to sixteen bytes are shown in full as hex; from seventeen on, the first sixteen are followed
// by an ellipsis and the total count. Handle 0 prints as empty bytes.
TEST(Forms, ByteStringForm) {
  std::string sixteen, seventeen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<char>(i));
  seventeen = sixteen + "\xff";
  EXPECT_EQ(str(tolvo_text_bytes(0)), "bytes()");
  EXPECT_EQ(str(tolvo_text_bytes(registerBytes(sixteen))),
            "bytes(000102030405060708090a0b0c0d0e0f)");
  EXPECT_EQ(str(tolvo_text_bytes(registerBytes(seventeen))),
            "bytes(000102030405060708090a0b0c0d0e0f\xE2\x80\xA6 17 bytes)");
}

TEST(Forms, ScalarsToText) {
  // Any nonzero value counts as true, so 2 prints "wahr".
  EXPECT_EQ(str(tolvo_text_bool(2)), "wahr");
  EXPECT_EQ(str(tolvo_text_bool(0)), "falsch");
  // INT64_MIN must print whole, without overflowing on negation.
  EXPECT_EQ(str(tolvo_text_ganz(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(str(tolvo_text_ganz(42)), "42");
}

// Handle 0 prints question marks for every field, while a response whose bytes handle is 0 counts
// as 0 bytes.
TEST(Forms, ResponseForm) {
  testing::internal::CaptureStdout();
  tolvo_sag_antwort(0);
  antwortPayload p{};
  p.status = 200;
  p.dauerMs = 12;
  p.bytesHandle = registerBytes("hello");
  tolvo_sag_antwort(registerAntwort(p));
  p.bytesHandle = 0;
  tolvo_sag_antwort(registerAntwort(p));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "antwort(?, ? bytes, ?ms)\nantwort(200, 5 bytes, 12ms)\nantwort(200, 0 bytes, 12ms)\n");
}

TEST(Forms, QuotedFormOfOtherCharacters) {
  struct {
    const char *in, *want;
  } cases[] = {
      {"\xC2\x85", "\"\\u0085\""},              // C1 control
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},     // a real U+FFFD is printable
      {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},  // surrogate: three invalid bytes
      {"\xC0\x80", "\"\\xc0\\x80\""},           // overlong
  };
  for (auto &c : cases) EXPECT_EQ(quoteText(c.in), c.want);
}

// Every print call ends its output with a newline: a text handle of 0 gives an empty line, and
// zeit 0 prints as the start of year 1 in UTC.
TEST(Forms, PrintFunctionsWriteOneLineEach) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(tolvo_sag_int(-5), 0);
  tolvo_sag_text(0);
  tolvo_sag_bytes(registerBytes("\x01\xab"));
  tolvo_sag_zeit(0);
  tolvo_sag_bool(7);
  tolvo_sag_komma(-1.5);
  tolvo_sag_nichts();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-5\n\nbytes(01ab)\n0001-01-01T00:00:00Z\nwahr\n-1.5\nnichts\n");
}

// The first locale that can be set is kept; if none can, the parse still runs in the current
// locale.
TEST(Forms, DoublesReadInTheCLocaleWhateverTheProcessLocale) {
  // de_DE may not be installed; any locale with a comma decimal point shows the fault.
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  for (const char *n : names)
    if (setlocale(LC_NUMERIC, n) != nullptr) break;
  EXPECT_EQ(tolvo_str_als_komma(text("1.5"), 1, 1), 1.5);
  // Restoring "C" keeps the changed decimal point from leaking into later tests.
  setlocale(LC_NUMERIC, "C");
}
