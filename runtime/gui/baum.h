// Trees: the state of a tree record, for the other GUI files and the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gui/model.h"

// A tree's state: the children of each node (the top level under ""), the nodes' titles and the
// node last selected.
struct GuiTreeState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindTree; }
  std::map<std::string, std::vector<std::string>> treeChildren;
  std::map<std::string, std::string> treeTitles;
  std::string treeSelected;
};
