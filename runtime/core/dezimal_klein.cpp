// Decimals whose coefficients fit 128 bits, computed without GMP: the everyday path of the
// tolvo_dezimal_ exports. GMP costs an allocation and a copy in and out for every operand; here
// a record is read into a register pair and written straight back. Each operation gives up
// (false) wherever a result might not fit, so the caller's GMP path decides those, and the
// answers are the GMP functions' own to the byte.
#include <cstring>

#include "core/dezimal_intern.h"
#include "core/heap.h"
#include "core/records.h"

namespace {
using i128 = __int128;
using u128 = unsigned __int128;

constexpr i128 kleinMin = static_cast<i128>(u128{1} << 127);  // never held: -c must fit

// 10^0 to 10^38, the powers below 2^127.
struct Pow10Table {
  u128 v[39];
  constexpr Pow10Table() : v() {
    v[0] = 1;
    for (int i = 1; i < 39; ++i) v[i] = v[i - 1] * 10;
  }
};
constexpr Pow10Table pow10Table;

u128 magnitude(i128 c) { return c < 0 ? -static_cast<u128>(c) : static_cast<u128>(c); }

// *out = c × 10^k; false when that does not fit.
bool scaled(i128 c, int64_t k, i128 *out) {
  if (c == 0 || k == 0) {
    *out = c;
    return true;
  }
  if (k > 38) return false;
  return !__builtin_mul_overflow(c, static_cast<i128>(pow10Table.v[k]), out) && *out != kleinMin;
}

// Both coefficients at the smaller exponent.
bool aligned(const DezimalKlein *a, const DezimalKlein *b, i128 *A, i128 *B, int32_t *m) {
  *m = a->e < b->e ? a->e : b->e;
  return scaled(a->c, static_cast<int64_t>(a->e) - *m, A) &&
         scaled(b->c, static_cast<int64_t>(b->e) - *m, B);
}

// The decimal digits of m at the end of buf (which must hold 39); returns where they begin.
char *digitsBefore(char *end, u128 m) {
  constexpr uint64_t chunk = 10000000000000000000u;  // 10^19
  char *p = end;
  while (m > ~uint64_t{0}) {
    uint64_t low = static_cast<uint64_t>(m % chunk);
    m /= chunk;
    for (int i = 0; i < 19; ++i, low /= 10) *--p = static_cast<char>('0' + low % 10);
  }
  uint64_t rest = static_cast<uint64_t>(m);
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  return p;
}
}  // namespace

bool dezimalKleinLookup(uintptr_t h, DezimalKlein *r) {
  r->c = 0;
  r->e = 0;
  if (h == 0) return true;
  auto *rec = reinterpret_cast<const tolvoBytesObj *>(h);
  if (rec->len < 5) return true;
  const unsigned char *p = rec->bytes;
  int32_t e = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                   (uint32_t{p[2]} << 8) | uint32_t{p[3]});
  if (p[4] != 2 && p[4] != 3) return true;
  if (e < -dezimalMaxExponent || e > dezimalMaxExponent) return true;
  size_t n = static_cast<size_t>(rec->len - 5);
  // Leading zero bytes are read as GMP reads them; only what would be 128 bits or more is left.
  const unsigned char *m = p + 5;
  while (n > 0 && *m == 0) ++m, --n;
  if (n > 16 || (n == 16 && m[0] >= 0x80)) return false;
  u128 v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | m[i];
  r->c = p[4] == 3 ? -static_cast<i128>(v) : static_cast<i128>(v);
  r->e = e;
  return true;
}

uintptr_t registerDezimalKlein(const DezimalKlein *a) {
  u128 m = magnitude(a->c);
  size_t mag = 0;
  for (u128 t = m; t != 0; t >>= 8) ++mag;
  tolvoBytesObj *r = newDezimalRecord(static_cast<int32_t>(a->e), a->c < 0, mag);
  if (r == nullptr) return 0;
  for (size_t i = mag; i > 0; --i, m >>= 8) r->bytes[4 + i] = static_cast<unsigned char>(m);
  return reinterpret_cast<uintptr_t>(r);
}

bool dezimalKleinParse(std::string_view s, DezimalKlein *r) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  u128 v = 0;
  int64_t digits = 0, significant = 0, frac = 0;
  bool dot = false;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (ch < '0' || ch > '9') return false;
    ++digits;
    if (dot) ++frac;
    if (significant == 0 && ch == '0') continue;
    // 38 digits stay below 10^38 < 2^127.
    if (++significant > 38) return false;
    v = v * 10 + static_cast<unsigned>(ch - '0');
  }
  if (digits == 0 || frac > dezimalMaxExponent) return false;
  r->c = neg ? -static_cast<i128>(v) : static_cast<i128>(v);
  r->e = static_cast<int32_t>(-frac);
  return true;
}

// ---- Arithmetic ---------------------------------------------------------------------------

bool dezimalKleinAdd(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b) {
  i128 A, B, sum;
  int32_t m;
  if (!aligned(a, b, &A, &B, &m) || __builtin_add_overflow(A, B, &sum) || sum == kleinMin)
    return false;
  r->c = sum;
  r->e = m;
  return true;
}

bool dezimalKleinSub(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b) {
  i128 A, B, diff;
  int32_t m;
  if (!aligned(a, b, &A, &B, &m) || __builtin_sub_overflow(A, B, &diff) || diff == kleinMin)
    return false;
  r->c = diff;
  r->e = m;
  return true;
}

// An exponent sum past the bound is left to dezimalMul, which rounds or scales it.
bool dezimalKleinMul(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b) {
  int64_t e = static_cast<int64_t>(a->e) + b->e;
  i128 p;
  if (e < -dezimalMaxExponent || e > dezimalMaxExponent || __builtin_mul_overflow(a->c, b->c, &p) ||
      p == kleinMin)
    return false;
  r->c = p;
  r->e = static_cast<int32_t>(e);
  return true;
}

void dezimalKleinNeg(DezimalKlein *r, const DezimalKlein *a) {
  r->c = -a->c;
  r->e = a->e;
}

bool dezimalKleinDiv(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b) {
  if (b->c == 0) return false;
  if (a->c == 0) {
    r->c = 0;
    r->e = -16;
    return true;
  }
  // q = trunc(ca × 10^k / cb) with k = ea - eb + 16, as dezimalDiv.
  int64_t k = static_cast<int64_t>(a->e) - b->e + 16;
  i128 n = a->c, d = b->c;
  if (k >= 0 ? !scaled(a->c, k, &n) : !scaled(b->c, -k, &d)) return false;
  i128 q = n / d, rem = n % d;
  // |q| < 2^127 - 1 whenever there is a remainder, so the step away from zero fits.
  if (2 * magnitude(rem) >= magnitude(d)) q += (n < 0) != (d < 0) ? -1 : 1;
  r->c = q;
  r->e = -16;
  return true;
}

bool dezimalKleinMod(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b) {
  i128 A, B;
  int32_t m;
  if (b->c == 0 || !aligned(a, b, &A, &B, &m)) return false;
  r->c = A % B;  // truncating, as mpz_tdiv_r: the sign of a
  r->e = m;
  return true;
}

int dezimalKleinCompare(const DezimalKlein *a, const DezimalKlein *b) {
  int sa = (a->c > 0) - (a->c < 0), sb = (b->c > 0) - (b->c < 0);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  // The one with the larger exponent is brought down; if it no longer fits, its magnitude is
  // beyond the other's, and the common sign decides.
  i128 A = a->c, B = b->c;
  if (a->e > b->e && !scaled(a->c, static_cast<int64_t>(a->e) - b->e, &A)) return sa;
  if (b->e > a->e && !scaled(b->c, static_cast<int64_t>(b->e) - a->e, &B)) return -sa;
  return A < B ? -1 : (A > B ? 1 : 0);
}

void dezimalKleinRound(DezimalKlein *r, const DezimalKlein *a, int32_t places,
                       DezimalRundung mode) {
  int64_t target = -static_cast<int64_t>(places);
  if (a->e >= target) {
    *r = *a;
    return;
  }
  int64_t s = target - a->e;
  i128 q = 0;
  // From 10^39 on, 2|c| < 2^128 stays below the half and the quotient is 0.
  if (s <= 38) {
    i128 p = static_cast<i128>(pow10Table.v[s]);
    q = a->c / p;
    u128 twice = 2 * magnitude(a->c % p);
    bool away = twice > static_cast<u128>(p) ||
                (twice == static_cast<u128>(p) &&
                 (mode == DezimalRundung::halfAwayFromZero || (q & 1) != 0));
    if (away) q += a->c < 0 ? -1 : 1;
  }
  r->c = q;
  r->e = static_cast<int32_t>(target);
}

bool dezimalKleinToGanz(const DezimalKlein *a, int64_t *out) {
  i128 t = 0;
  if (a->e >= 0) {
    if (!scaled(a->c, a->e, &t)) return false;
  } else if (-static_cast<int64_t>(a->e) <= 38) {
    t = a->c / static_cast<i128>(pow10Table.v[-a->e]);
  }  // |c| < 10^39: any finer exponent truncates it to 0
  if (t < INT64_MIN || t > INT64_MAX) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

// ---- Text ---------------------------------------------------------------------------------

size_t dezimalKleinFormat(bool negative, unsigned __int128 magnitude, int32_t e, char *buf) {
  if (magnitude == 0) {
    buf[0] = '0';
    return 1;
  }
  // Sign, 39 digits, "0." and the zeros of the exponent must fit.
  if (e > 100 || e < -100) return 0;
  char digits[40];
  char *end = digits + sizeof digits;
  char *d = digitsBefore(end, magnitude);
  size_t nd = static_cast<size_t>(end - d);
  char *p = buf;
  if (negative) *p++ = '-';
  if (e >= 0) {
    std::memcpy(p, d, nd);
    p += nd;
    std::memset(p, '0', static_cast<size_t>(e));
    return static_cast<size_t>(p + e - buf);
  }
  size_t n = static_cast<size_t>(-e);
  // Trailing zeros of the fraction go, and the point with them when none is left.
  size_t keep = nd;
  size_t dropped = 0;
  while (dropped < n && keep > 0 && d[keep - 1] == '0') --keep, ++dropped;
  size_t fracDigits = n - dropped;
  if (nd > n) {
    std::memcpy(p, d, nd - n);
    p += nd - n;
    if (fracDigits > 0) {
      *p++ = '.';
      std::memcpy(p, d + nd - n, fracDigits);
      p += fracDigits;
    }
    return static_cast<size_t>(p - buf);
  }
  *p++ = '0';
  if (fracDigits > 0) {
    *p++ = '.';
    std::memset(p, '0', n - nd);
    p += n - nd;
    std::memcpy(p, d, keep);
    p += keep;
  }
  return static_cast<size_t>(p - buf);
}
