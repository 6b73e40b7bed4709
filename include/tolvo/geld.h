/* Tolvo geld module: money values, exact decimal amounts tagged with a currency text.
 *
 * Money records (geldObject, tag 11) never change; every result is a new record with new
 * parts. Currencies are equal when their bytes are ("EUR" and "eur" differ) and are never
 * converted implicitly: adding, subtracting, dividing or ordering two currencies raises
 * "Geldbeträge in verschiedenen Währungen können nicht direkt addiert werden — bekam EUR und
 * USD. Nutze geld.in_währung(geld_betrag, \"EUR\", wechselkurs) für eine explizite
 * Konvertierung." (with subtrahiert, geteilt or verglichen). A null money handle is 0 in the
 * empty currency; a null decimal is 0 and a null text the empty text. Functions that raise
 * return 0. */
#ifndef TOLVO_GELD_H
#define TOLVO_GELD_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Making and reading ---- */

/* That amount in that currency (the currency text unchanged). */
uintptr_t tolvo_geld_neu(uintptr_t betragH, uintptr_t waehrungH);
/* A new decimal of the amount. */
uintptr_t tolvo_geld_betrag(uintptr_t g);
/* A new text of the currency. */
uintptr_t tolvo_geld_waehrung(uintptr_t g);
/* Always 0: no boxed value holds money. */
int8_t tolvo_geld_ist_geld_bv(uintptr_t h);

/* ---- Arithmetic (exact unless noted) ---- */

/* amount × rate in the target currency, unrounded; never raises. */
uintptr_t tolvo_geld_in_waehrung(uintptr_t gH, uintptr_t zielH, uintptr_t kursH);
/* a + b and a - b in a's currency. */
uintptr_t tolvo_geld_add(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
uintptr_t tolvo_geld_sub(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
/* amount × decimal; never raises. */
uintptr_t tolvo_geld_mul_scalar(uintptr_t gH, uintptr_t scalarH);
/* amount ÷ decimal to 16 places, a half away from zero; 0 raises "Division durch Null". */
uintptr_t tolvo_geld_div_scalar(uintptr_t gH, uintptr_t scalarH, int64_t line, int64_t col);
/* The decimal ratio of two amounts of one currency, rounded like division; a zero divisor
 * raises "Division durch Null" (after the currency check). */
uintptr_t tolvo_geld_div_geld(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
uintptr_t tolvo_geld_neg(uintptr_t gH); /* -amount in the same currency */
/* The amount rounded to a multiple of the step, ties to even on the number of steps (1.125 by
 * 0.05 is 22.5 steps, so 1.10); a step of 0 or less raises "geld.gerundet_auf: Schritt muss > 0
 * sein, bekam STEP". */
uintptr_t tolvo_geld_gerundet_auf(uintptr_t gH, uintptr_t schrittH, int64_t line, int64_t col);

/* ---- Comparing ---- */

/* By amount within one currency; another currency raises and answers 0. */
int8_t tolvo_geld_lt(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
int8_t tolvo_geld_le(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
int8_t tolvo_geld_gt(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
int8_t tolvo_geld_ge(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col);
/* Same currency and the same amount by value (1.5 equals 1.50); never raises. */
int8_t tolvo_geld_eq(uintptr_t aH, uintptr_t bH);

/* ---- Text ----
 * The display text is the amount with at least two fraction digits, a blank and the currency:
 * "1.50 EUR", "2.00 EUR", "1.2345 EUR". */

/* Writes the display text and a newline to standard output. */
void tolvo_sag_geld(uintptr_t h);
/* The display text. */
uintptr_t tolvo_text_geld(uintptr_t h);
/* The amount by a map of options (0: none; other keys are ignored), read in this order:
 *   "trenner"           text between groups of three integer digits (default none)
 *   "dezimal_zeichen"   text before the fraction (default ".")
 *   "nachkommastellen"  ganz ≥ 0: round to that many places, ties to even, and show exactly
 *                       that many (default: the display amount)
 *   "währung_position"  "vorne" or "hinten" (default "hinten")
 *   "symbol"            text shown for the currency (default the currency)
 *   "währung_lücke"     text between number and currency (default " ")
 * Values may be texts, integers or boxed values. The first bad option raises: "geld.formatiert:
 * Option \"trenner\" muss text sein", "geld.formatiert: Option \"nachkommastellen\" muss ganz
 * sein", "geld.formatiert: \"nachkommastellen\" muss ≥ 0 sein, bekam N", "geld.formatiert:
 * \"währung_position\" muss \"vorne\" oder \"hinten\" sein, bekam \"links\"", and "geld.formatiert:
 * Option \"KEY\" hat ungültigen Wert" for a value that cannot be boxed. More than 1000000
 * fraction digits, or a text beyond 1 GiB, are refused as well. */
uintptr_t tolvo_geld_formatiert(uintptr_t gH, uintptr_t optsH, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
