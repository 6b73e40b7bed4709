/* Tolvo prozess module: running other programs.
 *
 * listH is a list of texts: the program, then its arguments, passed unchanged (never through a
 * shell). A program name without "/" is looked up in the directories of our PATH; one with "/"
 * is a path, a relative one taken from the child's working folder. The child runs to its end
 * inside the call, in a process group of its own; its standard output and standard error are
 * collected whole (more than 1 GiB on either is refused). Nothing of a run (thread, descriptor,
 * zombie) outlives the call, and a child that stops reading its input never ends us by SIGPIPE.
 *
 * The options map (optsH) is read when argCount is at least 2 and the handle is not 0. Keys:
 * "arbeitsverzeichnis" (text: the child's working folder; with the inherited environment PWD is
 * set to its absolute path), "umgebung" (map of texts: the child's whole environment, names
 * keeping their case; empty: none at all), "eingabe" (text or bytes: standard input, else the
 * null device), "zeitlimit_ms" (ganz > 0: at the deadline the child's whole group is killed and
 * the call fails with "Zeitlimit %dms überschritten", even when a grandchild still holds the
 * output open), "stderr_zu_stdout" (bool: both streams into standard output, in the order
 * written).
 *
 * Exit code: the child's status 0-255, or -1 when a signal ended it. Failures (arguments,
 * options, a program or folder not found, the time limit) raise "prozess.<op>: ..." and return
 * 0. */
#ifndef TOLVO_PROZESS_H
#define TOLVO_PROZESS_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The standard output as a new text (unchanged, not tested for UTF-8). A non-zero exit code
 * raises "prozess.ausgabe: Befehl [prog args] mit exit-code N fehlgeschlagen: detail", the
 * detail being the standard error, or the standard output when that is empty, trimmed. */
uintptr_t tolvo_prozess_ausgabe(uintptr_t listH, uintptr_t optsH, int8_t argCount, int64_t line,
                                int64_t col);
/* The exit code; a non-zero one is no failure. */
int64_t tolvo_prozess_exit_code(uintptr_t listH, uintptr_t optsH, int8_t argCount, int64_t line,
                                int64_t col);
/* 1 when the exit code is 0. */
int8_t tolvo_prozess_erfolgreich(uintptr_t listH, uintptr_t optsH, int8_t argCount, int64_t line,
                                 int64_t col);
/* A new map: "stdout" and "stderr" as boxed texts (not tested for UTF-8; "stderr" empty with
 * "stderr_zu_stdout"), "exit_code" as a boxed ganz. */
uintptr_t tolvo_prozess_ausgeführt(uintptr_t listH, uintptr_t optsH, int8_t argCount, int64_t line,
                                   int64_t col);
/* The same with boxed byte strings. */
uintptr_t tolvo_prozess_ausgeführt_bytes(uintptr_t listH, uintptr_t optsH, int8_t argCount,
                                         int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
