/* Tolvo mathe module: elementary functions on doubles, exact integer powers, sign and
 * classification, and the extremes of a komma list. The floating functions never raise:
 * domain errors give NaN or an infinity by IEEE rules. Angles are in radians. */
#ifndef TOLVO_MATHE_H
#define TOLVO_MATHE_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Trigonometry ------------------------------------------------------------------------- */

/* Sine, cosine and tangent of x, and arc sine. */
double tolvo_mathe_sinus(double x);
double tolvo_mathe_kosinus(double x);
double tolvo_mathe_tangens(double x);
double tolvo_mathe_arkussinus(double x);
double tolvo_mathe_arkuskosinus(double x); /* π/2 - arc sine of x */
double tolvo_mathe_arkustangens(double x); /* arc tangent */
/* atan2(y, x). */
double tolvo_mathe_arkustangens2(double y, double x);
/* (grad × π) / 180. */
double tolvo_mathe_als_radian(double grad);
/* (rad × 180) / π. */
double tolvo_mathe_als_grad(double rad);

/* ---- Roots, exponentials, logarithms, powers ---------------------------------------------- */

double tolvo_mathe_wurzel(double x); /* IEEE square root; NaN below 0 */
double tolvo_mathe_exp(double x);    /* e to the power x */
double tolvo_mathe_ln(double x);     /* natural logarithm */
/* ln x × (1 / ln 10). */
double tolvo_mathe_log10(double x);
/* Exact for powers of two (log2 8 is 3.0). */
double tolvo_mathe_log2(double x);
/* ln x / ln base. */
double tolvo_mathe_log(double x, double base);
/* base to the power exp, with the IEEE special cases of pow. */
double tolvo_mathe_hoch_komma(double base, double exp);
/* Exact integer power; raises for a negative exponent and for a result outside int64 (the
 * message gives the exact power, or base^exp when it would have more than 10000 digits). */
int64_t tolvo_mathe_hoch_ganz(int64_t base, int64_t exp, int64_t line, int64_t col);
/* x to the power 1/n (NaN for a negative x); raises when n < 1. */
double tolvo_mathe_n_te_wurzel(double x, int64_t n, int64_t line, int64_t col);

/* ---- Sign and classification -------------------------------------------------------------- */

/* x with its sign bit cleared (NaN and -0.0 too). */
double tolvo_mathe_absolut(double x);
/* 1, -1, or 0 for +0.0, -0.0 and NaN. */
int64_t tolvo_mathe_vorzeichen(double x);
/* 1 for NaN; for ±Inf; for neither. */
int8_t tolvo_mathe_ist_nan(double x);
int8_t tolvo_mathe_ist_unendlich(double x);
int8_t tolvo_mathe_ist_endlich(double x);

/* ---- Extremes of a typed komma list of at least two elements ------------------------------ */

/* NaN anywhere gives NaN; among equal values the earlier one wins. */
double tolvo_mathe_maximum(uintptr_t listH, int64_t line, int64_t col);
double tolvo_mathe_minimum(uintptr_t listH, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
