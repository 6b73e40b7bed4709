/* Tolvo db module: SQLite databases named by ids.
 *
 * Ids count up from 1 and are never reused; an id is open from tolvo_db_öffne or
 * tolvo_db_öffne_speicher until tolvo_db_schließe. Each id has exactly one engine connection:
 * calls on one id from several threads run one after the other, transactions included.
 *
 * Parameters (paramsH) are read only when argCount > 2 and must be a boxed liste or karte.
 * A liste gives positional arguments 1, 2, ... (a typed list works as well as a boxed one); a
 * karte gives named arguments in insertion order, which also have those positions. Binding, per
 * parameter of the statement: "?" takes the argument at its own index, "?N" and "$N" the
 * argument at position N, ":name", "@name" and "$name" the argument of that name; a parameter
 * that finds no argument is NULL, except that a named parameter missing from a karte is an
 * error. Names must begin with a letter. Values are always bound, never put into the SQL text.
 * Program values become: nichts, 0 and empty slots NULL; ganz and truth values INTEGER; komma
 * REAL; texts and boxed dezimal (its canonical text) TEXT; byte strings BLOB.
 * Result cells become boxed values: NULL the shared nichts value, INTEGER ganz (bool in a column
 * declared BOOLEAN), REAL komma, TEXT text, BLOB bytes. A row is a map from column name to
 * cell in column order; a name occurring twice keeps its first position and its last value.
 * A SQL text may hold several statements; they run in order with the same arguments, and the
 * rows of a query are those of its first statement that has result columns.
 *
 * Failures raise "db.<function>: ..." (engine errors as the engine words them) and return 0. */
#ifndef TOLVO_DB_H
#define TOLVO_DB_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opening and closing ---- */

/* The id of the database in the file at pathH, created when missing. The path goes to the
 * engine as it stands ("file:" URIs are understood; ":memory:" is a private in-memory
 * database). */
int64_t tolvo_db_öffne(uintptr_t pathH, int64_t line, int64_t col);
/* The id of a new private in-memory database; it lives until it is closed. */
int64_t tolvo_db_öffne_speicher(int64_t line, int64_t col);
/* Closes the database and releases its id; 0. Statements still open are finalised first. When
 * the engine refuses to close, the error is raised and the id stays open. */
int64_t tolvo_db_schließe(int64_t id, int64_t line, int64_t col);

/* ---- Statements ---- */

/* Runs the statements; the number of rows changed by the most recent INSERT, UPDATE or DELETE
 * of the connection, as the engine counts it. Afterwards tolvo_db_letzte_id gives the row id
 * of the most recent successful insert. */
int64_t tolvo_db_ausführe(int64_t id, uintptr_t sqlH, uintptr_t paramsH, int8_t argCount,
                          int64_t line, int64_t col);
/* The row id recorded by the last successful tolvo_db_ausführe on the id; 0 before any. */
int64_t tolvo_db_letzte_id(int64_t id, int64_t line, int64_t col);

/* ---- Queries: the whole result is read before anything is returned ---- */

/* A new list of row maps in result order (an empty list when there is no row). */
uintptr_t tolvo_db_abfrage(int64_t id, uintptr_t sqlH, uintptr_t paramsH, int8_t argCount,
                           int64_t line, int64_t col);
/* A new boxed karte of the first row, or the shared nichts value when there is no row. */
uintptr_t tolvo_db_eine_zeile(int64_t id, uintptr_t sqlH, uintptr_t paramsH, int8_t argCount,
                              int64_t line, int64_t col);
/* The cell of the first row under the first column's name, or the shared nichts value. */
uintptr_t tolvo_db_ein_wert(int64_t id, uintptr_t sqlH, uintptr_t paramsH, int8_t argCount,
                            int64_t line, int64_t col);

/* ---- Transactions: "BEGIN", "COMMIT" and "ROLLBACK" on the id's connection; 0 ---- */

int64_t tolvo_db_beginne(int64_t id, int64_t line, int64_t col);      /* "BEGIN" */
int64_t tolvo_db_bestätige(int64_t id, int64_t line, int64_t col);    /* "COMMIT" */
int64_t tolvo_db_rolle_zurück(int64_t id, int64_t line, int64_t col); /* "ROLLBACK" */

#ifdef __cplusplus
}
#endif
#endif
