// The program's asset base directory, resources read from files and the image cache.
#include "gui/assets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/rt.h"
#include "gui/model.h"
#include "tolvo/gui.h"

namespace {
// Reads a whole file into plain memory; false with errno set on failure.
bool readWholeFile(const std::string &path, std::string &out, const char *&op) {
  op = "open";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  op = "read";
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}
}  // namespace

extern "C" void tolvo_gui_set_basedir(const char *dir) {
  rtEnter();
  assetSetBaseDir(dir);
}

bool guiReadResource(const std::string &path, guiResource &out, int &err, const char **op) {
  out.name = pathLastName(path);
  out.bytes.clear();
  const char *failedOp = "open";
  if (!readWholeFile(path, out.bytes, failedOp)) {
    if (op != nullptr) *op = failedOp;
    err = errno;
    return false;
  }
  return true;
}

const guiResource *loadImage(std::string_view path) {
  std::string key(path);
  {
    std::lock_guard<std::mutex> lock(guiMu);
    auto it = guiImageCache->find(key);
    if (it != guiImageCache->end()) return it->second;
  }
  std::string resolved = resolveAssetPath(key);
  auto *res = new guiResource();
  int err = 0;
  const char *op = "open";
  const guiResource *result = res;
  if (!guiReadResource(resolved, *res, err, &op)) {
    delete res;
    result = nullptr;
    std::string line = "tolvo: bild_an: " + quoteText(key) + " nicht ladbar (" +
                       systemErrorText(op, resolved, err) + ")\n";
    writeAllFd(2, line);
  }
  std::lock_guard<std::mutex> lock(guiMu);
  (*guiImageCache)[key] = result;
  return result;
}
