/* Tolvo core: texts, records and the collector, errors, printing, console input and number
 * conversions.
 *
 * Conventions of the whole interface: integers, ids, counts and source positions are int64_t,
 * truth values int8_t (any non-zero byte is true; results are 0 or 1), handles uintptr_t.
 * A function that can fail takes the source position (line, col) last; it fails by leaving a
 * pending error (see tolvo_thrown_active_load) and returning 0, 0.0 or a null handle. It never
 * jumps: compiled code checks the flag after the call.
 *
 * Out of memory: a call returns its neutral result (the null handle, 0, 0.0, false) and hands
 * out nothing half made, except the calls of the liste, bytes, hash, json, csv, db, netz,
 * antwort, prozess and klang modules, which raise "<modul>.<fn>: Speicher erschöpft" (hash.h
 * says how); klang.lade warns on stderr instead. A fault inside the runtime raises
 * "<modul>.<fn>: interner Fehler (...)". Where the GUI or the program side cannot go on without
 * the memory, the process ends (gui.h, start.h). */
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
uintptr_t tolvo_string_concat(uintptr_t a, uintptr_t b); /* new text: a's bytes, then b's */
int8_t tolvo_string_equal(uintptr_t a, uintptr_t b);     /* 1 when the bytes are equal */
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
void *tolvo_class_payload(uintptr_t h); /* h + 8; null for a null handle */

/* ---- Collector -------------------------------------------------------------------------- */

/* Collector statistics: heap size in bytes, bytes allocated since start, milliseconds spent in
 * full collections, collections completed, bytes allocated since the last collection. */
uint64_t tolvo_gc_heap_size(void);
uint64_t tolvo_gc_total_bytes(void);
uint64_t tolvo_gc_full_gc_time_ms(void);
uint64_t tolvo_gc_count(void);
uint64_t tolvo_gc_bytes_since_gc(void);
/* Writes the TOLVO_GC statistics line on stderr when TOLVO_GC_STATS is "1". */
void tolvo_emit_gc_stats(void);

/* ---- Pending error ---------------------------------------------------------------------- */

/* 1 while an error is pending. A failing call sets the handle, then the flag; nothing clears
 * it but tolvo_thrown_clear, and raising again replaces the handle. */
int8_t tolvo_thrown_active_load(void);
/* The pending error's handle (an error instance, or what tolvo_throw raised); 0 when none. */
uintptr_t tolvo_thrown_handle_load(void);
/* Ends the pending error: the flag first, then the handle. */
void tolvo_thrown_clear(void);
/* Raises the handle unchanged, whatever its kind. */
void tolvo_throw(uintptr_t handle);
/* "Überlauf in Ganz-Arithmetik bei " + op ("+", "-", "*" or "div"). */
void tolvo_throw_overflow(const char *op, int64_t line, int64_t col);
/* "Division durch Null bei /". */
void tolvo_throw_division_by_zero(int64_t line, int64_t col);
/* "Modulo durch Null". */
void tolvo_throw_modulo_by_zero(int64_t line, int64_t col);
/* Reports the pending error on stderr and ends the process with status 1. */
void tolvo_default_unwind(void);

/* ---- Error instances -------------------------------------------------------------------- */

/* The message of an error instance as one line on stdout; "<Fehler>" for anything else. */
void tolvo_sag_fehler(uintptr_t h);
/* The message text of an error instance (the stored handle itself), else a new "<Fehler>";
 * two names of one operation. */
uintptr_t tolvo_fehler_nachricht(uintptr_t h);
uintptr_t tolvo_text_fehler(uintptr_t h);
/* The stored line or column; 0 for anything that is not an error instance. */
int64_t tolvo_fehler_zeile(uintptr_t h);
int64_t tolvo_fehler_spalte(uintptr_t h);

/* ---- Printing (one line on stdout each) ------------------------------------------------- */

/* Each writes its value's form and "\n" to stdout, unbuffered, and raises nothing. */
int64_t tolvo_sag_int(int64_t x); /* decimal; returns 0 */
void tolvo_sag_bool(int8_t b);    /* "wahr" for any non-zero byte, else "falsch" */
/* "NaN", "+Inf", "-Inf"; integral values strictly within ±9.2e18 as "3.0"; others in the
 * shortest form that reads back exactly ("0.1", "1e+20"). */
void tolvo_sag_komma(double x);
void tolvo_sag_text(uintptr_t h); /* the bytes unchanged; a null handle gives an empty line */
/* "bytes(" hex digits ")", past 16 bytes "bytes(<first 16>… N bytes)". */
void tolvo_sag_bytes(uintptr_t h);
/* RFC 3339 at whole seconds in the stored zone ("Z" or "+hh:mm"); null: 0001-01-01T00:00:00Z. */
void tolvo_sag_zeit(uintptr_t h);
/* "antwort(status, N bytes, Nms)"; a null handle gives "antwort(?, ? bytes, ?ms)". */
void tolvo_sag_antwort(uintptr_t h);
void tolvo_sag_nichts(void); /* "nichts" */

/* ---- To-text ---------------------------------------------------------------------------- */

/* A new text in the form the matching tolvo_sag_ function prints, without the newline. */
uintptr_t tolvo_text_ganz(int64_t v);
uintptr_t tolvo_text_bool(int8_t v);
uintptr_t tolvo_text_komma(double v);
uintptr_t tolvo_text_bytes(uintptr_t h);
uintptr_t tolvo_text_zeit(uintptr_t h);

/* ---- Console input and conversions ------------------------------------------------------ */

/* Prints the prompt, reads one line from stdin (line ends removed); raises at end of input. */
uintptr_t tolvo_frage(uintptr_t promptHandle, int64_t line, int64_t col);
/* An optional sign and decimal digits, "_" ignored; raises for anything else or outside int64. */
int64_t tolvo_str_als_ganz(uintptr_t tH, int64_t line, int64_t col);
/* A decimal or hexadecimal ("0x1p-2") number, inf, infinity or nan, "_" and one final "f"
 * ignored; raises for anything else or beyond a double's range (one too small gives 0). */
double tolvo_str_als_komma(uintptr_t tH, int64_t line, int64_t col);
/* Truncated toward zero; beyond int64 gives its smallest value; raises for NaN and infinities. */
int64_t tolvo_ganz_from_komma(double f, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
