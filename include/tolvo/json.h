/* Tolvo json module: JSON text to boxed values and back.
 *
 * Reading: null is a new boxed nichts, true/false boxed bools, strings boxed texts (a lone
 * surrogate escape or an invalid UTF-8 byte becomes U+FFFD), arrays boxed lists of boxed values,
 * objects boxed maps whose keys are in ascending byte order (a repeated key takes its last
 * value). A number with "e" or "E" is a komma, one with "." a dezimal (its canonical text), any
 * other a ganz (outside the 64-bit range an error). At most 10000 containers deep.
 * Writing: map keys in insertion order; doubles in their shortest form (2, 1e+06); NaN,
 * infinities, byte strings, money and containers inside themselves are refused. */
#ifndef TOLVO_JSON_H
#define TOLVO_JSON_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The boxed value of the JSON text (0 reads as ""); raises "json.geparst: ..." and returns 0. */
uintptr_t tolvo_json_geparst(uintptr_t tH, int64_t line, int64_t col);
/* The same, but any failure gives the shared nichts value and nothing is raised. */
uintptr_t tolvo_json_versucht_geparst(uintptr_t tH);
/* Compact JSON text of the value (a handle that is not a boxed value gives "null"); raises
 * "json.erzeugt: ..." and returns 0. */
uintptr_t tolvo_json_erzeugt(uintptr_t vH, int64_t line, int64_t col);
/* Indented JSON: one element per line, indH repeated per level when argCount >= 2 (0 gives no
 * indent), else two blanks; a blank after each colon; no final newline. */
uintptr_t tolvo_json_erzeugt_schön(uintptr_t vH, uintptr_t indH, int8_t argCount, int64_t line,
                                   int64_t col);

#ifdef __cplusplus
}
#endif
#endif
