// Money amounts that fit 128 bits take a path without GMP: random amounts of every size (up to
// well past 128 bits), signs and scales, in one currency or two, through the money exports and
// through GMP's decimal functions, comparing the amount records, display texts and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/dezimal_intern.h"
#include "core/listmap.h"
#include "core/werte.h"
#include "testutil.h"
#include "tolvo/dezimal.h"
#include "tolvo/geld.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// Copies the raw bytes of a decimal record, so two amounts match only if their stored records are
// identical, not merely equal in value.
std::string payload(uintptr_t dezimalH) {
  auto *r = reinterpret_cast<const tolvoBytesObj *>(dezimalH);
  return std::string(reinterpret_cast<const char *>(r->bytes), static_cast<size_t>(r->len));
}
// Reads the amount handle straight out of the money object; tolvo_geld_betrag would hand back a
// fresh copy instead.
uintptr_t amountOf(uintptr_t geldH) {
  return reinterpret_cast<const geldObject *>(geldH)->betragHandle;
}

// The display text from GMP's digits: plain form, at least two fraction digits, the currency.
std::string referenceDisplay(const Dezimal *a, const std::string &currency) {
  // mpz_sizeinbase can overstate the digit count by one, and the buffer needs room for a sign and
  // the terminator, so it is sized two larger and then cut back at the first NUL.
  std::string d(mpz_sizeinbase(a->c, 10) + 2, '\0');
  mpz_get_str(d.data(), 10, a->c);
  d.resize(std::strlen(d.c_str()));
  std::string sign;
  // The sign is split off so the zero padding and the point split below work on digits only.
  if (d[0] == '-') sign = "-", d.erase(0, 1);
  std::string whole = d, frac;
  // A non-negative exponent means whole zeros: c=15, e=2 gives "1500". Zero stays "0" so it never
  // shows as "000".
  if (a->e >= 0) {
    whole = d == "0" ? d : d + std::string(static_cast<size_t>(a->e), '0');
  } else {
    // n fraction digits. When the coefficient is too short, it is padded so at least one whole
    // digit remains: c=5, e=-3 gives "0005", whole "0", frac "005". With c=1500, e=-3 the fraction
    // "500" is trimmed to "5" and then padded to "1.50".
    size_t n = static_cast<size_t>(-a->e);
    if (d.size() <= n) d = std::string(n - d.size() + 1, '0') + d;
    whole = d.substr(0, d.size() - n), frac = d.substr(d.size() - n);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  }
  while (frac.size() < 2) frac += '0';
  // With e ≥ 0 the fraction is empty, so it becomes "00": 1500 shows as "1500.00 EUR".
  return sign + whole + "." + frac + " " + currency;
}

// The value with exactly n fraction digits, rounded by GMP with ties to even.
std::string referenceFixed(const Dezimal *a, int32_t n) {
  // Rounds a copy to n places with ties to even, so the input amount stays untouched. The text is
  // then built from the rounded coefficient and exponent.
  Dezimal r;
  dezimalInit(&r);
  dezimalRound(&r, a, n, DezimalRundung::halfEven);
  std::string d(mpz_sizeinbase(r.c, 10) + 2, '\0');
  mpz_get_str(d.data(), 10, r.c);
  d.resize(std::strlen(d.c_str()));
  std::string sign;
  if (d[0] == '-') sign = "-", d.erase(0, 1);
  std::string whole = d, frac;
  if (r.e >= 0) {
    // A rounded value with no fraction gets its zeros appended here. The fraction stays empty and
    // is filled to n by the padding below.
    if (d != "0") whole += std::string(static_cast<size_t>(r.e), '0');
  } else {
    size_t m = static_cast<size_t>(-r.e);
    if (d.size() <= m) d = std::string(m - d.size() + 1, '0') + d;
    whole = d.substr(0, d.size() - m), frac = d.substr(d.size() - m);
  }
  // Unlike the display text, trailing zeros are kept, and the fraction is padded to exactly n
  // digits.
  frac += std::string(static_cast<size_t>(n) - frac.size(), '0');
  dezimalClear(&r);
  // With n = 0 there is no point at all, as in "2 EUR".
  return sign + whole + (n > 0 ? "." + frac : "");
}

// The GMP copies of both stored amounts, plus one scratch result r that every reference operation
// overwrites in turn.
struct Pair {
  Dezimal a, b, r;
  // All three are initialised before the lookups fill a and b, so the destructor can always clear
  // all three.
  Pair(uintptr_t ga, uintptr_t gb) {
    dezimalInit(&a), dezimalInit(&b), dezimalInit(&r);
    lookupDezimal(amountOf(ga), &a);
    lookupDezimal(amountOf(gb), &b);
  }
  ~Pair() { dezimalClear(&a), dezimalClear(&b), dezimalClear(&r); }
};
}  // namespace

TEST(GeldKlein, EveryOperationAgreesWithGmp) {
  // A fixed seed makes a failing round repeat on the next run.
  std::mt19937_64 rng(3106);
  // A value in [0, n) by modulo.
  auto below = [&rng](uint64_t n) { return rng() % n; };
  auto amount = [&] {
    std::string s = below(2) ? "-" : "";
    // One amount in three gets up to 48 digits, past the 39 digits of 2^128, and the rest get up
    // to 24. Both paths are exercised.
    size_t digits = 1 + below(below(3) == 0 ? 48 : 24);
    for (size_t j = 0; j < digits; ++j) s += static_cast<char>('0' + below(10));
    // Three amounts in four get a point k places from the end, with k below min(digits, 20), so k
    // fraction digits. The sign does not affect the offset.
    if (below(4)) s.insert(s.size() - below(std::min<size_t>(digits, 20)), ".");
    // One amount in eight gets an exponent in −30..30.
    if (below(8) == 0) s += "e" + std::to_string(static_cast<int>(below(61)) - 30);
    return s;
  };
  // EUR is drawn three times in four. A pair shares a currency with probability 9/16 + 1/16 =
  // 10/16, and mismatches in 6/16 of rounds.
  const std::string currencies[] = {"EUR", "EUR", "EUR", "USD"};
  int64_t mismatches = 0;
  const int rounds = tt::underStress ? 1000 : 20000;  // every allocation collects under stress
  for (int i = 0; i < rounds; ++i) {
    std::string sa = amount(), sb = amount(), ca = currencies[below(4)], cb = currencies[below(4)];
    uintptr_t ga = tolvo_geld_neu(tolvo_dezimal_from_text(text(sa), 1, 1), text(ca));
    uintptr_t gb = tolvo_geld_neu(tolvo_dezimal_from_text(text(sb), 1, 1), text(cb));
    // Any parse or construction error stops the test before the handles are used.
    ASSERT_EQ(takeError(), "");
    // The reference reads the amounts back from the stored records, so GMP sees exactly what the
    // money values hold.
    Pair x(ga, gb);
    std::string at = sa + " " + ca + ", " + sb + " " + cb;
    ASSERT_EQ(str(tolvo_text_geld(ga)), referenceDisplay(&x.a, ca)) << at;
    // Options handle 0 means no options, which must give the same text as the display text.
    ASSERT_EQ(str(tolvo_geld_formatiert(ga, 0, 1, 1)), referenceDisplay(&x.a, ca)) << at;
    // Between 0 and 24 fixed fraction digits, passed as a boxed integer under a handle entry.
    int32_t places = static_cast<int32_t>(below(25));
    uintptr_t opts = mapCreate();
    mapSet(opts, text("nachkommastellen"), listElemHandle, boxedGanz(places));
    ASSERT_EQ(str(tolvo_geld_formatiert(ga, opts, 1, 1)), referenceFixed(&x.a, places) + " " + ca)
        << at << " to " << places;
    dezimalNeg(&x.r, &x.a);
    // The GMP result is registered as a record so it can be compared byte for byte with the
    // export's amount.
    ASSERT_EQ(payload(amountOf(tolvo_geld_neg(ga))), payload(registerDezimal(&x.r))) << at;
    dezimalMul(&x.r, &x.a, &x.b);
    // The scalar is b's own stored amount record, so the product is a × b.
    uintptr_t scalar = amountOf(gb);
    ASSERT_EQ(payload(amountOf(tolvo_geld_mul_scalar(ga, scalar))), payload(registerDezimal(&x.r)))
        << at;
    // Converting with rate b must store the same amount as multiplying by b; only the currency
    // differs.
    ASSERT_EQ(payload(amountOf(tolvo_geld_in_waehrung(ga, text("CHF"), scalar))),
              payload(registerDezimal(&x.r)))
        << at;
    // dezimalDiv reports whether the divisor was nonzero. The flag is reused for the
    // money-by-money division below.
    bool nonzero = dezimalDiv(&x.r, &x.a, &x.b);
    uintptr_t q = tolvo_geld_div_scalar(ga, scalar, 1, 1);
    ASSERT_EQ(takeError(), nonzero ? "" : "Division durch Null") << at;
    if (nonzero) {
      ASSERT_EQ(payload(amountOf(q)), payload(registerDezimal(&x.r))) << at;
    }
    // Equality needs the same currency and equal values, and is checked in every round, mismatched
    // pairs included.
    ASSERT_EQ(tolvo_geld_eq(ga, gb), ca == cb && dezimalCompare(&x.a, &x.b) == 0) << at;

    // For mismatched currencies, addition and ordering each return 0 and leave an error. takeError
    // between them makes each check see its own message. continue skips the same-currency checks.
    if (ca != cb) {
      ++mismatches;
      ASSERT_EQ(tolvo_geld_add(ga, gb, 1, 1), 0u);
      ASSERT_NE(takeError(), "") << at;
      ASSERT_EQ(tolvo_geld_lt(ga, gb, 1, 1), 0);
      ASSERT_NE(takeError(), "") << at;
      continue;
    }
    dezimalAdd(&x.r, &x.a, &x.b);
    ASSERT_EQ(payload(amountOf(tolvo_geld_add(ga, gb, 1, 1))), payload(registerDezimal(&x.r)))
        << at;
    dezimalSub(&x.r, &x.a, &x.b);
    ASSERT_EQ(payload(amountOf(tolvo_geld_sub(ga, gb, 1, 1))), payload(registerDezimal(&x.r)))
        << at;
    uintptr_t ratio = tolvo_geld_div_geld(ga, gb, 1, 1);
    ASSERT_EQ(takeError(), nonzero ? "" : "Division durch Null") << at;
    if (nonzero) {
      // Recomputed because add and sub have since overwritten x.r.
      dezimalDiv(&x.r, &x.a, &x.b);
      ASSERT_EQ(payload(ratio), payload(registerDezimal(&x.r))) << at;
    }
    int c = dezimalCompare(&x.a, &x.b);
    ASSERT_EQ(tolvo_geld_lt(ga, gb, 1, 1), c < 0) << at;
    ASSERT_EQ(tolvo_geld_le(ga, gb, 1, 1), c <= 0) << at;
    ASSERT_EQ(tolvo_geld_gt(ga, gb, 1, 1), c > 0) << at;
    ASSERT_EQ(tolvo_geld_ge(ga, gb, 1, 1), c >= 0) << at;
    // None of the four orderings may leave an error when the currencies match.
    ASSERT_EQ(takeError(), "") << at;
  }
  // About 6/16 of rounds are expected to mismatch. The 1/20 floor only ensures the mismatch branch
  // really ran.
  EXPECT_GT(mismatches, rounds / 20);
}
