/* Tolvo bytes module.
 *
 * Byte strings (tag 5) to and from texts, integer lists, hexadecimal and base64 (RFC 4648,
 * "=" padding required, CR and LF skipped anywhere when decoding), and reading, cutting,
 * searching, comparing and joining them. A null handle reads as the empty byte string or text;
 * every result is a new record. Functions that raise return 0. A result too large to make
 * raises "bytes.<name>: Speicher erschöpft" (at line 0, column 0 where the call has no
 * position). The byte count tolvo_bytes_länge is declared in core.h. */
#ifndef TOLVO_BYTES_H
#define TOLVO_BYTES_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Making byte strings ---- */

/* The UTF-8 bytes of the text s. */
uintptr_t tolvo_bytes_von_text(uintptr_t s);
/* One byte per element of a list of ganz values 0..255, in order. Raises
 * "bytes.von_ganzen: Element %d ist nicht ganz" for a list of another kind and
 * "bytes.von_ganzen: Wert %d ist außerhalb des Bereichs 0-255" for the first value outside. */
uintptr_t tolvo_bytes_von_ganzen(uintptr_t listH, int64_t line, int64_t col);
/* The hexadecimal text s (either case) decoded; an odd length or a non-digit raises. */
uintptr_t tolvo_bytes_aus_hex(uintptr_t s, int64_t line, int64_t col);
/* The base64 text s decoded; wrong padding or a character outside the alphabet raises. */
uintptr_t tolvo_bytes_aus_base64(uintptr_t s, int64_t line, int64_t col);

/* ---- Converting ---- */

/* The bytes as a text; bytes that are not valid UTF-8 raise. */
uintptr_t tolvo_bytes_als_text(uintptr_t b, int64_t line, int64_t col);
/* The bytes as a text when valid UTF-8, else a new copy of the text def. */
uintptr_t tolvo_bytes_als_text_oder(uintptr_t b, uintptr_t def);
/* A list of ganz, one element 0..255 per byte (an empty list of kind 0 for no bytes). */
uintptr_t tolvo_bytes_als_ganze(uintptr_t b);
/* Lowercase hexadecimal, two digits per byte. */
uintptr_t tolvo_bytes_als_hex(uintptr_t b);
/* Base64 with padding. */
uintptr_t tolvo_bytes_als_base64(uintptr_t b);

/* ---- Reading, cutting, searching, comparing, joining ---- */

/* The byte (0..255) at idx; a negative idx counts from the end. */
int64_t tolvo_bytes_byte_bei(uintptr_t b, int64_t idx, int64_t line, int64_t col);
/* The bytes from start up to, not including, end. Negative positions count from the end, an
 * end beyond the length is the length, a start still negative is 0; end < start raises. */
uintptr_t tolvo_bytes_scheibe(uintptr_t b, int64_t startArg, int64_t endArg, int64_t line,
                              int64_t col);
/* 1 when sub occurs in a (an empty sub always does). */
int8_t tolvo_bytes_enthält(uintptr_t a, uintptr_t sub);
/* 1 when both hold the same bytes. */
int8_t tolvo_bytes_ist_gleich(uintptr_t a, uintptr_t b);
/* The byte strings of a handle list concatenated in order; elements that are not byte
 * strings read as empty. */
uintptr_t tolvo_bytes_verkettet(uintptr_t listH);

#ifdef __cplusplus
}
#endif
#endif
