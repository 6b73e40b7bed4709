// Buttons: the state the button module keeps for them.
#pragma once

#include <cstdint>
#include <string>

#include "gui/model.h"

// A button's state.
struct GuiButtonState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindButton; }
  std::string wichtigkeit;
  std::string buttonColor;
  tk::Rect *buttonRect = nullptr;
};
