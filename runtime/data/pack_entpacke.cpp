// Unpacking a ZIP archive file into a folder, with the guard against entries that lead out of
// it. The decision is lexical (the cleaned path must stay below the cleaned folder) and then
// physical: no entry is written through a symbolic link, neither one already below the folder
// nor one the archive itself brings. Every entry is walked from a descriptor of the folder, one
// element at a time, so someone writing in the folder meanwhile cannot swap a folder on the way
// for a link. Link entries are written as plain files holding their link text, so the archive
// never makes a link anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/ausgabe.h"
#include "core/fdio.h"
#include "core/fehler.h"
#include "core/paths.h"
#include "data/pack.h"
#include "os/datei_sys.h"

namespace {
std::string slipText(const std::string &name) {
  return "Eintrag " + quoteText(name) +
         " zeigt aus dem Zielordner heraus (Zip-Slip) — Archiv nicht vertrauenswürdig";
}

// The elements of a cleaned path ("." and "/" have none).
std::vector<std::string> pathParts(const std::string &cleaned) {
  std::vector<std::string> out;
  size_t i = cleaned[0] == '/' ? 1 : 0;
  if (cleaned == ".") return out;
  while (i < cleaned.size()) {
    size_t j = std::min(cleaned.find('/', i), cleaned.size());
    out.push_back(cleaned.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string joinPath(const std::string &dir, const std::string &part) {
  if (dir == ".") return part;
  if (dir == "/") return "/" + part;
  return dir + "/" + part;
}

std::string joinParts(const std::vector<std::string> &parts, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) out += (k > 0 ? "/" : "") + parts[k];
  return out;
}

// The elements of the entry's target path below the cleaned folder; false when the name is
// absolute or its cleaned path leaves the folder (the folder itself is allowed).
bool packSicheresZiel(const std::string &folder, std::string name,
                      std::vector<std::string> *below) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name[0] == '/') return false;
  std::vector<std::string> f = pathParts(folder), p = pathParts(pathClean(folder + "/" + name));
  if (p.size() < f.size() || !std::equal(f.begin(), f.end(), p.begin())) return false;
  below->assign(p.begin() + static_cast<std::ptrdiff_t>(f.size()), p.end());
  return below->empty() || (*below)[0] != "..";
}

class Extractor {
 public:
  Extractor(zip_t *za, const std::string &folder) : za_(za), folder_(pathClean(folder)) {}
  Extractor(const Extractor &) = delete;
  Extractor &operator=(const Extractor &) = delete;
  ~Extractor() {
    if (rootFd_ >= 0) ::close(rootFd_);
  }

  std::string run(uint64_t archiveSize, int64_t *written) {
    zip_int64_t n = zip_get_num_entries(za_, 0);
    std::vector<PackZipInfo> infos;
    for (zip_int64_t i = 0; i < n; ++i) {
      infos.push_back(packZipInfo(za_, static_cast<zip_uint64_t>(i)));
      if (infos.back().statFailed) return packZipError(zip_get_error(za_), {});
      std::vector<std::string> below;
      if (infos.back().isLink && packSicheresZiel(folder_, infos.back().name, &below))
        links_.insert(joinParts(below, below.size()));
    }
    if (std::string err = packCheckDisjoint(infos, archiveSize); !err.empty()) return err;
    for (zip_int64_t i = 0; i < n; ++i) {
      const PackZipInfo &info = infos[static_cast<size_t>(i)];
      std::vector<std::string> below;
      if (!packSicheresZiel(folder_, info.name, &below) || throughArchiveLink(below))
        return slipText(info.name);
      std::string err = info.isDir ? makeFolders(info.name, below)
                                   : writeFile(static_cast<zip_uint64_t>(i), info, below);
      if (!err.empty()) return err;
      if (!info.isDir) ++*written;
    }
    return {};
  }

 private:
  zip_t *za_;
  std::string folder_;
  std::set<std::string> links_;  // where the archive's link entries go, below the folder
  int rootFd_ = -1;

  std::string makeFolders(const std::string &name, const std::vector<std::string> &below) {
    int fd = -1;
    std::string err = openFolders(name, below, below.size(), &fd, nullptr);
    if (fd >= 0) ::close(fd);
    return err;
  }

  bool throughArchiveLink(const std::vector<std::string> &below) const {
    for (size_t k = 1; k < below.size(); ++k)
      if (links_.count(joinParts(below, k)) != 0) return true;
    return false;
  }

  // The target folder, made with its parents when missing, opened once for the whole run; a
  // link on the way is followed only as the file writers follow one.
  std::string openRoot() {
    if (rootFd_ >= 0) return {};
    return dateiMkdirAll(folder_, &rootFd_);
  }

  // Walks the first n elements below the folder one at a time, each opened from the descriptor
  // of the one before without following a link, and makes the missing ones (0755). Nothing
  // can be swapped for a link between the check and the use: the check is the open itself.
  // *fd (the caller closes it) and *path are those of the n-th.
  std::string openFolders(const std::string &name, const std::vector<std::string> &below, size_t n,
                          int *fd, std::string *path) {
    if (std::string err = openRoot(); !err.empty()) return err;
    int cur = ::fcntl(rootFd_, F_DUPFD_CLOEXEC, 0);
    if (cur < 0) return systemErrorText("open", folder_, errno);
    std::string curPath = folder_;
    for (size_t k = 0; k < n; ++k) {
      const char *part = below[k].c_str();
      curPath = joinPath(curPath, below[k]);
      if (::mkdirat(cur, part, 0755) != 0 && errno != EEXIST) {
        int e = errno;
        ::close(cur);
        return systemErrorText("mkdir", curPath, e);
      }
      int next = ::openat(cur, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int e = errno;
      struct stat st;
      bool link =
          next < 0 && ::fstatat(cur, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(cur);
      if (link) return slipText(name);
      if (next < 0) return systemErrorText("mkdir", curPath, e == ELOOP ? ENOTDIR : e);
      cur = next;
    }
    *fd = cur;
    if (path != nullptr) *path = curPath;
    return {};
  }

  // Opens the entry's file in the open folder for writing: made anew (0666 under the umask),
  // or an existing plain file truncated through its own descriptor. A link in its place is
  // refused; anything else there (a pipe, a device, a file with further names) is replaced,
  // so no byte goes into a file outside the folder.
  std::string openTarget(int dirFd, const std::string &file, const std::string &path,
                         const std::string &name, int *out) {
    for (int tries = 0; tries < 8; ++tries) {
      *out =
          ::openat(dirFd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (*out >= 0) return {};
      if (errno != EEXIST) return systemErrorText("open", path, errno);
      struct stat st;
      if (::fstatat(dirFd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone again
      if (S_ISLNK(st.st_mode)) return slipText(name);
      if (S_ISDIR(st.st_mode)) return systemErrorText("open", path, EISDIR);
      if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
        int fd = ::openat(dirFd, file.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat now;
        if (fd >= 0 && ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink == 1 &&
            now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
          if (::ftruncate(fd, 0) == 0) {
            *out = fd;
            return {};
          }
          int e = errno;
          ::close(fd);
          return systemErrorText("open", path, e);
        }
        if (fd >= 0) ::close(fd);
        else if (errno == ELOOP) return slipText(name);
        else if (errno != ENOENT && errno != ENXIO) return systemErrorText("open", path, errno);
        continue;  // changed meanwhile: look again
      }
      if (::unlinkat(dirFd, file.c_str(), 0) != 0 && errno != ENOENT)
        return systemErrorText("open", path, errno);
    }
    return systemErrorText("open", path, EEXIST);
  }

  std::string writeFile(zip_uint64_t i, const PackZipInfo &info,
                        const std::vector<std::string> &below) {
    std::string dir;
    int dirFd = -1;
    size_t parents = below.empty() ? 0 : below.size() - 1;
    if (std::string err = openFolders(info.name, below, parents, &dirFd, &dir); !err.empty())
      return err;
    // A name naming the folder itself ("./") is opened as the folder and fails as one.
    std::string file = below.empty() ? "." : below.back(),
                path = below.empty() ? dir : joinPath(dir, below.back());
    int fd = -1;
    std::string err = openTarget(dirFd, file, path, info.name, &fd);
    ::close(dirFd);
    if (!err.empty()) return err;
    err = copyEntry(i, info, fd, path);
    if (::close(fd) != 0 && err.empty()) err = systemErrorText("close", path, errno);
    return err;
  }

  // Decompresses entry i into fd; data beyond the declared size are refused on arrival.
  std::string copyEntry(zip_uint64_t i, const PackZipInfo &info, int fd, const std::string &path) {
    zip_file_t *f = zip_fopen_index(za_, i, 0);
    if (f == nullptr) return packZipEntryError(zip_get_error(za_), info.name);
    static constexpr size_t chunk = 64 * 1024;
    char *buf = static_cast<char *>(std::malloc(chunk));
    std::string err = buf == nullptr ? "zip: out of memory" : "";
    uint64_t total = 0;
    while (err.empty()) {
      zip_int64_t r = zip_fread(f, buf, chunk);
      if (r < 0) err = packZipEntryError(zip_file_get_error(f), info.name);
      if (r <= 0) break;
      total += static_cast<uint64_t>(r);
      if (total > info.size) {
        err = packBombText(info.name);
        break;
      }
      if (int e = fdWriteAll(fd, {buf, static_cast<size_t>(r)}))
        err = systemErrorText("write", path, e);
    }
    if (err.empty() && total < info.size) err = packZipShortText(info.name);
    std::free(buf);
    zip_fclose(f);
    return err;
  }
};
}  // namespace

std::string packExtractZipFile(const std::string &path, const std::string &folder,
                               int64_t *written) {
  zip_t *za;
  uint64_t size = 0;
  std::string err = packOpenZipFile(path, &za, &size);
  if (!err.empty()) return err;
  err = Extractor(za, folder).run(size, written);
  zip_close(za);
  return err;
}
