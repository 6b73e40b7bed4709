/* Tolvo wert module: boxed values.
 *
 * A boxed value holds one value of any kind together with its kind, so that lists, maps and
 * data formats can mix kinds. Boxed values never change once made. A boxed dezimal holds the
 * decimal's canonical text (a text record). Kind names: "nichts", "ganz", "komma", "dezimal",
 * "bool", "text", "liste", "karte", "bytes", "?" for anything else. */
#ifndef TOLVO_WERT_H
#define TOLVO_WERT_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Constructors: each makes a new boxed value; handle arguments are stored unchanged. */
uintptr_t tolvo_wert_nichts(void);
uintptr_t tolvo_wert_ganz(int64_t n);
uintptr_t tolvo_wert_komma(double f);
uintptr_t tolvo_wert_bool(int8_t b);
uintptr_t tolvo_wert_text(uintptr_t t);
uintptr_t tolvo_wert_dezimal(uintptr_t t);
uintptr_t tolvo_wert_liste(uintptr_t listH);
uintptr_t tolvo_wert_karte(uintptr_t mapH);
uintptr_t tolvo_wert_bytes(uintptr_t b);

/* Casts: the value when h is a boxed value of that kind; otherwise raise
 * "wert.als_%s: erwartet %s, gefunden %s" and return 0. */
int64_t tolvo_wert_als_ganz(uintptr_t h, int64_t line, int64_t col);
double tolvo_wert_als_komma(uintptr_t h, int64_t line, int64_t col);
uintptr_t tolvo_wert_als_dezimal(uintptr_t h, int64_t line, int64_t col);
uintptr_t tolvo_wert_als_text(uintptr_t h, int64_t line, int64_t col);
int8_t tolvo_wert_als_bool(uintptr_t h, int64_t line, int64_t col);
uintptr_t tolvo_wert_als_liste(uintptr_t h, int64_t line, int64_t col);
uintptr_t tolvo_wert_als_karte(uintptr_t h, int64_t line, int64_t col);
uintptr_t tolvo_wert_als_bytes(uintptr_t h, int64_t line, int64_t col);

/* New text of the kind name; "nichts" for null or anything that is not a boxed value. */
uintptr_t tolvo_wert_typ(uintptr_t h);
/* 1 for null, anything not boxed, or a boxed nichts. */
int8_t tolvo_wert_ist_nichts(uintptr_t h);

/* Print / to-text of the top-level display: a boxed text as its bytes, everything else in the
 * nested display form; "nichts" for anything that is not a boxed value. */
void tolvo_sag_boxed_value(uintptr_t h);
uintptr_t tolvo_text_boxed_value(uintptr_t h);

/* Test helpers: a boxed liste, and a boxed karte from a list of text keys and a list of values
 * ("_test_box.karte_aus_paaren: ..." when the lengths differ or a key is not a text). */
uintptr_t tolvo_test_box_liste(uintptr_t listH);
uintptr_t tolvo_test_box_karte_aus_paaren(uintptr_t keysH, uintptr_t valsH, int64_t line,
                                          int64_t col);

#ifdef __cplusplus
}
#endif
#endif
