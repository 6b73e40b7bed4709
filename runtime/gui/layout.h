// Layouts and containers: the states the layout module keeps for the kinds that need more than
// their children (frames and cards, tab sets, splits, scroll wrappers, tile grids, accordions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/model.h"

// A frame's or card's state.
struct GuiFrameState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindFrame; }
  tk::Rect *frameRect = nullptr;
  int64_t cardRadius = 0;
  std::string cardStrokeHex;
  int64_t cardStrokeW = 0;
};

// A tab set's state.
struct GuiTabsState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindTabs; }
  std::vector<std::string> tabTitles;
  std::vector<int64_t> tabChildren;
  std::vector<std::string> tabIcons;
  GuiHandler tabChangeFn = 0;
};

// A split's state.
struct GuiSplitState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindSplit; }
  int64_t splitPos = 0;
};

// A scroll wrapper's state.
struct GuiScrollState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindScroll; }
  int64_t scrollDir = 0;
};

// A tile grid's state.
struct GuiTileGridState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindGridWrap; }
  int64_t cellW = 0;
  int64_t cellH = 0;
};

// An accordion's state.
struct GuiAccordionState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindAccordion; }
  std::vector<std::string> accTitles;
};
