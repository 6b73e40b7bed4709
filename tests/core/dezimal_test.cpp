// Decimal numbers: record layout, text syntax and form, arithmetic, division rounding,
// conversions, the size bound and every message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/ausgabe.h"
#include "core/dezimal_intern.h"
#include "core/heap.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// Parses s at line and column 1 and fails the test if an error is left pending. The handle is the
// record's address, which rec and recordExponent read directly.
uintptr_t dez(const std::string &s) {
  uintptr_t h = tolvo_dezimal_from_text(text(s), 1, 1);
  EXPECT_EQ(takeError(), "") << s;
  return h;
}
std::string form(uintptr_t h) { return str(tolvo_text_dezimal(h)); }
const tolvoBytesObj *rec(uintptr_t h) { return reinterpret_cast<const tolvoBytesObj *>(h); }
// Reads bytes 0 to 3 as a big-endian uint32 and casts it to int32, so ff ff ff fd reads as -3.
int32_t recordExponent(uintptr_t h) {
  const unsigned char *p = rec(h)->bytes;
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | p[3]);
}
// The bound covers both the digit count of the coefficient and the stored exponent.
const char *rangeMessage =
    "als_dezimal: Dezimalzahl außerhalb des Bereichs (höchstens 1000000 Ziffern, Exponent "
    "zwischen -1000000 und 1000000)";
}  // namespace

// A record is tag 9 with len = 5 + magnitude bytes. Then come four exponent bytes, a sign byte (2
// not negative, 3 negative) and the coefficient in big-endian base 256. The coefficient keeps
// trailing zeros: -1.50 is 150 = 0x96 at exponent -2, and 256 needs the two bytes 01 00. Zero,
// also when written -0, has no magnitude bytes, exponent 0 and sign 2.
TEST(Dezimal, RecordLayout) {
  struct {
    const char *in;
    int32_t exp;
    unsigned char sign;
    std::string magnitude;
  } cases[] = {
      {"-1.50", -2, 3, std::string("\x96", 1)},
      {"0", 0, 2, ""},
      {"256", 0, 2, std::string("\x01\x00", 2)},
      {"12e3", 3, 2, std::string("\x0c", 1)},
      {"-0", 0, 2, ""},
  };
  for (auto &c : cases) {
    uintptr_t h = dez(c.in);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(rec(h)->tag, 9u);
    EXPECT_EQ(rec(h)->len, static_cast<int64_t>(5 + c.magnitude.size())) << c.in;
    EXPECT_EQ(recordExponent(h), c.exp) << c.in;
    EXPECT_EQ(rec(h)->bytes[4], c.sign) << c.in;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(rec(h)->bytes + 5), c.magnitude.size()),
              c.magnitude);
  }
  // Exponent bytes are big-endian two's complement.
  const unsigned char *p = rec(dez("1e-3"))->bytes;
  // For 1e-3 the bytes are the exponent -3 as ff ff ff fd, then sign 2, then coefficient 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), 6),
            std::string("\xff\xff\xff\xfd\x02\x01", 6));
}

// form reads as zero each record it cannot take apart: the null handle, fewer than four exponent
// bytes, no sign byte, a sign byte other than 2 or 3, or an exponent past the bound.
TEST(Dezimal, UnreadableRecordsReadAsZero) {
  EXPECT_EQ(form(0), "0");
  // Builds a record with tag 9 and any len and payload, without going through the parser.
  auto fake = [](int64_t len, std::string payload) {
    auto *r = static_cast<tolvoBytesObj *>(gcAllocAtomic(16 + payload.size()));
    r->tag = 9;
    r->len = len;
    std::memcpy(r->bytes, payload.data(), payload.size());
    return reinterpret_cast<uintptr_t>(r);
  };
  EXPECT_EQ(form(fake(3, std::string("\0\0\0", 3))), "0");
  EXPECT_EQ(form(fake(4, std::string("\0\0\0\0", 4))), "0");
  EXPECT_EQ(form(fake(6, std::string("\0\0\0\0\x07\x05", 6))), "0");          // bad sign byte
  EXPECT_EQ(form(fake(6, std::string("\x7f\xff\xff\xff\x02\x05", 6))), "0");  // past the bound
  // A zero byte ahead of the magnitude is still read: coefficient 5, exponent -1 and sign 3 give
  // -0.5.
  EXPECT_EQ(form(fake(7, std::string("\xff\xff\xff\xff\x03\x00\x05", 7))),
            "-0.5");  // leading zero byte
}

// form drops trailing fraction zeros and the sign of zero, and writes a positive exponent out as
// zeros: 1e+0005 is 100000, and 200e-2 is 2.
TEST(Dezimal, TextSyntax) {
  struct {
    const char *in;
    const char *want;
  } ok[] = {
      {"1.", "1"},
      {".5", "0.5"},
      {"-0.25", "-0.25"},
      {"+3", "3"},
      {"1e3", "1000"},
      {"12.5E-2", "0.125"},
      {"1.50", "1.5"},
      {"-0", "0"},
      {"0.000", "0"},
      {"1e+0005", "100000"},
      {"007", "7"},
      {"+.5", "0.5"},
      {"-5e-3", "-0.005"},
      {"200e-2", "2"},
      {"1E-0", "1"},
      {"0e99999999", "0"},
      {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
  };
  for (auto &c : ok) {
    uintptr_t h = tolvo_dezimal_from_text(text(c.in), 1, 1);
    EXPECT_EQ(takeError(), "") << c.in;
    EXPECT_EQ(form(h), c.want) << c.in;
  }
  const char *bad[] = {
      "",    ".",     "1.2.3", "1,5",   "0x10", " 1", "1 ",           "1e",
      "e5",  "1e2.5", "1_000", "--1",   "+",    "-.", "1e2147483648", "1.5e-2147483648",
      ".-5", "1e+",   "abc",   "1e3e4", "١"};
  for (const char *s : bad) {
    // A failed parse returns the null handle and raises a message quoting the input.
    EXPECT_EQ(tolvo_dezimal_from_text(text(s), 4, 9), 0u) << s;
    EXPECT_EQ(takeError(), "als_dezimal: kann " + quoteText(s) + " nicht als Dezimalzahl parsen")
        << s;
    // tolvo_dezimal_from_string takes the same inputs without raising: it gives a record that
    // forms as 0 and leaves no error pending.
    EXPECT_EQ(form(tolvo_dezimal_from_string(text(s))), "0") << s;
    EXPECT_EQ(takeError(), "") << s;
  }
  tolvo_dezimal_from_text(text("abc"), 4, 9);
  // The line and column passed in (4, 9) are carried by the raised instance, read here before
  // takeError clears it.
  uintptr_t e = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(e), 4);
  EXPECT_EQ(tolvo_fehler_spalte(e), 9);
  EXPECT_EQ(takeError(), "als_dezimal: kann \"abc\" nicht als Dezimalzahl parsen");
}

// Each input fails the bound rather than the syntax. tooMany has 1000001 digits, and manyFraction
// puts its 1 at exponent -1000001. -1e-2147483648 also gives the range message, whereas
// 1e2147483648 in TextSyntax is a syntax error.
TEST(Dezimal, SizeBound) {
  std::string million(1000000, '9');
  std::string tooMany = "1" + million;
  std::string manyFraction = "0." + std::string(1000000, '0') + "1";
  for (const std::string &s :
       {std::string("1e1000001"), std::string("1e-1000001"), tooMany, manyFraction,
        std::string("1e2000000000"), std::string("-1e-2147483648")}) {
    EXPECT_EQ(tolvo_dezimal_from_text(text(s), 2, 3), 0u);
    EXPECT_EQ(takeError(), rangeMessage) << s.substr(0, 20);
    EXPECT_EQ(form(tolvo_dezimal_from_string(text(s))), "0");
    EXPECT_EQ(takeError(), "");
  }
  // At the bound, and leading zeros are not significant.
  EXPECT_EQ(tolvo_dezimal_eq(dez(million), tolvo_dezimal_sub(dez("1e1000000"), dez("1"))), 1);
  // 0000 + million has 1000004 characters, but leading zeros are not counted, so it parses.
  EXPECT_EQ(tolvo_dezimal_lt(dez("1e-1000000"), dez("0000" + million)), 1);
  EXPECT_EQ(form(dez("1e6")), "1000000");

  // Products keep the exponent inside the bound: above by moving it into the coefficient,
  // below by rounding half away from zero.
  uintptr_t big = tolvo_dezimal_mul(dez("1e1000000"), dez("1e5"));
  // 10^1000000 times 10^5 would need exponent 1000005. The record stores exponent 1000000 and
  // coefficient 100000 instead.
  EXPECT_EQ(recordExponent(big), 1000000);
  EXPECT_EQ(tolvo_dezimal_eq(big, tolvo_dezimal_mul(dez("1e1000000"), dez("100000"))), 1);
  // 10^1000005 / 10^999999 = 10^6.
  EXPECT_EQ(form(tolvo_dezimal_div(big, dez("1e999999"), 1, 1)), "1000000");
  uintptr_t tiny = dez("1e-1000000");
  // 1 times 5 lands at exponent -1000001 and rounds half away from zero to 1 at -1000000, so half
  // equals tiny. With 0.4 the product is 4 at -1000001, which rounds to 0.
  uintptr_t half = tolvo_dezimal_mul(tiny, dez("0.5"));
  EXPECT_EQ(recordExponent(half), -1000000);
  EXPECT_EQ(tolvo_dezimal_eq(half, tiny), 1);
  EXPECT_EQ(form(tolvo_dezimal_mul(tiny, dez("0.4"))), "0");
  // -25 at exponent -1000001 rounds to -3 at -1000000. Further down, 4 times 5 is 20 at exponent
  // -1000000, exact at the bound.
  EXPECT_EQ(tolvo_dezimal_eq(tolvo_dezimal_mul(dez("-1e-600000"), dez("2.5e-400000")),
                             tolvo_dezimal_neg(dez("3e-1000000"))),
            1);
  EXPECT_EQ(
      tolvo_dezimal_eq(tolvo_dezimal_mul(dez("4e-600000"), dez("5e-400000")), dez("20e-1000000")),
      1);
}

// The text of every decimal reads back, also one whose text is past the digit bound only by
// the zeros its exponent writes out.
TEST(Dezimal, OwnTextReadsBackAtTheBound) {
  // 999e999998 forms as 999 followed by 999998 zeros, 1000001 digits, yet that text reads back to
  // an equal record with the same text.
  for (const char *in : {"999e999998", "1000e999998", "1e1000000", "-5e999999", "12.5e999999",
                         "7e-1000000", "-10e-1000001"}) {
    uintptr_t a = dez(in);
    std::string t = form(a);
    uintptr_t b = tolvo_dezimal_from_text(text(t), 1, 1);
    EXPECT_EQ(takeError(), "") << in;
    EXPECT_EQ(tolvo_dezimal_eq(a, b), 1) << in;
    EXPECT_EQ(form(b), t) << in;
  }
  // Zeros beyond what both bounds together hold still fail; so do digits that are not zeros.
  EXPECT_EQ(form(dez("1" + std::string(1000001, '0'))), "1" + std::string(1000001, '0'));
  std::string past = "1" + std::string(2000001, '0');
  EXPECT_EQ(tolvo_dezimal_from_text(text(past), 1, 1), 0u);
  EXPECT_EQ(takeError(), rangeMessage);
  // 1, then 999999 zeros, then 1 make 1000001 significant digits; the trailing .0 adds none.
  EXPECT_EQ(tolvo_dezimal_from_text(text("1" + std::string(999999, '0') + "1.0"), 1, 1), 0u);
  EXPECT_EQ(takeError(), rangeMessage);
}

// Sums, differences and products are exact at any size: 1e20 + 1e-20 keeps all 41 digits.
TEST(Dezimal, ExactArithmetic) {
  struct {
    const char *a, *b, *sum, *diff, *prod;
  } cases[] = {
      {"0.1", "0.2", "0.3", "-0.1", "0.02"},
      {"1.5", "-2", "-0.5", "3.5", "-3"},
      {"123456789012345678901234567890", "987654321", "123456789012345678902222222211",
       "123456789012345678900246913569", "121932631124828532112482853211126352690"},
      {"1e20", "1e-20", "100000000000000000000.00000000000000000001",
       "99999999999999999999.99999999999999999999", "1"},
      {"0", "-0.001", "-0.001", "0.001", "0"},
  };
  for (auto &c : cases) {
    uintptr_t a = dez(c.a), b = dez(c.b);
    EXPECT_EQ(form(tolvo_dezimal_add(a, b)), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(form(tolvo_dezimal_sub(a, b)), c.diff) << c.a << " - " << c.b;
    EXPECT_EQ(form(tolvo_dezimal_mul(a, b)), c.prod) << c.a << " * " << c.b;
  }
  EXPECT_EQ(form(tolvo_dezimal_neg(dez("1.25"))), "-1.25");
  // The null handle acts as zero for negation and addition.
  EXPECT_EQ(form(tolvo_dezimal_neg(0)), "0");
  EXPECT_EQ(form(tolvo_dezimal_add(0, 0)), "0");
  // Exponents: the smaller of the two for sums, their sum for products.
  EXPECT_EQ(recordExponent(tolvo_dezimal_add(dez("1.50"), dez("2e3"))), -2);
  // 1.50 is 150 at exponent -2 and 2e3 is 2 at exponent 3. The sum 2001.50 has exponent -2, and
  // the product 300 has exponent 1.
  EXPECT_EQ(recordExponent(tolvo_dezimal_mul(dez("1.50"), dez("2e3"))), 1);
}

// Quotients are rounded to 16 fraction places, half away from zero. 1 / 2e16 is exactly
// 0.00000000000000005 and goes to ±0.0000000000000001, while 1 / 20000000000000001 falls just
// under the half and gives 0.
TEST(Dezimal, Division) {
  struct {
    const char *a, *b, *want;
  } cases[] = {
      {"1", "3", "0.3333333333333333"},
      {"2", "3", "0.6666666666666667"},
      {"-2", "3", "-0.6666666666666667"},
      {"1", "8", "0.125"},
      {"10", "4", "2.5"},
      {"-1", "3", "-0.3333333333333333"},
      {"2", "-3", "-0.6666666666666667"},
      {"-2", "-3", "0.6666666666666667"},
      {"1", "2e16", "0.0000000000000001"},
      {"-1", "2e16", "-0.0000000000000001"},
      {"1", "20000000000000001", "0"},
      {"0", "7", "0"},
      {"1e30", "1e-30", "1000000000000000000000000000000000000000000000000000000000000"},
      {"7.5", "0.25", "30"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(form(tolvo_dezimal_div(dez(c.a), dez(c.b), 1, 1)), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(takeError(), "");
  }
  // A zero divisor, whether parsed, written with fraction places or the null handle, returns the
  // null handle and raises Division durch Null.
  for (uintptr_t zero : {dez("0"), uintptr_t{0}, dez("0.000")}) {
    EXPECT_EQ(tolvo_dezimal_div(dez("1"), zero, 5, 6), 0u);
    EXPECT_EQ(takeError(), "Division durch Null");
  }
  // Repeated division stays at 16 places.
  uintptr_t x = dez("1");
  // 1 / 3^50 is about 1.4e-24, which rounds to 0 at 16 places.
  for (int i = 0; i < 50; ++i) x = tolvo_dezimal_div(x, dez("3"), 1, 1);
  EXPECT_EQ(form(x), "0");
  // A coefficient under 10^16 fits in 7 bytes because 10^16 < 2^56, so len stays at most 12.
  EXPECT_LE(rec(x)->len, 5 + 7);
}

// The remainder takes the dividend's sign (-7 mod 3 is -1, 7 mod -3 is 1) and is exact in decimal.
// 0.3 mod 0.1 is 0, and 1e20 mod 7 is 2 since 10^20 ≡ 3^20 ≡ 2 (mod 7).
TEST(Dezimal, Remainder) {
  struct {
    const char *a, *b, *want;
  } cases[] = {
      {"7", "3", "1"},     {"-7", "3", "-1"}, {"7", "-3", "1"},    {"-7", "-3", "-1"},
      {"7.5", "2", "1.5"}, {"6", "3", "0"},   {"0.3", "0.1", "0"}, {"1e20", "7", "2"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(form(tolvo_dezimal_mod(dez(c.a), dez(c.b), 1, 1)), c.want) << c.a << " mod " << c.b;
    EXPECT_EQ(takeError(), "");
  }
  // Modulo by the null handle returns the null handle and raises Modulo durch Null.
  EXPECT_EQ(tolvo_dezimal_mod(dez("1"), 0, 7, 8), 0u);
  EXPECT_EQ(takeError(), "Modulo durch Null");
}

// Values compare by value, not by record: 1.50 and 1.5 hold 150 and 15, yet they are equal and
// form alike.
TEST(Dezimal, Comparison) {
  struct {
    const char *a, *b;
    int want;  // sign of a - b
  } cases[] = {
      {"1.50", "1.5", 0},
      {"1", "2", -1},
      {"-5", "3", -1},
      {"1e10", "9e9", 1},
      {"0.001", "1000", -1},
      {"-0.001", "-1000", 1},
      {"0", "-0.0", 0},
      {"99", "100", -1},
      {"-99", "-100", 1},
      {"1e-1000000", "0", 1},
      {"123.456", "123.4560001", -1},
  };
  for (auto &c : cases) {
    uintptr_t a = dez(c.a), b = dez(c.b);
    EXPECT_EQ(tolvo_dezimal_lt(a, b), c.want < 0) << c.a << " " << c.b;
    EXPECT_EQ(tolvo_dezimal_le(a, b), c.want <= 0) << c.a << " " << c.b;
    EXPECT_EQ(tolvo_dezimal_gt(a, b), c.want > 0) << c.a << " " << c.b;
    EXPECT_EQ(tolvo_dezimal_ge(a, b), c.want >= 0) << c.a << " " << c.b;
    EXPECT_EQ(tolvo_dezimal_eq(a, b), c.want == 0) << c.a << " " << c.b;
  }
  // The null handle compares equal to a parsed zero.
  EXPECT_EQ(tolvo_dezimal_eq(0, dez("0")), 1);
  EXPECT_EQ(form(dez("1.50")), form(dez("1.5")));
}

// Conversion truncates toward zero: -2.7 gives -2, and the .9 and .99 fractions stay inside the
// int64 range. An integer part past int64 returns 0, and the message writes that part out in full,
// as 1e19 becomes 10000000000000000000.
TEST(Dezimal, ToGanz) {
  struct {
    const char *in;
    int64_t want;
  } ok[] = {
      {"9223372036854775807.9", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-2.7", -2},
      {"0.5", 0},
      {"1e-999999", 0},
      {"12e17", 1200000000000000000},
      {"-9223372036854775808.99", INT64_MIN},
  };
  for (auto &c : ok) {
    EXPECT_EQ(tolvo_ganz_from_dezimal(dez(c.in), 1, 1), c.want) << c.in;
    EXPECT_EQ(takeError(), "") << c.in;
  }
  // The null handle converts to 0 without an error.
  EXPECT_EQ(tolvo_ganz_from_dezimal(0, 1, 1), 0);
  const char *bad[][2] = {{"9223372036854775808", "9223372036854775808"},
                          {"-9223372036854775809", "-9223372036854775809"},
                          {"1e19", "10000000000000000000"},
                          {"-1e25", "-10000000000000000000000000"}};
  for (auto &c : bad) {
    EXPECT_EQ(tolvo_ganz_from_dezimal(dez(c[0]), 3, 3), 0);
    EXPECT_EQ(takeError(), std::string("als_ganz: Dezimal-Wert ") + c[1] +
                               " überschreitet ganz-Bereich (±9.2e18)");
  }
}

// Conversion to double is correctly rounded over all digits. 9007199254740993 = 2^53 + 1 is a tie
// and goes to the even 2^53, while a 1 after 900 fraction zeros lifts it above the tie, up to
// 9007199254740994. Past the double range the result is ±HUGE_VAL; below it, a zero that keeps the
// sign.
TEST(Dezimal, ToKomma) {
  struct {
    std::string in;
    double want;
  } cases[] = {
      {"0.1", 0.1},
      {"-2.5", -2.5},
      {"9007199254740993", 9007199254740992.0},  // a tie goes to even
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993." + std::string(900, '0') + "1", 9007199254740994.0},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"1e-400", 0.0},
  };
  for (auto &c : cases)
    EXPECT_EQ(tolvo_komma_from_dezimal(dez(c.in)), c.want) << c.in.substr(0, 30);
  EXPECT_EQ(tolvo_komma_from_dezimal(0), 0.0);
  EXPECT_TRUE(std::signbit(tolvo_komma_from_dezimal(dez("-1e-400"))));
}

// A double becomes at most 15 significant digits, with ties to even at the 15th. 1/3 gives fifteen
// 3s, 1234567890123456 becomes 1234567890123460, and 1000000000000015 rounds its odd digit 1 up to
// 2.
TEST(Dezimal, FromKomma) {
  struct {
    double in;
    const char *want;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e20, "100000000000000000000"},
      {-0.0, "0"},
      {1e15, "1000000000000000"},
      {1234567890123456.0, "1234567890123460"},
      {-2.5, "-2.5"},
      {0.0001, "0.0001"},
      {0.00001234, "0.00001234"},
      // Exact ties at the 15th digit go to even.
      {1000000000000005.0, "1000000000000000"},
      {1000000000000015.0, "1000000000000020"},
      {1234567890123425.0, "1234567890123420"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(form(tolvo_dezimal_from_komma(c.in, 1, 1)), c.want) << c.in;
    EXPECT_EQ(takeError(), "");
  }
  // The 15 digits 494065645841246 are followed by 54, so they round up to 494065645841247, after
  // 323 fraction zeros.
  EXPECT_EQ(form(tolvo_dezimal_from_komma(5e-324, 1, 1)),
            "0." + std::string(323, '0') + "494065645841247");
  // The largest double keeps 179769313486232 and writes its remaining 294 places as zeros, 309
  // digits in all.
  EXPECT_EQ(form(tolvo_dezimal_from_komma(1.7976931348623157e308, 1, 1)),
            "179769313486232" + std::string(294, '0'));
  struct {
    double in;
    const char *msg;
  } bad[] = {{NAN, "als_dezimal: NaN nicht erlaubt"},
             {INFINITY, "als_dezimal: Inf nicht erlaubt"},
             {-INFINITY, "als_dezimal: Inf nicht erlaubt"}};
  for (auto &c : bad) {
    // NaN and both infinities return the null handle, each with its message.
    EXPECT_EQ(tolvo_dezimal_from_komma(c.in, 2, 2), 0u);
    EXPECT_EQ(takeError(), c.msg);
  }
  EXPECT_EQ(form(tolvo_dezimal_from_ganz(INT64_MIN)), "-9223372036854775808");
}

// dezimalFromKommaShortest gives the shortest digits that read back as the same double, so 1/3
// keeps 16 digits here, against 15 from tolvo_dezimal_from_komma. It returns false for NaN.
TEST(Dezimal, InternalHelpers) {
  Dezimal a, r;
  dezimalInit(&a);
  dezimalInit(&r);
  struct {
    double in;
    const char *want;
  } shortest[] = {{0.1, "0.1"},
                  {1.0 / 3.0, "0.3333333333333333"},
                  {1e21, "1000000000000000000000"},
                  {-0.0, "0"}};
  for (auto &c : shortest) {
    ASSERT_TRUE(dezimalFromKommaShortest(c.in, &a));
    EXPECT_EQ(dezimalFormat(&a), c.want);
  }
  EXPECT_FALSE(dezimalFromKommaShortest(NAN, &a));
  struct {
    const char *in;
    int32_t places;
    DezimalRundung mode;
    const char *want;
  } rounding[] = {
      {"2.5", 0, DezimalRundung::halfEven, "2"},
      {"3.5", 0, DezimalRundung::halfEven, "4"},
      {"-2.5", 0, DezimalRundung::halfEven, "-2"},
      {"2.5", 0, DezimalRundung::halfAwayFromZero, "3"},
      {"-2.5", 0, DezimalRundung::halfAwayFromZero, "-3"},
      {"1.005", 2, DezimalRundung::halfEven, "1"},
      {"1.0051", 2, DezimalRundung::halfEven, "1.01"},
      {"7", 2, DezimalRundung::halfEven, "7"},
      {"0.0004", 2, DezimalRundung::halfAwayFromZero, "0"},
  };
  // dezimalRound writes a into r rounded to places fraction digits. halfEven sends 1.005 at two
  // places, a tie, to 1.00, which formats as 1.
  for (auto &c : rounding) {
    ASSERT_EQ(dezimalParse(c.in, &a), DezimalParse::ok);
    dezimalRound(&r, &a, c.places, c.mode);
    EXPECT_EQ(dezimalFormat(&r), c.want) << c.in;
  }
  // dezimalParse tells the bound (outOfRange) apart from bad syntax (syntax).
  EXPECT_EQ(dezimalParse("1e9999999", &a), DezimalParse::outOfRange);
  EXPECT_EQ(dezimalParse("x", &a), DezimalParse::syntax);
  EXPECT_EQ(dezimalRecordText(dez("-0.50")), "-0.5");
  // After the two failed parses, the record made from a has the text 0.
  EXPECT_EQ(str(dezimalTextRecord(&a)), "0");
  // Each Dezimal set up with dezimalInit is ended with dezimalClear.
  dezimalClear(&a);
  dezimalClear(&r);
}
