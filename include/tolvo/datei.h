/* Tolvo datei module: whole files as text or bytes, appending, existence and kind tests, size
 * and modification time, removing, copying, moving, folders and listings.
 *
 * Paths are texts used unchanged (relative ones against the working directory); a null handle
 * is the empty path. A failure raises "datei.<function>: ..." with the system error as
 * "op path: reason" and returns 0, the null handle or false. Every call opens and closes what
 * it uses; nothing survives a call. */
#ifndef TOLVO_DATEI_H
#define TOLVO_DATEI_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Reading ---- */

/* The whole file as a new text; it must be valid UTF-8. */
uintptr_t tolvo_datei_inhalt(uintptr_t pathH, int64_t line, int64_t col);
/* The file's lines as a list of new texts, split like tolvo_text_zeilen. */
uintptr_t tolvo_datei_zeilen(uintptr_t pathH, int64_t line, int64_t col);
/* The whole file as a new byte string. */
uintptr_t tolvo_datei_bytes_inhalt(uintptr_t pathH, int64_t line, int64_t col);

/* ---- Writing ----
 * Writing replaces the file (created 0644 before the umask). Where it can, the new contents
 * go to a file beside the target that then replaces it, so a failed write leaves the old
 * contents intact; devices, pipes, hard-linked or foreign files and files in read-only
 * folders are written in place. */

/* Writes the bytes of the text (of the byte string); returns 0, or raises
 * "datei.schreibe: %v" ("datei.schreibe_bytes: %v") with the system error. */
int64_t tolvo_datei_schreibe(uintptr_t pathH, uintptr_t contentH, int64_t line, int64_t col);
int64_t tolvo_datei_schreibe_bytes(uintptr_t pathH, uintptr_t bytesH, int64_t line, int64_t col);
/* Writes the text at the end of the file, creating it when missing. */
int64_t tolvo_datei_hänge_an(uintptr_t pathH, uintptr_t contentH, int64_t line, int64_t col);

/* ---- Looking up (links followed; never raise) ---- */

int8_t tolvo_datei_existiert(uintptr_t pathH);  /* 1 when the path can be looked up */
int8_t tolvo_datei_ist_datei(uintptr_t pathH);  /* 1 for a regular file */
int8_t tolvo_datei_ist_ordner(uintptr_t pathH); /* 1 for a folder */
/* Size in bytes. */
int64_t tolvo_datei_größe(uintptr_t pathH, int64_t line, int64_t col);
/* Modification time in whole seconds since 1970-01-01 00:00:00 UTC. */
int64_t tolvo_datei_geändert_unix(uintptr_t pathH, int64_t line, int64_t col);
/* Modification time as a time value in UTC. */
uintptr_t tolvo_datei_geändert(uintptr_t pathH, int64_t line, int64_t col);

/* ---- Removing, copying, moving ---- */

/* Removes a file, a link or an empty folder. */
int64_t tolvo_datei_lösche(uintptr_t pathH, int64_t line, int64_t col);
/* Copies the contents into the target (created or truncated), which gets the source's
 * permission bits; copying a file onto itself is an error. */
int64_t tolvo_datei_kopiere(uintptr_t srcH, uintptr_t dstH, int64_t line, int64_t col);
/* Renames; across file systems copies, and removes the source once the copy is complete. */
int64_t tolvo_datei_verschiebe(uintptr_t srcH, uintptr_t dstH, int64_t line, int64_t col);

/* ---- Folders ---- */

/* Makes one folder (0755); its parent must exist and the path must not. */
int64_t tolvo_datei_erstelle_ordner(uintptr_t pathH, int64_t line, int64_t col);
/* Makes the folder and every missing parent; an existing folder is no error. */
int64_t tolvo_datei_erstelle_ordner_rekursiv(uintptr_t pathH, int64_t line, int64_t col);
/* Removes an existing path with everything below it, not following links inside; a path
 * whose last element is "." or ".." is refused. */
int64_t tolvo_datei_lösche_ordner_rekursiv(uintptr_t pathH, int64_t line, int64_t col);
/* The entry names (without "." and ".."), sorted by bytes, as a list of new texts. */
uintptr_t tolvo_datei_einträge(uintptr_t pathH, int64_t line, int64_t col);
/* A list of maps sorted by name: "name" (text), "ist_ordner" (bool), "größe" and
 * "geändert_unix" (ganz) as boxed values, of the entries themselves (links not followed). */
uintptr_t tolvo_datei_einträge_mit_details(uintptr_t pathH, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
