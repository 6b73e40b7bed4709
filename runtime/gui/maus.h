// What the pointer input of canvases keeps in their records.
#pragma once

#include <cstdint>

#include "gui/model.h"

// A canvas's pointer input: its handlers and the last pointer event they read.
struct GuiPointerState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindCanvas; }
  GuiHandler mouseHandler = 0;
  GuiHandler moveHandler = 0;
  GuiHandler dragHandler = 0;
  GuiHandler losHandler = 0;
  GuiHandler radHandler = 0;
  GuiHandler rechtsHandler = 0;
  int64_t lastMouseBtn = 0;
  int64_t lastMouseX = 0;
  int64_t lastMouseY = 0;
  int64_t lastDragDX = 0;
  int64_t lastDragDY = 0;
  int64_t lastRadDX = 0;
  int64_t lastRadDY = 0;
  GuiHandler resizeHandler = 0;
};
