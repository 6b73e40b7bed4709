// Unpacking a ZIP archive file into a folder, with the guard against entries that lead out of
// it. The decision is lexical (the cleaned path must stay below the cleaned folder) and then
// physical: no entry is written through a symbolic link, neither one already below the folder
// nor one the archive itself brings. Link entries are written as plain files holding their link
// text, so the archive never makes a link anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/rt.h"
#include "data/pack.h"
#include "os/datei_sys.h"

namespace {
std::string slipText(const std::string &name) {
  return "Eintrag " + quoteText(name) + " zeigt aus dem Zielordner heraus (Zip-Slip) — Archiv nicht vertrauenswürdig";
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
bool packSicheresZiel(const std::string &folder, std::string name, std::vector<std::string> *below) {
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

  std::string run(int64_t *written) {
    zip_int64_t n = zip_get_num_entries(za_, 0);
    std::vector<PackZipInfo> infos;
    for (zip_int64_t i = 0; i < n; ++i) {
      infos.push_back(packZipInfo(za_, static_cast<zip_uint64_t>(i)));
      if (infos.back().statFailed) return packZipError(zip_get_error(za_), {});
      std::vector<std::string> below;
      if (infos.back().isLink && packSicheresZiel(folder_, infos.back().name, &below))
        links_.insert(joinParts(below, below.size()));
    }
    for (zip_int64_t i = 0; i < n; ++i) {
      const PackZipInfo &info = infos[static_cast<size_t>(i)];
      std::vector<std::string> below;
      if (!packSicheresZiel(folder_, info.name, &below) || throughArchiveLink(below)) return slipText(info.name);
      std::string err = info.isDir ? makeFolders(info.name, below, below.size(), nullptr)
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
  bool folderMade_ = false;

  bool throughArchiveLink(const std::vector<std::string> &below) const {
    for (size_t k = 1; k < below.size(); ++k)
      if (links_.count(joinParts(below, k)) != 0) return true;
    return false;
  }

  // Makes the first n elements below the folder (0755), refusing any that is a symbolic link;
  // *path is the path of the n-th.
  std::string makeFolders(const std::string &name, const std::vector<std::string> &below, size_t n, std::string *path) {
    std::string cur = folder_;
    if (!folderMade_) {
      if (std::string err = dateiMkdirAll(cur); !err.empty()) return err;
      folderMade_ = true;
    }
    for (size_t k = 0; k < n; ++k) {
      cur = joinPath(cur, below[k]);
      struct stat st;
      bool exists = dateiLstat(cur, &st) == 0;
      if (!exists) {
        if (::mkdir(cur.c_str(), 0755) == 0) continue;
        int e = errno;
        if (e != EEXIST || dateiLstat(cur, &st) != 0) return systemErrorText("mkdir", cur, e);
      }
      if (S_ISLNK(st.st_mode)) return slipText(name);
      if (!S_ISDIR(st.st_mode)) return systemErrorText("mkdir", cur, ENOTDIR);
    }
    if (path != nullptr) *path = cur;
    return {};
  }

  std::string writeFile(zip_uint64_t i, const PackZipInfo &info, const std::vector<std::string> &below) {
    std::string dir;
    size_t parents = below.empty() ? 0 : below.size() - 1;
    if (std::string err = makeFolders(info.name, below, parents, &dir); !err.empty()) return err;
    std::string path = below.empty() ? dir : joinPath(dir, below.back());
    // O_NOFOLLOW: a link in the file's own place is refused like one on the way.
    int fd = dateiOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ELOOP ? slipText(info.name) : systemErrorText("open", path, errno);
    std::string err = copyEntry(i, info, fd, path);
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
      for (std::string_view rest(buf, static_cast<size_t>(r)); err.empty() && !rest.empty();) {
        ssize_t w = ::write(fd, rest.data(), rest.size());
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) err = systemErrorText("write", path, errno);
        else rest.remove_prefix(static_cast<size_t>(w));
      }
    }
    if (err.empty() && total < info.size) err = packZipShortText(info.name);
    std::free(buf);
    zip_fclose(f);
    return err;
  }
};
}  // namespace

std::string packExtractZipFile(const std::string &path, const std::string &folder, int64_t *written) {
  zip_t *za;
  std::string err = packOpenZipFile(path, &za);
  if (!err.empty()) return err;
  err = Extractor(za, folder).run(written);
  zip_close(za);
  return err;
}
