// The 128-bit path of the decimal exports against GMP: random operands of every size class
// (zero, small, near 2^63, 2^64, 10^38 and 2^127, past them), signs and exponents (mixed
// scales, up to the bound) through the exports and through the GMP functions, comparing record
// bytes, text forms and errors exactly; and texts of every shape through both parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/dezimal_intern.h"
#include "core/heap.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// A handle is read as a pointer to a bytes object, so comparing payloads compares two records byte
// for byte.
std::string payload(uintptr_t h) {
  auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
  return std::string(reinterpret_cast<const char *>(r->bytes), static_cast<size_t>(r->len));
}

// The text form as the decimal type defines it, from GMP's digits alone.
std::string referenceText(const Dezimal *a) {
  if (mpz_sgn(a->c) == 0) return "0";
  // mpz_sizeinbase may count one digit too many, and two more bytes hold the sign and the
  // terminator; the string is then cut back to what mpz_get_str wrote.
  std::string d(mpz_sizeinbase(a->c, 10) + 2, '\0');
  mpz_get_str(d.data(), 10, a->c);
  d.resize(std::strlen(d.c_str()));
  std::string sign;
  if (d[0] == '-') sign = "-", d.erase(0, 1);
  // Zero or positive exponent: zeros are appended, so coefficient 12 with exponent 2 gives "1200".
  if (a->e >= 0) return sign + d + std::string(static_cast<size_t>(a->e), '0');
  size_t n = static_cast<size_t>(-static_cast<int64_t>(a->e));
  // Left-padding guarantees a digit before the point: coefficient 5 with exponent -3 becomes
  // "0005", so whole is "0" and the fraction "005", giving "0.005".
  if (d.size() <= n) d = std::string(n - d.size() + 1, '0') + d;
  std::string whole = d.substr(0, d.size() - n), frac = d.substr(d.size() - n);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return sign + whole + (frac.empty() ? "" : "." + frac);
}

// Operand generator over mt19937_64; a fixed seed makes every run draw the same operands, so a
// failure can be reproduced.
class Gen {
 public:
  explicit Gen(uint64_t seed) : rng_(seed) {}
  uint64_t below(uint64_t n) { return rng_() % n; }

  // A coefficient from one of the size classes, either sign.
  void coefficient(mpz_t c) {
    // Nine classes, each with equal chance: zero, small, a random width up to 64 bits, near 2^63,
    // 2^64, 2^127 and 2^128, near a power of ten, and random bytes.
    switch (below(9)) {
      case 0:
        mpz_set_ui(c, 0);
        break;
      case 1:
        mpz_set_ui(c, below(1000));
        break;
      case 2:
        // Shifting a full 64-bit draw right by 0 to 63 bits spreads the values over every bit
        // length.
        mpz_set_ui(c, rng_() >> below(64));
        break;
      case 3:
        near(c, 63);
        break;
      case 4:
        near(c, 64);
        break;
      case 5:
        near(c, 127);
        break;
      case 6:
        near(c, 128);
        break;
      case 7:  // around 10^k, k up to 40
        mpz_ui_pow_ui(c, 10, below(41));
        offset(c);
        break;
      default: {  // 1 to 40 random bytes
        unsigned char b[40];
        size_t n = 1 + below(40);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(rng_());
        // The bytes are read most significant first, giving up to 320 bits.
        mpz_import(c, n, 1, 1, 1, 0, b);
      }
    }
    // The sign is drawn on its own; negating zero leaves zero.
    if (below(2)) mpz_neg(c, c);
  }

  // Exponents come from widening bands around zero, a fixed -16, or within 29 of either end of
  // ±dezimalMaxExponent.
  int32_t exponent() {
    switch (below(6)) {
      case 0:
        return 0;
      case 1:
        return static_cast<int32_t>(below(7)) - 3;
      case 2:
        return static_cast<int32_t>(below(41)) - 20;
      case 3:
        return static_cast<int32_t>(below(101)) - 50;
      case 4:
        return -16;
      default: {  // near the bound
        int32_t e = dezimalMaxExponent - static_cast<int32_t>(below(30));
        return below(2) ? e : -e;
      }
    }
  }

  // Records as GMP writes them.
  uintptr_t record() {
    // The record is registered from the local value, which is then cleared; the returned handle
    // outlives it.
    Dezimal d;
    dezimalInit(&d);
    coefficient(d.c);
    d.e = exponent();
    uintptr_t h = registerDezimal(&d);
    dezimalClear(&d);
    return h;
  }

 private:
  // Sets 2^bits and moves it by -4 to 4, so values fall on both sides of that width.
  void near(mpz_t c, unsigned bits) {
    mpz_set_ui(c, 0);
    mpz_setbit(c, bits);
    offset(c);
  }
  void offset(mpz_t c) {
    int64_t k = static_cast<int64_t>(below(9)) - 4;
    if (k < 0) mpz_sub_ui(c, c, static_cast<unsigned long>(-k));
    else mpz_add_ui(c, c, static_cast<unsigned long>(k));
  }
  std::mt19937_64 rng_;
};

// Operands are looked up from their handles into GMP values, with r as the result slot; the
// destructor clears all three.
struct Gmp {
  Dezimal a, b, r;
  Gmp(uintptr_t ha, uintptr_t hb) {
    dezimalInit(&a), dezimalInit(&b), dezimalInit(&r);
    lookupDezimal(ha, &a);
    lookupDezimal(hb, &b);
  }
  ~Gmp() { dezimalClear(&a), dezimalClear(&b), dezimalClear(&r); }
};

// Coefficient, "e", exponent, for failure messages.
std::string describe(const Dezimal *a) {
  std::string d(mpz_sizeinbase(a->c, 10) + 2, '\0');
  mpz_get_str(d.data(), 10, a->c);
  d.resize(std::strlen(d.c_str()));
  return d + "e" + std::to_string(a->e);
}

// Whether the record has the 128-bit form that the fast path reads.
bool fits(uintptr_t h) {
  DezimalKlein k;
  return dezimalKleinLookup(h, &k);
}
}  // namespace

TEST(DezimalKlein, EveryOperationAgreesWithGmp) {
  Gen g(20261217);
  int64_t fast = 0, slow = 0;
  // Under collector stress every allocation collects: fewer rounds there.
  const int rounds = tt::underStress ? 2000 : 40000;
  for (int i = 0; i < rounds; ++i) {
    // One pair in eight uses the same handle for both operands, testing that an operation works
    // when both inputs are one record.
    uintptr_t ha = g.record(), hb = g.below(8) == 0 ? ha : g.record();
    Gmp x(ha, hb);
    std::string at = describe(&x.a) + " and " + describe(&x.b);
    (fits(ha) && fits(hb) ? fast : slow)++;

    // Sums of far apart exponents and products past the bound are a million digits long, and
    // so are the texts of exponents near it: only now and then.
    bool rare = i % 4000 == 1999;
    bool farApart = std::abs(static_cast<int64_t>(x.a.e) - x.b.e) > 1000 && !rare;
    bool pastBound = std::abs(static_cast<int64_t>(x.a.e) + x.b.e) > dezimalMaxExponent && !rare;
    bool longText = std::abs(x.a.e) > 1000 && !rare;
    struct {
      const char *name;
      uintptr_t (*exp)(uintptr_t, uintptr_t);
      void (*gmp)(Dezimal *, const Dezimal *, const Dezimal *);
    } ops[] = {{"add", tolvo_dezimal_add, dezimalAdd},
               {"sub", tolvo_dezimal_sub, dezimalSub},
               {"mul", tolvo_dezimal_mul, dezimalMul}};
    for (auto &op : ops) {
      // Products are skipped when the exponent sum passes the bound; sums and differences when the
      // exponents lie over 1000 apart.
      if (op.gmp == dezimalMul ? pastBound : farApart) continue;
      op.gmp(&x.r, &x.a, &x.b);
      uintptr_t got = op.exp(ha, hb);
      ASSERT_EQ(payload(got), payload(registerDezimal(&x.r))) << op.name << " of " << at;
      // The text is checked only for a result exponent within ±1000, as its length grows with the
      // exponent.
      if (std::abs(x.r.e) <= 1000 || rare) {
        ASSERT_EQ(str(tolvo_text_dezimal(got)), referenceText(&x.r)) << op.name << " of " << at;
      }
    }
    if (!farApart) {
      bool ok = dezimalDiv(&x.r, &x.a, &x.b);
      uintptr_t got = tolvo_dezimal_div(ha, hb, 1, 2);
      // The export must fail exactly when GMP does, with the same message.
      ASSERT_EQ(takeError(), ok ? "" : "Division durch Null") << at;
      if (ok) {
        ASSERT_EQ(payload(got), payload(registerDezimal(&x.r))) << "div of " << at;
      }
      ok = dezimalMod(&x.r, &x.a, &x.b);
      got = tolvo_dezimal_mod(ha, hb, 1, 2);
      ASSERT_EQ(takeError(), ok ? "" : "Modulo durch Null") << at;
      if (ok) {
        ASSERT_EQ(payload(got), payload(registerDezimal(&x.r))) << "mod of " << at;
      }
    }
    // All five comparison exports must agree with the sign of GMP's compare.
    int c = dezimalCompare(&x.a, &x.b);
    ASSERT_EQ(tolvo_dezimal_lt(ha, hb), c < 0) << at;
    ASSERT_EQ(tolvo_dezimal_le(ha, hb), c <= 0) << at;
    ASSERT_EQ(tolvo_dezimal_gt(ha, hb), c > 0) << at;
    ASSERT_EQ(tolvo_dezimal_ge(ha, hb), c >= 0) << at;
    ASSERT_EQ(tolvo_dezimal_eq(ha, hb), c == 0) << at;

    dezimalNeg(&x.r, &x.a);
    ASSERT_EQ(payload(tolvo_dezimal_neg(ha)), payload(registerDezimal(&x.r))) << at;
    // Texts and the integer conversion of operands with exponents beyond ±1000 are skipped outside
    // the rare rounds.
    if (longText) continue;
    ASSERT_EQ(str(tolvo_text_dezimal(ha)), referenceText(&x.a)) << at;
    int64_t want;
    bool inRange = dezimalToGanz(&x.a, &want);
    int64_t got = tolvo_ganz_from_dezimal(ha, 1, 2);
    std::string err = takeError();
    if (inRange) ASSERT_EQ(got, want) << at;
    else ASSERT_NE(err, "") << at;
    // The out-of-range message embeds the operand's full text form.
    ASSERT_EQ(err, inRange ? ""
                           : "als_ganz: Dezimal-Wert " + referenceText(&x.a) +
                                 " überschreitet ganz-Bereich (±9.2e18)")
        << at;
  }
  // Both paths were taken often.
  EXPECT_GT(fast, rounds / 4);
  EXPECT_GT(slow, rounds / 4);
}

// Operands that fit, with results just past 128 bits or the bound, and the ones just inside.
TEST(DezimalKlein, ResultsAtTheLimitsAgreeWithGmp) {
  const std::string max = "170141183460469231731687303715884105727";  // 2^127 - 1
  const std::string m64 = "18446744073709551616", m63 = "9223372036854775808";
  // Results cross 128 bits, as 2^127 - 1 plus 1 or 10^37 times 10, or the exponent bound, as
  // 1e-999999 times 1e-1 at exponent -1000000; the neighbours stay just inside.
  const std::string cases[][2] = {
      {max, "0"},
      {max, "1"},
      {"-" + max, "-1"},
      {"-" + max, "1"},
      {max, "-" + max},
      {m64, m64},
      {m63, "-" + m63},
      {"1" + std::string(37, '0'), "10"},
      {max, "0.1"},
      {max, "1e1"},
      {"17014118346046923173168730371588410572.7", "0.1"},
      {"1e-999999", "1e-1"},
      {"1e-999999", "1e-2"},
      {"5e999999", "2e1"},
      {"0.5", "1e-999999"},
      {"-1" + std::string(38, '0'), "1"},
      {"99999999999999999999", "0.00000000000000000001"},
  };
  for (auto &c : cases) {
    uintptr_t a = tolvo_dezimal_from_text(text(c[0]), 1, 1),
              b = tolvo_dezimal_from_text(text(c[1]), 1, 1);
    ASSERT_EQ(takeError(), "");
    Gmp x(a, b);
    std::string at = c[0] + ", " + c[1];
    void (*gmp[])(Dezimal *, const Dezimal *, const Dezimal *) = {dezimalAdd, dezimalSub,
                                                                  dezimalMul};
    uintptr_t (*exp[])(uintptr_t, uintptr_t) = {tolvo_dezimal_add, tolvo_dezimal_sub,
                                                tolvo_dezimal_mul};
    for (int i = 0; i < 3; ++i) {
      gmp[i](&x.r, &x.a, &x.b);
      EXPECT_EQ(payload(exp[i](a, b)), payload(registerDezimal(&x.r))) << i << ": " << at;
      // Swapped operands catch an export that only handles one order.
      gmp[i](&x.r, &x.b, &x.a);
      EXPECT_EQ(payload(exp[i](b, a)), payload(registerDezimal(&x.r))) << i << ": " << at;
    }
    // Division is called only where GMP succeeds, so the error after it must be empty; the max
    // over 0 pair checks that nothing is left over.
    if (dezimalDiv(&x.r, &x.a, &x.b)) {
      EXPECT_EQ(payload(tolvo_dezimal_div(a, b, 1, 1)), payload(registerDezimal(&x.r))) << at;
    }
    EXPECT_EQ(takeError(), "");
  }
}

// Refused shapes sit beside random texts with optional sign, leading zeros, 1 to 40 digits, a
// point anywhere (also first or last), trailing zeros and an exponent from -20 to 20.
TEST(DezimalKlein, TextsParseAsGmpParsesThem) {
  Gen g(49);
  const char *junk[] = {"",    ".",    "+",     "-",   "1.2.3",       "1,5", "0x10",
                        " 1",  "1 ",   "1_0",   "+-1", "1e",          "1e+", "e5",
                        "--1", "1.e3", ".5E-2", "٣",   "1e2147483648"};
  std::vector<std::string> texts(std::begin(junk), std::end(junk));
  for (int i = 0; i < (tt::underStress ? 1000 : 20000); ++i) {
    std::string s;
    int r = static_cast<int>(g.below(4));
    if (r == 1) s += '-';
    if (r == 2) s += '+';
    s += std::string(g.below(3) == 0 ? g.below(4) : 0, '0');
    size_t digits = 1 + g.below(g.below(2) ? 40 : 20);
    for (size_t j = 0; j < digits; ++j) s += static_cast<char>('0' + g.below(10));
    if (g.below(2)) {
      size_t at = g.below(s.size() + 1);
      s.insert(at, ".");
    }
    if (g.below(6) == 0) s += std::string(g.below(5), '0');
    if (g.below(5) == 0)
      s += (g.below(2) ? "e" : "E") + std::to_string(static_cast<int>(g.below(41)) - 20);
    texts.push_back(s);
  }
  // The digit 1 sits one place past the exponent bound here and exactly at it in the next line;
  // the last adds a trailing zero to that.
  texts.push_back("0." + std::string(dezimalMaxExponent, '0') + "1");
  texts.push_back("0." + std::string(dezimalMaxExponent - 1, '0') + "1");
  texts.push_back("-0." + std::string(dezimalMaxExponent + 5, '0'));
  texts.push_back("0." + std::string(dezimalMaxExponent - 1, '0') + "10");
  for (const std::string &s : texts) {
    Dezimal d;
    dezimalInit(&d);
    DezimalParse res = dezimalParse(s, &d);
    uintptr_t got = tolvo_dezimal_from_text(text(s), 1, 2);
    std::string err = takeError();
    std::string at = s.size() > 60 ? s.substr(0, 60) + "..." : s;
    // When GMP accepts a text, the export must accept it with the same record; when GMP refuses,
    // the export returns 0 and sets an error.
    if (res == DezimalParse::ok) {
      ASSERT_EQ(err, "") << at;
      ASSERT_EQ(payload(got), payload(registerDezimal(&d))) << at;
    } else {
      ASSERT_EQ(got, 0u) << at;
      ASSERT_NE(err, "") << at;
    }
    // The string variant must give whatever record dezimalParse left in d, even for refused texts.
    ASSERT_EQ(payload(tolvo_dezimal_from_string(text(s))), payload(registerDezimal(&d))) << at;
    dezimalClear(&d);
  }
}

TEST(DezimalKlein, FromGanzIsGmpsRecord) {
  // The values cover byte boundaries and both ends of the int64 range, including INT64_MIN.
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{255}, int64_t{256}, int64_t{-256},
                    INT64_MAX, INT64_MIN, INT64_MIN + 1}) {
    Dezimal d;
    dezimalInit(&d);
    dezimalSetGanz(&d, n);
    EXPECT_EQ(payload(tolvo_dezimal_from_ganz(n)), payload(registerDezimal(&d))) << n;
    dezimalClear(&d);
  }
}

// An independent reference: Python's decimal module, exact at this size, with the division's
// rounding done on integers as the decimal type defines it.
TEST(DezimalKlein, AgreesWithPythonsDecimal) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  // The script works at 1000 digits of precision; plain writes fixed point without trailing zeros.
  // The quotient is the exact fraction times 10^16, rounded on magnitudes with halves going away
  // from zero, then scaled back, so it has at most 16 places; a zero divisor prints "-".
  const char *script = R"(
import sys
from decimal import Decimal, localcontext
from fractions import Fraction
def plain(x):
    s = format(x, 'f')
    if '.' in s: s = s.rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s
with localcontext() as c:
    c.prec = 1000
    for line in open(sys.argv[1]):
        a, b = (Decimal(t) for t in line.split())
        out = [plain(a + b), plain(a - b), plain(a * b), plain(-a)]
        if b == 0:
            out.append('-')
        else:
            f = Fraction(a) / Fraction(b) * 10**16
            q, r = divmod(abs(f.numerator), abs(f.denominator))
            if 2 * r >= abs(f.denominator): q += 1
            out.append(plain(Decimal(-q if f < 0 else q).scaleb(-16)))
        out.append(str((a > b) - (a < b)))
        print(' '.join(out))
)";
  Gen g(1105);
  std::string dir = testing::TempDir();
  std::string pairsPath = dir + "/dezimal_paare.txt", scriptPath = dir + "/dezimal_ref.py";
  std::ofstream(scriptPath) << script;
  std::vector<std::pair<std::string, std::string>> pairs;  // texts: records here would be lost
  {
    std::ofstream out(pairsPath);
    // Exact halves at the 16th place, which random operands rarely meet.
    for (const char *tie : {"1e-16 2", "-1e-16 2", "3e-16 -2", "5e-17 1", "-25e-18 0.5",
                            "15e-17 -10", "2 3", "-2 3"}) {
      std::istringstream parts(tie);
      std::string a, b;
      parts >> a >> b;
      pairs.emplace_back(a, b);
      out << a << " " << b << "\n";
    }
    for (int i = 0; i < (tt::underStress ? 300 : 3000); ++i) {
      std::string t[2];
      for (std::string &x : t) {
        Dezimal d;
        dezimalInit(&d);
        g.coefficient(d.c);
        // Exponents from -30 to 30 keep the texts short.
        d.e = static_cast<int32_t>(g.below(61)) - 30;
        x = referenceText(&d);
        dezimalClear(&d);
      }
      out << t[0] << " " << t[1] << "\n";
      pairs.emplace_back(t[0], t[1]);
    }
  }
  std::string cmd = "/usr/bin/python3 " + scriptPath + " " + pairsPath;
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string answer;
  char buf[4096];
  // All of Python's output is read before pclose, whose zero status requires the script to have
  // run through.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) answer.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::remove(pairsPath.c_str());
  std::remove(scriptPath.c_str());
  std::istringstream lines(answer);
  for (auto &[ta, tb] : pairs) {
    uintptr_t a = tolvo_dezimal_from_text(text(ta), 1, 1),
              b = tolvo_dezimal_from_text(text(tb), 1, 1);
    std::string want[6];
    // Six words per line: sum, difference, product, negation, quotient or "-", and the comparison
    // as -1, 0 or 1.
    for (std::string &w : want) lines >> w;
    std::string at = str(tolvo_text_dezimal(a)) + " and " + str(tolvo_text_dezimal(b));
    EXPECT_EQ(str(tolvo_text_dezimal(tolvo_dezimal_add(a, b))), want[0]) << at;
    EXPECT_EQ(str(tolvo_text_dezimal(tolvo_dezimal_sub(a, b))), want[1]) << at;
    EXPECT_EQ(str(tolvo_text_dezimal(tolvo_dezimal_mul(a, b))), want[2]) << at;
    EXPECT_EQ(str(tolvo_text_dezimal(tolvo_dezimal_neg(a))), want[3]) << at;
    uintptr_t q = tolvo_dezimal_div(a, b, 1, 1);
    EXPECT_EQ(takeError().empty() ? str(tolvo_text_dezimal(q)) : "-", want[4]) << at;
    int c = tolvo_dezimal_lt(a, b) ? -1 : (tolvo_dezimal_gt(a, b) ? 1 : 0);
    EXPECT_EQ(std::to_string(c), want[5]) << at;
    // Stopping at the first pair that fails keeps one fault from flooding the log.
    if (HasFailure()) return;
  }
}
