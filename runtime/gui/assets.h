// Resources read from asset files; the base directory itself is a process setting.
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

struct GuiResource;

// Reads the file at exactly this path into a resource named after its base name; false with
// the error number in err (and the failed operation in *op) when it cannot be read.
bool guiReadResource(const std::string &path, GuiResource &out, int &err,
                     const char **op = nullptr);
