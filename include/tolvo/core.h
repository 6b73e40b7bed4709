/* Tolvo core: texts, records and the collector, errors, printing, console input and number
 * conversions.
 *
 * Conventions of the whole interface: integers, ids, counts and source positions are int64_t,
 * truth values int8_t (any non-zero byte is true; results are 0 or 1), handles uintptr_t.
 * A function that can fail takes the source position (line, col) last; it fails by leaving a
 * pending error (see tolvo_thrown_active_load) and returning 0, 0.0 or a null handle. It never
 * jumps: compiled code checks the flag after the call. */
#ifndef TOLVO_CORE_H
#define TOLVO_CORE_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Texts and byte strings ------------------------------------------------------------ */

/* New text of the `length` bytes at `bytes`; a length of 0 or less gives the empty text.
 * The length is taken as a 32-bit count. */
uintptr_t tolvo_string_create(const char *bytes, int64_t length);
uintptr_t tolvo_string_concat(uintptr_t a, uintptr_t b);
int8_t tolvo_string_equal(uintptr_t a, uintptr_t b);
/* -1, 0 or 1 comparing bytes as unsigned values; a proper prefix is smaller. */
int64_t tolvo_string_compare(uintptr_t a, uintptr_t b);
/* Number of extended grapheme clusters; an invalid byte counts as one U+FFFD. */
int64_t tolvo_string_länge(uintptr_t h);
/* The length word of a text or byte string; 0 for a null handle. */
int64_t tolvo_bytes_länge(uintptr_t h);

/* ---- Class instances -------------------------------------------------------------------- */

/* New instance of `sizeBytes` payload bytes tagged `classTag` (1000 and above). Writes the
 * payload address (null for an empty payload or when out of memory) through outPayload. */
uintptr_t tolvo_class_alloc(int64_t sizeBytes, uint32_t classTag, int8_t **outPayload);
void *tolvo_class_payload(uintptr_t h);

/* ---- Collector -------------------------------------------------------------------------- */

uint64_t tolvo_gc_heap_size(void);
uint64_t tolvo_gc_total_bytes(void);
uint64_t tolvo_gc_full_gc_time_ms(void);
uint64_t tolvo_gc_count(void);
uint64_t tolvo_gc_bytes_since_gc(void);
/* Writes the TOLVO_GC statistics line on stderr when TOLVO_GC_STATS is "1". */
void tolvo_emit_gc_stats(void);

/* ---- Pending error ---------------------------------------------------------------------- */

int8_t tolvo_thrown_active_load(void);
uintptr_t tolvo_thrown_handle_load(void);
void tolvo_thrown_clear(void);
/* Raises the handle unchanged, whatever its kind. */
void tolvo_throw(uintptr_t handle);
/* "Überlauf in Ganz-Arithmetik bei " + op ("+", "-", "*" or "div"). */
void tolvo_throw_overflow(const char *op, int64_t line, int64_t col);
void tolvo_throw_division_by_zero(int64_t line, int64_t col);
void tolvo_throw_modulo_by_zero(int64_t line, int64_t col);
/* Reports the pending error on stderr and ends the process with status 1. */
void tolvo_default_unwind(void);

/* ---- Error instances -------------------------------------------------------------------- */

void tolvo_sag_fehler(uintptr_t h);
/* The message text of an error instance (the stored handle itself), else a new "<Fehler>". */
uintptr_t tolvo_fehler_nachricht(uintptr_t h);
uintptr_t tolvo_text_fehler(uintptr_t h);
int64_t tolvo_fehler_zeile(uintptr_t h);
int64_t tolvo_fehler_spalte(uintptr_t h);

/* ---- Printing (one line on stdout each) ------------------------------------------------- */

int64_t tolvo_sag_int(int64_t x);
void tolvo_sag_bool(int8_t b);
void tolvo_sag_komma(double x);
void tolvo_sag_text(uintptr_t h);
void tolvo_sag_bytes(uintptr_t h);
void tolvo_sag_zeit(uintptr_t h);
void tolvo_sag_antwort(uintptr_t h);
void tolvo_sag_nichts(void);

/* ---- To-text ---------------------------------------------------------------------------- */

uintptr_t tolvo_text_ganz(int64_t v);
uintptr_t tolvo_text_bool(int8_t v);
uintptr_t tolvo_text_komma(double v);
uintptr_t tolvo_text_bytes(uintptr_t h);
uintptr_t tolvo_text_zeit(uintptr_t h);

/* ---- Console input and conversions ------------------------------------------------------ */

/* Prints the prompt, reads one line from stdin (line ends removed); raises at end of input. */
uintptr_t tolvo_frage(uintptr_t promptHandle, int64_t line, int64_t col);
int64_t tolvo_str_als_ganz(uintptr_t tH, int64_t line, int64_t col);
double tolvo_str_als_komma(uintptr_t tH, int64_t line, int64_t col);
int64_t tolvo_ganz_from_komma(double f, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
