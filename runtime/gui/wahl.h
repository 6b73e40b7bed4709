// Check boxes: the state of a check box record, for the other GUI files and the tests.
#pragma once

#include <cstdint>

#include "gui/model.h"

// A check box's state as the program and the last click left it.
struct GuiCheckState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindCheck; }
  bool checked = false;
};
