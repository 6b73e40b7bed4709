// The GUI start: production (the toolkit application, the lowest window, the event loop) or,
// with TOLVO_GUI_HEADLESS=1, one pass that calls the registered handlers with synthetic state.
#include <cstdlib>

#include "core/init.h"
#include "core/lazy.h"
#include "gui/assets.h"
#include "gui/gui_intern.h"
#include "gui/maus.h"
#include "gui/schieber.h"
#include "gui/tabelle.h"
#include "gui/taste.h"
#include "gui/wahl.h"
#include "tolvo/gui.h"

namespace {
// Collected calls of the headless pass: plain memory, so that calling them owns nothing.
struct FireList {
  fire *items = nullptr;
  size_t n = 0, cap = 0;
};

void fireAppend(FireList &l, GuiHandler fn, int64_t id) {
  if (l.n == l.cap) {
    size_t cap = l.cap == 0 ? 16 : l.cap * 2;
    auto *grown = static_cast<fire *>(std::realloc(l.items, cap * sizeof(fire)));
    if (grown == nullptr) guiOutOfMemory();
    l.items = grown;
    l.cap = cap;
  }
  l.items[l.n++] = {fn, id};
}

// One step of the pass for records of a kind. When the step's handler is set (and, with
// `needsEntries`, the record has entries), `prepare` gives the record the state that the handler
// will read and the call is queued. A step with `handlers` queues each of them; one with neither
// is a state change alone, made on every record of the kind. Steps run in table order.
struct HeadlessStep {
  int64_t kind;
  GuiHandler (*handler)(guiWidget &w);
  void (*prepare)(guiWidget &w);
  bool needsEntries = false;
  const std::vector<GuiHandler> &(*handlers)(guiWidget &w) = nullptr;
};

// The pass runs under guiMu, and records of any kind may carry these states.
template <typename S>
S &st(guiWidget &w) {
  return *guiStateAnyLocked<S>(&w);
}
GuiHandler clickOf(guiWidget &w) { return w.handler; }
GuiHandler changeOf(guiWidget &w) { return w.changeHandler; }
GuiHandler selectOf(guiWidget &w) { return w.selectHandler; }
GuiHandler doubleClickOf(guiWidget &w) { return w.doubleClickHandler; }
void pointerAt(guiWidget &w, int64_t xy) {
  st<GuiPointerState>(w).lastMouseX = st<GuiPointerState>(w).lastMouseY = xy;
}
void firstEntry(guiWidget &w) { w.selectedIndex = 0; }

const HeadlessStep headlessSteps[] = {
    {guiKindButton, clickOf, nullptr},
    {guiKindTimer, clickOf, nullptr},
    {guiKindWindow, [](guiWidget &w) { return st<GuiKeyState>(w).keyHandler; },
     [](guiWidget &w) { st<GuiKeyState>(w).lastKeyName = "rechts"; }},
    {guiKindWindow, nullptr,
     [](guiWidget &w) {
       GuiKeyState &k = st<GuiKeyState>(w);
       if (k.heldKeys == nullptr) k.heldKeys = new std::map<std::string, bool>();
       (*k.heldKeys)["rechts"] = true;
     }},
    {guiKindWindow, nullptr, nullptr, false,
     [](guiWidget &w) -> const std::vector<GuiHandler> & { return st<GuiKeyState>(w).shortFns; }},
    {guiKindCanvas, [](guiWidget &w) { return st<GuiPointerState>(w).mouseHandler; },
     [](guiWidget &w) { pointerAt(w, 10); }},
    {guiKindCanvas, doubleClickOf, [](guiWidget &w) { pointerAt(w, 10); }},
    {guiKindCanvas, [](guiWidget &w) { return st<GuiPointerState>(w).moveHandler; },
     [](guiWidget &w) { pointerAt(w, 10); }},
    {guiKindCanvas, [](guiWidget &w) { return st<GuiPointerState>(w).dragHandler; },
     [](guiWidget &w) {
       pointerAt(w, 12);
       st<GuiPointerState>(w).lastDragDX = st<GuiPointerState>(w).lastDragDY = 2;
     }},
    {guiKindCanvas, [](guiWidget &w) { return st<GuiPointerState>(w).losHandler; },
     [](guiWidget &w) { pointerAt(w, 12); }},
    {guiKindCanvas, [](guiWidget &w) { return st<GuiPointerState>(w).radHandler; },
     [](guiWidget &w) {
       st<GuiPointerState>(w).lastRadDX = 0;
       st<GuiPointerState>(w).lastRadDY = 1;
     }},
    {guiKindToolItem, clickOf, nullptr},
    {guiKindEntry, changeOf, nullptr},
    {guiKindMenuItem, clickOf, nullptr},
    {guiKindSelect, selectOf,
     [](guiWidget &w) {
       w.selectedIndex = 0;
       w.text = w.options[0];
     },
     true},
    {guiKindRadio, selectOf,
     [](guiWidget &w) {
       w.selectedIndex = 0;
       w.text = w.options[0];
     },
     true},
    {guiKindList, selectOf, firstEntry, true},
    {guiKindList, doubleClickOf, firstEntry, true},
    {guiKindTable, nullptr,
     [](guiWidget &w) {
       GuiTableState &t = st<GuiTableState>(w);
       if (!t.rows.empty() && !t.cols.empty()) t.selRow = t.selCol = 0;
     }},
    {guiKindTable, selectOf, nullptr},
    {guiKindTable, changeOf, nullptr},
    {guiKindTable, doubleClickOf, nullptr},
    {guiKindCheck, selectOf, [](guiWidget &w) { st<GuiCheckState>(w).checked = true; }},
    {guiKindSlider, selectOf,
     [](guiWidget &w) {
       GuiSliderState &s = st<GuiSliderState>(w);
       s.intValue = s.intMax;
     }},
};

// The state changes and calls of one record, in the order of the steps.
void headlessRecord(guiWidget &w, FireList &l) {
  for (const HeadlessStep &step : headlessSteps) {
    if (step.kind != w.kind) continue;
    if (step.handlers != nullptr) {
      for (GuiHandler fn : step.handlers(w)) {
        if (fn != 0) fireAppend(l, fn, w.id);
      }
      continue;
    }
    if (step.handler == nullptr) {
      step.prepare(w);
      continue;
    }
    GuiHandler fn = step.handler(w);
    if (fn == 0 || (step.needsEntries && w.options.empty())) continue;
    if (step.prepare != nullptr) step.prepare(w);
    fireAppend(l, fn, w.id);
  }
}

// Collects the pass under guiMu; the caller owns the returned memory.
FireList headlessCollect() {
  FireList l;
  std::lock_guard<GuiMutex> lock(guiMu);
  for (auto &entry : *guiReg) headlessRecord(*entry.second, l);
  return l;
}

guiWidget *lowestWindowRecord() {
  std::lock_guard<GuiMutex> lock(guiMu);
  for (auto &entry : *guiReg) {
    if (entry.second->kind == guiKindWindow) return entry.second;
  }
  return nullptr;
}

// Steps up to showing the first window; returns the application to run, or null.
tk::App *guiPrepareProduction() {
  tk::App *app = guiApp.load(std::memory_order_acquire);
  if (app == nullptr) {
    lazyRequireOrExit(lazyGui, "gui.starte");
    lazyRequireOrExit(lazyGuiFont, "gui.starte");
    // Texts are measured and edited inside the loop, where no call could report a failure.
    lazyRequireOrExit(lazyText, "gui.starte");
    app = tk::App::create(guiAppID);
    // Without a display there is nothing to show.
    if (app == nullptr) return nullptr;
    guiApp.store(app, std::memory_order_release);
  }
  applyTolvoTheme();
  const GuiResource *icon;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    icon = requestedAppIcon;
  }
  if (icon != nullptr) app->setIcon(guiImageOf(icon));
  guiWidget *first = lowestWindowRecord();
  if (first == nullptr) return nullptr;
  bool live;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    live = first->win != nullptr;
  }
  if (!live) guiMaterializeWindow(first, true)->show();
  return app;
}
}  // namespace

void guiStarteHeadless() {
  // The list is kept in a static slot: a handler that raises jumps over this frame, which
  // therefore owns nothing. The previous pass's list is freed here, unless a pass started
  // from one of its handlers is still walking it.
  static FireList last;
  static int walking = 0;
  FireList l = headlessCollect();
  if (walking == 0) std::free(last.items);
  last = l;
  ++walking;
  for (size_t i = 0; i < l.n; i++) guiCallHandler(l.items[i].fn, l.items[i].id);
  --walking;
}

static void guiStarteProduction() {
  tk::App *app = guiPrepareProduction();
  if (app == nullptr) return;
  guiRunBuildFires();
  app->run();
}

extern "C" int64_t tolvo_gui_starte(void) {
  rtEnter();
  if (headlessMode()) {
    guiStarteHeadless();
  } else {
    guiStarteProduction();
  }
  return 0;
}
