// Keyboard input of windows: the key handler with the last key typed, the keys held down,
// shortcuts, and keyboard focus. The window build installs the hooks (guiHooks); the hooks
// run on the main thread after the frame, update the record under guiMu and call the handler
// with nothing held.
#include "core/init.h"
#include "core/records.h"
#include "core/utf8.h"
#include "gui/gui_intern.h"
#include "gui/taste.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
struct NamePair {
  const char *toolkit, *language;
};
const NamePair languageNames[] = {
    {"Up", "hoch"},         {"Down", "runter"},
    {"Left", "links"},      {"Right", "rechts"},
    {"Prior", "bild_hoch"}, {"Next", "bild_runter"},
    {"Home", "pos1"},       {"End", "ende"},
    {"Tab", "tab"},         {"Space", "leer"},
    {"Insert", "einf"},     {"Delete", "entf"},
    {"Return", "eingabe"},  {"KP_Enter", "eingabe"},
    {"Escape", "escape"},   {"BackSpace", "rücktaste"},
};

int modifierBit(std::string_view word) {
  std::string w = utf8MapCase(asciiTrim(word), false);
  if (w == "shift" || w == "umschalt") return tk::ModShift;
  if (w == "ctrl" || w == "strg" || w == "control" || w == "steuerung") return tk::ModControl;
  if (w == "alt") return tk::ModAlt;
  if (w == "cmd" || w == "meta" || w == "super") return tk::ModSuper;
  return 0;
}

// What a window's typed hooks need: the window id and the key handler captured at the build.
struct KeyTarget {
  int64_t window;
  GuiHandler handler;
};

void typedKeyEvent(int64_t target, int64_t namePtr) {
  auto *t = reinterpret_cast<KeyTarget *>(target);
  std::string_view name(reinterpret_cast<const char *>(namePtr));
  if (printableKey(name)) return;
  guiWithAny<GuiKeyState>(t->window, [&](guiWidget &, GuiKeyState &s) {
    s.lastKeyName = std::string(germanKeyName(name));
  });
  guiCallHandler(t->handler, t->window);
}

// Control characters (C0, DEL, C1) are not typed text and are never reported; neither are
// values that are no Unicode scalar, which would make invalid UTF-8.
bool reportableRune(int64_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp <= 0x10FFFF;
}

void typedRuneEvent(int64_t target, int64_t cp) {
  auto *t = reinterpret_cast<KeyTarget *>(target);
  // The blank is reported by the typed key, as "leer".
  if (cp == 0x20 || !reportableRune(cp)) return;
  guiWithAny<GuiKeyState>(t->window, [&](guiWidget &, GuiKeyState &s) {
    s.lastKeyName.clear();
    utf8Append(s.lastKeyName, static_cast<int32_t>(cp));
  });
  guiCallHandler(t->handler, t->window);
}

void keyDownEvent(int64_t window, int64_t namePtr) {
  std::string_view name = germanKeyName(reinterpret_cast<const char *>(namePtr));
  guiWithAny<GuiKeyState>(window, [&](guiWidget &, GuiKeyState &s) {
    if (s.heldKeys == nullptr) s.heldKeys = new std::map<std::string, bool>();
    (*s.heldKeys)[std::string(name)] = true;
  });
}

void keyUpEvent(int64_t window, int64_t namePtr) {
  std::string_view name = germanKeyName(reinterpret_cast<const char *>(namePtr));
  guiWithAny<GuiKeyState>(window, [&](guiWidget &, GuiKeyState &s) {
    if (s.heldKeys != nullptr) s.heldKeys->erase(std::string(name));
  });
}

void installShortcuts(tk::Window *win, int64_t windowId) {
  std::vector<std::string> keys;
  std::vector<GuiHandler> fns;
  guiWithAny<GuiKeyState>(windowId, [&](guiWidget &, GuiKeyState &s) {
    keys = s.shortKeys;
    fns = s.shortFns;
  });
  for (size_t i = 0; i < keys.size() && i < fns.size(); i++) {
    std::optional<GuiShortcut> s = parseShortcut(keys[i]);
    if (!s) continue;
    tk::Task fire{guiCallHandlerEvent, fns[i], windowId};
    win->addShortcut(s->key, s->mods, fire);
    // Control with one character also answers to the toolkit's standard shortcut of that key.
    if (s->mods == tk::ModControl && printableKey(s->key)) {
      win->addStandardShortcut(tk::standardShortcutFor(s->key), fire);
    }
  }
}

void installKeyHooks(tk::Window *win, int64_t windowId, bool hasKeyHandler) {
  if (hasKeyHandler) {
    GuiHandler fn = 0;
    guiWithAny<GuiKeyState>(windowId, [&](guiWidget &, GuiKeyState &s) { fn = s.keyHandler; });
    auto *t = new KeyTarget{windowId, fn};
    win->setTypedKeyHook({typedKeyEvent, reinterpret_cast<int64_t>(t), 0});
    win->setTypedRuneHook({typedRuneEvent, reinterpret_cast<int64_t>(t), 0});
  }
  if (win->hasKeyUpDown()) {
    win->setKeyDownHook({keyDownEvent, windowId, 0});
    win->setKeyUpHook({keyUpEvent, windowId, 0});
  }
}

// The lowest-id window record with a live window: focus requests go to its surface.
tk::Window *activeWindowCanvas() {
  return guiLocked([]() -> tk::Window * {
    for (auto &entry : *guiReg) {
      guiWidget *w = entry.second;
      if (w->kind == guiKindWindow && w->win != nullptr) return w->win;
    }
    return nullptr;
  });
}
}  // namespace

TOLVO_LOAD_INIT(guiTasteInit) {
  guiHooks.installShortcuts = installShortcuts;
  guiHooks.installKeyHooks = installKeyHooks;
}

std::string_view germanKeyName(std::string_view name) {
  for (const auto &p : languageNames) {
    if (name == p.toolkit) return p.language;
  }
  return name;
}

bool printableKey(std::string_view name) {
  if (name.empty()) return false;
  Utf8Char c = utf8Decode(name, 0);
  return c.valid && static_cast<size_t>(c.len) == name.size();
}

std::optional<GuiShortcut> parseShortcut(std::string_view text) {
  GuiShortcut s;
  size_t start = 0;
  for (;;) {
    size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) break;
    s.mods |= modifierBit(text.substr(start, plus - start));
    start = plus + 1;
  }
  // A key is upper case in full: ß reads as ẞ (the text functions keep ß).
  s.key = utf8MapCase(asciiTrim(text.substr(start)), true, SharpS::capital);
  if (s.key.empty()) return std::nullopt;
  return s;
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_bei_taste(int64_t window, int64_t closure) {
  rtEnter();
  guiSetStateHandler(window, closure, &GuiKeyState::keyHandler);
  return 0;
}

extern "C" uintptr_t tolvo_gui_letzte_taste(int64_t window) {
  rtEnter();
  std::string name;
  guiWithAny<GuiKeyState>(window, [&](guiWidget &, GuiKeyState &s) { name = s.lastKeyName; });
  return registerString(name);
}

extern "C" int8_t tolvo_gui_taste_gedrückt(int64_t window, uintptr_t key) {
  rtEnter();
  std::string k = guiText(key);
  int8_t down = 0;
  guiWithAny<GuiKeyState>(window, [&](guiWidget &, GuiKeyState &s) {
    if (s.heldKeys == nullptr) return;
    auto it = s.heldKeys->find(k);
    down = it != s.heldKeys->end() && it->second ? 1 : 0;
  });
  return down;
}

extern "C" int64_t tolvo_gui_taste(int64_t window, uintptr_t combo, int64_t closure) {
  rtEnter();
  std::string c = guiText(combo);
  guiWithAny<GuiKeyState>(window, [&](guiWidget &, GuiKeyState &s) {
    tolvo_gui_pin_closure(closure);
    s.shortKeys.push_back(std::move(c));
    s.shortFns.push_back(closure);
  });
  return 0;
}

extern "C" int64_t tolvo_gui_fokussiere(int64_t widget) {
  rtEnter();
  tk::Object *o =
      guiRead(widget, static_cast<tk::Object *>(nullptr), [](guiWidget &w) { return w.obj; });
  if (o == nullptr || !o->focusable()) return 0;
  if (tk::Window *win = activeWindowCanvas()) win->focus(o);
  return 0;
}

extern "C" int64_t tolvo_gui_fokus_lösen(int64_t window) {
  rtEnter();
  if (tk::Window *win = dialogParentWindow(window)) win->unfocus();
  return 0;
}
