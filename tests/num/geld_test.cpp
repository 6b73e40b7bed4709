// Money values: parts and display text, currency-checked arithmetic and orderings, division to
// 16 places, rounding to a step, explicit conversion, and formatting by options with the order
// of its checks and every message.
#include <gtest/gtest.h>

#include <gc.h>

#include "core/listmap.h"
#include "core/rt.h"
#include "core/werte.h"
#include "testutil.h"
#include "tolvo/dezimal.h"
#include "tolvo/geld.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// The trailing 1, 1 are the line and column that a raised error would carry.
uintptr_t dec(const std::string &s) { return tolvo_dezimal_from_text(text(s), 1, 1); }
uintptr_t geld(const std::string &amount, const std::string &currency) {
  return tolvo_geld_neu(dec(amount), text(currency));
}
std::string shown(uintptr_t g) { return str(tolvo_text_geld(g)); }
// Goes through tolvo_geld_betrag and the decimal's text, so it tests the accessor rather than the
// stored field.
std::string amountOf(uintptr_t g) { return str(tolvo_text_dezimal(tolvo_geld_betrag(g))); }

// An options map whose values are all boxed, so texts and integers can be mixed.
struct Opt {
  std::string key;
  // Stored as a handle element, so each value must already be boxed, by t, g or the other box
  // helpers.
  uintptr_t boxed;
};
uintptr_t opts(std::initializer_list<Opt> entries) {
  uintptr_t m = mapCreate();
  for (const Opt &o : entries) mapSet(m, text(o.key), listElemHandle, o.boxed);
  return m;
}
uintptr_t t(const std::string &s) { return boxedText(text(s)); }
uintptr_t g(int64_t v) { return boxedGanz(v); }

std::string formatted(uintptr_t money, uintptr_t options) {
  uintptr_t r = tolvo_geld_formatiert(money, options, 5, 6);
  std::string err = takeError();
  if (!err.empty()) {
    EXPECT_EQ(r, 0u);
    return "ERR " + err;
  }
  return str(r);
}

// The message names the operands' currencies in argument order and suggests converting into the
// first one.
const char mismatchAdd[] =
    "Geldbeträge in verschiedenen Währungen können nicht direkt addiert werden — bekam EUR und USD. Nutze "
    "geld.in_währung(geld_betrag, \"EUR\", wechselkurs) für eine explizite Konvertierung.";
}  // namespace

TEST(Geld, DisplayText) {
  EXPECT_EQ(shown(geld("1.5", "EUR")), "1.50 EUR");
  EXPECT_EQ(shown(geld("2", "EUR")), "2.00 EUR");
  EXPECT_EQ(shown(geld("1.2345", "EUR")), "1.2345 EUR");
  EXPECT_EQ(shown(geld("-3", "USD")), "-3.00 USD");
  // Trailing zeros past two places are dropped, and more significant places are kept (1.2345
  // above).
  EXPECT_EQ(shown(geld("1.500", "EUR")), "1.50 EUR");
  EXPECT_EQ(shown(geld("-0.05", "CHF")), "-0.05 CHF");
  // The exponent is written out in plain form: 1e3 becomes 1000.00.
  EXPECT_EQ(shown(geld("1e3", "JPY")), "1000.00 JPY");
  // A null money handle shows a zero amount and an empty currency after the space.
  EXPECT_EQ(shown(0), "0.00 ");
  EXPECT_EQ(shown(tolvo_geld_neu(0, 0)), "0.00 ");
}

TEST(Geld, PartsAreNewRecords) {
  uintptr_t amount = dec("12.34"), cur = text("EUR");
  uintptr_t m = tolvo_geld_neu(amount, cur);
  const auto *o = reinterpret_cast<const geldObject *>(m);
  EXPECT_EQ(o->tag, uint32_t{tolvoTagGeld});
  // The constructor copies both parts instead of keeping the handles it was given.
  EXPECT_NE(o->betragHandle, amount);
  EXPECT_NE(o->waehrungHandle, cur);
  uintptr_t b = tolvo_geld_betrag(m), w = tolvo_geld_waehrung(m);
  // The accessors hand out further copies, not the stored records.
  EXPECT_NE(b, o->betragHandle);
  EXPECT_NE(w, o->waehrungHandle);
  EXPECT_EQ(str(tolvo_text_dezimal(b)), "12.34");
  EXPECT_EQ(str(w), "EUR");
  // On a null handle, the accessors give an empty currency and amount 0.
  EXPECT_EQ(str(tolvo_geld_waehrung(0)), "");
  EXPECT_EQ(amountOf(0), "0");
  EXPECT_EQ(tolvo_geld_ist_geld_bv(m), 0);
  EXPECT_EQ(tolvo_geld_ist_geld_bv(boxedGanz(1)), 0);
}

TEST(Geld, PartsSurviveCollections) {
  // The money record is the only holder of its parts.
  uintptr_t m = geld("987654321.123456789", "Währung mit langem Namen");
  // Three collections with allocation between them. If the record did not keep its parts
  // reachable, their memory could be reused and the text below would change.
  for (int round = 0; round < 3; ++round) {
    GC_gcollect();
    for (int i = 0; i < 3000; ++i) text("Speicher, der die Teile ueberschreiben wuerde");
  }
  EXPECT_EQ(shown(m), "987654321.123456789 Währung mit langem Namen");
}

TEST(Geld, ArithmeticKeepsTheCurrency) {
  // Sums keep every digit: 1.10 + 2.205 = 3.305, with no rounding to cents.
  EXPECT_EQ(shown(tolvo_geld_add(geld("1.10", "EUR"), geld("2.205", "EUR"), 1, 1)), "3.305 EUR");
  EXPECT_EQ(shown(tolvo_geld_sub(geld("1", "EUR"), geld("2.5", "EUR"), 1, 1)), "-1.50 EUR");
  EXPECT_EQ(shown(tolvo_geld_mul_scalar(geld("19.99", "EUR"), dec("3"))), "59.97 EUR");
  // A null scalar counts as zero.
  EXPECT_EQ(shown(tolvo_geld_mul_scalar(geld("19.99", "EUR"), 0)), "0.00 EUR");
  EXPECT_EQ(shown(tolvo_geld_neg(geld("4.5", "EUR"))), "-4.50 EUR");
  EXPECT_EQ(shown(tolvo_geld_neg(geld("-4.5", "EUR"))), "4.50 EUR");
  // None of these arithmetic calls may leave an error.
  EXPECT_EQ(takeError(), "");
}

TEST(Geld, DivisionToSixteenPlaces) {
  // Quotients stop at 16 places, and the last digit is rounded: 10/3 stays …3333, while 20/3
  // becomes …6667.
  EXPECT_EQ(shown(tolvo_geld_div_scalar(geld("10", "EUR"), dec("3"), 1, 1)),
            "3.3333333333333333 EUR");
  EXPECT_EQ(shown(tolvo_geld_div_scalar(geld("20", "EUR"), dec("3"), 1, 1)),
            "6.6666666666666667 EUR");
  // A negative quotient rounds the same as its magnitude.
  EXPECT_EQ(shown(tolvo_geld_div_scalar(geld("-20", "EUR"), dec("3"), 1, 1)),
            "-6.6666666666666667 EUR");
  // Money divided by money gives a plain decimal without money's two-place padding, so the text is
  // "2.5".
  EXPECT_EQ(str(tolvo_text_dezimal(tolvo_geld_div_geld(geld("10", "EUR"), geld("4", "EUR"), 1, 1))),
            "2.5");
  EXPECT_EQ(str(tolvo_text_dezimal(tolvo_geld_div_geld(geld("1", "EUR"), geld("3", "EUR"), 1, 1))),
            "0.3333333333333333");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_geld_div_scalar(geld("10", "EUR"), dec("0"), 2, 3), 0u);
  EXPECT_EQ(takeError(), "Division durch Null");
  // A null divisor counts as zero and gets the same message.
  EXPECT_EQ(tolvo_geld_div_scalar(geld("10", "EUR"), 0, 2, 3), 0u);
  EXPECT_EQ(takeError(), "Division durch Null");
  EXPECT_EQ(tolvo_geld_div_geld(geld("10", "EUR"), geld("0", "EUR"), 2, 3), 0u);
  EXPECT_EQ(takeError(), "Division durch Null");
  // The currency check comes first.
  EXPECT_EQ(tolvo_geld_div_geld(geld("10", "EUR"), geld("0", "USD"), 2, 3), 0u);
  EXPECT_NE(takeError().find("nicht direkt geteilt werden — bekam EUR und USD"), std::string::npos);
}

TEST(Geld, CurrencyMismatch) {
  uintptr_t eur = geld("1", "EUR"), usd = geld("1", "USD");
  EXPECT_EQ(tolvo_geld_add(eur, usd, 7, 8), 0u);
  EXPECT_EQ(takeError(), mismatchAdd);
  EXPECT_EQ(tolvo_geld_sub(eur, usd, 1, 1), 0u);
  EXPECT_EQ(
      takeError(),
      "Geldbeträge in verschiedenen Währungen können nicht direkt subtrahiert werden — bekam EUR und USD. Nutze "
      "geld.in_währung(geld_betrag, \"EUR\", wechselkurs) für eine explizite Konvertierung.");
  int8_t (*orderings[])(uintptr_t, uintptr_t, int64_t, int64_t) = {tolvo_geld_lt, tolvo_geld_le,
                                                                   tolvo_geld_gt, tolvo_geld_ge};
  // All four orderings share the same signature and the same "verglichen" message. Since usd comes
  // first here, USD is named first and suggested as the target.
  for (auto op : orderings) {
    EXPECT_EQ(op(usd, eur, 1, 1), 0);
    EXPECT_EQ(
        takeError(),
        "Geldbeträge in verschiedenen Währungen können nicht direkt verglichen werden — bekam USD und EUR. "
        "Nutze geld.in_währung(geld_betrag, \"USD\", wechselkurs) für eine explizite Konvertierung.");
  }
  // Equality never raises; case matters.
  EXPECT_EQ(tolvo_geld_eq(eur, usd), 0);
  // Currency codes are compared case-sensitively, so "eur" is a different currency.
  EXPECT_EQ(tolvo_geld_eq(eur, geld("1", "eur")), 0);
  EXPECT_EQ(tolvo_geld_add(eur, geld("1", "eur"), 1, 1), 0u);
  EXPECT_NE(takeError().find("bekam EUR und eur"), std::string::npos);
  // The find above consumed the error, and nothing is left over.
  EXPECT_EQ(takeError(), "");
}

TEST(Geld, OrderingsAndEquality) {
  // 1.5 and 1.50 are equal, so their ordering row is {lt 0, le 1, gt 0, ge 1}.
  uintptr_t a = geld("1.5", "EUR"), b = geld("1.50", "EUR"), c = geld("2", "EUR");
  EXPECT_EQ(tolvo_geld_eq(a, b), 1);
  EXPECT_EQ(tolvo_geld_eq(a, c), 0);
  struct Case {
    uintptr_t x, y;
    int8_t lt, le, gt, ge;
  } cases[] = {{a, b, 0, 1, 0, 1}, {a, c, 1, 1, 0, 0}, {c, a, 0, 0, 1, 1}};
  for (const Case &k : cases) {
    EXPECT_EQ(tolvo_geld_lt(k.x, k.y, 1, 1), k.lt);
    EXPECT_EQ(tolvo_geld_le(k.x, k.y, 1, 1), k.le);
    EXPECT_EQ(tolvo_geld_gt(k.x, k.y, 1, 1), k.gt);
    EXPECT_EQ(tolvo_geld_ge(k.x, k.y, 1, 1), k.ge);
  }
  // A null handle equals null and equals zero with an empty currency.
  EXPECT_EQ(tolvo_geld_eq(0, 0), 1);
  EXPECT_EQ(tolvo_geld_eq(0, geld("0", "")), 1);
  EXPECT_EQ(takeError(), "");
}

TEST(Geld, ExplicitConversionIsUnrounded) {
  uintptr_t usd = tolvo_geld_in_waehrung(geld("10", "EUR"), text("USD"), dec("1.0850"));
  // The product is not rounded to cents: 10 × 1.0850 = 10.85, with the trailing zero dropped.
  EXPECT_EQ(amountOf(usd), "10.85");
  EXPECT_EQ(str(tolvo_geld_waehrung(usd)), "USD");
  EXPECT_EQ(amountOf(tolvo_geld_in_waehrung(geld("10", "EUR"), text("X"), dec("0.333"))), "3.33");
  // 0.01 × 0.333 = 0.00333 keeps all five places.
  EXPECT_EQ(amountOf(tolvo_geld_in_waehrung(geld("0.01", "EUR"), text("X"), dec("0.333"))),
            "0.00333");
}

TEST(Geld, RoundsToAStepTiesToEven) {
  struct Case {
    const char *amount, *step, *want;
  } cases[] = {{"1.125", "0.05", "1.10 EUR"},  // 22.5 steps → 22
               {"1.175", "0.05", "1.20 EUR"},  // 23.5 steps → 24
               {"2.5", "1", "2.00 EUR"},      {"3.5", "1", "4.00 EUR"},
               {"-2.5", "1", "-2.00 EUR"},    {"7", "5", "5.00 EUR"},
               {"8", "5", "10.00 EUR"},       {"1.23", "0.01", "1.23 EUR"},
               {"10", "3", "9.00 EUR"}};
  for (const Case &c : cases)
    EXPECT_EQ(shown(tolvo_geld_gerundet_auf(geld(c.amount, "EUR"), dec(c.step), 1, 1)), c.want)
        << c.amount;
  EXPECT_EQ(takeError(), "");
  // A step of zero or less is refused with result 0.
  EXPECT_EQ(tolvo_geld_gerundet_auf(geld("1", "EUR"), dec("0"), 3, 4), 0u);
  EXPECT_EQ(takeError(), "geld.gerundet_auf: Schritt muss > 0 sein, bekam 0");
  EXPECT_EQ(tolvo_geld_gerundet_auf(geld("1", "EUR"), dec("-1"), 3, 4), 0u);
  EXPECT_EQ(takeError(), "geld.gerundet_auf: Schritt muss > 0 sein, bekam -1");
  EXPECT_EQ(tolvo_geld_gerundet_auf(geld("1", "EUR"), dec("-0.50"), 3, 4), 0u);
  // The step is quoted as decimal text, so -0.50 appears as -0.5.
  EXPECT_EQ(takeError(), "geld.gerundet_auf: Schritt muss > 0 sein, bekam -0.5");
}

TEST(Geld, FormatsByOptions) {
  uintptr_t big = geld("1234567.891", "EUR");
  EXPECT_EQ(
      formatted(
          big,
          opts({{"trenner", t(".")}, {"dezimal_zeichen", t(",")}, {"nachkommastellen", g(2)}})),
      "1.234.567,89 EUR");
  // With "vorne", the symbol comes first and the default single space sits between symbol and
  // amount.
  EXPECT_EQ(formatted(big, opts({{"trenner", t(".")},
                                 {"dezimal_zeichen", t(",")},
                                 {"nachkommastellen", g(2)},
                                 {"währung_position", t("vorne")},
                                 {"symbol", t("€")}})),
            "€ 1.234.567,89");
  // An empty gap joins the symbol directly to the digits.
  EXPECT_EQ(formatted(big, opts({{"trenner", t(".")},
                                 {"dezimal_zeichen", t(",")},
                                 {"nachkommastellen", g(2)},
                                 {"währung_position", t("vorne")},
                                 {"symbol", t("€")},
                                 {"währung_lücke", t("")}})),
            "€1.234.567,89");
  // Grouping leaves the sign outside: -1234 becomes "-1 234".
  EXPECT_EQ(formatted(geld("-1234", "EUR"), opts({{"trenner", t(" ")}})), "-1 234.00 EUR");
  // Three whole digits or fewer get no separator, with or without a sign.
  EXPECT_EQ(formatted(geld("999", "EUR"), opts({{"trenner", t(".")}})), "999.00 EUR");
  EXPECT_EQ(formatted(geld("-999", "EUR"), opts({{"trenner", t(".")}})), "-999.00 EUR");
  EXPECT_EQ(formatted(geld("123456", "EUR"), opts({{"trenner", t("'")}})), "123'456.00 EUR");
  // Zero places round ties to even: 2.5 gives 2 and 3.5 gives 4, with no point.
  EXPECT_EQ(formatted(geld("2.5", "EUR"), opts({{"nachkommastellen", g(0)}})), "2 EUR");
  EXPECT_EQ(formatted(geld("3.5", "EUR"), opts({{"nachkommastellen", g(0)}})), "4 EUR");
  // 1.005 is a tie between 1.00 and 1.01, and the even 1.00 wins.
  EXPECT_EQ(formatted(geld("1.005", "EUR"), opts({{"nachkommastellen", g(2)}})), "1.00 EUR");
  // Shorter fractions are padded with zeros up to the requested places.
  EXPECT_EQ(formatted(geld("1.2", "EUR"), opts({{"nachkommastellen", g(4)}})), "1.2000 EUR");
  // An empty decimal sign joins whole and fraction digits: 1.50 becomes "150".
  EXPECT_EQ(formatted(geld("1.5", "EUR"), opts({{"dezimal_zeichen", t("")}})), "150 EUR");
  // An empty symbol still leaves the default gap after the amount.
  EXPECT_EQ(formatted(geld("1.5", "EUR"), opts({{"symbol", t("")}})), "1.50 ");
  EXPECT_EQ(formatted(geld("1.5", "EUR"),
                      opts({{"währung_position", t("hinten")}, {"währung_lücke", t("\u00a0")}})),
            "1.50\u00a0EUR");
  EXPECT_EQ(formatted(geld("1.5", "EUR"), opts({{"trenner", t("")}})), "1.50 EUR");
  // No options, and keys outside the six, change nothing.
  EXPECT_EQ(formatted(big, 0), "1234567.891 EUR");
  // Keys must match exactly. "Trenner" with a capital letter is unknown, so its integer value is
  // never checked.
  EXPECT_EQ(formatted(big, opts({{"farbe", t("rot")}, {"Trenner", g(5)}})), "1234567.891 EUR");
}

TEST(Geld, FormatOptionsFromTypedMaps) {
  // A map of texts and a map of integers are read like boxed values.
  uintptr_t texts = mapCreate();
  // A text map stores plain text handles, not boxed ones.
  mapSet(texts, text("trenner"), listElemHandle, text("."));
  mapSet(texts, text("symbol"), listElemHandle, text("$"));
  // The symbol replaces the code. The separator "." and the default decimal "." both appear:
  // "1.000.00".
  EXPECT_EQ(formatted(geld("1000", "USD"), texts), "1.000.00 $");
  uintptr_t ints = mapCreate();
  mapSet(ints, text("nachkommastellen"), listElemGanz, 1);
  // Integer map entries are accepted for nachkommastellen. 0.25 to one place ties to the even 0.2.
  EXPECT_EQ(formatted(geld("0.25", "USD"), ints), "0.2 USD");
  uintptr_t badInts = mapCreate();
  // An integer under a text option fails the type check.
  mapSet(badInts, text("trenner"), listElemGanz, 1);
  EXPECT_EQ(formatted(geld("1", "USD"), badInts),
            "ERR geld.formatiert: Option \"trenner\" muss text sein");
}

TEST(Geld, FormatMessagesInTheOrderOfTheKeys) {
  uintptr_t m = geld("1", "EUR");
  struct Case {
    uintptr_t options;
    const char *message;
  } cases[] = {
      {opts({{"trenner", g(1)}}), "geld.formatiert: Option \"trenner\" muss text sein"},
      {opts({{"dezimal_zeichen", boxedBool(true)}}),
       "geld.formatiert: Option \"dezimal_zeichen\" muss text sein"},
      {opts({{"nachkommastellen", t("2")}}),
       "geld.formatiert: Option \"nachkommastellen\" muss ganz sein"},
      {opts({{"nachkommastellen", g(-1)}}),
       "geld.formatiert: \"nachkommastellen\" muss ≥ 0 sein, bekam -1"},
      {opts({{"währung_position", t("links")}}),
       "geld.formatiert: \"währung_position\" muss \"vorne\" oder \"hinten\" sein, bekam \"links\""},
      {opts({{"währung_position", g(0)}}),
       "geld.formatiert: Option \"währung_position\" muss text sein"},
      {opts({{"symbol", boxedKomma(1.5)}}), "geld.formatiert: Option \"symbol\" muss text sein"},
      {opts({{"währung_lücke", boxedListe(listCreate())}}),
       "geld.formatiert: Option \"währung_lücke\" muss text sein"},
      // Several problems: the first key in the fixed order wins, whatever the map's order.
      {opts({{"währung_lücke", g(1)}, {"symbol", g(1)}, {"dezimal_zeichen", g(1)}}),
       "geld.formatiert: Option \"dezimal_zeichen\" muss text sein"},
      {opts({{"währung_position", t("links")}, {"nachkommastellen", g(-3)}}),
       "geld.formatiert: \"nachkommastellen\" muss ≥ 0 sein, bekam -3"},
      {opts({{"symbol", g(1)}, {"währung_position", t("oben")}}),
       "geld.formatiert: \"währung_position\" muss \"vorne\" oder \"hinten\" sein, bekam \"oben\""},
  };
  // The cases show dezimal_zeichen checked before symbol and währung_lücke, nachkommastellen
  // before währung_position, and währung_position before symbol. A key's type and value checks
  // both finish before the next key is looked at.
  for (const Case &c : cases) EXPECT_EQ(formatted(m, c.options), std::string("ERR ") + c.message);
}

TEST(Geld, UnboxableOptionValues) {
  // A byte string (or a null handle) in a handle map cannot be boxed.
  uintptr_t m = geld("1", "EUR");
  for (const char *key :
       {"trenner", "dezimal_zeichen", "währung_position", "symbol", "währung_lücke"}) {
    uintptr_t o = mapCreate();
    // A null handle under a text key is reported as an invalid value rather than a wrong type.
    mapSet(o, text(key), listElemHandle, 0);
    EXPECT_EQ(formatted(m, o),
              std::string("ERR geld.formatiert: Option \"") + key + "\" hat ungültigen Wert");
  }
  uintptr_t o = mapCreate();
  // A byte string under nachkommastellen is reported the same way.
  mapSet(o, text("nachkommastellen"), listElemHandle, registerBytes("x"));
  EXPECT_EQ(formatted(m, o),
            "ERR geld.formatiert: Option \"nachkommastellen\" hat ungültigen Wert");
}

TEST(Geld, HugeSizesAreRefusedBeforeBuilding) {
  uintptr_t m = geld("1.5", "EUR");
  // The upper limit 1000000 is checked before anything is built. The rejected value is quoted as
  // given, even INT64_MAX.
  EXPECT_EQ(formatted(m, opts({{"nachkommastellen", g(1000001)}})),
            "ERR geld.formatiert: \"nachkommastellen\" darf höchstens 1000000 sein, bekam 1000001");
  EXPECT_EQ(
      formatted(m, opts({{"nachkommastellen", g(INT64_MAX)}})),
      "ERR geld.formatiert: \"nachkommastellen\" darf höchstens 1000000 sein, bekam 9223372036854775807");
  std::string many = formatted(m, opts({{"nachkommastellen", g(1000)}}));
  // "1", ".", 1000 digits and " EUR": 1 + 1 + 1000 + 4 = 1006.
  EXPECT_EQ(many.size(), 1000u + 2 + 4);
  // A long separator between the groups of a long amount.
  std::string sep(1 << 20, '.');
  // 6000 digits make 2000 groups with 1999 separators. At 2^20 bytes each, that is about 2.1
  // billion bytes, which the size check refuses.
  uintptr_t longAmount = geld(std::string(6000, '9'), "EUR");
  std::string got = formatted(longAmount, opts({{"trenner", t(sep)}}));
  // Only the message prefix is checked; the rest carries the size.
  EXPECT_EQ(got.rfind("ERR geld.formatiert: Ergebnis wäre zu groß (", 0), 0u) << got.substr(0, 80);
}

TEST(Geld, PrintsTheDisplayText) {
  testing::internal::CaptureStdout();
  tolvo_sag_geld(geld("1.5", "EUR"));
  // A null handle prints "0.00 " followed by the newline.
  tolvo_sag_geld(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.50 EUR\n0.00 \n");
}
