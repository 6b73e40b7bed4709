// Text to integer and double, double to integer: values and every message.
#include <gtest/gtest.h>

#include <cmath>

#include "testutil.h"

using tt::takeError;
using tt::text;

// Every conversion passes position 3, 4. A failure returns 0 and leaves a message that takeError
// reads, and a success leaves an empty message. Underscores between digits and a leading plus are
// accepted, while leading blanks, a lone sign and trailing letters are not. Values past int64 get
// their own range message that echoes the input exactly as given, underscores included.
TEST(Conversions, TextToGanz) {
  struct {
    const char *in;
    int64_t want;
    const char *err;
  } cases[] = {
      {"1_000", 1000, ""},
      {"+7", 7, ""},
      {"-42", -42, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {" 7", 0, "kann \" 7\" nicht in ganz umwandeln"},
      {"", 0, "kann \"\" nicht in ganz umwandeln"},
      {"+", 0, "kann \"+\" nicht in ganz umwandeln"},
      {"1_2x", 0, "kann \"1_2x\" nicht in ganz umwandeln"},
      {"9223372036854775808", 0, "ganz-Zahl 9223372036854775808 außerhalb int64-Bereich"},
      {"-9_223_372_036_854_775_809", 0,
       "ganz-Zahl -9_223_372_036_854_775_809 außerhalb int64-Bereich"},
      {"123456789012345678901234567890", 0,
       "ganz-Zahl 123456789012345678901234567890 außerhalb int64-Bereich"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(tolvo_str_als_ganz(text(c.in), 3, 4), c.want) << c.in;
    EXPECT_EQ(takeError(), c.err) << c.in;
  }
  // A null text handle converts like the empty text, and the raised error carries the line and
  // column passed in, here 9 and 8.
  tolvo_str_als_ganz(0, 9, 8);
  uintptr_t e = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(e), 9);
  EXPECT_EQ(tolvo_fehler_spalte(e), 8);
  EXPECT_EQ(takeError(), "kann \"\" nicht in ganz umwandeln");
}

// Accepted here are an f suffix, digit underscores, hex floats that have a binary exponent, and
// the full word infinity in either case. Rejected are inf and Inf, hex without an exponent, and a
// dangling exponent. Underflow such as 1e-400 quietly gives 0, but overflow such as 1e400 fails.
TEST(Conversions, TextToKomma) {
  struct {
    const char *in;
    double want;
    bool ok;
  } cases[] = {
      {"1.5f", 1.5, true},
      {"1_000.5", 1000.5, true},
      {"0x1p-2", 0.25, true},
      {"infinity", INFINITY, true},
      {"-Infinity", -INFINITY, true},
      {"1e-400", 0.0, true},
      {".5", 0.5, true},
      {"5.", 5.0, true},
      {"1E3", 1000.0, true},
      {"-0x1.8P1", -3.0, true},
      {"inf", 0, false},
      {"Inf", 0, false},
      {"1e400", 0, false},
      {"", 0, false},
      {"1.2.3", 0, false},
      {"0x1", 0, false},
      {"1e", 0, false},
      {" 1", 0, false},
      {"ff", 0, false},
  };
  for (auto &c : cases) {
    double v = tolvo_str_als_komma(text(c.in), 1, 1);
    std::string err = takeError();
    if (c.ok) {
      EXPECT_EQ(err, "") << c.in;
      EXPECT_EQ(v, c.want) << c.in;
    } else {
      EXPECT_EQ(err, "kann \"" + std::string(c.in) + "\" nicht in komma umwandeln") << c.in;
      EXPECT_EQ(v, 0.0);
    }
  }
  // nan is accepted without an error; it is checked with isnan because NaN never compares equal.
  EXPECT_TRUE(std::isnan(tolvo_str_als_komma(text("nan"), 1, 1)));
  EXPECT_EQ(takeError(), "");
}

// Finite values truncate toward zero, so 2.9 gives 2 and -2.9 gives -2. Finite values outside
// int64, such as ±1e19, give INT64_MIN with no error. NaN and the infinities give 0 and raise an
// error.
TEST(Conversions, KommaToGanz) {
  struct {
    double in;
    int64_t want;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {1e19, INT64_MIN},
               {-1e19, INT64_MIN},
               {-9223372036854775808.0, INT64_MIN},
               {0.0, 0}};
  for (auto &c : cases) {
    EXPECT_EQ(tolvo_ganz_from_komma(c.in, 1, 1), c.want);
    EXPECT_EQ(takeError(), "");
  }
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    EXPECT_EQ(tolvo_ganz_from_komma(bad, 1, 1), 0);
    EXPECT_EQ(takeError(), "als_ganz: NaN/Inf lässt sich nicht in ganz umwandeln");
  }
}
