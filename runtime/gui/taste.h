// Keys of windows: the language's key names, shortcut texts, and the window hooks (what the
// keyboard module offers the tests and the window build).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
