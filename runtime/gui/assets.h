// The asset base directory and the lookup of relative asset paths against it.
#pragma once

#include <string>
#include <string_view>

// A path that is empty or relative is joined to the base directory and cleaned; the joined
// path is used when an entry of that name exists there, else the path is used unchanged.
std::string resolveAssetPath(std::string_view path);

// True when TOLVO_GUI_HEADLESS is exactly "1" (read at every call).
bool guiHeadlessEnv();
