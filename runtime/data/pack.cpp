// The pack module: the exported ZIP and gzip functions, their arguments and messages, and the
// files and folder trees read for an archive. The formats are in pack_zip.cpp, pack_entpacke.cpp
// and pack_gzip.cpp.
#include "core/lazy.h"
#include "data/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#include "core/ausgabe.h"
#include "core/fdio.h"
#include "core/listmap.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/werte.h"
#include "os/datei_sys.h"
#include "tolvo/pack.h"

int64_t packMaxBytes = int64_t{1} << 30;

std::string packTooLargeText() {
  int64_t mib = packMaxBytes >> 20;
  std::string limit = mib >= 1024 && mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB"
                                                     : std::to_string(mib) + " MiB";
  return "Daten größer als " + limit +
         " — abgelehnt (Archive und gzip-Daten werden ganz im Speicher gehalten)";
}

std::string packBombText(std::string_view name) {
  return "Eintrag " + quoteText(name) +
         " ist größer als im Archiv angegeben — Archiv beschädigt oder nicht vertrauenswürdig";
}

namespace {
// Kind names of this module's messages; anything that is not a boxed value is "nichts".
const char *packTypeName(const boxedValuePayload *b) {
  static const char *const names[] = {"nichts", "ganz",  "komma", "dezimal", "wahrheit",
                                      "text",   "liste", "karte", "Bytes"};
  if (b == nullptr) return "nichts";
  return b->inner <= IVBytes ? names[b->inner] : "?";
}

// Raises "pack.<fn>: <detail>" when detail is not empty; true when it was.
bool packOk(const char *fn, const std::string &detail, int64_t line, int64_t col) {
  if (detail.empty()) return true;
  raiseErrorf(line, col, "pack.{}: {}", fn, detail);
  return false;
}

// The level when the program gave one (*level -1 otherwise); false after raising.
bool packResolveStufe(const char *fn, int64_t stufe, bool hasStufe, int *level, int64_t line,
                      int64_t col) {
  *level = -1;
  if (!hasStufe) return true;
  if (stufe < 0 || stufe > 9) {
    raiseErrorf(line, col, "pack.{}: stufe muss zwischen 0 und 9 liegen, bekam {}", fn, stufe);
    return false;
  }
  *level = static_cast<int>(stufe);
  return true;
}

bool isRecordOf(uintptr_t h, uint32_t want) {
  uint32_t tag;
  return tagOfHandle(h, &tag) && tag == want;
}

// The paths of a list of boxed texts (a handle that is not a list is an empty list).
bool packReadFileList(const char *fn, uintptr_t listH, std::vector<std::string> *paths,
                      int64_t line, int64_t col) {
  if (!isRecordOf(listH, tolvoTagListe)) return true;
  const tolvoListObj *l = listObj(listH);
  for (int64_t i = 0; i < l->len; ++i) {
    const boxedValuePayload *b =
        l->elemKind == listElemHandle ? lookupBoxedValue(l->dataPtr[i]) : nullptr;
    if (b == nullptr || b->inner != IVText) {
      raiseErrorf(line, col, "pack.{}: Element {} muss text sein, bekam {}", fn, i,
                  packTypeName(b));
      return false;
    }
    paths->emplace_back(lookupString(b->textHandle));
  }
  return true;
}

// Entries of a map name -> boxed byte string, viewing the map's records.
bool packReadMapBytes(const char *fn, uintptr_t mapH, std::vector<PackEntry> *entries, int64_t line,
                      int64_t col) {
  if (!isRecordOf(mapH, tolvoTagKarte)) return true;
  const tolvoMapObj *m = mapObj(mapH);
  for (int64_t i = 0; i < m->len; ++i) {
    std::string_view key = lookupString(m->keys[i]);
    const boxedValuePayload *b = boxedOfSlot(TypedItem{m->elemKind, m->values[i]});
    if (b == nullptr || b->inner != IVBytes) {
      raiseErrorf(line, col, "pack.{}: Eintrag {} muss Bytes sein, bekam {}", fn, quoteText(key),
                  packTypeName(b));
      return false;
    }
    entries->push_back(PackEntry{std::string(key), lookupBytes(b->bytesHandle), {}});
  }
  return true;
}

// Reads a file whole, refused once it passes room bytes: at once when its size says so, else
// as soon as more has arrived, so an endless source (a device, a pipe) costs no more than the
// limit. openNonblocking keeps a pipe without a writer from holding the open up; reading
// blocks as usual afterwards.
std::string packReadBounded(const std::string &path, int64_t room, bool openNonblocking,
                            DateiBuffer *out) {
  int fd = dateiOpen(path, O_RDONLY | O_CLOEXEC | (openNonblocking ? O_NONBLOCK : 0));
  if (fd < 0) return systemErrorText("open", path, errno);
  if (openNonblocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const size_t most =
      static_cast<size_t>(std::max<int64_t>(room, 0)) + 1;  // one byte more shows the excess
  size_t want = 64 * 1024;
  struct stat st;
  std::string err;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (st.st_size > room) err = packTooLargeText();
    want = static_cast<size_t>(st.st_size) + 1;
  }
  while (err.empty()) {
    if (out->len == out->cap &&
        !out->reserve(std::min(most, std::max({want, out->cap * 2, size_t{64 * 1024}})))) {
      err = systemErrorText("read", path, ENOMEM);
      break;
    }
    ssize_t n = fdRead(fd, out->data + out->len, out->cap - out->len);
    if (n < 0) err = systemErrorText("read", path, errno);
    if (n <= 0) break;
    out->len += static_cast<size_t>(n);
    if (out->len >= most) err = packTooLargeText();
  }
  ::close(fd);
  return err;
}

// Reads a file whole into a new entry, keeping the call's total within the limit.
std::string packReadEntry(const std::string &path, std::string name, bool openNonblocking,
                          std::vector<PackEntry> *entries, int64_t *total) {
  DateiBuffer buf;
  if (std::string err = packReadBounded(path, packMaxBytes - *total, openNonblocking, &buf);
      !err.empty())
    return err;
  *total += static_cast<int64_t>(buf.len);
  entries->push_back(PackEntry{std::move(name), buf.view(), std::move(buf)});
  return {};
}

// The last element of a path; trailing "/" ignored, "." for the empty path, "/" for the root.
std::string baseName(const std::string &path) {
  if (path.empty()) return ".";
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  size_t slash = path.rfind('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1,
                     end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

bool packCollectFiles(const char *fn, const std::vector<std::string> &paths,
                      std::vector<PackEntry> *entries, int64_t line, int64_t col) {
  std::set<std::string> names;
  int64_t total = 0;
  for (const std::string &path : paths) {
    std::string name = baseName(path);
    if (!names.insert(name).second) {
      raiseErrorf(
          line, col,
          "pack.{}: zwei Dateien mit gleichem Namen {} — Einträge im ZIP müssen eindeutig sein", fn,
          quoteText(name));
      return false;
    }
    if (!packOk(fn, packReadEntry(path, name, false, entries, &total), line, col)) return false;
  }
  return true;
}

// Depth first, each folder's entries in byte order of their names. A link is never entered as
// a folder: it is read, and one to a folder fails as a read error. What is neither a file nor
// a link (a pipe, a socket, a device) is left out: it has no contents to keep, and reading it
// could wait for ever.
std::string walkFolder(const std::string &dir, const std::string &prefix,
                       std::vector<PackEntry> *entries, int64_t *total) {
  std::vector<DateiEntry> listing;
  if (std::string err = dateiListDir(dir, false, listing); !err.empty()) return err;
  for (const DateiEntry &d : listing) {
    std::string path = (dir == "/" ? "" : dir) + "/" + d.name, name = prefix + d.name;
    std::string err;
    struct stat st;
    if (d.isDir) {
      err = walkFolder(path, name + "/", entries, total);
    } else if (dateiLstat(path, &st) != 0) {
      err = systemErrorText("lstat", path, errno);
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      err = packReadEntry(path, name, S_ISLNK(st.st_mode), entries, total);
    }
    if (!err.empty()) return err;
  }
  return {};
}

bool packCollectFolder(const char *fn, const std::string &ordner, std::vector<PackEntry> *entries,
                       int64_t line, int64_t col) {
  struct stat st;
  if (dateiStat(ordner, &st) != 0)
    return packOk(fn, systemErrorText("stat", ordner, errno), line, col);
  if (!S_ISDIR(st.st_mode)) {
    raiseErrorf(line, col, "pack.{}: {} ist kein Ordner", fn, quoteText(ordner));
    return false;
  }
  // Paths in messages read "folder/name", without doubled slashes.
  size_t end = ordner.find_last_not_of('/');
  int64_t total = 0;
  return packOk(
      fn,
      walkFolder(end == std::string::npos ? "/" : ordner.substr(0, end + 1), "", entries, &total),
      line, col);
}

// Builds the archive and writes it to the path; the target is untouched unless it is complete.
int64_t packWriteZip(const char *fn, uintptr_t zielH, const std::vector<PackEntry> &entries,
                     int level, int64_t line, int64_t col) {
  DateiBuffer zip;
  if (!packOk(fn, packBuildZipBytes(entries, level, level >= 0, &zip), line, col)) return 0;
  packOk(fn, dateiWriteFile(std::string(lookupString(zielH)), zip.view()), line, col);
  return 0;
}

uintptr_t packNewBytes(const char *fn, const DateiBuffer &buf, int64_t line, int64_t col) {
  uintptr_t h = registerBytes(buf.view());
  if (h == 0) raiseErrorf(line, col, "pack.{}: {}", fn, systemReason(ENOMEM));
  return h;
}

// gzip_datei and entgzip_datei stream the source into a temporary file beside the target, put
// in place only once complete, so neither file is held in memory. The failures are those of
// reading the source whole, converting it and writing the result, in that order. False, with
// nothing done, for a target that could only be written in place (a device, a file of another
// owner or with more names, perhaps the source itself): it is written from the whole result,
// so that a failure still leaves it untouched.
struct PackFdCloses {
  int fd;
  ~PackFdCloses() { ::close(fd); }
};

bool packStreamFile(const char *fn, uintptr_t quelleH, uintptr_t zielH, bool compress, int level,
                    int64_t line, int64_t col) {
  std::string src(lookupString(quelleH)), dst(lookupString(zielH));
  int fd = dateiOpen(src, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return !packOk(fn, systemErrorText("open", src, errno), line, col);
  PackFdCloses closes{fd};
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > packMaxBytes)
    return !packOk(fn, packTooLargeText(), line, col);
  DateiReplacement *begun = nullptr;
  std::string openErr = dateiReplaceBegin(dst, 0644, &begun, false);
  if (openErr.empty() && begun == nullptr) return false;
  std::unique_ptr<DateiReplacement, void (*)(DateiReplacement *)> target(begun,
                                                                         dateiReplaceAbandon);
  PackGzipFiles f{fd, src, begun != nullptr ? dateiReplaceFd(begun) : -1, dst, openErr};
  std::string err = compress ? packGzipFile(&f, level, level >= 0) : packGunzipFile(&f);
  if (err.empty()) err = f.outErr;
  if (err.empty()) err = dateiReplaceCommit(target.release());
  packOk(fn, err, line, col);
  return true;
}

// A file read whole for gzip_datei and entgzip_datei.
bool packReadSource(const char *fn, uintptr_t quelleH, DateiBuffer *buf, int64_t line,
                    int64_t col) {
  return packOk(fn, packReadBounded(std::string(lookupString(quelleH)), packMaxBytes, false, buf),
                line, col);
}
}  // namespace

// ---- ZIP ------------------------------------------------------------------------------------

extern "C" int64_t tolvo_pack_zip_erstelle(uintptr_t zielH, uintptr_t dateienH, int64_t stufe,
                                           int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.zip_erstelle", line, col)) return 0;
  const char *fn = "zip_erstelle";
  int level;
  std::vector<std::string> paths;
  std::vector<PackEntry> entries;
  if (!packResolveStufe(fn, stufe, argCount >= 3, &level, line, col) ||
      !packReadFileList(fn, dateienH, &paths, line, col) ||
      !packCollectFiles(fn, paths, &entries, line, col))
    return 0;
  return packWriteZip(fn, zielH, entries, level, line, col);
}

extern "C" int64_t tolvo_pack_zip_aus_ordner(uintptr_t zielH, uintptr_t ordnerH, int64_t stufe,
                                             int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.zip_aus_ordner", line, col)) return 0;
  const char *fn = "zip_aus_ordner";
  int level;
  std::vector<PackEntry> entries;
  if (!packResolveStufe(fn, stufe, argCount >= 3, &level, line, col) ||
      !packCollectFolder(fn, std::string(lookupString(ordnerH)), &entries, line, col))
    return 0;
  return packWriteZip(fn, zielH, entries, level, line, col);
}

extern "C" uintptr_t tolvo_pack_zip_von_bytes(uintptr_t mapH, int64_t stufe, int8_t argCount,
                                              int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.zip_von_bytes", line, col)) return 0;
  const char *fn = "zip_von_bytes";
  int level;
  std::vector<PackEntry> entries;
  if (!packResolveStufe(fn, stufe, argCount >= 2, &level, line, col) ||
      !packReadMapBytes(fn, mapH, &entries, line, col))
    return 0;
  DateiBuffer zip;
  bool ok = packOk(fn, packBuildZipBytes(entries, level, level >= 0, &zip), line, col);
  // The entries view the map's byte strings up to here.
  keepReachable(mapH);
  return ok ? packNewBytes(fn, zip, line, col) : 0;
}

extern "C" uintptr_t tolvo_pack_zip_zu_bytes(uintptr_t bytesH, int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.zip_zu_bytes", line, col)) return 0;
  std::string err;
  uintptr_t m = packZipBytesToMap(lookupBytes(bytesH), &err);
  keepReachable(bytesH);
  return packOk("zip_zu_bytes", err, line, col) ? m : 0;
}

extern "C" int64_t tolvo_pack_zip_entpacke(uintptr_t quelleH, uintptr_t zielordnerH, int64_t line,
                                           int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.zip_entpacke", line, col)) return 0;
  int64_t written = 0;
  std::string err = packExtractZipFile(std::string(lookupString(quelleH)),
                                       std::string(lookupString(zielordnerH)), &written);
  return packOk("zip_entpacke", err, line, col) ? written : 0;
}

extern "C" uintptr_t tolvo_pack_zip_einträge(uintptr_t quelleH, int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.zip_einträge", line, col)) return 0;
  std::vector<PackZipInfo> infos;
  if (!packOk("zip_einträge", packListZipFile(std::string(lookupString(quelleH)), &infos), line,
              col))
    return 0;
  uintptr_t list = listCreate();
  for (const PackZipInfo &info : infos) {
    uintptr_t m = mapCreate();
    // Each new record goes into a scanned slot of the map before the next one is made.
    mapSet(m, registerString("name"), listElemHandle, boxedText(registerString(info.name)));
    mapSet(m, registerString("größe"), listElemHandle, boxedGanz(static_cast<int64_t>(info.size)));
    mapSet(m, registerString("komprimiert"), listElemHandle,
           boxedGanz(static_cast<int64_t>(info.compressed)));
    listAppendSlot(list, listElemHandle, m);
  }
  return list;
}

// ---- gzip -----------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_pack_gzip(uintptr_t bytesH, int64_t stufe, int8_t argCount, int64_t line,
                                     int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.gzip", line, col)) return 0;
  int level;
  if (!packResolveStufe("gzip", stufe, argCount >= 2, &level, line, col)) return 0;
  DateiBuffer out;
  bool ok = packOk("gzip", packGzipBytes(lookupBytes(bytesH), level, level >= 0, &out), line, col);
  keepReachable(bytesH);
  return ok ? packNewBytes("gzip", out, line, col) : 0;
}

extern "C" uintptr_t tolvo_pack_entgzip(uintptr_t bytesH, int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.entgzip", line, col)) return 0;
  DateiBuffer out;
  bool ok = packOk("entgzip", packGunzipBytes(lookupBytes(bytesH), &out), line, col);
  keepReachable(bytesH);
  return ok ? packNewBytes("entgzip", out, line, col) : 0;
}

extern "C" int64_t tolvo_pack_gzip_datei(uintptr_t quelleH, uintptr_t zielH, int64_t stufe,
                                         int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.gzip_datei", line, col)) return 0;
  const char *fn = "gzip_datei";
  int level;
  if (!packResolveStufe(fn, stufe, argCount >= 3, &level, line, col) ||
      packStreamFile(fn, quelleH, zielH, true, level, line, col))
    return 0;
  DateiBuffer in;
  DateiBuffer out;
  if (!packReadSource(fn, quelleH, &in, line, col) ||
      !packOk(fn, packGzipBytes(in.view(), level, level >= 0, &out), line, col))
    return 0;
  packOk(fn, dateiWriteFile(std::string(lookupString(zielH)), out.view()), line, col);
  return 0;
}

extern "C" int64_t tolvo_pack_entgzip_datei(uintptr_t quelleH, uintptr_t zielH, int64_t line,
                                            int64_t col) {
  rtEnter();
  if (!lazyRequire(lazyPack, "pack.entgzip_datei", line, col)) return 0;
  const char *fn = "entgzip_datei";
  if (packStreamFile(fn, quelleH, zielH, false, -1, line, col)) return 0;
  DateiBuffer in;
  DateiBuffer out;
  if (!packReadSource(fn, quelleH, &in, line, col) ||
      !packOk(fn, packGunzipBytes(in.view(), &out), line, col))
    return 0;
  packOk(fn, dateiWriteFile(std::string(lookupString(zielH)), out.view()), line, col);
  return 0;
}
