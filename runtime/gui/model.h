// The GUI model: one record per window, widget, layout, menu, dialog handle and timer, kept in
// one registry under one lock; what only one kind needs is a state of that kind's module. Toolkit
// objects are made from records only when a window is built; a record remembers the object made for
// it so that setters reach the screen.
//
// guiMu guards the registry, every field of every record and the GUI globals. It is held only
// to read and write the model and to pin a closure: never while a handler or other compiled
// code runs and never while a toolkit object is made or changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/invariant.h"
#include "program_side/owned.h"

namespace tk {
class Object;
class Window;
class App;
class Rect;
}  // namespace tk

// Kinds of GUI records.
enum guiKind : int64_t {
  guiKindWindow = 0,
  guiKindButton = 1,
  guiKindLabel = 2,
  guiKindContainer = 3,
  guiKindEntry = 4,
  guiKindSelect = 5,
  guiKindList = 6,
  guiKindTable = 7,
  guiKindToolbar = 8,
  guiKindStatus = 9,
  guiKindMenuBar = 10,
  guiKindMenu = 11,
  guiKindMenuItem = 12,
  guiKindMenuSep = 13,
  guiKindCheck = 14,
  guiKindRadio = 15,
  guiKindSlider = 16,
  guiKindProgress = 17,
  guiKindTabs = 18,
  guiKindToolItem = 19,
  guiKindSplit = 20,
  guiKindBorder = 21,
  guiKindFrame = 22,
  guiKindCanvas = 23,
  guiKindTimer = 24,
  guiKindFixed = 25,
  guiKindCenter = 26,
  guiKindSpacer = 27,
  guiKindScroll = 28,
  guiKindGridWrap = 29,
  guiKindComboEntry = 30,
  guiKindDateEntry = 31,
  guiKindSliderF = 32,
  guiKindForm = 33,
  guiKindDialog = 34,
  guiKindContextMenu = 35,
  guiKindMarkdown = 36,
  guiKindHyperlink = 37,
  guiKindTitleCard = 38,
  guiKindIcon = 39,
  guiKindSeparator = 40,
  guiKindAccordion = 41,
  guiKindToolSep = 42,
  guiKindToolSpacer = 43,
  guiKindTree = 44,
};
constexpr int64_t guiKindCount = 45;

// A handler is the address of a pinned compiled closure record; 0 for none.
using GuiHandler = int64_t;

// Records and their kind states live until the process ends; they come from large blocks the
// kernel may back with huge pages, since a program that makes a record per timer or effect
// otherwise spends most of its time in page faults on 4 KiB pages.
void *guiRecordAlloc(size_t size);

// The state one module keeps for the records of its kinds (a table's rows, a canvas's
// primitives, a window's keys). Each such struct derives from this, is declared in its module's
// header and says which kinds carry it (`static bool forKind(int64_t kind)`). A record holds its
// states in a short chain, made on first use under guiMu and never freed; reach them only
// through guiWith and guiStateLocked below.
struct GuiKindState {
  GuiKindState *next = nullptr;
  const void *type = nullptr;  // guiStateType<S> of the struct it is
  static void *operator new(size_t size) { return guiRecordAlloc(size); }
  static void operator delete(void *) {}
};
template <typename S>
inline constexpr char guiStateType = 0;

// One GUI record: what every kind has, and the handler slots that several kinds share; the rest
// is in the kinds' states. Texts are owned copies, never references to the program's text records.
// Toolkit pointers name objects that live for the process (toolkit objects are never freed, so a
// stale `obj` stays valid).
struct guiWidget {
  int64_t id = 0;
  int64_t kind = 0;
  std::string text;
  int64_t width = 0;
  int64_t height = 0;
  GuiHandler handler = 0;
  std::vector<int64_t> children;
  bool horizontal = false;
  int64_t columns = 0;
  GuiHandler changeHandler = 0;
  std::vector<std::string> options;
  int64_t selectedIndex = -1;
  GuiHandler selectHandler = 0;
  GuiHandler doubleClickHandler = 0;
  std::string icon;
  std::string tooltip;
  std::string iconPath;
  tk::Window *win = nullptr;
  tk::Object *obj = nullptr;

  GuiKindState *states = nullptr;  // the modules' states, see GuiKindState

  static void *operator new(size_t size) { return guiRecordAlloc(size); }
  static void operator delete(void *) {}
};

// A pending handler call.
struct fire {
  GuiHandler fn;
  int64_t id;
};

// A file read into memory, named after its base name (image files, the application icon).
struct GuiResource {
  std::string name;
  std::string bytes;
};

// ---- Registry and globals (all under guiMu) ---------------------------------------------------

// guiMu's type: a mutex whose holding counts as owned by the thread (program_side/owned.h).
class GuiMutex {
 public:
  void lock() {
    mu_.lock();
    RT_OWNED_ADD(gui, 1);
  }
  void unlock() {
    RT_OWNED_ADD(gui, -1);
    mu_.unlock();
  }
  std::mutex &mutex() { return mu_; }

 private:
  std::mutex mu_;
};
inline bool rtLockHeld(GuiMutex &mu) { return rtLockHeld(mu.mutex()); }

extern GuiMutex guiMu;
// id -> record, ordered so that walks go by ascending id.
extern std::map<int64_t, guiWidget *> *guiReg;
extern int64_t guiNextID;
extern std::string *guiTheme;
extern std::map<std::string, uint32_t> *guiColorOverrides;  // role -> 0xRRGGBBAA
extern std::map<std::string, const GuiResource *> *guiImageCache;
extern const GuiResource *requestedAppIcon;
extern bool guiHasTooltips;
// Set once by the production start; readable without guiMu.
extern std::atomic<tk::App *> guiApp;

// Makes a record of the kind with the text and returns its id. Takes guiMu.
int64_t guiNew(int64_t kind, std::string_view text);
// Like guiNew, but the record's fields are filled by `fill` before it is stored.
template <typename F>
int64_t guiNewWith(int64_t kind, std::string_view text, F &&fill) {
  auto *w = new guiWidget();
  w->kind = kind;
  w->text = std::string(text);
  std::lock_guard<GuiMutex> lock(guiMu);
  fill(*w);
  w->id = ++guiNextID;
  (*guiReg)[w->id] = w;
  return w->id;
}
// The same for a kind with state S: fill(record, state).
template <typename S, typename F>
int64_t guiNewWith(int64_t kind, std::string_view text, F &&fill) {
  return guiNewWith(kind, text, [&](guiWidget &w) { fill(w, *guiStateLocked<S>(&w)); });
}
// The record of an id, or null. Takes guiMu for the lookup only.
guiWidget *guiGet(int64_t id);
// The same with guiMu already held.
guiWidget *guiGetLocked(int64_t id);

// An integer field of a record, read under guiMu; `none` when the id names no record.
int64_t guiReadInt(int64_t id, int64_t guiWidget::*field, int64_t none);

// ---- Typed access -------------------------------------------------------------------------
// The widget modules read and write records only through these: each takes guiMu for the call
// of `fn` alone (so `fn` must not call compiled code, take guiMu or make toolkit objects) and
// checks the record's kind against the state it asks for.

// With guiMu held: the record's state S, made on first use; null for a null record or one of a
// kind without S. guiStateAnyLocked makes it on a record of any kind, for the operations the
// runtime has always accepted on every record.
template <typename S>
S *guiStateAnyLocked(guiWidget *w) {
  TOLVO_ASSERT(rtLockHeld(guiMu));
  if (w == nullptr) return nullptr;
  for (GuiKindState *s = w->states; s != nullptr; s = s->next) {
    if (s->type == &guiStateType<S>) return static_cast<S *>(s);
  }
  S *made = new S();
  made->type = &guiStateType<S>;
  made->next = w->states;
  w->states = made;
  return made;
}
template <typename S>
S *guiStateLocked(guiWidget *w) {
  return w != nullptr && S::forKind(w->kind) ? guiStateAnyLocked<S>(w) : nullptr;
}

// Runs fn(record) on the record of the id; false (fn not run) when there is none.
template <typename F>
bool guiWith(int64_t id, F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  if (w == nullptr) return false;
  fn(*w);
  return true;
}
// Runs fn(record, state) when the id names a record of a kind with state S; false otherwise.
template <typename S, typename F>
bool guiWith(int64_t id, F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  S *s = guiStateLocked<S>(w);
  if (s == nullptr) return false;
  fn(*w, *s);
  return true;
}
// The same on a record of any kind (see guiStateAnyLocked).
template <typename S, typename F>
bool guiWithAny(int64_t id, F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  if (w == nullptr) return false;
  fn(*w, *guiStateAnyLocked<S>(w));
  return true;
}
// What fn(record) gives, or `none` when the id names no record.
template <typename R, typename F>
R guiRead(int64_t id, R none, F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  return w == nullptr ? none : fn(*w);
}
// What fn(record, state) gives, or `none` unless the record's kind has state S.
template <typename S, typename R, typename F>
R guiRead(int64_t id, R none, F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  S *s = guiStateLocked<S>(w);
  return s == nullptr ? none : fn(*w, *s);
}
// The same on a record of any kind (see guiStateAnyLocked); `none` when the id names no record.
template <typename S, typename R, typename F>
R guiReadAny(int64_t id, R none, F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  return w == nullptr ? none : fn(*w, *guiStateAnyLocked<S>(w));
}
// What fn() gives, run with guiMu held: for the few walks over several records (a menu bar
// and its items, a layout's children) that must see them in one state.
template <typename F>
auto guiLocked(F &&fn) {
  std::lock_guard<GuiMutex> lock(guiMu);
  return fn();
}
// The record's live toolkit object when it is a T, else null (read under guiMu).
template <typename T>
T *guiLive(int64_t id) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  return w == nullptr ? nullptr : dynamic_cast<T *>(w->obj);
}

// The text of a text handle, copied (0 gives the empty text).
std::string guiText(uintptr_t h);
// Texts of a list: elements of slot kind handle or integer, taken as text handles.
std::vector<std::string> guiTextList(uintptr_t list);
// Ids of a list: elements of slot kind integer or handle, in order.
std::vector<int64_t> guiIdList(uintptr_t list);

// Registers a handler: when the record exists, pins the closure and stores it in the slot that
// `slot` selects (under guiMu), replacing an earlier one. Returns the record or null.
guiWidget *guiSetHandler(int64_t id, int64_t closure, GuiHandler guiWidget::*slot);

// Pins a closure (0 stays 0) and gives it back as a handler, for handlers that are stored
// somewhere other than one record's slot (menu items, tool buttons, context rows, dialogs).
GuiHandler guiPinHandler(int64_t closure);

// guiSetHandler for a handler slot of a module's state S, on a record of any kind as the common
// slots are: pinned and stored under guiMu when the record exists. Returns the record or null.
template <typename S>
guiWidget *guiSetStateHandler(int64_t id, int64_t closure, GuiHandler S::*slot) {
  guiWidget *rec = nullptr;
  guiWithAny<S>(id, [&](guiWidget &w, S &s) {
    guiPinHandler(closure);
    s.*slot = closure;
    rec = &w;
  });
  return rec;
}

// Calls a handler with one id, on the main thread, with no lock held. No-op for handler 0.
void guiCallHandler(GuiHandler fn, int64_t id);
// Same, shaped for the toolkit's event queue.
void guiCallHandlerEvent(int64_t fn, int64_t id);

// True when the GUI runs (the production start has made the toolkit application).
inline bool guiRunning() { return guiApp.load(std::memory_order_acquire) != nullptr; }

// ---- Icons and images ---------------------------------------------------------------------

// The theme icon for a language icon name (matched byte for byte), or null.
const char *guiIconThemeName(std::string_view name);
// Renders a theme icon to RGBA pixels (size x size, straight alpha) tinted with the colour;
// false when the icon cannot be rendered.
bool guiRenderIcon(const char *themeName, int size, uint32_t rgba, std::vector<uint8_t> &out);
typedef struct _RsvgHandle RsvgHandle;
// Renders the SVG into a size x size square: premultiplied RGBA, row by row. False when
// drawing failed part way (what was drawn is kept).
bool guiRenderSvg(RsvgHandle *svg, int size, std::vector<uint8_t> &out);

// Loads an image file by asset path into a resource, once per path (failures are cached and
// warned about once). Null when the file cannot be read.
const GuiResource *loadImage(std::string_view path);
