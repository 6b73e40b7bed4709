/* Tolvo regex module.
 *
 * RE2 syntax with the Perl classes, non-greedy repetition, flag groups ((?i), (?m), (?s)),
 * named groups (?P<name>...) and Unicode classes; leftmost-first matching. Without flags "^"
 * and "$" match only at the ends of the whole text and "." does not match a newline. Texts
 * are matched as UTF-8 bytes; a null handle reads as the empty text; every text is a new
 * record. Compiled patterns are kept in one process-wide cache of the 1000 most recently used.
 *
 * Successive matches: search from 0; after a non-empty match go on at its end, after an empty
 * one a character further; an empty match right where the previous match ended is skipped.
 * Templates: $name or ${name} is a group (digits only: its number, 0 the whole match), $$ is
 * "$"; a missing or unmatched group is empty; a "$" without a valid name stays as it is.
 *
 * An invalid pattern raises "regex.<operation>: ungültiges Muster: <reason>" (but in
 * tolvo_regex_gültig) and the function returns 0. */
#ifndef TOLVO_REGEX_H
#define TOLVO_REGEX_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Testing ---- */

/* 1 when the pattern matches somewhere in the text. */
int8_t tolvo_regex_passt(uintptr_t patternH, uintptr_t textH, int64_t line, int64_t col);
/* 1 when the pattern compiles (it is then cached), else 0; never raises. */
int8_t tolvo_regex_gültig(uintptr_t patternH);

/* ---- Finding ---- */

/* The first match with *outHas = 1 (an empty match gives the empty text); 0 with *outHas = 0
 * when there is none or the pattern is invalid. */
uintptr_t tolvo_regex_treffer(uintptr_t patternH, uintptr_t textH, int8_t *outHas, int64_t line,
                              int64_t col);
/* List of texts: every successive match. */
uintptr_t tolvo_regex_treffer_alle(uintptr_t patternH, uintptr_t textH, int64_t line, int64_t col);
/* The first match as a boxed list of boxed texts [whole match, group 1, ...] (a group that
 * took no part is empty), or the shared boxed nichts when there is no match. */
uintptr_t tolvo_regex_gruppen(uintptr_t patternH, uintptr_t textH, int64_t line, int64_t col);
/* A list holding, per successive match, a list of texts [whole match, group 1, ...]. */
uintptr_t tolvo_regex_treffer_alle_gruppen(uintptr_t patternH, uintptr_t textH, int64_t line,
                                           int64_t col);

/* ---- Replacing, splitting, escaping ---- */

/* Every successive match replaced by the template neuH expanded for it. */
uintptr_t tolvo_regex_ersetzt(uintptr_t patternH, uintptr_t textH, uintptr_t neuH, int64_t line,
                              int64_t col);
/* The first match replaced in place by the template expanded for it (a copy when none). */
uintptr_t tolvo_regex_ersetzt_erstes(uintptr_t patternH, uintptr_t textH, uintptr_t neuH,
                                     int64_t line, int64_t col);
/* List of the texts before, between and after successive matches. A match that ends at 0
 * has no piece before it, a last match that starts at the very end no piece after it; an
 * empty text gives [""]. An empty pattern raises. */
uintptr_t tolvo_regex_zerlegt(uintptr_t patternH, uintptr_t textH, int64_t line, int64_t col);
/* The text with a backslash before each of \ . + * ? ( ) | [ ] { } ^ $. */
uintptr_t tolvo_regex_maskiert(uintptr_t textH);

#ifdef __cplusplus
}
#endif
#endif
