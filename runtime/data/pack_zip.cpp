// ZIP archives for the pack module, through libzip: building archive bytes, reading them into a
// map, listing an archive file. libzip writes the current time into every entry and, for no
// entries, no archive at all; both are mended here in the bytes it gives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/listmap.h"
#include "core/werte.h"
#include "data/pack.h"
#include "os/datei_sys.h"
#include "tolvo/wert.h"

namespace {
uint32_t le16(const char *p) {
  auto *u = reinterpret_cast<const unsigned char *>(p);
  return static_cast<uint32_t>(u[0] | u[1] << 8);
}
uint32_t le32(const char *p) {
  auto *u = reinterpret_cast<const unsigned char *>(p);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
         static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}
uint64_t le64(const char *p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// libzip's texts begin with a capital ("Not a zip archive"); ours continue lower-case, as the
// system's reasons do. Abbreviations ("CRC error") stay.
std::string lowerFirst(std::string s) {
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'a' && s[1] <= 'z')
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// The end record of an archive without entries.
constexpr char emptyArchive[22] = {'P', 'K', 5, 6};

// Sets the DOS time and date of every entry, in its local header and in the central
// directory, to 0. The bytes are libzip's own just written: one disk, no archive comment.
bool clearDosTimes(char *p, size_t len) {
  if (len < 22 || le32(p + len - 22) != 0x06054b50) return false;
  const char *end = p + len - 22;
  uint64_t count = le16(end + 10), cd = le32(end + 16);
  if (count == 0xFFFF || cd == 0xFFFFFFFF) {
    if (len < 42 || le32(end - 20) != 0x07064b50) return false;
    uint64_t z64 = le64(end - 20 + 8);
    if (z64 + 56 > len || le32(p + z64) != 0x06064b50) return false;
    count = le64(p + z64 + 32);
    cd = le64(p + z64 + 48);
  }
  uint64_t q = cd;
  for (uint64_t i = 0; i < count; ++i) {
    if (q + 46 > len || le32(p + q) != 0x02014b50) return false;
    std::memset(p + q + 12, 0, 4);
    uint64_t local = le32(p + q + 42);
    if (local + 30 > len || le32(p + local) != 0x04034b50) return false;
    std::memset(p + local + 10, 0, 4);
    q += 46 + le16(p + q + 28) + le16(p + q + 30) + le16(p + q + 32);
  }
  return true;
}

// Copies what libzip wrote into its buffer source to out.
std::string takeWritten(zip_source_t *src, DateiBuffer *out) {
  zip_stat_t st;
  if (zip_source_stat(src, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return packZipError(zip_source_error(src), {});
  if (st.size > static_cast<uint64_t>(packMaxBytes)) return packTooLargeText();
  if (!out->reserve(st.size)) return "zip: out of memory";
  if (zip_source_open(src) != 0) return packZipError(zip_source_error(src), {});
  zip_int64_t n = zip_source_read(src, out->data, st.size);
  zip_source_close(src);
  if (n < 0 || static_cast<uint64_t>(n) != st.size) return packZipError(zip_source_error(src), {});
  out->len = st.size;
  return clearDosTimes(out->data, out->len) ? std::string()
                                            : "zip: unexpected layout of the written archive";
}

std::string addEntries(zip_t *za, const std::vector<PackEntry> &entries, int level, bool hasStufe) {
  zip_int32_t method = hasStufe && level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  zip_uint32_t flags = hasStufe ? static_cast<zip_uint32_t>(level) : 5;
  for (const PackEntry &e : entries) {
    zip_source_t *s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    zip_int64_t i = s == nullptr ? -1 : zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_GUESS);
    if (i < 0) {
      if (s != nullptr) zip_source_free(s);
      return packZipError(zip_get_error(za), {});
    }
    auto idx = static_cast<zip_uint64_t>(i);
    if (zip_set_file_compression(za, idx, method, flags) != 0 ||
        zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_DOS, 0) != 0 ||
        zip_file_set_mtime(za, idx, 0, 0) != 0)
      return packZipError(zip_get_error(za), {});
  }
  return {};
}

// Reads the whole content of entry i (n bytes by the directory) into dst.
std::string readEntry(zip_t *za, zip_uint64_t i, const std::string &name, char *dst, uint64_t n) {
  zip_file_t *f = zip_fopen_index(za, i, 0);
  if (f == nullptr) return packZipEntryError(zip_get_error(za), name);
  uint64_t got = 0;
  std::string err;
  while (got < n) {
    zip_int64_t r = zip_fread(f, dst + got, n - got);
    if (r <= 0) {
      err = r < 0 ? packZipEntryError(zip_file_get_error(f), name) : packZipShortText(name);
      break;
    }
    got += static_cast<uint64_t>(r);
  }
  if (err.empty()) {
    // One byte more: reaching the end checks the CRC-32, and data beyond the size are refused.
    char extra;
    zip_int64_t r = zip_fread(f, &extra, 1);
    if (r < 0) err = packZipEntryError(zip_file_get_error(f), name);
    if (r > 0) err = packBombText(name);
  }
  zip_fclose(f);
  return err;
}
}  // namespace

std::string packZipError(zip_error_t *e, const std::string &path) {
  int code = zip_error_code_zip(e);
  if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0) {
    const char *op = code == ZIP_ER_SEEK    ? "seek"
                     : code == ZIP_ER_OPEN  ? "open"
                     : code == ZIP_ER_WRITE ? "write"
                                            : "read";
    return systemErrorText(op, path.empty() ? std::string_view("zip") : std::string_view(path),
                           zip_error_code_system(e));
  }
  zip_error_t plain;
  zip_error_init_with_code(&plain, code);
  std::string text = lowerFirst(zip_error_strerror(&plain));
  zip_error_fini(&plain);
  return path.empty() ? "zip: " + text : "zip " + path + ": " + text;
}

std::string packZipEntryError(zip_error_t *e, const std::string &name) {
  zip_error_t plain;
  zip_error_init_with_code(&plain, zip_error_code_zip(e));
  std::string text =
      "zip: entry " + quoteText(name) + ": " + lowerFirst(zip_error_strerror(&plain));
  zip_error_fini(&plain);
  return text;
}

std::string packZipShortText(const std::string &name) {
  return "zip: entry " + quoteText(name) + ": data shorter than its declared size";
}

PackZipInfo packZipInfo(zip_t *za, zip_uint64_t i) {
  PackZipInfo info;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, i, 0, &st) != 0) {
    info.statFailed = true;
    return info;
  }
  info.name = st.name != nullptr ? st.name : "";
  info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  info.compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0) {
    if (opsys == ZIP_OPSYS_UNIX) {
      mode_t mode = attr >> 16;
      info.isDir = S_ISDIR(mode);
      info.isLink = S_ISLNK(mode);
    } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
               opsys == ZIP_OPSYS_VFAT || opsys == ZIP_OPSYS_OS_2) {
      info.isDir = (attr & 0x10) != 0;  // the MS-DOS folder attribute
    }
  }
  if (!info.name.empty() && info.name.back() == '/') info.isDir = true;
  return info;
}

std::string packCheckDisjoint(const std::vector<PackZipInfo> &infos, uint64_t archiveSize) {
  // The least an entry takes: its local header and its directory record without their names
  // and extras, and its compressed data; then the end record.
  uint64_t need = 22;
  for (const PackZipInfo &info : infos) {
    uint64_t add = 30 + 46 + info.compressed;
    if (add < info.compressed || need + add < need || need + add > archiveSize)
      return "zip: Einträge überlappen einander — Archiv beschädigt oder nicht vertrauenswürdig";
    need += add;
  }
  return {};
}

std::string packOpenZipFile(const std::string &path, zip_t **za, uint64_t *size) {
  *za = nullptr;
  int fd = dateiOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemErrorText("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return systemErrorText("stat", path, e);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return systemErrorText("read", path, EISDIR);
  }
  // libzip opens an empty file as an archive without entries; it holds no end record.
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    ::close(fd);
    return "zip " + path + ": not a zip archive";
  }
  if (size != nullptr) *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : UINT64_MAX;
  FILE *fp = ::fdopen(fd, "rb");
  if (fp == nullptr) {
    int e = errno;
    ::close(fd);
    return systemErrorText("open", path, e);
  }
  zip_error_t er;
  zip_error_init(&er);
  zip_source_t *src = zip_source_filep_create(fp, 0, -1, &er);
  if (src == nullptr) {
    ::fclose(fp);
  } else if ((*za = zip_open_from_source(src, ZIP_RDONLY, &er)) == nullptr) {
    zip_source_free(src);  // closes the file
  }
  std::string err = *za == nullptr ? packZipError(&er, path) : std::string();
  zip_error_fini(&er);
  return err;
}

std::string packBuildZipBytes(const std::vector<PackEntry> &entries, int level, bool hasStufe,
                              DateiBuffer *out) {
  if (entries.empty()) {
    if (!out->reserve(sizeof emptyArchive)) return "zip: out of memory";
    std::memcpy(out->data, emptyArchive, sizeof emptyArchive);
    out->len = sizeof emptyArchive;
    return {};
  }
  zip_error_t er;
  zip_error_init(&er);
  zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &er);
  zip_t *za = src == nullptr ? nullptr : zip_open_from_source(src, ZIP_TRUNCATE, &er);
  if (za == nullptr) {
    std::string err = packZipError(&er, {});
    if (src != nullptr) zip_source_free(src);
    zip_error_fini(&er);
    return err;
  }
  zip_error_fini(&er);
  zip_source_keep(src);  // the written bytes are read from it after the archive is closed
  std::string err = addEntries(za, entries, level, hasStufe);
  if (err.empty() && zip_close(za) != 0) err = packZipError(zip_get_error(za), {});
  else if (err.empty()) za = nullptr;
  if (za != nullptr) zip_discard(za);
  if (err.empty()) err = takeWritten(src, out);
  zip_source_free(src);
  return err;
}

uintptr_t packZipBytesToMap(std::string_view archive, std::string *err) {
  // libzip reads no bytes as an archive without entries; they hold no end record.
  if (archive.empty()) {
    *err = "zip: not a zip archive";
    return 0;
  }
  zip_error_t er;
  zip_error_init(&er);
  zip_source_t *src = zip_source_buffer_create(archive.data(), archive.size(), 0, &er);
  zip_t *za = src == nullptr ? nullptr : zip_open_from_source(src, ZIP_RDONLY, &er);
  if (za == nullptr) {
    *err = packZipError(&er, {});
    if (src != nullptr) zip_source_free(src);
    zip_error_fini(&er);
    return 0;
  }
  zip_error_fini(&er);
  zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<PackZipInfo> infos;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n && err->empty(); ++i) {
    infos.push_back(packZipInfo(za, static_cast<zip_uint64_t>(i)));
    if (infos.back().statFailed) *err = packZipError(zip_get_error(za), {});
    if (!infos.back().isDir) total += infos.back().size;
    // Checked before anything is read: the directory's sizes bound what reading may bring.
    if (total > static_cast<uint64_t>(packMaxBytes)) *err = packTooLargeText();
  }
  if (err->empty()) *err = packCheckDisjoint(infos, archive.size());
  uintptr_t m = err->empty() ? mapCreate() : 0;
  for (zip_int64_t i = 0; i < n && err->empty(); ++i) {
    const PackZipInfo &info = infos[static_cast<size_t>(i)];
    if (info.isDir) continue;
    char *dst;
    uintptr_t b = registerBytesUninit(static_cast<int64_t>(info.size), &dst);
    uintptr_t box = b == 0 ? 0 : tolvo_wert_bytes(b);
    if (box == 0) {
      *err = "zip: out of memory";
      break;
    }
    *err = readEntry(za, static_cast<zip_uint64_t>(i), info.name, dst, info.size);
    if (err->empty()) mapSet(m, registerString(info.name), listElemHandle, box);
  }
  zip_close(za);
  keepReachable(m);
  return err->empty() ? m : 0;
}

std::string packListZipFile(const std::string &path, std::vector<PackZipInfo> *out) {
  zip_t *za;
  std::string err = packOpenZipFile(path, &za);
  if (!err.empty()) return err;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    PackZipInfo info = packZipInfo(za, static_cast<zip_uint64_t>(i));
    if (info.statFailed) {
      err = packZipError(zip_get_error(za), path);
      break;
    }
    if (!info.isDir) out->push_back(std::move(info));
  }
  zip_close(za);
  return err;
}
