// Process-wide settings below the GUI and the media modules: the asset base directory with the
// lookup of relative asset paths against it, and the headless switch.
#pragma once

#include <string>
#include <string_view>

// Stores the asset base directory (null gives the empty text).
void assetSetBaseDir(const char *dir);

// A path that is empty or relative is joined to the base directory and cleaned; the joined
// path is used when an entry of that name exists there, else the path is used unchanged.
std::string resolveAssetPath(std::string_view path);

// True when TOLVO_GUI_HEADLESS is exactly "1" (read at every call): no display, no sound.
bool headlessMode();
