// Math: the written formulas and constants, exact integer powers with their messages, sign and
// classification, and the extremes of komma lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/listmap.h"
#include "testutil.h"

using tt::takeError;

namespace {
// Registers a list of komma items, as the extreme functions expect.
uintptr_t kommaList(const std::vector<double> &v) {
  std::vector<TypedItem> items;
  for (double d : v) items.push_back(TypedItem::komma(d));
  return registerList(items);
}
}  // namespace

TEST(Mathe, FormulasAndConstants) {
  const double pi = 3.141592653589793, halfPi = 1.5707963267948966;
  // Exact equality: each formula must give the same bits as the standard function.
  EXPECT_EQ(tolvo_mathe_sinus(0.5), std::sin(0.5));
  EXPECT_EQ(tolvo_mathe_kosinus(0.5), std::cos(0.5));
  EXPECT_EQ(tolvo_mathe_tangens(0.5), std::tan(0.5));
  EXPECT_EQ(tolvo_mathe_arkussinus(0.3), std::asin(0.3));
  EXPECT_EQ(tolvo_mathe_arkustangens(2.0), std::atan(2.0));
  EXPECT_EQ(tolvo_mathe_arkustangens2(-1.0, -1.0), std::atan2(-1.0, -1.0));
  for (double x : {0.3, -0.7, 1.0, 0.0})
    EXPECT_EQ(tolvo_mathe_arkuskosinus(x), halfPi - std::asin(x)) << x;
  EXPECT_TRUE(std::isnan(tolvo_mathe_arkuskosinus(2.0)));
  for (double g : {180.0, 45.0, 1e300, -30.0})
    EXPECT_EQ(tolvo_mathe_als_radian(g), (g * pi) / 180) << g;
  for (double r : {pi, 1.0, 1e307}) EXPECT_EQ(tolvo_mathe_als_grad(r), (r * 180) / pi) << r;
  EXPECT_EQ(tolvo_mathe_als_radian(180.0), pi);
  EXPECT_EQ(tolvo_mathe_wurzel(2.0), std::sqrt(2.0));
  EXPECT_TRUE(std::isnan(tolvo_mathe_wurzel(-1.0)));
  EXPECT_EQ(tolvo_mathe_exp(1.0), std::exp(1.0));
  EXPECT_EQ(tolvo_mathe_ln(10.0), std::log(10.0));
  for (double x : {1000.0, 2.0, 0.001})
    EXPECT_EQ(tolvo_mathe_log10(x), std::log(x) * 0.4342944819032518) << x;
  EXPECT_EQ(tolvo_mathe_log(8.0, 2.0), std::log(8.0) / std::log(2.0));
  EXPECT_EQ(tolvo_mathe_hoch_komma(2.0, 0.5), std::pow(2.0, 0.5));
  // pow semantics hold: any base to the 0 gives 1, even NaN.
  EXPECT_EQ(tolvo_mathe_hoch_komma(NAN, 0.0), 1.0);
  // A negative base with a fractional exponent gives NaN, detected by its inequality with itself.
  EXPECT_EQ(tolvo_mathe_hoch_komma(-8.0, 1.0 / 3.0) != tolvo_mathe_hoch_komma(-8.0, 1.0 / 3.0),
            true);
  EXPECT_EQ(takeError(), "");
}

TEST(Mathe, Log2) {
  struct {
    double x, want;
  } exact[] = {{8.0, 3.0}, {1.0, 0.0}, {0.5, -1.0}, {1024.0, 10.0}, {0x1p-1074, -1074.0}};
  for (auto &c : exact) EXPECT_EQ(tolvo_mathe_log2(c.x), c.want) << c.x;
  int e;
  double f = std::frexp(10.0, &e);
  // Other values use frexp: 10 = 0.625 × 2^4, so the result is ln(0.625) × constant + 4.
  EXPECT_EQ(tolvo_mathe_log2(10.0), std::log(f) * 1.4426950408889634 + e);
  EXPECT_EQ(tolvo_mathe_log2(0.0), -INFINITY);
  EXPECT_EQ(tolvo_mathe_log2(INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(tolvo_mathe_log2(-4.0)));
  EXPECT_TRUE(std::isnan(tolvo_mathe_log2(NAN)));
  // Base 1 divides by zero without an error.
  EXPECT_EQ(tolvo_mathe_log(2.0, 1.0), INFINITY);
  // ln(1)/ln(1) = 0/0 gives NaN, again without an error.
  EXPECT_TRUE(std::isnan(tolvo_mathe_log(1.0, 1.0)));
  EXPECT_EQ(takeError(), "");
}

TEST(Mathe, HochGanz) {
  struct {
    int64_t base, exp, want;
  } ok[] = {
      {2, 62, 4611686018427387904},
      {-2, 63, INT64_MIN},
      {0, 0, 1},
      {5, 0, 1},
      {0, 7, 0},
      {1, INT64_MAX, 1},
      {-1, INT64_MAX, -1},
      {-1, 1000000, 1},
      {-3, 3, -27},
      {10, 18, 1000000000000000000},
      {3, 39, 4052555153018976267},
  };
  for (auto &c : ok) {
    EXPECT_EQ(tolvo_mathe_hoch_ganz(c.base, c.exp, 1, 1), c.want) << c.base << "^" << c.exp;
    EXPECT_EQ(takeError(), "");
  }
  struct {
    int64_t base, exp;
    const char *power;
  } big[] = {
      {2, 63, "9223372036854775808"},
      {-2, 64, "18446744073709551616"},
      {-3, 41, "-36472996377170786403"},
      {10, 19, "10000000000000000000"},
      {2, 100, "1267650600228229401496703205376"},
      {INT64_MIN, 2, "85070591730234615865843651857942052864"},
      {2, 5000000, "2^5000000"},
      {-7, INT64_MAX, "(-7)^9223372036854775807"},
      {-2, 4000000, "(-2)^4000000"},
  };
  // Overflow returns 0 and quotes the exact power in decimal. For the three huge powers the
  // message writes base^exp instead, with a negative base in parentheses.
  for (auto &c : big) {
    EXPECT_EQ(tolvo_mathe_hoch_ganz(c.base, c.exp, 4, 2), 0);
    EXPECT_EQ(takeError(), std::string("mathe.hoch: Ergebnis ") + c.power +
                               " zu groß für ganz (int64-Bereich überschritten)");
  }
  // Well below a million digits the message still carries the exact power.
  EXPECT_EQ(tolvo_mathe_hoch_ganz(2, 40000, 4, 2), 0);
  std::string exact = takeError();
  EXPECT_EQ(
      exact.size(),
      std::string("mathe.hoch: Ergebnis  zu groß für ganz (int64-Bereich überschritten)").size() +
          12042);
  // Both ends of the digit run are checked, since matching all 12042 would be unwieldy.
  EXPECT_NE(exact.find("Ergebnis 158426037257"), std::string::npos);
  EXPECT_NE(exact.find("885025509376 zu groß"), std::string::npos);
  EXPECT_EQ(tolvo_mathe_hoch_ganz(2, -1, 6, 7), 0);
  // The raised error carries the line and column passed in, here 6 and 7.
  uintptr_t e = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(e), 6);
  EXPECT_EQ(tolvo_fehler_spalte(e), 7);
  EXPECT_EQ(
      takeError(),
      "mathe.hoch: negativer Exponent (-1) bei ganz-Basis — komma-Basis nutzen, z.B. mathe.hoch(2.0f, -1)");
  tolvo_mathe_hoch_ganz(-5, INT64_MIN, 1, 1);
  // The exponent is quoted as given, even INT64_MIN, and the hint repeats base and exponent with
  // the base written as komma.
  EXPECT_EQ(takeError(),
            "mathe.hoch: negativer Exponent (-9223372036854775808) bei ganz-Basis — komma-Basis "
            "nutzen, z.B. mathe.hoch(-5.0f, -9223372036854775808)");
}

TEST(Mathe, NteWurzel) {
  // The nth root is pow(x, 1/n), so a negative base gives NaN, as for -8.0 below.
  EXPECT_EQ(tolvo_mathe_n_te_wurzel(27.0, 3, 1, 1), std::pow(27.0, 1.0 / 3.0));
  EXPECT_EQ(tolvo_mathe_n_te_wurzel(16.0, 1, 1, 1), 16.0);
  EXPECT_TRUE(std::isnan(tolvo_mathe_n_te_wurzel(-8.0, 3, 1, 1)));
  EXPECT_EQ(takeError(), "");
  for (int64_t n : {0, -4}) {
    // n below 1 returns 0.0 and quotes n in the message.
    EXPECT_EQ(tolvo_mathe_n_te_wurzel(8.0, n, 2, 3), 0.0);
    EXPECT_EQ(takeError(), "mathe.n_te_wurzel: n muss ≥ 1 sein, bekam " + std::to_string(n));
  }
}

TEST(Mathe, SignAndClassification) {
  // The sign bit is cleared even for -0 and for a negative NaN.
  EXPECT_FALSE(std::signbit(tolvo_mathe_absolut(-0.0)));
  EXPECT_EQ(tolvo_mathe_absolut(-3.5), 3.5);
  EXPECT_EQ(tolvo_mathe_absolut(-INFINITY), INFINITY);
  EXPECT_FALSE(std::signbit(tolvo_mathe_absolut(-NAN)));
  EXPECT_TRUE(std::isnan(tolvo_mathe_absolut(-NAN)));
  struct {
    double x;
    int64_t sign;
    int8_t nan, inf, fin;
  } cases[] = {
      {2.0, 1, 0, 0, 1},        {-2.0, -1, 0, 0, 1},   {0.0, 0, 0, 0, 1},
      {-0.0, 0, 0, 0, 1},       {NAN, 0, 1, 0, 0},     {INFINITY, 1, 0, 1, 0},
      {-INFINITY, -1, 0, 1, 0}, {DBL_MAX, 1, 0, 0, 1}, {0x1p-1074, 1, 0, 0, 1},
  };
  for (auto &c : cases) {
    // vorzeichen is 0 for both zeros and for NaN. The smallest subnormal still counts as positive.
    EXPECT_EQ(tolvo_mathe_vorzeichen(c.x), c.sign) << c.x;
    EXPECT_EQ(tolvo_mathe_ist_nan(c.x), c.nan) << c.x;
    EXPECT_EQ(tolvo_mathe_ist_unendlich(c.x), c.inf) << c.x;
    EXPECT_EQ(tolvo_mathe_ist_endlich(c.x), c.fin) << c.x;
  }
}

TEST(Mathe, Extremes) {
  EXPECT_EQ(tolvo_mathe_maximum(kommaList({1.0, 5.0, 3.0}), 1, 1), 5.0);
  EXPECT_EQ(tolvo_mathe_minimum(kommaList({1.0, -5.0, 3.0}), 1, 1), -5.0);
  // A NaN anywhere in the list makes the result NaN.
  EXPECT_TRUE(std::isnan(tolvo_mathe_maximum(kommaList({1.0, NAN, 3.0}), 1, 1)));
  EXPECT_TRUE(std::isnan(tolvo_mathe_minimum(kommaList({NAN, 1.0}), 1, 1)));
  // With equal zeros the earlier element wins: {-0, 0} gives -0 for minimum, and {0, -0} gives +0
  // for both.
  EXPECT_TRUE(std::signbit(tolvo_mathe_minimum(kommaList({-0.0, 0.0}), 1, 1)));
  EXPECT_FALSE(std::signbit(tolvo_mathe_maximum(kommaList({0.0, -0.0}), 1, 1)));
  EXPECT_FALSE(std::signbit(tolvo_mathe_minimum(kommaList({0.0, -0.0}), 1, 1)));
  // -INFINITY is a valid element, and any finite value beats it for maximum.
  EXPECT_EQ(tolvo_mathe_maximum(kommaList({-INFINITY, -1e308}), 1, 1), -1e308);
  EXPECT_EQ(takeError(), "");

  // Fewer than two items, one item or a null list, returns 0.0 with a message.
  EXPECT_EQ(tolvo_mathe_maximum(kommaList({1.0}), 3, 4), 0.0);
  EXPECT_EQ(takeError(), "mathe.maximum erwartet mindestens 2 Argumente");
  EXPECT_EQ(tolvo_mathe_minimum(0, 3, 4), 0.0);
  EXPECT_EQ(takeError(), "mathe.minimum erwartet mindestens 2 Argumente");
  std::vector<TypedItem> ints = {TypedItem::ganz(1), TypedItem::ganz(2)};
  EXPECT_EQ(tolvo_mathe_maximum(registerList(ints), 3, 4), 0.0);
  // Integer items are rejected, and the message names argument 1.
  EXPECT_EQ(takeError(), "mathe.maximum: Argument 1 ist nicht Komma");
  EXPECT_EQ(tolvo_mathe_minimum(registerList(ints), 3, 4), 0.0);
  EXPECT_EQ(takeError(), "mathe.minimum: Argument 1 ist nicht Komma");
}
