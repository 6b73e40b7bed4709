// Conversions from text to integer and double, and from double to integer.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <strings.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/konversion.h"
#include "core/records.h"
#include "tolvo/core.h"

namespace {
// Drops every '_' wherever it stands, so "1_000_000" reads as "1000000"; the scanners and strtod
// below only ever see the text without them.
std::string withoutUnderscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '_') out.push_back(c);
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Digits with at most one '.', at least one digit; returns the position after them or npos.
size_t scanMantissa(const std::string &s, size_t i, bool hex) {
  size_t digits = 0;
  bool dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.') {
      if (dot) return std::string::npos;
      dot = true;
    } else if (hex ? isHexDigit(s[i]) : isDigit(s[i])) {
      ++digits;
    } else {
      break;
    }
  }
  // At least one digit is needed around the one allowed dot, so "5." and ".5" pass while "." alone
  // or "1.2.3" give npos.
  return digits > 0 ? i : std::string::npos;
}

// An optional sign followed by at least one digit; "e+" or an empty rest gives npos.
size_t scanExponent(const std::string &s, size_t i) {
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t start = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  return i > start ? i : std::string::npos;
}

// The whole text must match, with no leading blanks or trailing rest, so strtod is only reached
// for a text it will read to its end.
bool kommaSyntaxOk(const std::string &s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view rest(s.data() + i, s.size() - i);
  if (strcasecmp(std::string(rest).c_str(), "inf") == 0 ||
      strcasecmp(std::string(rest).c_str(), "infinity") == 0 ||
      strcasecmp(std::string(rest).c_str(), "nan") == 0)
    return true;
  // A hex mantissa needs a 'p' exponent: "0x1.8p1" passes (3.0), while "0x18" fails because the
  // mantissa runs to the end.
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    size_t j = scanMantissa(s, i + 2, true);
    if (j == std::string::npos || j >= s.size() || (s[j] != 'p' && s[j] != 'P')) return false;
    j = scanExponent(s, j + 1);
    return j == s.size();
  }
  size_t j = scanMantissa(s, i, false);
  if (j == std::string::npos) return false;
  // The decimal exponent is optional: "1e5" passes as 100000, but "1e" fails because scanExponent
  // returns npos.
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) j = scanExponent(s, j + 1);
  return j == s.size();
}
}  // namespace

double strtodC(const char *s, char **end) {
  // A program or library may switch LC_NUMERIC; "1.5" must still read as 1.5.
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  // newlocale runs once, on the first call, and the same C locale object serves every later call.
  return strtod_l(s, end, c);
}

extern "C" int64_t tolvo_str_als_ganz(uintptr_t tH, int64_t line, int64_t col) {
  rtEnter();
  std::string_view arg = lookupString(tH);
  std::string s = withoutUnderscores(arg);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) {
    raiseErrorf(line, col, "kann {} nicht in ganz umwandeln", quoteText(arg));
    return 0;
  }
  // Accumulate negatively so that the smallest integer fits.
  int64_t v = 0;
  bool overflow = false;
  // After an overflow the loop still checks the remaining characters, so "99999999999999999999x"
  // reports a text that cannot be converted rather than a range error.
  for (; i < s.size(); ++i) {
    if (!isDigit(s[i])) {
      raiseErrorf(line, col, "kann {} nicht in ganz umwandeln", quoteText(arg));
      return 0;
    }
    if (!overflow &&
        (__builtin_mul_overflow(v, 10, &v) || __builtin_sub_overflow(v, s[i] - '0', &v)))
      overflow = true;
  }
  // Without a '-', INT64_MIN cannot be negated: "9223372036854775808" reaches v = INT64_MIN and is
  // refused here.
  if (!overflow && !neg && v == INT64_MIN) overflow = true;
  if (overflow) {
    raiseErrorf(line, col, "ganz-Zahl {} außerhalb int64-Bereich", arg);
    return 0;
  }
  return neg ? v : -v;
}

extern "C" double tolvo_str_als_komma(uintptr_t tH, int64_t line, int64_t col) {
  rtEnter();
  std::string_view arg = lookupString(tH);
  std::string_view body = arg;
  // A trailing 'f' is cut before the syntax check, so "1.5f" reads as 1.5.
  if (!body.empty() && body.back() == 'f') body.remove_suffix(1);
  std::string s = withoutUnderscores(body);
  if (!kommaSyntaxOk(s)) {
    raiseErrorf(line, col, "kann {} nicht in komma umwandeln", quoteText(arg));
    return 0;
  }
  // strtod sets errno only on a range error, so it has to be cleared beforehand.
  errno = 0;
  double v = strtodC(s.c_str());
  // strtod reports both overflow and underflow as ERANGE; only overflow fails.
  if (errno == ERANGE && std::isinf(v)) {
    raiseErrorf(line, col, "kann {} nicht in komma umwandeln", quoteText(arg));
    return 0;
  }
  return v;
}

extern "C" int64_t tolvo_ganz_from_komma(double f, int64_t line, int64_t col) {
  rtEnter();
  if (std::isnan(f) || std::isinf(f)) {
    raiseError("als_ganz: NaN/Inf lässt sich nicht in ganz umwandeln", line, col);
    return 0;
  }
  // Truncation is toward zero: 2.9 gives 2, and -2.9 gives -2.
  double t = std::trunc(f);
  // Casting a value outside [-2^63, 2^63) is undefined, so such values, e.g. 1e19, give INT64_MIN;
  // -2^63 itself passes to the cast.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(t);
}
