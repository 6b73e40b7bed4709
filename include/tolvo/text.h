/* Tolvo text module.
 *
 * A "character" is an extended grapheme cluster. Contains, starts/ends with, count and find
 * compare the NFC forms of both texts; replacing and splitting work on the raw bytes. A null
 * handle reads as the empty text; every text result is a new record. Functions that raise
 * return 0 (the null handle or the integer 0). */
#ifndef TOLVO_TEXT_H
#define TOLVO_TEXT_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Measuring ---- */

/* Number of grapheme clusters. */
int64_t tolvo_text_länge(uintptr_t h);
/* Number of bytes. */
int64_t tolvo_text_bytes_länge(uintptr_t h);
/* Number of code points; every byte that starts no valid UTF-8 sequence counts as one. */
int64_t tolvo_text_zeichen_länge(uintptr_t h);
/* 1 when the text has no bytes. */
int8_t tolvo_text_leer(uintptr_t h);

/* ---- Searching (NFC) ---- */

/* 1 when sub (prefix, suffix) is empty or NFC(s) contains (begins, ends with) its NFC. */
int8_t tolvo_text_enthält(uintptr_t s, uintptr_t sub);
int8_t tolvo_text_beginnt_mit(uintptr_t s, uintptr_t prefix);
int8_t tolvo_text_endet_mit(uintptr_t s, uintptr_t suffix);
/* Non-overlapping occurrences, left to right; an empty sub raises. */
int64_t tolvo_text_zähle(uintptr_t s, uintptr_t sub, int64_t line, int64_t col);
/* Cluster index (in NFC(s)) of the first occurrence with *outHas = 1, or 0 with *outHas = 0. */
int64_t tolvo_text_finde_index(uintptr_t s, uintptr_t sub, int8_t *outHas);

/* ---- Changing ---- */

/* Simple one-to-one case mapping of every code point ("ß" stays); bad bytes become U+FFFD. */
uintptr_t tolvo_text_großgeschrieben(uintptr_t h);
uintptr_t tolvo_text_kleingeschrieben(uintptr_t h);
/* First cluster upper-cased, the rest unchanged. */
uintptr_t tolvo_text_kapitalisiert(uintptr_t h);
/* Trimming: argCount 1 removes White_Space code points; otherwise the clusters of setH. */
uintptr_t tolvo_text_beschnitten(uintptr_t strH, uintptr_t setH, int8_t argCount);
uintptr_t tolvo_text_links_beschnitten(uintptr_t strH, uintptr_t setH, int8_t argCount);
uintptr_t tolvo_text_rechts_beschnitten(uintptr_t strH, uintptr_t setH, int8_t argCount);
/* The clusters in reverse order. */
uintptr_t tolvo_text_umgekehrt(uintptr_t h);
/* s repeated n times; n < 0 raises, as does a result too large for memory. */
uintptr_t tolvo_text_wiederholt(uintptr_t s, int64_t n, int64_t line, int64_t col);
/* Every (or the first) non-overlapping occurrence of old replaced by neu, as bytes. */
uintptr_t tolvo_text_ersetzt(uintptr_t s, uintptr_t old, uintptr_t neu, int64_t line, int64_t col);
uintptr_t tolvo_text_ersetzt_erstes(uintptr_t s, uintptr_t old, uintptr_t neu, int64_t line,
                                    int64_t col);

/* ---- Cutting ---- */

/* Clusters startIdx..endIdx inclusive; negative indexes count from the end; never raises. */
uintptr_t tolvo_text_scheibe(uintptr_t h, int64_t startIdx, int64_t endIdx);
/* The cluster at idx (negative counts from the end). */
uintptr_t tolvo_text_zeichen_bei(uintptr_t h, int64_t idx, int64_t line, int64_t col);
/* The first / last min(n, count) clusters; n < 0 raises. */
uintptr_t tolvo_text_erste_n(uintptr_t h, int64_t n, int64_t line, int64_t col);
uintptr_t tolvo_text_letzte_n(uintptr_t h, int64_t n, int64_t line, int64_t col);
/* Copies of a one-cluster filler put before / after s up to width clusters. */
uintptr_t tolvo_text_gefüllt_links(uintptr_t s, int64_t width, uintptr_t filler, int64_t line,
                                   int64_t col);
uintptr_t tolvo_text_gefüllt_rechts(uintptr_t s, int64_t width, uintptr_t filler, int64_t line,
                                    int64_t col);

/* ---- Splitting and joining (lists of new texts) ---- */

/* The pieces between occurrences of sep (bytes), empty pieces kept; an empty sep raises. */
uintptr_t tolvo_text_zerlegt(uintptr_t s, uintptr_t sep, int64_t line, int64_t col);
/* The lines: one final line end dropped, CR LF read as LF, a lone CR kept. */
uintptr_t tolvo_text_zeilen(uintptr_t h);
/* Maximal runs of code points without the White_Space property. */
uintptr_t tolvo_text_wörter(uintptr_t h);
/* The clusters. */
uintptr_t tolvo_text_zeichen(uintptr_t h);
/* The texts of a text list joined with sep; a slot that is not a text reads as the empty text. */
uintptr_t tolvo_text_verkettet(uintptr_t listH, uintptr_t sep);

#ifdef __cplusplus
}
#endif
#endif
