// Entries: the states the entry module keeps for single-line, multi-line and password entries
// and for the validation that combo entries share with them.
#pragma once

#include <cstdint>
#include <string>

#include "gui/model.h"

// An entry's state.
struct GuiEntryState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindEntry; }
  std::string placeholder;
  bool multiline = false;
  int64_t entryRows = 0;
  bool password = false;
};

// The validation state of an entry or combo entry (date entries take no pattern).
struct GuiValidationState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindEntry || kind == guiKindComboEntry; }
  std::string validRegex;
  std::string validReason;
};
