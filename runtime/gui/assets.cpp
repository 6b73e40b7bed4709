// The program's asset base directory, resources read from files and the image cache.
#include "gui/assets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/paths.h"
#include "core/readfile.h"
#include "gui/model.h"
#include "tolvo/gui.h"

extern "C" void tolvo_gui_set_basedir(const char *dir) {
  rtEnter();
  assetSetBaseDir(dir);
}

bool guiReadResource(const std::string &path, GuiResource &out, int &err, const char **op) {
  out.name = pathLastName(path);
  out.bytes.clear();
  char *data = nullptr;
  size_t len = 0, cap = 0;
  const char *failedOp;
  bool ok = fileReadAll(path, &data, &len, &cap, &failedOp, &err);
  if (ok) out.bytes.assign(data, len);
  else if (op != nullptr) *op = failedOp;
  // The buffer from fileReadAll is freed on both paths; on success its bytes were already copied
  // into out.
  std::free(data);
  return ok;
}

// Looks the path up in the shared cache under the lock, then reads the file outside the lock so
// other GUI threads are not held up by the disk. A failed read is cached as null, so later calls
// for that key return null without another read or warning.
const GuiResource *loadImage(std::string_view path) {
  std::string key(path);
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    auto it = guiImageCache->find(key);
    if (it != guiImageCache->end()) return it->second;
  }
  std::string resolved = resolveAssetPath(key);
  auto *res = new GuiResource();
  int err = 0;
  const char *op = "open";
  const GuiResource *result = res;
  if (!guiReadResource(resolved, *res, err, &op)) {
    delete res;
    result = nullptr;
    std::string line = "tolvo: bild_an: " + quoteText(key) + " nicht ladbar (" +
                       systemErrorText(op, resolved, err) + ")\n";
    writeAllFd(2, line);
  }
  // The key is stored even when result is null, so a broken path is only tried once.
  std::lock_guard<GuiMutex> lock(guiMu);
  (*guiImageCache)[key] = result;
  return result;
}
