// The asset base directory and the lookup of relative asset paths against it.
#pragma once

#include <string>
#include <string_view>

struct guiResource;

// A path that is empty or relative is joined to the base directory and cleaned; the joined
// path is used when an entry of that name exists there, else the path is used unchanged.
std::string resolveAssetPath(std::string_view path);

// True when TOLVO_GUI_HEADLESS is exactly "1" (read at every call).
bool guiHeadlessEnv();

// Reads the file at exactly this path into a resource named after its base name; false with
// the error number in err (and the failed operation in *op) when it cannot be read.
bool guiReadResource(const std::string &path, guiResource &out, int &err,
                     const char **op = nullptr);
