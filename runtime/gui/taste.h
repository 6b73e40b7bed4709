// Keys of windows: the language's key names, shortcut texts, and the window hooks (what the
// keyboard module offers the tests and the window build).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/model.h"

// A window's keyboard state: the key handler and the last key it was given, the keys held
// down and the shortcuts. The key operations accept any record the program names (guiWithAny).
struct GuiKeyState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindWindow; }
  GuiHandler keyHandler = 0;
  std::string lastKeyName;
  std::map<std::string, bool> *heldKeys = nullptr;  // absent until first needed
  std::vector<std::string> shortKeys;
  std::vector<GuiHandler> shortFns;
};

// The language's name of a toolkit key name ("Up" is "hoch"); other names pass unchanged.
std::string_view germanKeyName(std::string_view name);
// A key name of exactly one code point (a letter, a digit, a punctuation character).
bool printableKey(std::string_view name);

struct GuiShortcut {
  std::string key;  // trimmed and upper-cased
  int mods = 0;     // tk::ModShift | tk::ModControl | tk::ModAlt | tk::ModSuper
};
// Parts separated by "+": modifier words, then the key. None when the key part is empty.
std::optional<GuiShortcut> parseShortcut(std::string_view text);
