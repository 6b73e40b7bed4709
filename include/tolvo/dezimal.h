/* Tolvo dezimal module: exact decimal numbers (an integer coefficient times a power of ten).
 *
 * Every decimal argument is a handle of a decimal record; a null or undecodable handle reads
 * as 0. Every operation makes a new record. Only division rounds: to 16 decimal places, an
 * exact half away from zero.
 *
 * Size bound: a decimal that enters from a text may have at most 1000000 significant digits
 * and, once its point is removed, an exponent between -1000000 and 1000000. Past that,
 * tolvo_dezimal_from_text raises and tolvo_dezimal_from_string gives 0. Results keep the
 * exponent bound: a product finer than 10^-1000000 is rounded there, half away from zero. */
#ifndef TOLVO_DEZIMAL_H
#define TOLVO_DEZIMAL_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Making decimals ---------------------------------------------------------------------- */

/* n × 10^0. */
uintptr_t tolvo_dezimal_from_ganz(int64_t n);
/* The double written with 15 significant digits (0.1 gives 0.1, 1.0/3.0 0.333333333333333);
 * raises for NaN and infinities. */
uintptr_t tolvo_dezimal_from_komma(double f, int64_t line, int64_t col);
/* Parses sign, digits with at most one ".", and an optional exponent after "e" or "E"
 * ("1.", ".5", "-0.25", "12.5E-2"); raises when the text does not parse. */
uintptr_t tolvo_dezimal_from_text(uintptr_t s, int64_t line, int64_t col);
/* Like tolvo_dezimal_from_text, but a text that does not parse gives 0 without an error. */
uintptr_t tolvo_dezimal_from_string(uintptr_t s);

/* ---- Arithmetic --------------------------------------------------------------------------- */

/* Exact. */
uintptr_t tolvo_dezimal_add(uintptr_t a, uintptr_t b);
uintptr_t tolvo_dezimal_sub(uintptr_t a, uintptr_t b);
uintptr_t tolvo_dezimal_mul(uintptr_t a, uintptr_t b);
/* a / b to 16 places, a half away from zero; raises "Division durch Null". */
uintptr_t tolvo_dezimal_div(uintptr_t a, uintptr_t b, int64_t line, int64_t col);
/* a - b × trunc(a / b), with the sign of a; raises "Modulo durch Null". */
uintptr_t tolvo_dezimal_mod(uintptr_t a, uintptr_t b, int64_t line, int64_t col);
uintptr_t tolvo_dezimal_neg(uintptr_t a); /* new decimal -a */

/* ---- Comparison by value (1.50 equals 1.5); results 0 or 1 -------------------------------- */

int8_t tolvo_dezimal_lt(uintptr_t a, uintptr_t b); /* a < b */
int8_t tolvo_dezimal_le(uintptr_t a, uintptr_t b); /* a <= b */
int8_t tolvo_dezimal_gt(uintptr_t a, uintptr_t b); /* a > b */
int8_t tolvo_dezimal_ge(uintptr_t a, uintptr_t b); /* a >= b */
int8_t tolvo_dezimal_eq(uintptr_t a, uintptr_t b); /* a = b */

/* ---- Text and conversions ----------------------------------------------------------------- */

/* Prints the text form (plain notation, no exponent, no trailing fraction zeros) and a newline. */
void tolvo_sag_dezimal(uintptr_t h);
/* New text of the text form. */
uintptr_t tolvo_text_dezimal(uintptr_t h);
/* Truncated toward zero; raises outside the signed 64-bit range. */
int64_t tolvo_ganz_from_dezimal(uintptr_t h, int64_t line, int64_t col);
/* The nearest double (ties to even); an infinity beyond the largest double. */
double tolvo_komma_from_dezimal(uintptr_t h);

#ifdef __cplusplus
}
#endif
#endif
