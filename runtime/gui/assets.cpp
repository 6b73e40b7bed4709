// The asset base directory set by the program, and asset path resolution.
#include "gui/assets.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "core/rt.h"
#include "tolvo/gui.h"

namespace {
std::mutex assetMu;
std::string *guiBaseDir = nullptr;
}  // namespace

extern "C" void tolvo_gui_set_basedir(const char *dir) {
  rtEnter();
  std::lock_guard<std::mutex> lock(assetMu);
  if (guiBaseDir == nullptr) guiBaseDir = new std::string();
  *guiBaseDir = dir != nullptr ? dir : "";
}

std::string resolveAssetPath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  std::string base;
  {
    std::lock_guard<std::mutex> lock(assetMu);
    if (guiBaseDir != nullptr) base = *guiBaseDir;
  }
  if (base.empty()) return std::string(path);
  std::string joined = pathClean(base + "/" + std::string(path));
  struct stat st;
  if (::stat(joined.c_str(), &st) == 0) return joined;
  return std::string(path);
}

bool guiHeadlessEnv() {
  const char *v = std::getenv("TOLVO_GUI_HEADLESS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}
