// Forms: the state of a form record, for the other GUI files and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/model.h"

// A form's state: the labels of its rows (the rows are the record's children) and the captions
// and handlers of its two buttons.
struct GuiFormState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindForm; }
  std::vector<std::string> formLabels;
  std::string submitText;
  std::string cancelText;
  GuiHandler submitFn = 0;
  GuiHandler cancelFn = 0;
};
