// What the cursors of canvases keep in their records.
#pragma once

#include <cstdint>
#include <string>

#include "gui/model.h"

// A canvas's cursor and the input catcher that shows it.
struct GuiCursorState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindCanvas; }
  tk::Object *tapWidget = nullptr;
  std::string cursorName;
  void *cursorObj = nullptr;
};
