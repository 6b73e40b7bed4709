// The asset base directory and the headless switch, shared by the GUI and sound modules.
#include "core/settings.h"

#include <mutex>
#include <sys/stat.h>

#include "core/env.h"
#include "core/init.h"
#include "core/paths.h"

namespace {
std::mutex assetMu;  // guards assetBaseDir only; never held with another lock
std::string *assetBaseDir = nullptr;
}  // namespace

TOLVO_LOAD_INIT(assetInit) { assetBaseDir = new std::string(); }

void assetSetBaseDir(const char *dir) {
  std::lock_guard<std::mutex> lock(assetMu);
  *assetBaseDir = dir != nullptr ? dir : "";
}

std::string resolveAssetPath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  std::string base;
  {
    std::lock_guard<std::mutex> lock(assetMu);
    base = *assetBaseDir;
  }
  if (base.empty()) return std::string(path);
  std::string joined = pathClean(base + "/" + std::string(path));
  struct stat st;
  if (::stat(joined.c_str(), &st) == 0) return joined;
  return std::string(path);
}

bool headlessMode() { return envIsOne("TOLVO_GUI_HEADLESS"); }
