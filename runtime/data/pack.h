// Internal interface of the pack module: archive entries in memory, the ZIP side (libzip) and
// the gzip side (zlib). Steps return "" or the failure text that follows "pack.<fn>: ".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

#include "os/datei_sys.h"

// Most bytes one call holds in memory as an archive, a stream, or the files read for one.
// Beyond it a call is refused: a small hostile archive must not fill the machine. Tests lower
// it to reach the guard with small data.
extern int64_t packMaxBytes;

// The failure text of a call that would hold more than packMaxBytes.
std::string packTooLargeText();
// The failure text of an entry whose data run past the size its archive declares.
std::string packBombText(std::string_view name);

// One archive entry: its name and content. The content either lies in `owned` (files read by
// the call) or is a view of a byte-string record the caller keeps alive.
struct PackEntry {
  std::string name;
  std::string_view data;
  DateiBuffer owned;
};

// ---- ZIP (pack_zip.cpp) ------------------------------------------------------------------------

// The archive of the entries in order: stored for level 0, else DEFLATE at the level (5 when
// none is given).
std::string packBuildZipBytes(const std::vector<PackEntry> &entries, int level, bool hasStufe,
                              DateiBuffer *out);

// A new map of the file entries of archive bytes (name -> boxed byte string), in central-
// directory order, every content read whole and checked; 0 with *err set on failure.
uintptr_t packZipBytesToMap(std::string_view archive, std::string *err);

// One entry of an archive's central directory, as this module sees it.
struct PackZipInfo {
  std::string name;
  uint64_t size = 0, compressed = 0;
  bool isDir = false;   // a name ending in "/" or marked as a folder
  bool isLink = false;  // marked as a symbolic link (Unix attributes)
  bool statFailed = false;
};
PackZipInfo packZipInfo(zip_t *za, zip_uint64_t i);
// The file entries of the archive file, without decompressing.
std::string packListZipFile(const std::string &path, std::vector<PackZipInfo> *out);
// Opens the archive file for reading; *size (when given) is its length in bytes.
std::string packOpenZipFile(const std::string &path, zip_t **za, uint64_t *size = nullptr);
// Refuses as damaged an archive whose entries cannot all lie side by side in its size: some
// of them share their data, as in an archive that makes much from little by pointing many
// directory records at the same bytes.
std::string packCheckDisjoint(const std::vector<PackZipInfo> &infos, uint64_t archiveSize);

// Failure texts of libzip: system errors as "op path: reason", the others as "zip: reason"
// (or "zip path: reason" for an archive file), those of one entry naming it.
std::string packZipError(zip_error_t *e, const std::string &path);
std::string packZipEntryError(zip_error_t *e, const std::string &name);
std::string packZipShortText(const std::string &name);

// Unpacks the archive file into the folder; *written counts the files written, also when a
// later entry fails (a refused entry fails with the Zip-Slip text).
std::string packExtractZipFile(const std::string &path, const std::string &folder,
                               int64_t *written);

// ---- gzip (pack_gzip.cpp) ----------------------------------------------------------------------

// One gzip member of the data: DEFLATE at the level (6 when none is given).
std::string packGzipBytes(std::string_view data, int level, bool hasStufe, DateiBuffer *out);
// The concatenated data of every member of a gzip stream.
std::string packGunzipBytes(std::string_view data, DateiBuffer *out);

// File to file, through fixed buffers: the same streams and the same failures as reading the
// source whole (within packMaxBytes), converting it with the two above and writing the result.
// The source is read from inFd; the result goes to outFd, or nowhere when outErr is already
// set. A failure to write is kept in outErr and the work goes on unwritten, so that a failure
// of the source or of the stream found later still outranks it. The return is the failure of
// the source or of the stream.
struct PackGzipFiles {
  int inFd;
  const std::string &inPath;
  int outFd;
  const std::string &outPath;
  std::string outErr;
};
std::string packGzipFile(PackGzipFiles *f, int level, bool hasStufe);
std::string packGunzipFile(PackGzipFiles *f);
