// POSIX side of the file module: whole-file reads into plain buffers, the walk along a path
// that the writers take, safe replacement of a file's contents, copying, moving, recursive
// removal and creation, and folder listings.
#include "os/datei_sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/fdio.h"
#include "core/fehler.h"
#include "core/paths.h"
#include "core/readfile.h"

namespace {
bool hasNul(const std::string &p) { return p.find('\0') != std::string::npos; }

std::string sysErr(const char *op, std::string_view path, int err) {
  return systemErrorText(op, path, err);
}

// Where a write lands: an open folder (opened as a path only) and the name in it. The name is
// never a link once found (it may be missing), and every later step is taken relative to the
// folder with O_NOFOLLOW, so a link swapped in meanwhile makes the step fail instead of being
// followed. plain: the empty path, "/" or one ending in "/", left to the system's open (it
// fails).
struct WriteTarget {
  int dirFd = AT_FDCWD;
  std::string name;
  bool plain = false;
  WriteTarget() = default;
  WriteTarget(const WriteTarget &) = delete;
  WriteTarget &operator=(const WriteTarget &) = delete;
  ~WriteTarget() {
    if (dirFd >= 0) ::close(dirFd);
  }
};

// A descriptor closed on every way out: also when an error text cannot be made and throws.
struct OwnedFd {
  int fd;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(const OwnedFd &) = delete;
  OwnedFd &operator=(const OwnedFd &) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes it now; the close's result.
  int close() {
    int r = ::close(fd);
    fd = -1;
    return r;
  }
};

// A temporary file of ours beside a target, closed and removed on every way out (an error text
// that cannot be made throws) unless it has been renamed over the target.
struct TempBeside {
  const WriteTarget &t;
  std::string name;  // empty once renamed or removed
  OwnedFd fd{-1};
  explicit TempBeside(const WriteTarget &target) : t(target) {}
  TempBeside(const TempBeside &) = delete;
  TempBeside &operator=(const TempBeside &) = delete;
  ~TempBeside() { remove(); }
  void remove() {
    if (fd.fd >= 0) fd.close();
    if (!name.empty()) ::unlinkat(t.dirFd, name.c_str(), 0);
    name.clear();
  }
};

// The system's protection of sticky world-writable folders (/tmp), applied whatever it is set
// to: there only a link of the caller or of the folder's owner is followed. Without it a link
// that another user plants would lead the caller's write to a file of the link's choosing.
bool mayFollowLink(int dirFd, const struct stat &link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir;
  if (::fstat(dirFd, &dir) != 0) return false;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return dir.st_uid == link.st_uid;
}

// How a walk treats the path's last name: follows it where it is a link (a write's target),
// leaves it unlooked-at (the name a folder or a rename makes), or makes it and every missing
// folder before it.
enum class WalkLast { follow, keep, makeFolders };

// A name still to walk: where it ends in the caller's path (for messages), and whether a link's
// text brought it.
struct WalkName {
  std::string name;
  size_t end;
  bool fromLink;
};

// Pushes the names of p onto todo, the first one last; each ends at end, or (from the caller's
// path) where it ends in p.
void pushNames(std::vector<WalkName> &todo, std::string_view p, bool fromLink, size_t end) {
  for (size_t j = p.size(); j > 0;) {
    while (j > 0 && p[j - 1] == '/') --j;
    size_t i = j;
    while (i > 0 && p[i - 1] != '/') --i;
    if (i < j) todo.push_back({std::string(p.substr(i, j - i)), fromLink ? end : j, fromLink});
    j = i;
  }
}

int openRootOrCwd(bool root) {
  return ::openat(AT_FDCWD, root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Walks path one name at a time from the working folder or the root, as the system's lookup
// does (".." is the physical parent, a relative link text counts from the link's folder, at
// most 40 links), but follows a link only where mayFollowLink allows it: a link anywhere on the
// way, not just the last one, could lead the caller into a folder of another user's choosing.
// Each name is opened as a path without following it, so the link checked is the one read.
// Leaves t.dirFd the folder of the last name and t.name that name ("." when there is none);
// 0 or the errno a system call on the path would report, with *shown (when given) the length
// of the caller's path up to the name that failed.
int walkPath(const std::string &path, WalkLast mode, WriteTarget &t, size_t *shown = nullptr) {
  size_t ignored;
  if (shown == nullptr) shown = &ignored;
  *shown = path.size();
  if (hasNul(path)) return EINVAL;
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  if (path.empty()) {
    if (mode != WalkLast::follow) return ENOENT;
    t.plain = true;  // left to the system's open, which fails
    return 0;
  }
  std::vector<WalkName> todo;
  pushNames(todo, path, false, 0);
  bool slashEnd = path.back() == '/';
  t.dirFd = openRootOrCwd(path[0] == '/');
  if (t.dirFd < 0) return errno;
  t.name = ".";
  for (int links = 0; !todo.empty();) {
    WalkName n = std::move(todo.back());
    todo.pop_back();
    *shown = n.end;
    bool last = todo.empty();
    if (last && mode == WalkLast::keep) {
      t.name = slashEnd ? n.name + "/" : std::move(n.name);  // the system's check for a folder
      return 0;
    }
    if (last && mode == WalkLast::follow && slashEnd) {
      t.name = n.name + "/";
      t.plain = true;
      return 0;
    }
    if (n.name == "." && !last) continue;
    int fd = ::openat(t.dirFd, n.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && last && mode == WalkLast::follow) {
      t.name = std::move(n.name);
      return 0;
    }
    // A folder someone else makes meanwhile is as good as ours.
    if (fd < 0 && errno == ENOENT && mode == WalkLast::makeFolders && !n.fromLink &&
        (::mkdirat(t.dirFd, n.name.c_str(), 0755) == 0 || errno == EEXIST))
      fd = ::openat(t.dirFd, n.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // Making folders, a name a link leads to is not made: the link's name already exists.
    if (fd < 0)
      return mode == WalkLast::makeFolders && n.fromLink && errno == ENOENT ? EEXIST : errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      int e = errno;
      ::close(fd);
      return e;
    }
    if (S_ISDIR(st.st_mode) || (last && !S_ISLNK(st.st_mode))) {
      if (last && mode == WalkLast::follow) {
        ::close(fd);
        t.name = std::move(n.name);
        return 0;
      }
      if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        return ENOTDIR;
      }
      ::close(t.dirFd);
      t.dirFd = fd;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      ::close(fd);
      return ENOTDIR;
    }
    char buf[PATH_MAX];
    ssize_t len = -1;
    if (++links > 40) errno = ELOOP;
    else if (!mayFollowLink(t.dirFd, st)) errno = EACCES;
    else if ((len = ::readlinkat(fd, "", buf, sizeof buf)) >= static_cast<ssize_t>(sizeof buf))
      len = -1, errno = ENAMETOOLONG;
    else if (len == 0) len = -1, errno = ENOENT;
    int e = errno;
    ::close(fd);
    if (len < 0) return e;
    std::string_view text(buf, static_cast<size_t>(len));
    if (text[0] == '/') {
      ::close(t.dirFd);
      t.dirFd = openRootOrCwd(true);
      if (t.dirFd < 0) return errno;
    }
    if (last) slashEnd = text.back() == '/';
    pushNames(todo, text, true, n.end);
  }
  // Nothing left to name ("/", or a link to it): the folder itself.
  if (mode == WalkLast::follow) t.plain = true;
  return 0;
}

// Where a write to path lands; 0 or the errno an open would report.
int findWriteTarget(const std::string &path, WriteTarget &t) {
  return walkPath(path, WalkLast::follow, t);
}

int openTarget(const WriteTarget &t, int flags, mode_t mode) {
  for (;;) {
    int fd = ::openat(t.dirFd, t.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// A file bind-mounted on its own (as containers mount /etc/hosts) cannot be renamed over.
bool isMountRoot(const WriteTarget &t) {
  struct statx sx;
  if (::statx(t.dirFd, t.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0)
    return false;
  return (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// A new temporary file beside the target with the given mode; false when none can be made
// (the caller then writes in place). Callers pass no more than the file will end with, so no
// reader ever gets in early.
bool makeTempBeside(mode_t mode, TempBeside &temp) {
  const WriteTarget &t = temp.t;
  std::string base = t.name;
  if (base.size() > 200) base.resize(200);  // room for the suffix within the name limit
  for (int tries = 0; tries < 16; ++tries) {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != sizeof r)
      r ^= static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL + tries;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(r));
    std::string name = "." + base + suffix;
    // O_EXCL: never reuse another file.
    int fd =
        ::openat(t.dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp.fd.fd = fd;
      temp.name = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The NUL-separated names of a file's extended attributes; false when they cannot be listed
// (a file system without them has none).
bool listXattrs(int fd, std::vector<char> &names) {
  for (int tries = 0; tries < 8; ++tries) {
    ssize_t n = ::flistxattr(fd, nullptr, 0);
    if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) n = 0;
    if (n <= 0) {
      names.clear();
      return n == 0;
    }
    names.resize(static_cast<size_t>(n));
    n = ::flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

bool hasName(const std::vector<char> &names, const char *name) {
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
    if (std::strcmp(names.data() + at, name) == 0) return true;
  return false;
}

// Gives the temporary file the extended attributes (ACLs, user attributes) of the file it
// replaces, and only those; false when that cannot be done. File capabilities are left behind:
// a write into the old file would have dropped them too.
bool copyXattrs(const WriteTarget &t, const struct stat &st, int to) {
  OwnedFd held(openTarget(t, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
  int from = held.fd;
  if (from < 0) return false;
  struct stat fst;
  std::vector<char> want, have, value;
  bool ok = ::fstat(from, &fst) == 0 && fst.st_dev == st.st_dev && fst.st_ino == st.st_ino &&
            listXattrs(from, want) && listXattrs(to, have);
  // What the new file got from its folder (a default ACL) and the old one did not have; a
  // security label is the system's to give.
  for (size_t at = 0; ok && at < have.size(); at += std::strlen(have.data() + at) + 1) {
    const char *name = have.data() + at;
    if (std::strncmp(name, "security.", 9) != 0 && !hasName(want, name))
      ok = ::fremovexattr(to, name) == 0;
  }
  for (size_t at = 0; ok && at < want.size(); at += std::strlen(want.data() + at) + 1) {
    const char *name = want.data() + at;
    if (std::strcmp(name, "security.capability") == 0) continue;
    ssize_t n = -1;
    for (int tries = 0; tries < 8 && n < 0; ++tries) {
      n = ::fgetxattr(from, name, nullptr, 0);
      if (n < 0) break;
      value.resize(static_cast<size_t>(n));
      n = ::fgetxattr(from, name, value.data(), value.size());
      if (n < 0 && errno != ERANGE) break;
    }
    if (n < 0) {
      ok = errno == ENODATA;  // removed meanwhile
      continue;
    }
    ok = ::fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) == 0;
  }
  return ok;
}

// Gives the open temporary file the group (best effort; the owner is ours either way), the
// extended attributes and the permission bits of the file it replaces; false when the
// attributes or bits cannot be carried over. The group goes first, since changing it may clear
// set-id bits; the bits go last, so that an ACL's mask is the old file's too.
bool takeOverAttributes(int fd, const WriteTarget &t, const struct stat &st) {
  if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) errno = 0;
  return copyXattrs(t, st, fd) && ::fchmod(fd, st.st_mode & 07777) == 0;
}

// Opens with create and truncate, writes everything and closes; "" or "op path: reason".
std::string writeInPlace(const WriteTarget &t, const std::string &path, std::string_view bytes) {
  OwnedFd fd(openTarget(t, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd.fd < 0) return sysErr("open", path, errno);
  if (int e = fdWriteAll(fd.fd, bytes)) return sysErr("write", path, e);
  if (fd.close() != 0) return sysErr("close", path, errno);
  return {};
}

// Where the temporary-file replacement is safe: the target is missing, or a regular file
// with one link that we own and that is not a mount point; and its folder is writable. Tells
// whether (and with which stat) an existing file's attributes are to be kept.
bool replaceable(const WriteTarget &t, bool &exists, struct stat &st) {
  if (t.plain) return false;
  exists = ::fstatat(t.dirFd, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !(S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid()))
    return false;
  if (exists && isMountRoot(t)) return false;
  // A file we may not write is not replaced behind its permissions: the plain open reports it.
  if (exists && ::faccessat(t.dirFd, t.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  return ::faccessat(t.dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// Copies everything from in to out; the first failure, naming src or dst. *where turns to the
// copy step once the target is open.
std::string copyBytes(int in, int out, const std::string &src, const std::string &dst,
                      DateiCopyStep *where) {
  *where = DateiCopyStep::copy;
  static constexpr size_t chunk = 1 << 20;
  std::unique_ptr<char, decltype(&std::free)> buf(static_cast<char *>(std::malloc(chunk)),
                                                  &std::free);
  std::string err = buf == nullptr ? sysErr("read", src, ENOMEM) : std::string();
  while (err.empty()) {
    ssize_t n = fdRead(in, buf.get(), chunk);
    if (n < 0) err = sysErr("read", src, errno);
    if (n <= 0) break;
    if (int e = fdWriteAll(out, {buf.get(), static_cast<size_t>(n)})) err = sysErr("write", dst, e);
  }
  return err;
}

// The copy straight into the target, created or truncated. A new file gets the source's
// permission bits once complete (owner-only until then, so a private source is never readable
// through the copy); an existing one keeps its own.
std::string copyInPlace(int in, const struct stat &sst, const WriteTarget &t,
                        const std::string &src, const std::string &dst, bool durable,
                        DateiCopyStep *where) {
  *where = DateiCopyStep::target;
  struct stat pre;
  bool existed = ::fstatat(t.dirFd, t.name.c_str(), &pre, t.plain ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  OwnedFd held(openTarget(t, O_RDWR | O_CREAT, 0600));
  int out = held.fd;
  if (out < 0) return sysErr("open", dst, errno);
  struct stat dst_st;
  if (::fstat(out, &dst_st) == 0 && dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
    *where = DateiCopyStep::sameFile;
    return "same file";
  }
  std::string err;
  if (S_ISREG(dst_st.st_mode) && ::ftruncate(out, 0) != 0) err = sysErr("truncate", dst, errno);
  if (err.empty()) err = copyBytes(in, out, src, dst, where);
  if (err.empty() && S_ISREG(dst_st.st_mode)) {
    if (!existed) (void)::fchmod(out, sst.st_mode & 0777);
    if (durable && ::fsync(out) != 0) err = sysErr("write", dst, errno);
  }
  if (held.close() != 0 && err.empty()) err = sysErr("close", dst, errno);
  return err;
}

// The copy into a temporary file beside the target, renamed over it once complete, so that a
// failure leaves the target as it was. False when the target cannot be replaced that way (the
// caller then copies in place); otherwise *err holds the outcome. The temporary file has its
// final mode before the first byte: the existing target's, or the source's for a new one.
bool copyThroughTemp(int in, const struct stat &sst, const WriteTarget &t, const std::string &src,
                     const std::string &dst, bool durable, DateiCopyStep *where, std::string *err) {
  bool exists = false;
  struct stat tst {};
  if (!replaceable(t, exists, tst)) return false;
  if (exists && tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) {
    *where = DateiCopyStep::sameFile;
    *err = "same file";
    return true;
  }
  TempBeside temp(t);
  if (!makeTempBeside(0600, temp)) return false;
  int out = temp.fd.fd;
  if (exists ? !takeOverAttributes(out, t, tst) : ::fchmod(out, sst.st_mode & 0777) != 0)
    return false;
  *err = copyBytes(in, out, src, dst, where);
  // An existing target is replaced only by data already on disk.
  if (err->empty() && (durable || exists) && ::fsync(out) != 0) *err = sysErr("write", dst, errno);
  if (temp.fd.close() != 0 && err->empty()) *err = sysErr("close", dst, errno);
  if (!err->empty()) return true;
  if (::renameat(t.dirFd, temp.name.c_str(), t.dirFd, t.name.c_str()) == 0) {
    temp.name.clear();
    return true;
  }
  int e = errno;
  *err = sysErr("write", dst, e);
  // Refused over a mount point: the complete copy goes into the target in place.
  if (e == EBUSY) {
    OwnedFd copy(::openat(t.dirFd, temp.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (copy.fd >= 0) *err = copyInPlace(copy.fd, sst, t, src, dst, durable, where);
  }
  return true;
}

// Names in the open folder dirFd (named dirPath in messages), not "." and ".."; "" or the
// error of the listing, with the names read until then.
std::string listNames(int dirFd, const std::string &dirPath, std::vector<std::string> &names) {
  int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  DIR *d = dup < 0 ? nullptr : ::fdopendir(dup);
  if (d == nullptr) {
    int e = errno;
    if (dup >= 0) ::close(dup);
    return sysErr("open", dirPath, e);
  }
  std::string err;
  for (;;) {
    errno = 0;
    struct dirent *ent = ::readdir(d);
    if (ent == nullptr) {
      if (errno != 0) err = sysErr("readdirent", dirPath, errno);
      break;
    }
    if (std::strcmp(ent->d_name, ".") != 0 && std::strcmp(ent->d_name, "..") != 0)
      names.emplace_back(ent->d_name);
  }
  ::closedir(d);
  return err;
}

// A folder on the way down a tree being removed: its name in the folder above, its identity,
// the names in it still to remove, and the length of its path in messages.
struct RemoveLevel {
  std::string name;
  dev_t dev;
  ino_t ino;
  std::vector<std::string> names;
  size_t next;
  size_t pathLen;
};

bool isFolder(int fd, const RemoveLevel &level) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == level.dev && st.st_ino == level.ino;
}

// The folder above cur, which must be the one levels.back() remembers: through "..", or else
// (the folder was moved meanwhile) again from top by the remembered names, never through a
// link. -1 when the way back is gone.
int climbTo(int cur, int top, const std::vector<RemoveLevel> &levels) {
  int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (up >= 0 && isFolder(up, levels.back())) return up;
  if (up >= 0) ::close(up);
  int fd = ::fcntl(top, F_DUPFD_CLOEXEC, 0);
  for (size_t i = 1; fd >= 0 && i < levels.size(); ++i) {
    int next =
        ::openat(fd, levels[i].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    if (fd >= 0 && !isFolder(fd, levels[i])) {
      ::close(fd);
      fd = -1;
      errno = ENOENT;
    }
  }
  return fd;
}

// Removes everything inside the open folder top (named topPath in messages) without recursion:
// the walk holds the top, the folder it is in and briefly one more descriptor, goes down by
// name with O_NOFOLLOW (no link is followed) and back up by climbTo. The first failure is
// reported; the rest is still removed where it can be.
std::string removeChildren(int top, const std::string &topPath) {
  struct stat st;
  if (::fstat(top, &st) != 0) return sysErr("open", topPath, errno);
  std::string first, path = topPath;
  auto note = [&first](std::string err) {
    if (first.empty()) first = std::move(err);
  };
  std::vector<RemoveLevel> levels;
  levels.push_back({"", st.st_dev, st.st_ino, {}, 0, path.size()});
  note(listNames(top, path, levels.back().names));
  int cur = top;
  while (cur >= 0) {
    RemoveLevel &level = levels.back();
    if (level.next < level.names.size()) {
      std::string name = std::move(level.names[level.next++]);
      if (::unlinkat(cur, name.c_str(), 0) == 0 || errno == ENOENT) continue;
      int e = errno;
      // path names the child from here on, for messages and for the way down.
      size_t at = path.size();
      path += "/";
      path += name;
      if (::fstatat(cur, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        note(sysErr("remove", path, e));
        path.resize(at);
        continue;
      }
      int fd = ::openat(cur, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 || ::fstat(fd, &st) != 0) {
        note(sysErr("open", path, errno));
        if (fd >= 0) ::close(fd);
        path.resize(at);
        continue;
      }
      if (cur != top) ::close(cur);
      cur = fd;
      levels.push_back({std::move(name), st.st_dev, st.st_ino, {}, 0, path.size()});
      note(listNames(cur, path, levels.back().names));
      continue;
    }
    if (levels.size() == 1) break;
    // This folder is done: back to the one above, which removes it.
    RemoveLevel done = std::move(levels.back());
    levels.pop_back();
    int up = levels.size() == 1 ? top : climbTo(cur, top, levels);
    int e = errno;
    ::close(cur);
    cur = up;
    if (cur >= 0 && ::unlinkat(cur, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      note(sysErr("remove", path, errno));
    path.resize(levels.back().pathLen);
    if (cur < 0) note(sysErr("open", path, e));
  }
  if (cur >= 0 && cur != top) ::close(cur);
  return first;
}
}  // namespace

int dateiStat(const std::string &path, struct stat *st) {
  if (hasNul(path)) return errno = EINVAL, -1;
  return ::stat(path.c_str(), st);
}

int dateiLstat(const std::string &path, struct stat *st) {
  if (hasNul(path)) return errno = EINVAL, -1;
  return ::lstat(path.c_str(), st);
}

int dateiOpen(const std::string &path, int flags, mode_t mode) {
  if (hasNul(path)) return errno = EINVAL, -1;
  for (;;) {
    int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

DateiBuffer::~DateiBuffer() { std::free(data); }

bool DateiBuffer::reserve(size_t n) {
  if (n <= cap) return true;
  char *p = static_cast<char *>(std::realloc(data, n));
  if (p == nullptr) return false;
  data = p;
  cap = n;
  return true;
}

std::string dateiReadAll(const std::string &path, DateiBuffer &out) {
  const char *op;
  int e;
  return fileReadAll(path, &out.data, &out.len, &out.cap, &op, &e) ? std::string()
                                                                   : sysErr(op, path, e);
}

std::string dateiReadExact(const std::string &path, char *dst, size_t size, bool *fits) {
  *fits = false;
  int fd = dateiOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sysErr("open", path, errno);
  std::string err;
  for (size_t got = 0;;) {
    // Once full, one more byte tells a file that has grown from one that ends here.
    char probe;
    bool full = got == size;
    ssize_t n = full ? fdRead(fd, &probe, 1) : fdRead(fd, dst + got, size - got);
    if (n < 0) err = sysErr("read", path, errno);
    if (n == 0) *fits = full;
    if (n <= 0 || full) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return err;
}

DateiPieceReader::~DateiPieceReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::string DateiPieceReader::open(const std::string &path) {
  path_ = path;
  fd_ = dateiOpen(path, O_RDONLY | O_CLOEXEC);
  return fd_ < 0 ? sysErr("open", path, errno) : std::string();
}

std::string DateiPieceReader::read(char *buf, size_t cap, size_t *got) {
  ssize_t n = fdRead(fd_, buf, cap);
  *got = n > 0 ? static_cast<size_t>(n) : 0;
  return n < 0 ? sysErr("read", path_, errno) : std::string();
}

std::string dateiWriteFile(const std::string &path, std::string_view bytes) {
  WriteTarget t;
  if (int e = findWriteTarget(path, t)) return sysErr("open", path, e);
  bool exists = false;
  struct stat st {};
  if (!replaceable(t, exists, st)) return writeInPlace(t, path, bytes);
  // A new file gets 0644 under the umask from the start; the copy of an existing one starts
  // owner-only and takes the old file's group, attributes and mode before any byte is written.
  TempBeside temp(t);
  if (!makeTempBeside(exists ? 0600 : 0644, temp)) return writeInPlace(t, path, bytes);
  int fd = temp.fd.fd;
  if (exists && !takeOverAttributes(fd, t, st)) {
    temp.remove();
    return writeInPlace(t, path, bytes);
  }
  // From here on the messages name the caller's path; the temporary file never shows.
  const char *op = "write";
  int e = fdWriteAll(fd, bytes);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (e == 0 && temp.fd.close() != 0) e = errno, op = "close";
  if (e != 0) {
    temp.remove();
    return sysErr(op, path, e);
  }
  if (::renameat(t.dirFd, temp.name.c_str(), t.dirFd, t.name.c_str()) != 0) {
    e = errno;
    temp.remove();
    // Refused over a mount point: written in place.
    return e == EBUSY ? writeInPlace(t, path, bytes) : sysErr("write", path, e);
  }
  temp.name.clear();
  return {};
}

struct DateiReplacement {
  WriteTarget t;
  std::string path, temp;  // temp empty: written in place
  int fd = -1;
};

std::string dateiReplaceBegin(const std::string &path, mode_t newMode, DateiReplacement **out,
                              bool inPlaceOk) {
  *out = nullptr;
  auto r = std::make_unique<DateiReplacement>();
  r->path = path;
  if (int e = findWriteTarget(path, r->t)) return sysErr("open", path, e);
  bool exists = false;
  struct stat st {};
  if (replaceable(r->t, exists, st)) {
    TempBeside temp(r->t);
    if (makeTempBeside(exists ? 0600 : newMode, temp) &&
        (!exists || takeOverAttributes(temp.fd.fd, r->t, st))) {
      // The replacement owns the file from here; the commit or the abandon removes it.
      r->fd = std::exchange(temp.fd.fd, -1);
      r->temp = std::exchange(temp.name, std::string());
    }
  }
  if (r->fd < 0 && !inPlaceOk) return {};
  if (r->fd < 0) {
    r->fd = openTarget(r->t, O_WRONLY | O_CREAT | O_TRUNC, newMode);
    if (r->fd < 0) return sysErr("open", path, errno);
  }
  *out = r.release();
  return {};
}

int dateiReplaceFd(const DateiReplacement *r) { return r->fd; }

std::string dateiReplaceCommit(DateiReplacement *r) {
  std::unique_ptr<DateiReplacement> own(r);
  int fd = std::exchange(r->fd, -1);
  if (r->temp.empty()) return ::close(fd) != 0 ? sysErr("close", r->path, errno) : std::string();
  // An existing file is replaced only by data already on disk, as dateiWriteFile does.
  std::string err;
  if (::fsync(fd) != 0) err = sysErr("write", r->path, errno);
  if (::close(fd) != 0 && err.empty()) err = sysErr("close", r->path, errno);
  if (err.empty() && ::renameat(r->t.dirFd, r->temp.c_str(), r->t.dirFd, r->t.name.c_str()) != 0) {
    int e = errno;
    err = sysErr("write", r->path, e);
    // Refused over a mount point: what was written goes into the target in place.
    int in =
        e == EBUSY ? ::openat(r->t.dirFd, r->temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (in >= 0) {
      int to = openTarget(r->t, O_WRONLY | O_TRUNC, 0);
      DateiCopyStep where;
      err = to < 0 ? sysErr("open", r->path, errno) : copyBytes(in, to, r->path, r->path, &where);
      if (to >= 0 && ::close(to) != 0 && err.empty()) err = sysErr("close", r->path, errno);
      ::close(in);
    }
  }
  ::unlinkat(r->t.dirFd, r->temp.c_str(), 0);
  return err;
}

void dateiReplaceAbandon(DateiReplacement *r) noexcept {
  if (r == nullptr) return;
  if (r->fd >= 0) ::close(r->fd);
  if (!r->temp.empty()) ::unlinkat(r->t.dirFd, r->temp.c_str(), 0);
  delete r;
}

// A failed append leaves a regular file as it was: cut back to its old length, or removed when
// this call created it. Pipes and devices keep what reached them.
std::string dateiAppendFile(const std::string &path, std::string_view bytes) {
  bool created = false;
  int fd = dateiOpen(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = dateiOpen(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
    // The name is there and yet names nothing: a link whose target is missing (or a file
    // removed meanwhile). The open with create makes the target, as it does for any program.
    if (fd < 0 && errno == EEXIST)
      fd = dateiOpen(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fd < 0) return sysErr("open", path, errno);
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (int e = fdWriteAll(fd, bytes)) {
    if (regular && created) {
      ::unlink(path.c_str());
    } else if (regular) {
      while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
      }
    }
    ::close(fd);
    return sysErr("write", path, e);
  }
  if (::close(fd) != 0) return sysErr("close", path, errno);
  return {};
}

std::string dateiCopyFile(const std::string &src, const std::string &dst, bool durable,
                          DateiCopyStep *where) {
  *where = DateiCopyStep::source;
  OwnedFd held(dateiOpen(src, O_RDONLY | O_CLOEXEC));
  int in = held.fd;
  if (in < 0) return sysErr("open", src, errno);
  struct stat sst;
  if (::fstat(in, &sst) != 0) return sysErr("stat", src, errno);
  if (S_ISDIR(sst.st_mode)) {
    // Reading it would fail anyway; fail before the target is created or truncated.
    *where = DateiCopyStep::copy;
    return sysErr("read", src, EISDIR);
  }
  *where = DateiCopyStep::target;
  WriteTarget t;
  std::string err;
  if (int e = findWriteTarget(dst, t)) {
    err = sysErr("open", dst, e);
  } else if (!copyThroughTemp(in, sst, t, src, dst, durable, where, &err)) {
    err = copyInPlace(in, sst, t, src, dst, durable, where);
  }
  return err;
}

std::string dateiRemove(const std::string &path) {
  if (hasNul(path)) return sysErr("remove", path, EINVAL);
  if (::unlink(path.c_str()) == 0) return {};
  int e = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  // rmdir of a non-folder says ENOTDIR; then the unlink's error is the real one.
  if (errno != ENOTDIR) e = errno;
  return sysErr("remove", path, e);
}

std::string dateiRemoveAll(const std::string &path) {
  if (hasNul(path)) return sysErr("RemoveAll", path, EINVAL);
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::string_view last = pathLastName(std::string_view(path).substr(0, end));
  if (last == "." || last == "..") return sysErr("RemoveAll", path, EINVAL);
  // Without its trailing slashes, so that "link/" removes the link and never follows it.
  const std::string p = path.substr(0, end);
  if (::unlink(p.c_str()) == 0 || errno == ENOENT) return {};
  int e = errno;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : sysErr("remove", path, errno);
  if (!S_ISDIR(st.st_mode)) return sysErr("remove", path, e);
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return sysErr("open", path, errno);
  std::string first = removeChildren(fd, path);
  ::close(fd);
  if (::rmdir(p.c_str()) != 0 && errno != ENOENT && first.empty())
    first = sysErr("remove", path, errno);
  return first;
}

int dateiRename(const std::string &src, const std::string &dst) {
  WriteTarget from, to;
  if (int e = walkPath(src, WalkLast::keep, from)) return e;
  if (int e = walkPath(dst, WalkLast::keep, to)) return e;
  return ::renameat(from.dirFd, from.name.c_str(), to.dirFd, to.name.c_str()) == 0 ? 0 : errno;
}

std::string dateiMkdir(const std::string &path) {
  WriteTarget t;
  int e = walkPath(path, WalkLast::keep, t);
  while (e == 0 && ::mkdirat(t.dirFd, t.name.c_str(), 0755) != 0)
    if (errno != EINTR) e = errno;
  return e == 0 ? std::string() : sysErr("mkdir", path, e);
}

std::string dateiMkdirAll(const std::string &path, int *fd) {
  WriteTarget t;
  size_t shown;
  if (int e = walkPath(path, WalkLast::makeFolders, t, &shown))
    return sysErr("mkdir", std::string_view(path).substr(0, shown), e);
  if (fd == nullptr) return {};
  do *fd = ::openat(t.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? sysErr("open", path, errno) : std::string();
}

std::string dateiListDir(const std::string &path, bool withStat, std::vector<DateiEntry> &out) {
  out.clear();
  // Non-blocking, so that a named pipe fails as "not a directory" instead of waiting for a writer.
  int fd = dateiOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return sysErr("open", path, errno);
  DIR *d = ::fdopendir(fd);
  if (d == nullptr) {
    int e = errno;
    ::close(fd);
    return sysErr("readdirent", path, e);
  }
  std::string err;
  for (;;) {
    errno = 0;
    struct dirent *ent = ::readdir(d);
    if (ent == nullptr) {
      if (errno != 0) err = sysErr("readdirent", path, errno);
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    DateiEntry e;
    e.name = ent->d_name;
    e.isDir = ent->d_type == DT_DIR;
    if (withStat || ent->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.statOk = true;
        e.size = static_cast<int64_t>(st.st_size);
        e.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
        if (ent->d_type == DT_UNKNOWN) e.isDir = S_ISDIR(st.st_mode);
      }
    }
    out.push_back(std::move(e));
  }
  ::closedir(d);
  if (!err.empty()) {
    out.clear();
    return err;
  }
  std::sort(out.begin(), out.end(),
            [](const DateiEntry &a, const DateiEntry &b) { return a.name < b.name; });
  return {};
}
