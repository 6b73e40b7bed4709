// The file module: the exported datei functions, their messages and the records they make.
// The system work is in datei_sys.cpp.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/ausgabe.h"
#include "core/listmap.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/kalender.h"
#include "core/reserve.h"
#include "core/werte.h"
#include "os/datei_sys.h"
#include "text/graphem.h"
#include "tolvo/datei.h"

namespace {
// Bytes read at a time when lines are made as the file is read.
constexpr size_t dateiPieceSize = size_t{1} << 20;

std::string dateiPath(uintptr_t h) { return std::string(lookupString(h)); }

// Raises "datei.<fn>: <detail>" when detail is not empty; true when it was.
bool dateiOk(const char *fn, const std::string &detail, int64_t line, int64_t col) {
  if (detail.empty()) return true;
  raiseErrorf(line, col, "datei.{}: {}", fn, detail);
  return false;
}

void dateiMapPut(uintptr_t m, const char *key, uintptr_t box) {
  uintptr_t k = registerString(key);
  mapSet(m, k, listElemHandle, box);
}

// The folder check of reading as text; false after raising.
bool dateiNotFolder(const char *fn, const std::string &path, int64_t line, int64_t col) {
  struct stat st;
  if (dateiStat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    raiseErrorf(line, col, "datei.{}: Pfad ist ein Verzeichnis, keine Datei: {}", fn, path);
    return false;
  }
  return true;
}

int64_t dateiLookup(const char *fn, uintptr_t pathH, struct stat *st, int64_t line, int64_t col) {
  std::string path = dateiPath(pathH);
  if (dateiStat(path, st) == 0) return 1;
  dateiOk(fn, systemErrorText("stat", path, errno), line, col);
  return 0;
}

// ---- Reading --------------------------------------------------------------------------------

// A large regular file is read straight into its text or byte-string record, an unscanned
// block that a read may fill, made present in bulk first: no second copy of the file is made or
// held. Its size is only a guess, so a file that turns out shorter or longer (or a record that
// cannot be had) gives 0 with *err empty, and the caller reads it the plain way. A read failure
// sets *err.
uintptr_t dateiReadIntoRecord(const std::string &path, bool asBytes, std::string *err) {
  struct stat st;
  if (dateiStat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < static_cast<off_t>(dateiPieceSize) || st.st_size >= (int64_t{1} << 31) ||
      st.st_size >= maxRecordBytes())
    return 0;
  char *dst;
  int64_t n = static_cast<int64_t>(st.st_size);
  uintptr_t t = asBytes ? registerBytesUninit(n, &dst) : registerStringUninit(n, &dst);
  if (t == 0) return 0;
  gcPopulateBlock(dst, static_cast<size_t>(n));
  bool fits;
  *err = dateiReadExact(path, dst, static_cast<size_t>(n), &fits);
  if (err->empty() && fits) return t;
  // Nothing else has seen the record.
  gcFree(reinterpret_cast<void *>(t));
  return 0;
}
}  // namespace

extern "C" uintptr_t tolvo_datei_inhalt(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::string path = dateiPath(pathH), err;
  if (!dateiNotFolder("inhalt", path, line, col)) return 0;
  DateiBuffer buf;
  uintptr_t t = dateiReadIntoRecord(path, false, &err);
  if (t == 0 && err.empty()) err = dateiReadAll(path, buf);
  if (!err.empty()) {
    raiseErrorf(line, col, "datei.inhalt: kann nicht gelesen werden: {}", err);
    return 0;
  }
  if (!textValidUtf8(t != 0 ? lookupString(t) : buf.view())) {
    raiseErrorf(line, col, "datei.inhalt: Datei ist nicht gültiges UTF-8: {}", path);
    return 0;
  }
  return t != 0 ? t : registerString(buf.view());
}

// The lines are made while the file is read, a piece at a time, so no copy of the whole file
// is held: every line is checked and becomes its text record once. A piece always ends just
// after a line feed, so no character is split between pieces. A read failure outranks bad
// UTF-8, so reading goes on to the end after a bad piece, making no more lines.
extern "C" uintptr_t tolvo_datei_zeilen(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::string path = dateiPath(pathH);
  if (!dateiNotFolder("zeilen", path, line, col)) return 0;
  DateiPieceReader in;
  std::string err = in.open(path);
  DateiBuffer buf;
  uintptr_t list = listCreate();
  bool valid = true;
  for (size_t scanned = 0; err.empty();) {
    if (buf.cap - buf.len < dateiPieceSize / 2) {
      size_t cap = std::max(dateiPieceSize, buf.cap * 2);
      char *p = static_cast<char *>(std::realloc(buf.data, cap));
      if (p == nullptr) {
        err = systemErrorText("read", path, ENOMEM);
        break;
      }
      buf.data = p;
      buf.cap = cap;
    }
    size_t got;
    err = in.read(buf.data + buf.len, buf.cap - buf.len, &got);
    if (!err.empty() || got == 0) break;
    buf.len += got;
    // Up to the last line feed; a line longer than the buffer makes it grow.
    const void *lf = memrchr(buf.data + scanned, '\n', buf.len - scanned);
    scanned = buf.len;
    if (lf == nullptr) continue;
    size_t ended = static_cast<size_t>(static_cast<const char *>(lf) - buf.data) + 1;
    std::string_view piece(buf.data, ended);
    valid = valid && textValidUtf8(piece);
    if (valid) textAppendEndedLines(list, piece);
    std::memmove(buf.data, buf.data + ended, buf.len - ended);
    buf.len -= ended;
    scanned = buf.len;
  }
  if (!err.empty()) {
    raiseErrorf(line, col, "datei.zeilen: kann nicht gelesen werden: {}", err);
    return 0;
  }
  std::string_view last = buf.view();
  if (!valid || !textValidUtf8(last)) {
    raiseErrorf(line, col, "datei.zeilen: Datei ist nicht gültiges UTF-8: {}", path);
    return 0;
  }
  if (!last.empty()) listAppendSlot(list, listElemHandle, registerString(last));
  return list;
}

extern "C" uintptr_t tolvo_datei_bytes_inhalt(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::string path = dateiPath(pathH);
  struct stat st;
  if (dateiStat(path, &st) != 0) {
    dateiOk("bytes_inhalt", systemErrorText("stat", path, errno), line, col);
    return 0;
  }
  if (S_ISDIR(st.st_mode)) {
    raiseErrorf(line, col, "datei.bytes_inhalt: {} ist ein Ordner, keine Datei", quoteText(path));
    return 0;
  }
  std::string err;
  if (uintptr_t b = dateiReadIntoRecord(path, true, &err); b != 0 || !err.empty())
    return dateiOk("bytes_inhalt", err, line, col) ? b : 0;
  DateiBuffer buf;
  if (!dateiOk("bytes_inhalt", dateiReadAll(path, buf), line, col)) return 0;
  return registerBytes(buf.view());
}

// ---- Writing --------------------------------------------------------------------------------

extern "C" int64_t tolvo_datei_schreibe(uintptr_t pathH, uintptr_t contentH, int64_t line,
                                        int64_t col) {
  rtEnter();
  dateiOk("schreibe", dateiWriteFile(dateiPath(pathH), lookupString(contentH)), line, col);
  return 0;
}

extern "C" int64_t tolvo_datei_schreibe_bytes(uintptr_t pathH, uintptr_t bytesH, int64_t line,
                                              int64_t col) {
  rtEnter();
  dateiOk("schreibe_bytes", dateiWriteFile(dateiPath(pathH), lookupBytes(bytesH)), line, col);
  return 0;
}

extern "C" int64_t tolvo_datei_hänge_an(uintptr_t pathH, uintptr_t contentH, int64_t line,
                                        int64_t col) {
  rtEnter();
  dateiOk("hänge_an", dateiAppendFile(dateiPath(pathH), lookupString(contentH)), line, col);
  return 0;
}

// ---- Looking up -----------------------------------------------------------------------------

extern "C" int8_t tolvo_datei_existiert(uintptr_t pathH) {
  rtEnter();
  struct stat st;
  return dateiStat(dateiPath(pathH), &st) == 0 ? 1 : 0;
}

extern "C" int8_t tolvo_datei_ist_datei(uintptr_t pathH) {
  rtEnter();
  struct stat st;
  return dateiStat(dateiPath(pathH), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

extern "C" int8_t tolvo_datei_ist_ordner(uintptr_t pathH) {
  rtEnter();
  struct stat st;
  return dateiStat(dateiPath(pathH), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

extern "C" int64_t tolvo_datei_größe(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  struct stat st;
  if (!dateiLookup("größe", pathH, &st, line, col)) return 0;
  return static_cast<int64_t>(st.st_size);
}

extern "C" int64_t tolvo_datei_geändert_unix(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  struct stat st;
  if (!dateiLookup("geändert_unix", pathH, &st, line, col)) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

extern "C" uintptr_t tolvo_datei_geändert(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  struct stat st;
  if (!dateiLookup("geändert", pathH, &st, line, col)) return 0;
  ZeitInstant t;
  t.seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + zeitUnixEpochSeconds;
  t.nanos = static_cast<int32_t>(st.st_mtim.tv_nsec);
  t.offsetSeconds = 0;
  t.utc = true;
  return registerZeit(t);
}

// ---- Removing, copying, moving --------------------------------------------------------------

extern "C" int64_t tolvo_datei_lösche(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  dateiOk("lösche", dateiRemove(dateiPath(pathH)), line, col);
  return 0;
}

extern "C" int64_t tolvo_datei_kopiere(uintptr_t srcH, uintptr_t dstH, int64_t line, int64_t col) {
  rtEnter();
  std::string src = dateiPath(srcH), dst = dateiPath(dstH);
  DateiCopyStep where;
  std::string err = dateiCopyFile(src, dst, false, &where);
  if (err.empty()) return 0;
  switch (where) {
    case DateiCopyStep::source:
      raiseErrorf(line, col, "datei.kopiere: Quelle: {}", err);
      break;
    case DateiCopyStep::target:
      raiseErrorf(line, col, "datei.kopiere: Ziel: {}", err);
      break;
    case DateiCopyStep::copy:
      raiseErrorf(line, col, "datei.kopiere: {}", err);
      break;
    case DateiCopyStep::sameFile:
      raiseErrorf(line, col, "datei.kopiere: {} und {} sind dieselbe Datei", quoteText(src),
                  quoteText(dst));
      break;
  }
  return 0;
}

// The copy step of a move: the first error, or none.
static std::string copyFileForMove(const std::string &src, const std::string &dst) {
  DateiCopyStep where;
  return dateiCopyFile(src, dst, true, &where);
}

extern "C" int64_t tolvo_datei_verschiebe(uintptr_t srcH, uintptr_t dstH, int64_t line,
                                          int64_t col) {
  rtEnter();
  std::string src = dateiPath(srcH), dst = dateiPath(dstH);
  int renameErr = EINVAL;
  if (src.find('\0') == std::string::npos && dst.find('\0') == std::string::npos) {
    renameErr = dateiRename(src, dst);
    if (renameErr == 0) return 0;
    // The source goes only once its copy is complete and on disk.
    if (copyFileForMove(src, dst).empty() && dateiRemove(src).empty()) return 0;
  }
  raiseErrorf(line, col, "datei.verschiebe: {}",
              systemErrorText("rename", src + " " + dst, renameErr));
  return 0;
}

// ---- Folders --------------------------------------------------------------------------------

extern "C" int64_t tolvo_datei_erstelle_ordner(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  dateiOk("erstelle_ordner", dateiMkdir(dateiPath(pathH)), line, col);
  return 0;
}

extern "C" int64_t tolvo_datei_erstelle_ordner_rekursiv(uintptr_t pathH, int64_t line,
                                                        int64_t col) {
  rtEnter();
  dateiOk("erstelle_ordner_rekursiv", dateiMkdirAll(dateiPath(pathH)), line, col);
  return 0;
}

extern "C" int64_t tolvo_datei_lösche_ordner_rekursiv(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  struct stat st;
  if (!dateiLookup("lösche_ordner_rekursiv", pathH, &st, line, col)) return 0;
  dateiOk("lösche_ordner_rekursiv", dateiRemoveAll(dateiPath(pathH)), line, col);
  return 0;
}

extern "C" uintptr_t tolvo_datei_einträge(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::vector<DateiEntry> entries;
  if (!dateiOk("einträge", dateiListDir(dateiPath(pathH), false, entries), line, col)) return 0;
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const DateiEntry &e : entries) names.push_back(e.name);
  return textBuildListOfViews(names);
}

extern "C" uintptr_t tolvo_datei_einträge_mit_details(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::vector<DateiEntry> all;
  if (!dateiOk("einträge_mit_details", dateiListDir(dateiPath(pathH), true, all), line, col))
    return 0;
  std::vector<const DateiEntry *> entries;
  for (const DateiEntry &e : all)
    if (e.statOk) entries.push_back(&e);  // an entry that vanished meanwhile is left out
  if (entries.empty()) return listCreate();
  tolvoListObj *l;
  uintptr_t list = allocTypedList(listElemHandle, static_cast<int64_t>(entries.size()), &l);
  if (list == 0) return 0;
  // Each map goes into the reachable list's scanned slots before its contents are made.
  for (size_t i = 0; i < entries.size(); ++i) {
    const DateiEntry &e = *entries[i];
    uintptr_t m = mapCreate();
    l->dataPtr[i] = m;
    if (m == 0) continue;
    uintptr_t name = registerString(e.name);
    dateiMapPut(m, "name", boxedText(name));
    dateiMapPut(m, "ist_ordner", boxedBool(e.isDir));
    dateiMapPut(m, "größe", boxedGanz(e.size));
    dateiMapPut(m, "geändert_unix", boxedGanz(e.mtime));
  }
  return list;
}
