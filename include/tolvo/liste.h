/* Tolvo liste module: typed lists, insertion-ordered maps, and the list library.
 *
 * A list record's slots hold raw 64-bit values of one element kind (records.h); compiled code
 * reads `len` and the slot at `dataPtr` itself and calls tolvo_list_get_text only when its own
 * bounds check fails. Null list and map handles read as empty. */
#ifndef TOLVO_LISTE_H
#define TOLVO_LISTE_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Typed lists ------------------------------------------------------------------------ */

/* New empty list: element kind 0, no slots. */
uintptr_t tolvo_list_create(void);
/* Append one value; the first append fixes the element kind; null lists are ignored. A truth
 * value is stored as 1 for any non-zero byte. */
void tolvo_list_append_ganz(uintptr_t h, int64_t v);
void tolvo_list_append_bool(uintptr_t h, int8_t v);
void tolvo_list_append_komma(uintptr_t h, double v);
void tolvo_list_append_text(uintptr_t h, uintptr_t strHandle);
/* The element at idx; outside the list raises "Index %d außerhalb der Liste der Länge %d"
 * and returns 0. */
int64_t tolvo_list_get_ganz(uintptr_t h, int64_t idx, int64_t line, int64_t col);
int8_t tolvo_list_get_bool(uintptr_t h, int64_t idx, int64_t line, int64_t col);
double tolvo_list_get_komma(uintptr_t h, int64_t idx, int64_t line, int64_t col);
uintptr_t tolvo_list_get_text(uintptr_t h, int64_t idx, int64_t line, int64_t col);
/* Number of elements; 0 for a null handle. */
int64_t tolvo_list_länge(uintptr_t h);
/* Print "[" elements joined by ", " "]" as one line; texts in the quoted form. */
void tolvo_sag_list_ganz(uintptr_t h);
void tolvo_sag_list_bool(uintptr_t h);
void tolvo_sag_list_komma(uintptr_t h);
void tolvo_sag_list_text(uintptr_t h);

/* Print boxed lists, lists of text lists, lists of boxed maps and nested typed lists. A list
 * or map met again inside itself prints as "[...]" or "{...}". */
void tolvo_sag_list_any(uintptr_t h);
void tolvo_sag_list_list_text(uintptr_t h);
void tolvo_sag_list_map_any(uintptr_t h);
void tolvo_sag_list_nested(uintptr_t h);

/* ---- Maps ------------------------------------------------------------------------------- */

/* New empty map. Keys are texts compared by bytes (a null key is the empty text) and kept in
 * insertion order; the key record stored is the one given first. */
uintptr_t tolvo_map_create(void);
void tolvo_map_set_ganz(uintptr_t h, uintptr_t keyHandle, int64_t v);
void tolvo_map_set_bool(uintptr_t h, uintptr_t keyHandle, int8_t v);
void tolvo_map_set_komma(uintptr_t h, uintptr_t keyHandle, double v);
void tolvo_map_set_text(uintptr_t h, uintptr_t keyHandle, uintptr_t valHandle);
/* Insert only when the key is absent. */
void tolvo_map_set_if_absent_ganz(uintptr_t h, uintptr_t keyHandle, int64_t def);
void tolvo_map_set_if_absent_bool(uintptr_t h, uintptr_t keyHandle, int8_t def);
void tolvo_map_set_if_absent_komma(uintptr_t h, uintptr_t keyHandle, double def);
void tolvo_map_set_if_absent_text(uintptr_t h, uintptr_t keyHandle, uintptr_t def);
/* The value, or 0 / 0.0 / null when absent. */
int64_t tolvo_map_get_ganz_unchecked(uintptr_t h, uintptr_t keyHandle);
int8_t tolvo_map_get_bool_unchecked(uintptr_t h, uintptr_t keyHandle);
double tolvo_map_get_komma_unchecked(uintptr_t h, uintptr_t keyHandle);
uintptr_t tolvo_map_get_text_unchecked(uintptr_t h, uintptr_t keyHandle);
/* The value, or def when absent. */
int64_t tolvo_map_get_ganz_or(uintptr_t h, uintptr_t keyHandle, int64_t def);
int8_t tolvo_map_get_bool_or(uintptr_t h, uintptr_t keyHandle, int8_t def);
double tolvo_map_get_komma_or(uintptr_t h, uintptr_t keyHandle, double def);
uintptr_t tolvo_map_get_text_or(uintptr_t h, uintptr_t keyHandle, uintptr_t def);
/* The value with *outHas = 1, or 0 with *outHas = 0 when absent. */
int64_t tolvo_map_get_ganz_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas);
int8_t tolvo_map_get_bool_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas);
double tolvo_map_get_komma_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas);
uintptr_t tolvo_map_get_text_optional(uintptr_t h, uintptr_t keyHandle, int8_t *outHas);
/* Number of entries; 0 for a null handle. */
int64_t tolvo_map_länge(uintptr_t h);
/* New handle list of the map's own key records in insertion order (kind 0 when empty). */
uintptr_t tolvo_map_keys_snapshot(uintptr_t h);
/* Print "{" quoted key ": " value pairs joined by ", " "}" as one line. */
void tolvo_sag_map_ganz(uintptr_t h);
void tolvo_sag_map_bool(uintptr_t h);
void tolvo_sag_map_komma(uintptr_t h);
void tolvo_sag_map_text(uintptr_t h);
void tolvo_sag_map_any(uintptr_t h);

/* The value boxed by the map's element kind; the shared nichts value for a null map, a missing
 * key or a value that cannot be boxed. */
uintptr_t tolvo_map_get_boxed_or_nichts(uintptr_t h, uintptr_t keyH);
/* New map of boxed values with new key texts in the same order; 0 for a null map. */
uintptr_t tolvo_map_promote_ganz_to_any(uintptr_t srcH);
uintptr_t tolvo_map_promote_bool_to_any(uintptr_t srcH);
uintptr_t tolvo_map_promote_komma_to_any(uintptr_t srcH);
uintptr_t tolvo_map_promote_text_to_any(uintptr_t srcH);

/* ---- List library: boxed lists ------------------------------------------------------------
 * Generic operations read a list as handles; slots of value kinds read as null handles.
 * Participle forms return a new list; imperative forms change the list behind the handle. */

/* New boxed list, one new boxed value per slot; 0 for a null list. */
uintptr_t tolvo_list_promote_ganz_to_any(uintptr_t srcH);
uintptr_t tolvo_list_promote_bool_to_any(uintptr_t srcH);
uintptr_t tolvo_list_promote_komma_to_any(uintptr_t srcH);
uintptr_t tolvo_list_promote_text_to_any(uintptr_t srcH);

/* The length word of a list of any element kind, and 1 when it is 0; a null list is empty. */
int64_t tolvo_liste_länge(uintptr_t h);
int8_t tolvo_liste_leer(uintptr_t h);

/* Search by value equality (numbers across ganz and komma, texts and bytes by content, lists
 * and maps by identity). */
int8_t tolvo_liste_enthält(uintptr_t h, uintptr_t valueH);
int64_t tolvo_liste_finde_index(uintptr_t h, uintptr_t valueH, int8_t *outHas);
int64_t tolvo_liste_zähle(uintptr_t h, uintptr_t valueH);

/* The value after (angehängt) or before (vorangestellt) the elements, as a new list; the
 * imperative forms change the list itself. */
uintptr_t tolvo_liste_angehängt(uintptr_t h, uintptr_t valueH);
void tolvo_liste_hänge_an(uintptr_t h, uintptr_t valueH);
uintptr_t tolvo_liste_vorangestellt(uintptr_t h, uintptr_t valueH);
void tolvo_liste_stelle_voran(uintptr_t h, uintptr_t valueH);
/* Insert before position idx (negative counts from the end, the length appends); outside
 * raises "liste.eingefügt: Index %d außerhalb des Bereichs (Länge %d)" (füge_ein likewise). */
uintptr_t tolvo_liste_eingefügt(uintptr_t h, int64_t idx, uintptr_t valueH, int64_t line,
                                int64_t col);
void tolvo_liste_füge_ein(uintptr_t h, int64_t idx, uintptr_t valueH, int64_t line, int64_t col);
/* Remove the element at idx (negative counts from the end). */
uintptr_t tolvo_liste_entfernt(uintptr_t h, int64_t idx, int64_t line, int64_t col);
void tolvo_liste_entferne(uintptr_t h, int64_t idx, int64_t line, int64_t col);
/* Remove the first element equal to valueH. */
uintptr_t tolvo_liste_entfernt_wert(uintptr_t h, uintptr_t valueH);
void tolvo_liste_entferne_wert(uintptr_t h, uintptr_t valueH);
/* The elements in reverse order. */
uintptr_t tolvo_liste_umgekehrt(uintptr_t h);
void tolvo_liste_kehre_um(uintptr_t h);
/* Keep the first of equal elements. */
uintptr_t tolvo_liste_einzigartig(uintptr_t h);
void tolvo_liste_entferne_duplikate(uintptr_t h);
/* Replace each boxed list element by its elements, one level. */
uintptr_t tolvo_liste_geflacht(uintptr_t h);
void tolvo_liste_flache(uintptr_t h);

/* New typed list of n equal elements; n < 0 raises "liste.gefüllt: n muss ≥ 0 sein, bekam %d",
 * no memory "liste.gefüllt: Speicher erschöpft". */
uintptr_t tolvo_liste_gefüllt_ganz(int64_t n, int64_t v, int64_t line, int64_t col);
uintptr_t tolvo_liste_gefüllt_bool(int64_t n, int8_t v, int64_t line, int64_t col);
uintptr_t tolvo_liste_gefüllt_komma(int64_t n, double v, int64_t line, int64_t col);
uintptr_t tolvo_liste_gefüllt_text(int64_t n, uintptr_t strH, int64_t line, int64_t col);

/* Elements start to end, both inclusive, negative bounds from the end, clamped; never raises. */
uintptr_t tolvo_liste_scheibe(uintptr_t h, int64_t startIdx, int64_t endIdx);
/* First and last element; the shared nichts value for an empty list. */
uintptr_t tolvo_liste_erste(uintptr_t h);
uintptr_t tolvo_liste_letzte(uintptr_t h);
/* The first or last min(n, length) elements; n < 0 raises. */
uintptr_t tolvo_liste_erste_n(uintptr_t h, int64_t n, int64_t line, int64_t col);
uintptr_t tolvo_liste_letzte_n(uintptr_t h, int64_t n, int64_t line, int64_t col);
/* New list: the elements of h1, then those of h2. */
uintptr_t tolvo_liste_verbunden(uintptr_t h1, uintptr_t h2);
/* Pairs as boxed two-element lists, as many as the shorter list has. */
uintptr_t tolvo_liste_gezippt(uintptr_t h1, uintptr_t h2);

/* ---- List library: natural order and numeric aggregates ----------------------------------
 * Boxed lists as above. Numbers of every kind (ganz, komma, dezimal) compare by value, NaN
 * equal to everything; texts by unsigned bytes, a prefix first. Errors read "liste.%s: %s". */

/* Stable sort in the natural order. A pair without an order raises "Sortier-Vergleich
 * zwischen %s und %s nicht definiert — gib eine eigene Vergleichs-Funktion mit" (the later
 * element's kind first), an element that is not a boxed value "interner Fehler: leerer
 * BoxedValue im Sortier-Vergleich"; then sortiert returns 0 and sortiere leaves the list. */
uintptr_t tolvo_liste_sortiert(uintptr_t h, int64_t line, int64_t col);
void tolvo_liste_sortiere(uintptr_t h, int64_t line, int64_t col);
/* New boxed sum: ganz when every element is ganz (an exact sum beyond 64 bits raises
 * "Überlauf in Ganz-Arithmetik bei +"), komma with a komma and no dezimal, else the exact
 * dezimal; boxed ganz 0 for an empty list. An element without a number raises "erwartet
 * Zahlen, Element %d ist %s". */
uintptr_t tolvo_liste_summe(uintptr_t h, int64_t line, int64_t col);
/* The element itself with the smallest or greatest value, the first of equal ones; NaN never
 * replaces the best. Raises "minimum einer leeren Liste nicht definiert" (maximum likewise)
 * and "Element %d ist %s, erwartet Zahl" before looking for the best. */
uintptr_t tolvo_liste_minimum(uintptr_t h, int64_t line, int64_t col);
uintptr_t tolvo_liste_maximum(uintptr_t h, int64_t line, int64_t col);
/* New boxed dezimal: the exact sum divided by the count to 16 places, a half away from zero.
 * Raises "Mittel einer leeren Liste nicht definiert" and "erwartet Zahlen, Element %d ist %s". */
uintptr_t tolvo_liste_mittel(uintptr_t h, int64_t line, int64_t col);

/* ---- List library: higher-order operations over typed lists -------------------------------
 * fnPtr is a closure record of the compiled program, called through the closure adapters
 * (start.h) once per element, per pair or per comparison. Each operation copies its list
 * before the first call and walks the copy. None raises; an error raised inside the closure
 * ends the operation: no result list is made and an in-place form leaves its list as it was.
 * Truth values from closures are normalised to 0 or 1. Results are new typed lists, kind
 * from the result type (kind 0 when empty).
 *
 * On a list of another element kind: maps and gefiltert return the list itself, filtere
 * returns 0 and changes nothing, folds return init, zips return the first list, sorts pass 0
 * (false) to the comparison and keep the elements' own kind. */

/* New list of fn(x). */
uintptr_t tolvo_liste_abgebildet_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_text(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_bool(uintptr_t listH, uintptr_t fnPtr);
/* New list of the elements for which fn(x) is true, in order. */
uintptr_t tolvo_liste_gefiltert_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gefiltert_text(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gefiltert_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gefiltert_bool(uintptr_t listH, uintptr_t fnPtr);
/* The same in place (same handle; kind 0 when nothing is kept); returns 0. */
uintptr_t tolvo_liste_filtere_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_filtere_text(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_filtere_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_filtere_bool(uintptr_t listH, uintptr_t fnPtr);
/* Stable sort: x sorts before y when fn(x, y) < 0, asked with x the element further right.
 * The same stable merge sort as the natural order: O(n log n) calls whatever fn answers. */
uintptr_t tolvo_liste_sortiert_ganz_cmp(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_sortiert_text_cmp(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_sortiert_komma_cmp(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_sortiert_bool_cmp(uintptr_t listH, uintptr_t fnPtr);
/* The same in place; returns 0. */
uintptr_t tolvo_liste_sortiere_ganz_cmp(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_sortiere_text_cmp(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_sortiere_komma_cmp(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_sortiere_bool_cmp(uintptr_t listH, uintptr_t fnPtr);
/* acc = init, then acc = fn(acc, x) for every element; the bool fold normalises init too. */
int64_t tolvo_liste_gesammelt_ganz(uintptr_t listH, int64_t init, uintptr_t fnPtr);
uintptr_t tolvo_liste_gesammelt_text(uintptr_t listH, uintptr_t init, uintptr_t fnPtr);
double tolvo_liste_gesammelt_komma(uintptr_t listH, double init, uintptr_t fnPtr);
int8_t tolvo_liste_gesammelt_bool(uintptr_t listH, int8_t init, uintptr_t fnPtr);
/* New list of fn(a_i, b_i) over the shorter length. */
uintptr_t tolvo_liste_gezippt_mit_ganz(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gezippt_mit_text(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gezippt_mit_komma(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gezippt_mit_bool(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);

/* Lists of class instances (handle lists): folds, maps to each result type, and zips. */
int64_t tolvo_liste_gesammelt_klasse_ganz(uintptr_t listH, int64_t init, uintptr_t fnPtr);
double tolvo_liste_gesammelt_klasse_komma(uintptr_t listH, double init, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_klasse_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_klasse_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_klasse_bool(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_klasse_handle(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gezippt_mit_klasse_ganz(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gezippt_mit_klasse_komma(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);
uintptr_t tolvo_liste_gezippt_mit_klasse_bool(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr);

/* Maps from one element type to another (texts are handles). */
uintptr_t tolvo_liste_abgebildet_ganz_zu_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_ganz_zu_text(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_ganz_zu_bool(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_komma_zu_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_komma_zu_text(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_komma_zu_bool(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_text_zu_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_text_zu_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_text_zu_bool(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_bool_zu_ganz(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_bool_zu_komma(uintptr_t listH, uintptr_t fnPtr);
uintptr_t tolvo_liste_abgebildet_bool_zu_text(uintptr_t listH, uintptr_t fnPtr);

#ifdef __cplusplus
}
#endif
#endif
