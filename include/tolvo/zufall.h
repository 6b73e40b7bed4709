/* Tolvo zufall module: random numbers from one process-wide PCG-DXSM generator.
 *
 * The generator is made on the first draw from the system's random source, unless the program
 * seeds it first; after tolvo_zufall_setze_saat the same calls give the same results in every
 * run. Draws from any thread are safe. A call that fails validation draws nothing.
 *
 * The list functions take boxed lists: their slots are read as handles, and a slot of a list
 * of value kind (ganz, bool, komma) reads as a null handle. */
#ifndef TOLVO_ZUFALL_H
#define TOLVO_ZUFALL_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A double in [0, 1): 53 random bits times 2^-53. */
double tolvo_zufall_zahl(void);
/* Uniform over mn..mx, both included; raises when mx < mn. The whole 64-bit range is served
 * too (by one raw output). */
int64_t tolvo_zufall_ganz(int64_t mn, int64_t mx, int64_t line, int64_t col);
/* Seeds the generator for a repeatable sequence; returns 0. */
int64_t tolvo_zufall_setze_saat(int64_t seed);
/* One element of the list; raises for an empty (or null) list. */
uintptr_t tolvo_zufall_element(uintptr_t listH, int64_t line, int64_t col);
/* A new list with the elements in random order; the input stays as it is. */
uintptr_t tolvo_zufall_gemischt(uintptr_t listH);
/* Shuffles the list in place (same handle, new slot array); a null handle is ignored. */
void tolvo_zufall_mische(uintptr_t listH);
/* A new decimal min + (max - min) × u, exact, for one drawn double u written as its shortest
 * decimal; raises when min > max. */
uintptr_t tolvo_zufall_dezimal(uintptr_t minH, uintptr_t maxH, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
