/* Tolvo csv module: CSV text to boxed rows or header-keyed maps, and rows or maps back to CSV.
 *
 * Every export takes (input, optsH, argCount, line, col); the options map is read when
 * argCount >= 2 and optsH is not 0. Reading options: "trenner" (a text of one character, not
 * the double quote; default ","), "kommentar" (one character, or nichts for none; default none),
 * "behalte_leere_zeilen" (wahrheit; default falsch). Writing options: "trenner" and
 * "crlf_zeilenumbrüche" (wahrheit; default falsch). A key of the other direction is unknown.
 *
 * Reading: records end at LF or CRLF; a CR directly before LF is dropped everywhere (so a quoted
 * CRLF reads as LF), as is a CR at the very end. Empty lines and lines starting with the comment
 * character are skipped where a record would begin; with "behalte_leere_zeilen" an empty line
 * is a record of one empty field instead. Leading blanks belong to the field. A field starting
 * with a double quote is quoted ("" inside stands for one quote, line ends belong to it). Every
 * record must have as many fields as the first. Faults stop reading and are reported with the
 * line (and column, counted in bytes from 1) where they occur.
 *
 * Writing: fields joined by the separator, every record ended by LF (CRLF with the option). A
 * field is quoted when it is exactly \. , holds the separator, a double quote, CR or LF, or
 * begins with white space; a record of one empty field is written as "" so that it reads back.
 * Cells are boxed ganz, komma, dezimal, bool or text values. Nothing is returned in part. */
#ifndef TOLVO_CSV_H
#define TOLVO_CSV_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A boxed list holding one boxed list of boxed texts per record (0 reads as ""); raises
 * "csv.zeilen: ..." and returns 0. */
uintptr_t tolvo_csv_zeilen(uintptr_t tH, uintptr_t optsH, int8_t argCount, int64_t line,
                           int64_t col);
/* A boxed list holding one boxed map per record after the header row: header name -> boxed
 * text, keys in header order. No record at all, or a header name given twice, raises
 * "csv.karten: ..." and returns 0. */
uintptr_t tolvo_csv_karten(uintptr_t tH, uintptr_t optsH, int8_t argCount, int64_t line,
                           int64_t col);
/* The CSV text of a boxed list of boxed lists of cells; raises "csv.erzeugt: ..." and returns 0. */
uintptr_t tolvo_csv_erzeugt(uintptr_t vH, uintptr_t optsH, int8_t argCount, int64_t line,
                            int64_t col);
/* The CSV text of a boxed list of boxed maps: the first map's keys are the header row, every map
 * must have exactly those keys, cells follow in header order; an empty list gives "". Raises
 * "csv.erzeugt_aus_karten: ..." and returns 0. */
uintptr_t tolvo_csv_erzeugt_aus_karten(uintptr_t vH, uintptr_t optsH, int8_t argCount, int64_t line,
                                       int64_t col);

#ifdef __cplusplus
}
#endif
#endif
