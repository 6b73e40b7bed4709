// Display widgets: the states the display module keeps for hyperlinks and title cards.
#pragma once

#include <cstdint>
#include <string>

#include "gui/model.h"

// A hyperlink's state.
struct GuiLinkState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindHyperlink; }
  std::string linkURL;
};

// A title card's state.
struct GuiTitleCardState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindTitleCard; }
  std::string subtitle;
};
