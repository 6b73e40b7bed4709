// Decimal numbers: c × 10^e over GMP integers, their record, text syntax and text form, exact
// arithmetic, division to 16 places, and the tolvo_dezimal_ exports.
//
// No closure is ever called from here, so GMP temporaries live in plain frames; each one is
// cleared on every path before the function returns.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/ausgabe.h"
#include "core/dezimal_intern.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/konversion.h"
#include "core/lazy.h"
#include "core/records.h"
#include "tolvo/dezimal.h"

namespace {
// Fraction digits every division keeps.
constexpr int64_t dezimalDivPlaces = 16;

void pow10(mpz_t r, uint64_t n) { mpz_ui_pow_ui(r, 10, n); }

// r = a × 10^n.
void mulPow10(mpz_t r, const mpz_t a, uint64_t n) {
  if (n == 0 || mpz_sgn(a) == 0) {
    mpz_set(r, a);
    return;
  }
  mpz_t p;
  mpz_init(p);
  pow10(p, n);
  mpz_mul(r, a, p);
  mpz_clear(p);
}

// c = c / 10^s rounded to an integer by the mode.
void shiftRound(mpz_t c, uint64_t s, DezimalRundung mode) {
  if (s == 0) return;
  int sign = mpz_sgn(c);
  if (sign == 0) return;
  // Past its own digit count the quotient is 0 and the remainder is below the half.
  if (s > mpz_sizeinbase(c, 10)) {
    mpz_set_ui(c, 0);
    return;
  }
  mpz_t p, q, rem;
  mpz_inits(p, q, rem, nullptr);
  pow10(p, s);
  mpz_tdiv_qr(q, rem, c, p);
  mpz_mul_2exp(rem, rem, 1);
  int half = mpz_cmpabs(rem, p);
  bool away = half > 0 || (half == 0 && (mode == DezimalRundung::halfAwayFromZero || mpz_odd_p(q)));
  if (away) {
    if (sign > 0) mpz_add_ui(q, q, 1);
    else mpz_sub_ui(q, q, 1);
  }
  mpz_swap(c, q);
  mpz_clears(p, q, rem, nullptr);
}

// A and B: the coefficients of a and b brought to the smaller exponent, which *m receives.
void alignTo(const Dezimal *a, const Dezimal *b, mpz_t A, mpz_t B, int32_t *m) {
  *m = a->e < b->e ? a->e : b->e;
  mulPow10(A, a->c, static_cast<uint64_t>(static_cast<int64_t>(a->e) - *m));
  mulPow10(B, b->c, static_cast<uint64_t>(static_cast<int64_t>(b->e) - *m));
}

// An optional sign and at least one digit, the value within the signed 32-bit range.
bool parseExponent(std::string_view s, int64_t *out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > (int64_t{1} << 31)) return false;  // past both ends; stop before int64 overflow
  }
  v = neg ? -v : v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = v;
  return true;
}

// The decimal digits of |c| (c not 0).
std::string absDigits(const mpz_t c) {
  std::string d(mpz_sizeinbase(c, 10) + 2, '\0');
  mpz_get_str(d.data(), 10, c);
  d.resize(std::strlen(d.c_str()));
  if (!d.empty() && d[0] == '-') d.erase(0, 1);
  return d;
}
}  // namespace

// ---- Values -------------------------------------------------------------------------------

void dezimalInit(Dezimal *d) {
  // Every decimal begins here, and mpz_init is declared noexcept: GMP is loaded before it.
  lazyUse(lazyDezimal);
  dezimalAllocReady();
  mpz_init(d->c);
  d->e = 0;
}

void dezimalClear(Dezimal *d) { mpz_clear(d->c); }

void dezimalSet(Dezimal *r, const Dezimal *a) {
  mpz_set(r->c, a->c);
  r->e = a->e;
}

void dezimalSetGanz(Dezimal *r, int64_t n) {
  mpz_set_si(r->c, n);
  r->e = 0;
}

// ---- Entering and leaving -----------------------------------------------------------------

DezimalParse dezimalParse(std::string_view s, Dezimal *r) {
  mpz_set_ui(r->c, 0);
  r->e = 0;
  size_t epos = s.find_first_of("eE");
  int64_t exp = 0;
  if (epos != std::string_view::npos && !parseExponent(s.substr(epos + 1), &exp))
    return DezimalParse::syntax;
  std::string_view mant = s.substr(0, epos);
  size_t i = 0;
  bool neg = false;
  if (i < mant.size() && (mant[i] == '+' || mant[i] == '-')) neg = mant[i++] == '-';
  int64_t digits = 0, frac = 0, significant = 0;
  bool dot = false;
  for (size_t j = i; j < mant.size(); ++j) {
    char ch = mant[j];
    if (ch == '.') {
      if (dot) return DezimalParse::syntax;
      dot = true;
    } else if (ch >= '0' && ch <= '9') {
      ++digits;
      if (dot) ++frac;
      if (significant > 0 || ch != '0') ++significant;
    } else {
      return DezimalParse::syntax;
    }
  }
  if (digits == 0) return DezimalParse::syntax;
  int64_t e = exp - frac;
  if (e < INT32_MIN || e > INT32_MAX) return DezimalParse::syntax;
  bool inBound = e >= -dezimalMaxExponent && e <= dezimalMaxExponent;
  if (significant == 0) {
    // Zero needs no digits whatever its exponent.
    r->e = inBound ? static_cast<int32_t>(e) : 0;
    return DezimalParse::ok;
  }
  // Zeros closing the digits only scale the value. A text that is past a bound by them alone
  // (our own text of 999e999998 is a thousand thousand digits) names a value within the bounds.
  // Only as many are moved into the exponent as the bounds need.
  int64_t trailing = 0;
  if (significant > dezimalMaxDigits || !inBound) {
    int64_t zeros = 0;
    for (size_t j = mant.size(); j > i && (mant[j - 1] == '0' || mant[j - 1] == '.'); --j)
      if (mant[j - 1] == '0') ++zeros;
    trailing = std::max<int64_t>({0, significant - dezimalMaxDigits, -dezimalMaxExponent - e});
    if (trailing > zeros) return DezimalParse::outOfRange;
    e += trailing;
    significant -= trailing;
    inBound = e >= -dezimalMaxExponent && e <= dezimalMaxExponent;
  }
  if (significant > dezimalMaxDigits || !inBound) return DezimalParse::outOfRange;
  std::string coef;
  coef.reserve(static_cast<size_t>(significant + trailing));
  for (size_t j = i; j < mant.size(); ++j)
    if (mant[j] != '.' && (!coef.empty() || mant[j] != '0')) coef.push_back(mant[j]);
  coef.resize(coef.size() - static_cast<size_t>(trailing));
  mpz_set_str(r->c, coef.c_str(), 10);
  if (neg) mpz_neg(r->c, r->c);
  r->e = static_cast<int32_t>(e);
  return DezimalParse::ok;
}

bool dezimalFromKomma(double f, Dezimal *r) {
  mpz_set_ui(r->c, 0);
  r->e = 0;
  if (!std::isfinite(f)) return false;
  // printf's %.15g without its dependence on the locale's decimal point.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 15);
  return dezimalParse(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), r) ==
         DezimalParse::ok;
}

bool dezimalFromKommaShortest(double f, Dezimal *r) {
  mpz_set_ui(r->c, 0);
  r->e = 0;
  if (!std::isfinite(f)) return false;
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return dezimalParse(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), r) ==
         DezimalParse::ok;
}

std::string dezimalFormat(const Dezimal *a) {
  int sign = mpz_sgn(a->c);
  if (sign == 0) return "0";
  static_assert(GMP_NUMB_BITS == 64);
  if (mpz_size(a->c) <= 2) {
    unsigned __int128 m =
        (static_cast<unsigned __int128>(mpz_getlimbn(a->c, 1)) << 64) | mpz_getlimbn(a->c, 0);
    char buf[dezimalKleinTextMax];
    size_t n = dezimalKleinFormat(sign < 0, m, a->e, buf);
    if (n > 0) return std::string(buf, n);
  }
  std::string d = absDigits(a->c);
  std::string out;
  if (sign < 0) out.push_back('-');
  if (a->e >= 0) {
    out += d;
    out.append(static_cast<size_t>(a->e), '0');
    return out;
  }
  size_t n = static_cast<size_t>(-static_cast<int64_t>(a->e));
  std::string intPart, fracPart;
  if (d.size() > n) {
    intPart = d.substr(0, d.size() - n);
    fracPart = d.substr(d.size() - n);
  } else {
    intPart = "0";
    fracPart.assign(n - d.size(), '0');
    fracPart += d;
  }
  size_t end = fracPart.find_last_not_of('0');
  fracPart.resize(end == std::string::npos ? 0 : end + 1);
  out += intPart;
  if (!fracPart.empty()) {
    out.push_back('.');
    out += fracPart;
  }
  return out;
}

double dezimalToKomma(const Dezimal *a) {
  int sign = mpz_sgn(a->c);
  if (sign == 0) return 0.0;
  std::string d = absDigits(a->c);
  int64_t e = a->e;
  // The value lies in [10^(mag-1), 10^mag): far outside the doubles the answer is fixed.
  int64_t mag = static_cast<int64_t>(d.size()) + e;
  if (mag > 400) return sign > 0 ? HUGE_VAL : -HUGE_VAL;
  if (mag < -400) return sign > 0 ? 0.0 : -0.0;
  // 800 digits decide the rounding of any double; a non-zero tail only has to stay visible.
  const size_t keep = 800;
  if (d.size() > keep) {
    bool sticky = d.find_first_not_of('0', keep) != std::string::npos;
    e += static_cast<int64_t>(d.size() - keep);
    d.resize(keep);
    if (sticky) {
      d.push_back('1');
      e -= 1;
    }
  }
  std::string text = (sign < 0 ? "-" : "") + d + "e" + std::to_string(e);
  return strtodC(text.c_str());
}

bool dezimalToGanz(const Dezimal *a, int64_t *out) {
  *out = 0;
  if (mpz_sgn(a->c) == 0) return true;
  // |c| ≥ 1, so 10^19 and more is out of range whatever c is.
  if (a->e >= 19) return false;
  mpz_t t;
  mpz_init(t);
  if (a->e >= 0) {
    mulPow10(t, a->c, static_cast<uint64_t>(a->e));
  } else {
    uint64_t s = static_cast<uint64_t>(-static_cast<int64_t>(a->e));
    if (s <= mpz_sizeinbase(a->c, 10)) {
      mpz_t p;
      mpz_init(p);
      pow10(p, s);
      mpz_tdiv_q(t, a->c, p);
      mpz_clear(p);
    }
  }
  bool fits = mpz_fits_slong_p(t) != 0;
  if (fits) *out = mpz_get_si(t);
  mpz_clear(t);
  return fits;
}

// ---- Arithmetic ---------------------------------------------------------------------------

void dezimalAdd(Dezimal *r, const Dezimal *a, const Dezimal *b) {
  mpz_t A, B;
  mpz_inits(A, B, nullptr);
  int32_t m;
  alignTo(a, b, A, B, &m);
  mpz_add(r->c, A, B);
  r->e = m;
  mpz_clears(A, B, nullptr);
}

void dezimalSub(Dezimal *r, const Dezimal *a, const Dezimal *b) {
  mpz_t A, B;
  mpz_inits(A, B, nullptr);
  int32_t m;
  alignTo(a, b, A, B, &m);
  mpz_sub(r->c, A, B);
  r->e = m;
  mpz_clears(A, B, nullptr);
}

void dezimalMul(Dezimal *r, const Dezimal *a, const Dezimal *b) {
  int64_t e = static_cast<int64_t>(a->e) + b->e;
  mpz_mul(r->c, a->c, b->c);
  if (e > dezimalMaxExponent) {
    if (mpz_sgn(r->c) != 0) mulPow10(r->c, r->c, static_cast<uint64_t>(e - dezimalMaxExponent));
    e = dezimalMaxExponent;
  } else if (e < -dezimalMaxExponent) {
    shiftRound(r->c, static_cast<uint64_t>(-dezimalMaxExponent - e),
               DezimalRundung::halfAwayFromZero);
    e = -dezimalMaxExponent;
  }
  r->e = static_cast<int32_t>(e);
}

void dezimalNeg(Dezimal *r, const Dezimal *a) {
  mpz_neg(r->c, a->c);
  r->e = a->e;
}

bool dezimalDiv(Dezimal *r, const Dezimal *a, const Dezimal *b) {
  if (mpz_sgn(b->c) == 0) return false;
  if (mpz_sgn(a->c) == 0) {
    mpz_set_ui(r->c, 0);
    r->e = -static_cast<int32_t>(dezimalDivPlaces);
    return true;
  }
  // q = trunc(a / b × 10^16) = trunc(ca × 10^k / cb) with k = ea - eb + 16.
  int64_t k = static_cast<int64_t>(a->e) - b->e + dezimalDivPlaces;
  mpz_t n, d, q, rem;
  mpz_inits(n, d, q, rem, nullptr);
  if (k >= 0) {
    mulPow10(n, a->c, static_cast<uint64_t>(k));
    mpz_set(d, b->c);
  } else {
    mpz_set(n, a->c);
    mulPow10(d, b->c, static_cast<uint64_t>(-k));
  }
  mpz_tdiv_qr(q, rem, n, d);
  // At or beyond the half (2|r| ≥ |d|) the quotient moves one unit away from zero.
  mpz_mul_2exp(rem, rem, 1);
  if (mpz_cmpabs(rem, d) >= 0) {
    if (mpz_sgn(n) * mpz_sgn(d) < 0) mpz_sub_ui(q, q, 1);
    else mpz_add_ui(q, q, 1);
  }
  mpz_swap(r->c, q);
  r->e = -static_cast<int32_t>(dezimalDivPlaces);
  mpz_clears(n, d, q, rem, nullptr);
  return true;
}

bool dezimalMod(Dezimal *r, const Dezimal *a, const Dezimal *b) {
  if (mpz_sgn(b->c) == 0) return false;
  mpz_t A, B;
  mpz_inits(A, B, nullptr);
  int32_t m;
  alignTo(a, b, A, B, &m);
  mpz_tdiv_r(r->c, A, B);
  r->e = m;
  mpz_clears(A, B, nullptr);
  return true;
}

int dezimalCompare(const Dezimal *a, const Dezimal *b) {
  int sa = mpz_sgn(a->c), sb = mpz_sgn(b->c);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  // Orders of magnitude far apart decide without aligning (sizeinbase may be one too big).
  int64_t ma = static_cast<int64_t>(mpz_sizeinbase(a->c, 10)) + a->e;
  int64_t mb = static_cast<int64_t>(mpz_sizeinbase(b->c, 10)) + b->e;
  if (ma - 2 >= mb) return sa;
  if (mb - 2 >= ma) return -sa;
  mpz_t A, B;
  mpz_inits(A, B, nullptr);
  int32_t m;
  alignTo(a, b, A, B, &m);
  int c = mpz_cmp(A, B);
  mpz_clears(A, B, nullptr);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void dezimalRound(Dezimal *r, const Dezimal *a, int32_t places, DezimalRundung mode) {
  int64_t target = -static_cast<int64_t>(places);
  if (a->e >= target) {
    dezimalSet(r, a);
    return;
  }
  uint64_t s = static_cast<uint64_t>(target - a->e);
  mpz_set(r->c, a->c);
  shiftRound(r->c, s, mode);
  r->e = static_cast<int32_t>(target);
}

// ---- Records ------------------------------------------------------------------------------

// Payload: exponent (signed 32-bit big-endian), sign byte (2 for c ≥ 0, 3 for c < 0), then the
// magnitude of c big-endian without leading zero bytes (none for 0).
tolvoBytesObj *newDezimalRecord(int32_t e, bool negative, size_t mag) {
  auto *r = static_cast<tolvoBytesObj *>(gcAllocAtomic(16 + 5 + mag));
  if (r == nullptr) return nullptr;
  r->tag = tolvoTagDezimal;
  r->reserved = 0;
  r->len = static_cast<int64_t>(5 + mag);
  auto u = static_cast<uint32_t>(e);
  for (int i = 3; i >= 0; --i) {
    r->bytes[i] = static_cast<unsigned char>(u);
    u >>= 8;
  }
  r->bytes[4] = negative ? 3 : 2;
  return r;
}

uintptr_t registerDezimal(const Dezimal *a) {
  int sign = mpz_sgn(a->c);
  size_t mag = sign == 0 ? 0 : (mpz_sizeinbase(a->c, 2) + 7) / 8;
  tolvoBytesObj *r = newDezimalRecord(static_cast<int32_t>(a->e), sign < 0, mag);
  if (r == nullptr) return 0;
  if (mag > 0) {
    size_t count = 0;
    mpz_export(r->bytes + 5, &count, 1, 1, 1, 0, a->c);
  }
  return reinterpret_cast<uintptr_t>(r);
}

void lookupDezimal(uintptr_t h, Dezimal *r) {
  mpz_set_ui(r->c, 0);
  r->e = 0;
  if (h == 0) return;
  auto *rec = reinterpret_cast<const tolvoBytesObj *>(h);
  if (rec->len < 5) return;
  const unsigned char *p = rec->bytes;
  int32_t e = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                   (uint32_t{p[2]} << 8) | uint32_t{p[3]});
  if (p[4] != 2 && p[4] != 3) return;
  // Every record this runtime makes keeps the exponent bound; one that does not is unreadable.
  if (e < -dezimalMaxExponent || e > dezimalMaxExponent) return;
  if (rec->len > 5) mpz_import(r->c, static_cast<size_t>(rec->len - 5), 1, 1, 1, 0, p + 5);
  if (p[4] == 3) mpz_neg(r->c, r->c);
  r->e = e;
}

uintptr_t dezimalTextRecord(const Dezimal *a) { return registerString(dezimalFormat(a)); }

namespace {
// The text form of a record that fits 128 bits into buf; 0 for any other.
size_t dezimalKleinRecordText(uintptr_t h, char *buf) {
  lazyUse(lazyDezimal);
  DezimalKlein k;
  if (!dezimalKleinLookup(h, &k)) return 0;
  unsigned __int128 m = k.c < 0 ? -static_cast<unsigned __int128>(k.c) : k.c;
  return dezimalKleinFormat(k.c < 0, m, k.e, buf);
}
}  // namespace

std::string dezimalRecordText(uintptr_t h) {
  char buf[dezimalKleinTextMax];
  if (size_t n = dezimalKleinRecordText(h, buf)) return std::string(buf, n);
  Dezimal a;
  dezimalInit(&a);
  lookupDezimal(h, &a);
  std::string s = dezimalFormat(&a);
  dezimalClear(&a);
  return s;
}

// ---- Exports ------------------------------------------------------------------------------

namespace {
using BinaryOp = void (*)(Dezimal *, const Dezimal *, const Dezimal *);

using KleinOp = bool (*)(DezimalKlein *, const DezimalKlein *, const DezimalKlein *);

// Without GMP when both operands and the result fit 128 bits. GMP is asked for all the same, so
// that a program without it fails in the same calls as before.
bool dezimalKleinBinary(uintptr_t a, uintptr_t b, KleinOp op, uintptr_t *h) {
  lazyUse(lazyDezimal);
  DezimalKlein x, y, r;
  if (!dezimalKleinLookup(a, &x) || !dezimalKleinLookup(b, &y) || !op(&r, &x, &y)) return false;
  *h = registerDezimalKlein(&r);
  return true;
}

uintptr_t dezimalBinary(uintptr_t a, uintptr_t b, BinaryOp op, KleinOp klein) {
  uintptr_t h;
  if (dezimalKleinBinary(a, b, klein, &h)) return h;
  Dezimal x, y;
  dezimalInit(&x);
  dezimalInit(&y);
  lookupDezimal(a, &x);
  lookupDezimal(b, &y);
  op(&x, &x, &y);
  h = registerDezimal(&x);
  dezimalClear(&x);
  dezimalClear(&y);
  return h;
}

int dezimalCompareHandles(uintptr_t a, uintptr_t b) {
  lazyUse(lazyDezimal);
  DezimalKlein kx, ky;
  if (dezimalKleinLookup(a, &kx) && dezimalKleinLookup(b, &ky))
    return dezimalKleinCompare(&kx, &ky);
  Dezimal x, y;
  dezimalInit(&x);
  dezimalInit(&y);
  lookupDezimal(a, &x);
  lookupDezimal(b, &y);
  int c = dezimalCompare(&x, &y);
  dezimalClear(&x);
  dezimalClear(&y);
  return c;
}

// Divides or takes the remainder; raises `zeroMessage` for a zero divisor.
uintptr_t dezimalDivide(uintptr_t a, uintptr_t b,
                        bool (*op)(Dezimal *, const Dezimal *, const Dezimal *), KleinOp klein,
                        const char *zeroMessage, int64_t line, int64_t col) {
  uintptr_t h;
  if (dezimalKleinBinary(a, b, klein, &h)) return h;  // a zero divisor goes on to raise
  Dezimal x, y;
  dezimalInit(&x);
  dezimalInit(&y);
  lookupDezimal(a, &x);
  lookupDezimal(b, &y);
  h = 0;
  if (op(&x, &x, &y)) h = registerDezimal(&x);
  else raiseError(zeroMessage, line, col);
  dezimalClear(&x);
  dezimalClear(&y);
  return h;
}

const char *dezimalRangeMessage =
    "als_dezimal: Dezimalzahl außerhalb des Bereichs (höchstens 1000000 Ziffern, Exponent "
    "zwischen -1000000 und 1000000)";
}  // namespace

extern "C" uintptr_t tolvo_dezimal_from_ganz(int64_t n) {
  rtEnter();
  lazyUse(lazyDezimal);
  DezimalKlein k{n, 0};
  return registerDezimalKlein(&k);
}

extern "C" uintptr_t tolvo_dezimal_from_komma(double f, int64_t line, int64_t col) {
  rtEnter();
  if (std::isnan(f)) {
    raiseError("als_dezimal: NaN nicht erlaubt", line, col);
    return 0;
  }
  if (std::isinf(f)) {
    raiseError("als_dezimal: Inf nicht erlaubt", line, col);
    return 0;
  }
  Dezimal x;
  dezimalInit(&x);
  uintptr_t h = 0;
  if (dezimalFromKomma(f, &x)) h = registerDezimal(&x);
  else raiseErrorf(line, col, "als_dezimal: interner Parse-Fehler bei {}", formatKommaShortest(f));
  dezimalClear(&x);
  return h;
}

extern "C" uintptr_t tolvo_dezimal_from_text(uintptr_t s, int64_t line, int64_t col) {
  rtEnter();
  std::string_view text = lookupString(s);
  lazyUse(lazyDezimal);
  DezimalKlein k;
  if (dezimalKleinParse(text, &k)) return registerDezimalKlein(&k);
  Dezimal x;
  dezimalInit(&x);
  DezimalParse res = dezimalParse(text, &x);
  uintptr_t h = 0;
  if (res == DezimalParse::ok) h = registerDezimal(&x);
  else if (res == DezimalParse::syntax)
    raiseErrorf(line, col, "als_dezimal: kann {} nicht als Dezimalzahl parsen", quoteText(text));
  else raiseError(dezimalRangeMessage, line, col);
  dezimalClear(&x);
  return h;
}

extern "C" uintptr_t tolvo_dezimal_from_string(uintptr_t s) {
  rtEnter();
  lazyUse(lazyDezimal);
  DezimalKlein k;
  if (dezimalKleinParse(lookupString(s), &k)) return registerDezimalKlein(&k);
  Dezimal x;
  dezimalInit(&x);
  dezimalParse(lookupString(s), &x);  // a failed parse leaves 0
  uintptr_t h = registerDezimal(&x);
  dezimalClear(&x);
  return h;
}

extern "C" uintptr_t tolvo_dezimal_add(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalBinary(a, b, dezimalAdd, dezimalKleinAdd);
}

extern "C" uintptr_t tolvo_dezimal_sub(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalBinary(a, b, dezimalSub, dezimalKleinSub);
}

extern "C" uintptr_t tolvo_dezimal_mul(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalBinary(a, b, dezimalMul, dezimalKleinMul);
}

extern "C" uintptr_t tolvo_dezimal_div(uintptr_t a, uintptr_t b, int64_t line, int64_t col) {
  rtEnter();
  return dezimalDivide(a, b, dezimalDiv, dezimalKleinDiv, "Division durch Null", line, col);
}

extern "C" uintptr_t tolvo_dezimal_mod(uintptr_t a, uintptr_t b, int64_t line, int64_t col) {
  rtEnter();
  return dezimalDivide(a, b, dezimalMod, dezimalKleinMod, "Modulo durch Null", line, col);
}

extern "C" uintptr_t tolvo_dezimal_neg(uintptr_t a) {
  rtEnter();
  lazyUse(lazyDezimal);
  DezimalKlein k;
  if (dezimalKleinLookup(a, &k)) {
    dezimalKleinNeg(&k, &k);
    return registerDezimalKlein(&k);
  }
  Dezimal x;
  dezimalInit(&x);
  lookupDezimal(a, &x);
  dezimalNeg(&x, &x);
  uintptr_t h = registerDezimal(&x);
  dezimalClear(&x);
  return h;
}

extern "C" int8_t tolvo_dezimal_lt(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalCompareHandles(a, b) < 0 ? 1 : 0;
}

extern "C" int8_t tolvo_dezimal_le(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalCompareHandles(a, b) <= 0 ? 1 : 0;
}

extern "C" int8_t tolvo_dezimal_gt(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalCompareHandles(a, b) > 0 ? 1 : 0;
}

extern "C" int8_t tolvo_dezimal_ge(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalCompareHandles(a, b) >= 0 ? 1 : 0;
}

extern "C" int8_t tolvo_dezimal_eq(uintptr_t a, uintptr_t b) {
  rtEnter();
  return dezimalCompareHandles(a, b) == 0 ? 1 : 0;
}

extern "C" void tolvo_sag_dezimal(uintptr_t h) {
  rtEnter();
  char buf[dezimalKleinTextMax];
  if (size_t n = dezimalKleinRecordText(h, buf)) printLine(std::string_view(buf, n));
  else printLine(dezimalRecordText(h));
}

extern "C" uintptr_t tolvo_text_dezimal(uintptr_t h) {
  rtEnter();
  char buf[dezimalKleinTextMax];
  if (size_t n = dezimalKleinRecordText(h, buf)) return registerString(std::string_view(buf, n));
  return registerString(dezimalRecordText(h));
}

extern "C" int64_t tolvo_ganz_from_dezimal(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  lazyUse(lazyDezimal);
  DezimalKlein k;
  int64_t kv;
  if (dezimalKleinLookup(h, &k) && dezimalKleinToGanz(&k, &kv)) return kv;
  Dezimal x;
  dezimalInit(&x);
  lookupDezimal(h, &x);
  int64_t v = 0;
  if (!dezimalToGanz(&x, &v))
    raiseErrorf(line, col, "als_ganz: Dezimal-Wert {} überschreitet ganz-Bereich (±9.2e18)",
                dezimalFormat(&x));
  dezimalClear(&x);
  return v;
}

extern "C" double tolvo_komma_from_dezimal(uintptr_t h) {
  rtEnter();
  Dezimal x;
  dezimalInit(&x);
  lookupDezimal(h, &x);
  double v = dezimalToKomma(&x);
  dezimalClear(&x);
  return v;
}
