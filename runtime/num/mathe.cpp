// The mathe module: trigonometry, roots, logarithms, powers, sign and classification of
// doubles, and the greatest and smallest of a komma list. The floating functions never raise;
// domain errors give NaN or an infinity by IEEE rules.
#include <cfloat>
#include <cmath>
#include <cstring>

#include <gmp.h>

#include <fmt/format.h>

#include "core/dezimal_intern.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/lazy.h"
#include "core/listmap.h"
#include "tolvo/mathe.h"

namespace {
// The doubles nearest π, π/2, 1/ln 10 and 1/ln 2.
constexpr double mathePi = 3.14159265358979323846;
constexpr double matheHalfPi = 1.57079632679489661923;
constexpr double matheInvLn10 = 0.43429448190325182765;
constexpr double matheInvLn2 = 1.44269504088896340736;

// Past this many digits (exponents in the millions) the exact power in the overflow message is
// written as base^exp: the text would cost more time and memory than any message is worth.
constexpr double matheMaxPowerDigits = 1000000;

// The exact power base^exp (exp ≥ 0) in decimal, for the overflow message.
std::string matheExactPower(int64_t base, int64_t exp) {
  double digits = static_cast<double>(exp) * std::log10(std::fabs(static_cast<double>(base)));
  if (digits > matheMaxPowerDigits)
    return base < 0 ? fmt::format("({})^{}", base, exp) : fmt::format("{}^{}", base, exp);
  lazyUse(lazyDezimal);
  dezimalAllocReady();
  mpz_t b;
  mpz_init_set_si(b, base);
  mpz_pow_ui(b, b, static_cast<unsigned long>(exp));
  std::string s(mpz_sizeinbase(b, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, b);
  s.resize(std::strlen(s.c_str()));
  mpz_clear(b);
  return s;
}

double matheExtremum(const char *name, uintptr_t listH, int64_t line, int64_t col,
                     bool pickGreater) {
  int64_t n = listLen(listH);
  if (n < 2) {
    raiseErrorf(line, col, "mathe.{} erwartet mindestens 2 Argumente", name);
    return 0;
  }
  if (listKind(listH) != listElemKomma) {
    raiseErrorf(line, col, "mathe.{}: Argument 1 ist nicht Komma", name);
    return 0;
  }
  const uint64_t *slots = listObj(listH)->dataPtr;
  auto at = [slots](int64_t i) {
    double d;
    std::memcpy(&d, &slots[i], sizeof d);
    return d;
  };
  double best = at(0);
  if (std::isnan(best)) return best;
  for (int64_t i = 1; i < n; ++i) {
    double v = at(i);
    if (std::isnan(v)) return v;
    // Strictly better only, so among equal values (+0.0 and -0.0 too) the earlier one wins.
    if (pickGreater ? v > best : v < best) best = v;
  }
  return best;
}
}  // namespace

extern "C" double tolvo_mathe_sinus(double x) {
  rtEnter();
  return std::sin(x);
}

extern "C" double tolvo_mathe_kosinus(double x) {
  rtEnter();
  return std::cos(x);
}

extern "C" double tolvo_mathe_tangens(double x) {
  rtEnter();
  return std::tan(x);
}

extern "C" double tolvo_mathe_arkussinus(double x) {
  rtEnter();
  return std::asin(x);
}

extern "C" double tolvo_mathe_arkuskosinus(double x) {
  rtEnter();
  return matheHalfPi - std::asin(x);
}

extern "C" double tolvo_mathe_arkustangens(double x) {
  rtEnter();
  return std::atan(x);
}

extern "C" double tolvo_mathe_arkustangens2(double y, double x) {
  rtEnter();
  return std::atan2(y, x);
}

extern "C" double tolvo_mathe_als_radian(double grad) {
  rtEnter();
  return (grad * mathePi) / 180;
}

extern "C" double tolvo_mathe_als_grad(double rad) {
  rtEnter();
  return (rad * 180) / mathePi;
}

extern "C" double tolvo_mathe_wurzel(double x) {
  rtEnter();
  return std::sqrt(x);
}

extern "C" double tolvo_mathe_exp(double x) {
  rtEnter();
  return std::exp(x);
}

extern "C" double tolvo_mathe_ln(double x) {
  rtEnter();
  return std::log(x);
}

extern "C" double tolvo_mathe_log10(double x) {
  rtEnter();
  return std::log(x) * matheInvLn10;
}

extern "C" double tolvo_mathe_log2(double x) {
  rtEnter();
  int e = 0;
  double f = std::frexp(x, &e);
  // Exact powers of two give exact results.
  if (f == 0.5) return static_cast<double>(e - 1);
  return std::log(f) * matheInvLn2 + static_cast<double>(e);
}

extern "C" double tolvo_mathe_log(double x, double base) {
  rtEnter();
  return std::log(x) / std::log(base);
}

extern "C" double tolvo_mathe_hoch_komma(double base, double exp) {
  rtEnter();
  return std::pow(base, exp);
}

extern "C" int64_t tolvo_mathe_hoch_ganz(int64_t base, int64_t exp, int64_t line, int64_t col) {
  rtEnter();
  if (exp < 0) {
    raiseErrorf(
        line, col,
        "mathe.hoch: negativer Exponent ({}) bei ganz-Basis — komma-Basis nutzen, z.B. mathe.hoch({}.0f, {})",
        exp, base, exp);
    return 0;
  }
  // 0, 1 and -1 stay in range for every exponent; any other base overflows by exponent 64,
  // so the loop never runs more than 64 times. |intermediate| only grows, so an overflow on the
  // way means an overflow of the result.
  if (base == 0) return exp == 0 ? 1 : 0;
  if (base == 1) return 1;
  if (base == -1) return exp % 2 == 0 ? 1 : -1;
  int64_t r = 1;
  bool overflow = exp >= 64;
  for (int64_t i = 0; !overflow && i < exp; ++i) overflow = __builtin_mul_overflow(r, base, &r);
  if (overflow) {
    raiseErrorf(line, col, "mathe.hoch: Ergebnis {} zu groß für ganz (int64-Bereich überschritten)",
                matheExactPower(base, exp));
    return 0;
  }
  return r;
}

extern "C" double tolvo_mathe_n_te_wurzel(double x, int64_t n, int64_t line, int64_t col) {
  rtEnter();
  if (n < 1) {
    raiseErrorf(line, col, "mathe.n_te_wurzel: n muss ≥ 1 sein, bekam {}", n);
    return 0;
  }
  return std::pow(x, 1.0 / static_cast<double>(n));
}

extern "C" double tolvo_mathe_absolut(double x) {
  rtEnter();
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= ~(uint64_t{1} << 63);
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

extern "C" int64_t tolvo_mathe_vorzeichen(double x) {
  rtEnter();
  if (x > 0) return 1;
  if (x < 0) return -1;
  return 0;
}

extern "C" int8_t tolvo_mathe_ist_nan(double x) {
  rtEnter();
  return std::isnan(x) ? 1 : 0;
}

extern "C" int8_t tolvo_mathe_ist_unendlich(double x) {
  rtEnter();
  return std::fabs(x) > DBL_MAX ? 1 : 0;
}

extern "C" int8_t tolvo_mathe_ist_endlich(double x) {
  rtEnter();
  return std::isfinite(x) ? 1 : 0;
}

extern "C" double tolvo_mathe_maximum(uintptr_t listH, int64_t line, int64_t col) {
  rtEnter();
  return matheExtremum("maximum", listH, line, col, true);
}

extern "C" double tolvo_mathe_minimum(uintptr_t listH, int64_t line, int64_t col) {
  rtEnter();
  return matheExtremum("minimum", listH, line, col, false);
}
