// Whole-file reads into plain memory, shared by files, archives, images, sound and assets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/fdio.h"
#include "core/readfile.h"

bool fileReadAll(const std::string &path, char **data, size_t *len, size_t *cap, const char **op,
                 int *err) {
  *op = "open";
  // c_str() would end the path at the NUL and open a different file.
  if (path.find('\0') != std::string::npos) {
    *err = EINVAL;
    return false;
  }
  int fd;
  // A signal arriving during open only retries it.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  *op = "read";
  struct stat st;
  size_t want = 64 * 1024;
  // A regular file's size plus one byte lets the end-of-file read fit without a second realloc: a
  // 10000-byte file gets 10001.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    want = static_cast<size_t>(st.st_size) + 1;
  for (;;) {
    if (*cap - *len < 4096 || *cap == 0) {
      // Doubling; a capacity above SIZE_MAX/2 cannot double, so bigger is 0 and the read ends with
      // ENOMEM.
      size_t bigger = *cap > SIZE_MAX / 2 ? 0 : std::max(want, *cap * 2);
      char *p = bigger == 0 ? nullptr : static_cast<char *>(std::realloc(*data, bigger));
      if (p == nullptr) {
        ::close(fd);
        *err = ENOMEM;
        return false;
      }
      *data = p;
      *cap = bigger;
    }
    ssize_t n = fdRead(fd, *data + *len, *cap - *len);
    if (n < 0) {
      *err = errno;
      ::close(fd);
      return false;
    }
    // A read of 0 bytes is the end of the file.
    if (n == 0) break;
    *len += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}
