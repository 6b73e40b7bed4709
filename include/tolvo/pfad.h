/* Tolvo pfad module: path texts taken apart and put together purely lexically, with "/" as the
 * only separator and without touching the file system (except tolvo_pfad_absolut, which asks
 * for the working folder).
 *
 * Cleaning: runs of "/" become one, "." elements go, ".." removes the element before it
 * (unless that is ".." too), ".." right after the root goes ("/.." is "/"); only the root ends
 * in "/", and an empty result is ".". A null handle reads as the empty path; every text result
 * is a new record. */
#ifndef TOLVO_PFAD_H
#define TOLVO_PFAD_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Parts ---- */

/* The last element: trailing "/" removed; "" gives ".", "///" gives "/". */
uintptr_t tolvo_pfad_dateiname(uintptr_t pathH);
/* Everything up to the last "/", cleaned: "a/b/" gives "a/b", "a" gives ".", "/a" gives "/". */
uintptr_t tolvo_pfad_ordner(uintptr_t pathH);
/* From the last "." of the last element on, dot included ("a/b.tar.gz" gives ".gz"); "" when
 * the last element has no dot. */
uintptr_t tolvo_pfad_erweiterung(uintptr_t pathH);
/* The last element without its extension: ".bashrc" gives "", "/" gives "/". */
uintptr_t tolvo_pfad_basisname(uintptr_t pathH);
/* Backslashes read as "/", split at "/", empty parts dropped ("." and ".." stay): a list of
 * new texts. */
uintptr_t tolvo_pfad_zerlegt(uintptr_t pathH);

/* ---- Whole paths ---- */

/* The cleaned path. */
uintptr_t tolvo_pfad_normalisiert(uintptr_t pathH);
/* An absolute path cleaned; a relative one joined to the working folder and cleaned. Raises
 * "pfad.absolut: getcwd: reason" when the working folder cannot be named. */
uintptr_t tolvo_pfad_absolut(uintptr_t pathH, int64_t line, int64_t col);
/* The lexical path from base to target ("a/b", "a/c/d" gives "../c/d"); raises
 * "pfad.relativ: Rel: can't make TARGET relative to BASE" when exactly one of them is absolute
 * or the way would have to climb out of a ".." of the base. */
uintptr_t tolvo_pfad_relativ(uintptr_t basisH, uintptr_t zielH, int64_t line, int64_t col);
/* The elements of a text list joined with "/" and cleaned, leading empty elements skipped;
 * "" when nothing is left. Lists of integers, doubles or truth values join to "". */
uintptr_t tolvo_pfad_verbunden(uintptr_t listH);

/* ---- Tests ---- */

/* 1 when the path begins with "/". */
int8_t tolvo_pfad_ist_absolut(uintptr_t pathH);
/* 1 for every path that is not absolute, the empty one included. */
int8_t tolvo_pfad_ist_relativ(uintptr_t pathH);

#ifdef __cplusplus
}
#endif
#endif
