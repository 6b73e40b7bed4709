// Shortcut texts: any text gives a shortcut or none; the key of a shortcut read again alone
// gives the same key, and with a modifier word in front the same key with that modifier.
#include <string>

#include "fuzz.h"
#include "gui/taste.h"
#include "gui/tk/tk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text = fuzz::whole(data, size);
  std::optional<GuiShortcut> s = parseShortcut(text);
  if (!s) return 0;
  fuzz::check(s->key.find('+') == std::string::npos, "a key holds no separator", text, s->key);
  std::optional<GuiShortcut> alone = parseShortcut(s->key);
  fuzz::check(alone && alone->key == s->key && alone->mods == 0, "a key reads back alone", text,
              s->key);
  std::optional<GuiShortcut> shifted = parseShortcut("Strg+" + s->key);
  fuzz::check(shifted && shifted->key == s->key && shifted->mods == tk::ModControl,
              "a key reads back after a modifier", text, s->key);
  germanKeyName(s->key);
  printableKey(s->key);
  return 0;
}
