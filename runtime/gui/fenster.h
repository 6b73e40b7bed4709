// What the window module keeps per record: the content, the menu bar, the fixed size and the
// close handlers. The window operations themselves are declared in gui.h.
#pragma once

#include <cstdint>

#include "gui/model.h"

// A window's state. The window operations have always accepted any record the program names
// (it is then built as a window), so the runtime reaches this through guiWithAny.
struct GuiWindowState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindWindow; }
  int64_t rootChild = 0;
  bool fixedSize = false;
  int64_t menuBar = 0;
  GuiHandler winCloseFn = 0;
  GuiHandler winClosedFn = 0;
};
