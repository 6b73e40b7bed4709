// Keyboard input of windows: the one table from GLFW keys to toolkit key names, shortcuts,
// the typed-key, typed-character, key-down and key-up hooks, and focus requests.
//
// Key names are X11 keysym names ("Prior", "KP_Enter", "BackSpace", "F1") for named keys.
// Letters are upper case whatever the Shift state, and the keys that type one character
// (digits, punctuation, the keypad's digits and operators) are named by that character, so
// that a typed character is reported once, as the character. The blank is "Space".
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/tk/dialogs.h"
#include "gui/tk/native.h"
#include "gui/tk/tk.h"

namespace tk {

struct Window::KeyState {
  struct Short {
    std::string key;
    int mods;
    StandardShortcut standard;  // none for a custom shortcut
    Task task;
  };
  Task typedKey, typedRune, keyDown, keyUp;
  std::vector<Short> shortcuts;
  std::vector<int> down;  // keys whose key-down the hook saw: their key-up goes there too
  Object *focusRequest = nullptr;
  bool unfocusPending = false;
};

namespace {
struct KeyNameEntry {
  int key;
  const char *name;
};

const KeyNameEntry keyNames[] = {
    {GLFW_KEY_SPACE, "Space"},
    {GLFW_KEY_APOSTROPHE, "'"},
    {GLFW_KEY_COMMA, ","},
    {GLFW_KEY_MINUS, "-"},
    {GLFW_KEY_PERIOD, "."},
    {GLFW_KEY_SLASH, "/"},
    {GLFW_KEY_SEMICOLON, ";"},
    {GLFW_KEY_EQUAL, "="},
    {GLFW_KEY_LEFT_BRACKET, "["},
    {GLFW_KEY_BACKSLASH, "\\"},
    {GLFW_KEY_RIGHT_BRACKET, "]"},
    {GLFW_KEY_GRAVE_ACCENT, "`"},
    {GLFW_KEY_ESCAPE, "Escape"},
    {GLFW_KEY_ENTER, "Return"},
    {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_BACKSPACE, "BackSpace"},
    {GLFW_KEY_INSERT, "Insert"},
    {GLFW_KEY_DELETE, "Delete"},
    {GLFW_KEY_RIGHT, "Right"},
    {GLFW_KEY_LEFT, "Left"},
    {GLFW_KEY_DOWN, "Down"},
    {GLFW_KEY_UP, "Up"},
    {GLFW_KEY_PAGE_UP, "Prior"},
    {GLFW_KEY_PAGE_DOWN, "Next"},
    {GLFW_KEY_HOME, "Home"},
    {GLFW_KEY_END, "End"},
    {GLFW_KEY_CAPS_LOCK, "Caps_Lock"},
    {GLFW_KEY_SCROLL_LOCK, "Scroll_Lock"},
    {GLFW_KEY_NUM_LOCK, "Num_Lock"},
    {GLFW_KEY_PRINT_SCREEN, "Print"},
    {GLFW_KEY_PAUSE, "Pause"},
    {GLFW_KEY_KP_DECIMAL, "."},
    {GLFW_KEY_KP_DIVIDE, "/"},
    {GLFW_KEY_KP_MULTIPLY, "*"},
    {GLFW_KEY_KP_SUBTRACT, "-"},
    {GLFW_KEY_KP_ADD, "+"},
    {GLFW_KEY_KP_ENTER, "KP_Enter"},
    {GLFW_KEY_KP_EQUAL, "="},
    {GLFW_KEY_LEFT_SHIFT, "Shift_L"},
    {GLFW_KEY_LEFT_CONTROL, "Control_L"},
    {GLFW_KEY_LEFT_ALT, "Alt_L"},
    {GLFW_KEY_LEFT_SUPER, "Super_L"},
    {GLFW_KEY_RIGHT_SHIFT, "Shift_R"},
    {GLFW_KEY_RIGHT_CONTROL, "Control_R"},
    {GLFW_KEY_RIGHT_ALT, "Alt_R"},
    {GLFW_KEY_RIGHT_SUPER, "Super_R"},
    {GLFW_KEY_MENU, "Menu"},
};

// Names of the ranges: "0".."9", "A".."Z", "F1".."F25", the keypad's digits.
const char *const digitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char *const letterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                   "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
const char *const fnNames[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",
                               "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18",
                               "F19", "F20", "F21", "F22", "F23", "F24", "F25"};

bool isModifierKey(int key) {
  return key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT ||
         key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL ||
         key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT || key == GLFW_KEY_LEFT_SUPER ||
         key == GLFW_KEY_RIGHT_SUPER;
}

void queueHook(const Task &hook, int64_t b) {
  if (hook.fn != nullptr) queueEvent({hook.fn, hook.a, b});
}

// The window drawing the object: the one whose content holds it, or the one with a content
// dialog holding it; null for an object shown nowhere.
Window *showingWindow(Object *o) {
  if (Window *w = o->window()) return w;
  Object *root = o;
  while (root->parent() != nullptr) root = root->parent();
  for (Window *w : openWindows()) {
    for (Dialog *d : w->dialogs()) {
      auto *c = dynamic_cast<ContentDialog *>(d);
      if (c != nullptr && c->content() == root) return w;
    }
  }
  return nullptr;
}
}  // namespace

bool keyIsModifier(int key) { return isModifierKey(key); }

const char *keyName(int key) {
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return digitNames[key - GLFW_KEY_0];
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return letterNames[key - GLFW_KEY_A];
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) return fnNames[key - GLFW_KEY_F1];
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return digitNames[key - GLFW_KEY_KP_0];
  for (const auto &e : keyNames) {
    if (e.key == key) return e.name;
  }
  return nullptr;
}

StandardShortcut standardShortcutFor(std::string_view key) {
  if (key == "A") return StandardShortcut::selectAll;
  if (key == "C") return StandardShortcut::copy;
  if (key == "V") return StandardShortcut::paste;
  if (key == "X") return StandardShortcut::cut;
  if (key == "Y") return StandardShortcut::redo;
  if (key == "Z") return StandardShortcut::undo;
  return StandardShortcut::none;
}

Window::KeyState &Window::keyState() {
  if (keys_ == nullptr) keys_ = new KeyState();
  return *keys_;
}

void Window::setTypedKeyHook(Task t) { keyState().typedKey = t; }
void Window::setTypedRuneHook(Task t) { keyState().typedRune = t; }
void Window::setKeyDownHook(Task t) { keyState().keyDown = t; }
void Window::setKeyUpHook(Task t) { keyState().keyUp = t; }

void Window::addShortcut(std::string key, int mods, Task t) {
  keyState().shortcuts.push_back({std::move(key), mods, StandardShortcut::none, t});
}

void Window::addStandardShortcut(StandardShortcut s, Task t) {
  if (s == StandardShortcut::none) return;
  keyState().shortcuts.push_back({{}, 0, s, t});
}

void Window::deliverKey(int key, int action, int mods, bool textInput) {
  const char *name = keyName(key);
  if (name == nullptr) return;
  KeyState &k = keyState();
  auto nameWord = reinterpret_cast<int64_t>(name);
  if (action == GLFW_RELEASE) {
    // A key held down before an entry took the focus is let go of for the hooks too.
    auto held = std::find(k.down.begin(), k.down.end(), key);
    if (held == k.down.end()) return;
    k.down.erase(held);
    queueHook(k.keyUp, nameWord);
    return;
  }
  if (action == GLFW_PRESS && !textInput) {
    if (std::find(k.down.begin(), k.down.end(), key) == k.down.end()) k.down.push_back(key);
    queueHook(k.keyDown, nameWord);
  }
  // Shift, Control, Alt and Super alone type nothing and press no shortcut.
  if (isModifierKey(key)) return;
  if (!textInput) {
    // One press is one shortcut: Control with A, C, V, X, Y or Z is the standard shortcut of
    // that key, any other combination a custom one. All handlers of that shortcut run.
    mods &= ModShift | ModControl | ModAlt | ModSuper;
    StandardShortcut standard =
        mods == ModControl ? standardShortcutFor(name) : StandardShortcut::none;
    bool fired = false;
    for (const auto &s : k.shortcuts) {
      bool match = standard != StandardShortcut::none
                       ? s.standard == standard
                       : s.standard == StandardShortcut::none && s.mods == mods && s.key == name;
      if (!match) continue;
      queueEvent(s.task);
      fired = true;
    }
    if (fired) return;
    queueHook(k.typedKey, nameWord);
  }
}

void Window::deliverChar(unsigned int codepoint, bool textInput) {
  if (textInput) return;
  queueHook(keyState().typedRune, static_cast<int64_t>(codepoint));
}

void Window::focus(Object *o) {
  if (o == nullptr || !o->focusable()) return;
  KeyState &k = keyState();
  k.focusRequest = o;
  k.unfocusPending = false;
  requestRedraw();
}

void Window::unfocus() {
  KeyState &k = keyState();
  k.focusRequest = nullptr;
  k.unfocusPending = true;
  requestRedraw();
}

Object *Window::focusRequest() const { return keys_ != nullptr ? keys_->focusRequest : nullptr; }

void Window::focusTaken(Object *o) {
  if (keys_ != nullptr && keys_->focusRequest == o) keys_->focusRequest = nullptr;
}

// A request made at another window (the focus goes to one window's surface, whichever window
// shows the object) stays there and is never taken.
bool Object::focusRequested() {
  Window *w = showingWindow(this);
  if (w == nullptr || w->focusRequest() != this) return false;
  w->focusTaken(this);
  return true;
}

bool Window::unfocusPending() const { return keys_ != nullptr && keys_->unfocusPending; }

void Window::unfocusDone() {
  if (keys_ != nullptr) keys_->unfocusPending = false;
}

}  // namespace tk
