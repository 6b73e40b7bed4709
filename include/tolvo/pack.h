/* Tolvo pack module: ZIP archives from files, folder trees or maps of byte strings, read back,
 * listed or unpacked into a folder; gzip streams of byte strings and files.
 *
 * Everything happens inside the call: an archive or stream is built or read whole in memory
 * (at most 1 GiB of it; more is refused) and a file is written only once its content is
 * complete. Paths are texts used unchanged; a null text or byte-string handle is empty.
 *
 * The level stufe counts only when argCount reaches its position (third argument of
 * zip_erstelle, zip_aus_ordner and gzip_datei, second of zip_von_bytes and gzip) and must lie
 * between 0 and 9. Without it ZIP entries are deflated at level 5 and gzip streams at 6; 0
 * stores ZIP entries and writes gzip streams of stored blocks. ZIP entries carry only name,
 * method and content (DOS time and date 0, no attributes, no folder entries); gzip streams are
 * one member with modification time 0, no name, and operating system 255.
 *
 * A failure raises "pack.<function>: ..." (file system errors as "op path: reason") and
 * returns 0 or the null handle. */
#ifndef TOLVO_PACK_H
#define TOLVO_PACK_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- ZIP ---- */

/* Writes an archive of the files named by dateienH (a list of boxed texts), each entry named
 * by its file's base name; two equal base names are refused. */
int64_t tolvo_pack_zip_erstelle(uintptr_t zielH, uintptr_t dateienH, int64_t stufe, int8_t argCount,
                                int64_t line, int64_t col);
/* Writes an archive of every file below the folder, named by its path relative to it, in
 * depth-first lexical order. Symbolic links are read through to their files, never followed
 * into folders (a link to a folder fails as a read error). */
int64_t tolvo_pack_zip_aus_ordner(uintptr_t zielH, uintptr_t ordnerH, int64_t stufe,
                                  int8_t argCount, int64_t line, int64_t col);
/* The archive bytes of a map name -> boxed byte string, in the map's order (a handle that is
 * not a map gives an archive without entries). */
uintptr_t tolvo_pack_zip_von_bytes(uintptr_t mapH, int64_t stufe, int8_t argCount, int64_t line,
                                   int64_t col);
/* The file entries of archive bytes as a new map name -> boxed byte string, in archive order,
 * every content checked against its CRC-32 (a repeated name keeps its first place and its last
 * content). */
uintptr_t tolvo_pack_zip_zu_bytes(uintptr_t bytesH, int64_t line, int64_t col);
/* Unpacks the archive file into the folder and returns the number of files written. Folders
 * are made 0755, files 0666 (before the umask). An entry is refused with the Zip-Slip message,
 * ending the call, when its name (backslashes read as "/") is absolute, leaves the folder once
 * cleaned, or passes through a symbolic link: one already in the folder or a link entry of the
 * archive. Link entries are written as files holding their link text. Entries written before a
 * failure stay. */
int64_t tolvo_pack_zip_entpacke(uintptr_t quelleH, uintptr_t zielordnerH, int64_t line,
                                int64_t col);
/* The file entries of the archive file, as a list of maps {"name": text, "größe": ganz,
 * "komprimiert": ganz} (boxed values); nothing is decompressed. */
uintptr_t tolvo_pack_zip_einträge(uintptr_t quelleH, int64_t line, int64_t col);

/* ---- gzip ---- */

/* One gzip member of the bytes. */
uintptr_t tolvo_pack_gzip(uintptr_t bytesH, int64_t stufe, int8_t argCount, int64_t line,
                          int64_t col);
/* The data of a gzip stream of one or more members, each checked (header, CRC-32, length) and
 * concatenated. */
uintptr_t tolvo_pack_entgzip(uintptr_t bytesH, int64_t line, int64_t col);
/* The same on files: the target is written whole (0644 when created). */
int64_t tolvo_pack_gzip_datei(uintptr_t quelleH, uintptr_t zielH, int64_t stufe, int8_t argCount,
                              int64_t line, int64_t col);
int64_t tolvo_pack_entgzip_datei(uintptr_t quelleH, uintptr_t zielH, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
