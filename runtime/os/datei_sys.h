// POSIX file operations for the file module. Each returns "" on success or the system error
// text "op path: reason" of its first failure; paths are passed as given by the program.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A path holding a NUL byte names no file: these fail with EINVAL instead of cutting it short.
int dateiStat(const std::string &path, struct stat *st);
int dateiLstat(const std::string &path, struct stat *st);
int dateiOpen(const std::string &path, int flags, mode_t mode = 0);

// Plain (unscanned, non-collector) buffer of a whole file.
struct DateiBuffer {
  char *data = nullptr;
  size_t len = 0, cap = 0;
  DateiBuffer() = default;
  DateiBuffer(const DateiBuffer &) = delete;
  DateiBuffer &operator=(const DateiBuffer &) = delete;
  DateiBuffer(DateiBuffer &&o) noexcept : data(o.data), len(o.len), cap(o.cap) {
    o.data = nullptr;
    o.len = o.cap = 0;
  }
  ~DateiBuffer();
  // Room for at least n bytes in all; false when out of memory.
  bool reserve(size_t n);
  std::string_view view() const { return {data, len}; }
};

std::string dateiReadAll(const std::string &path, DateiBuffer &out);
// Reads the file into dst, which has room for `size` bytes; *fits tells whether it held exactly
// that many (not when it turned out shorter or longer). Failures as dateiReadAll's.
std::string dateiReadExact(const std::string &path, char *dst, size_t size, bool *fits);

// A file read piece by piece; failures give the same texts as dateiReadAll.
class DateiPieceReader {
 public:
  DateiPieceReader() = default;
  DateiPieceReader(const DateiPieceReader &) = delete;
  DateiPieceReader &operator=(const DateiPieceReader &) = delete;
  ~DateiPieceReader();
  std::string open(const std::string &path);
  // Up to cap bytes into buf; *got 0 at the end of the file.
  std::string read(char *buf, size_t cap, size_t *got);

 private:
  std::string path_;
  int fd_ = -1;
};
// Replaces the contents, keeping the old ones when the write fails where that is possible
// (through a temporary file that takes over the old one's group, mode and extended attributes).
// The writers follow a link anywhere on the path only where the system's protection of sticky
// world-writable folders would, however it is set; elsewhere the open's "permission denied"
// is reported.
std::string dateiWriteFile(const std::string &path, std::string_view bytes);
std::string dateiAppendFile(const std::string &path, std::string_view bytes);

// The same replacement for contents written piece by piece: begin gives the descriptor to
// write them to (a temporary file beside the target where dateiWriteFile would use one, else
// the target itself, created with newMode under the umask or truncated), commit puts them in
// place and ends the replacement, abandon ends it leaving the target as it was (where a
// temporary file was used). Begin fails with "open PATH: reason", commit with "op PATH: reason".
// Without inPlaceOk a target that would be written in place is not opened: *r stays null, and
// the caller, which cannot undo a partial write, takes its own way.
struct DateiReplacement;
std::string dateiReplaceBegin(const std::string &path, mode_t newMode, DateiReplacement **r,
                              bool inPlaceOk = true);
int dateiReplaceFd(const DateiReplacement *r);
std::string dateiReplaceCommit(DateiReplacement *r);
void dateiReplaceAbandon(DateiReplacement *r) noexcept;

// Copies src into dst through a temporary file renamed over it when complete, so a failure
// leaves dst as it was (in place where dst cannot be replaced: a device, a file of another
// owner, with more names or mounted on its own). Links of dst as dateiWriteFile's. A new dst gets
// src's permission bits, an existing one keeps its own. *where tells which step failed (sameFile:
// both name one file, nothing was touched). durable gets the target to disk before success is
// reported (the move removes the source after it).
enum class DateiCopyStep { source, target, copy, sameFile };
std::string dateiCopyFile(const std::string &src, const std::string &dst, bool durable,
                          DateiCopyStep *where);

// Renames src to dst, both reached with the writers' rule for links on the way (the last
// names are not followed, as the system's rename does not); 0 or the errno.
int dateiRename(const std::string &src, const std::string &dst);
std::string dateiRemove(const std::string &path);
std::string dateiRemoveAll(const std::string &path);
// The folders are made where the path leads, with the writers' rule for links; one name at a
// time, without recursion, so a deep path costs two descriptors and memory of its length.
std::string dateiMkdir(const std::string &path);
// fd (when given) gets the folder opened for reading, the one the walk made or found.
std::string dateiMkdirAll(const std::string &path, int *fd = nullptr);

struct DateiEntry {
  std::string name;
  bool isDir = false;  // as the listing reports it
  bool statOk = false;
  int64_t size = 0;
  int64_t mtime = 0;
};
// Entries sorted by name bytes, without "." and ".."; withStat adds lstat data of each.
std::string dateiListDir(const std::string &path, bool withStat, std::vector<DateiEntry> &out);
