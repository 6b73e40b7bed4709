/* Tolvo umgebung module: the process environment, command-line arguments, working folder, user
 * and program folder, the system's names, and immediate exit.
 *
 * Variables and the working folder belong to the whole process: a change is seen by every later
 * call of every module and by child processes. Names keep their case. A null handle reads as
 * the empty text; every text result is a new record. Only the functions with a source position
 * raise; a system error reads "op path: reason". */
#ifndef TOLVO_UMGEBUNG_H
#define TOLVO_UMGEBUNG_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Variables ---- */

/* The value of a set variable (also when empty) with *outHas = 1; unset: 0 and *outHas = 0. */
uintptr_t tolvo_umgebung_wert(uintptr_t nameH, int8_t *outHas);
/* The value when the variable is set, even to ""; otherwise a new copy of the default. */
uintptr_t tolvo_umgebung_wert_oder(uintptr_t nameH, uintptr_t defH);
/* A new map of every variable to a new text of its value, in the system's order (which may
 * change from call to call); a name held twice keeps its first value. */
uintptr_t tolvo_umgebung_alle(void);
/* Sets the variable; returns 0. An empty name raises "umgebung.setze: leerer Variablenname
 * nicht erlaubt"; a name with "=" or a NUL byte, or a value with a NUL byte, raises
 * "umgebung.setze: setenv: invalid argument". */
int64_t tolvo_umgebung_setze(uintptr_t nameH, uintptr_t valH, int64_t line, int64_t col);
/* Removes the variable; returns 0 and ignores every failure. */
int64_t tolvo_umgebung_entferne(uintptr_t nameH);

/* ---- Process ---- */

/* The command-line arguments without the program name: a list of new texts. */
uintptr_t tolvo_umgebung_argumente(void);
/* The working folder; raises "umgebung.arbeitsverzeichnis: getcwd: reason". */
uintptr_t tolvo_umgebung_arbeitsverzeichnis(int64_t line, int64_t col);
/* Changes the working folder of the whole process; returns 0; raises
 * "umgebung.wechsle_in: chdir PATH: reason". */
int64_t tolvo_umgebung_wechsle_in(uintptr_t pathH, int64_t line, int64_t col);
/* "linux". */
uintptr_t tolvo_umgebung_betriebssystem(void);
/* "amd64". */
uintptr_t tolvo_umgebung_architektur(void);
/* The login name of the process's user id from the user database; raises
 * "umgebung.benutzer: kann nicht ermittelt werden: DETAIL". */
uintptr_t tolvo_umgebung_benutzer(int64_t line, int64_t col);
/* The value of HOME; unset or empty raises "umgebung.benutzer_ordner: kann nicht ermittelt
 * werden: $HOME is not defined". */
uintptr_t tolvo_umgebung_benutzer_ordner(int64_t line, int64_t col);
/* The folder of the running executable, links resolved; raises
 * "umgebung.programm_ordner: kann nicht ermittelt werden: DETAIL". */
uintptr_t tolvo_umgebung_programm_ordner(int64_t line, int64_t col);
/* Ends the process at once with the low 8 bits of code as its status: no handlers run, no
 * collector statistics line is written. */
__attribute__((noreturn)) void tolvo_umgebung_beende(int64_t code);

#ifdef __cplusplus
}
#endif
#endif
