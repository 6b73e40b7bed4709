// What the menu module keeps per record: the rows of a context menu. The menu operations
// themselves are declared in gui.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/model.h"

// A context menu's rows, by index: the title, the handler (0 for none) and whether the row is
// a separator.
struct GuiContextMenuState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindContextMenu; }
  std::vector<std::string> ctxTitles;
  std::vector<GuiHandler> ctxFns;
  std::vector<bool> ctxSep;
};
