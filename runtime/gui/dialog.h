// What the dialog module keeps per record: the answers a window's dialogs leave for the
// program, and the shown dialog of a wait or progress record.
#pragma once

#include <cstdint>
#include <string>

#include "gui/model.h"

// The last answers of a window's dialogs. They are stored on whatever record the program names
// as the window, so the runtime reaches them through guiWithAny.
struct GuiDialogAnswers : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindWindow; }
  std::string lastPath;
  std::string lastEntry;
  std::string lastColor;
};

// A wait or progress dialog's state: the dialog shown (null without a parent window) and, for
// a progress dialog, the same one as the dialog whose value is set.
struct GuiProgressState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindDialog; }
  void *dlg = nullptr;
  void *progDlg = nullptr;
};
