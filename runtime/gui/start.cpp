// The GUI start: production (the toolkit application, the lowest window, the event loop) or,
// with TOLVO_GUI_HEADLESS=1, one pass that calls the registered handlers with synthetic state.
#include <cstdlib>

#include "core/rt.h"
#include "gui/assets.h"
#include "gui/gui.h"
#include "gui/taste.h"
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

// The state changes and calls of one record, in the order of the pass's table.
void headlessRecord(guiWidget &w, FireList &l) {
  auto add = [&](GuiHandler fn) {
    if (fn != 0) fireAppend(l, fn, w.id);
  };
  switch (w.kind) {
    case guiKindButton:
      add(w.handler);
      break;
    case guiKindTimer:
      add(w.handler);
      break;
    case guiKindWindow: {
      GuiKeyState *keys = guiStateAnyLocked<GuiKeyState>(&w);
      if (keys->keyHandler != 0) {
        keys->lastKeyName = "rechts";
        add(keys->keyHandler);
      }
      if (keys->heldKeys == nullptr) keys->heldKeys = new std::map<std::string, bool>();
      (*keys->heldKeys)["rechts"] = true;
      for (GuiHandler fn : keys->shortFns) add(fn);
      break;
    }
    case guiKindCanvas:
      if (w.clickHandler != 0) {
        w.lastMouseX = w.lastMouseY = 10;
        add(w.clickHandler);
      }
      if (w.doubleClickHandler != 0) {
        w.lastMouseX = w.lastMouseY = 10;
        add(w.doubleClickHandler);
      }
      if (w.moveHandler != 0) {
        w.lastMouseX = w.lastMouseY = 10;
        add(w.moveHandler);
      }
      if (w.dragHandler != 0) {
        w.lastMouseX = w.lastMouseY = 12;
        w.lastDragDX = w.lastDragDY = 2;
        add(w.dragHandler);
      }
      if (w.releaseHandler != 0) {
        w.lastMouseX = w.lastMouseY = 12;
        add(w.releaseHandler);
      }
      if (w.wheelHandler != 0) {
        w.lastWheelDX = 0;
        w.lastWheelDY = 1;
        add(w.wheelHandler);
      }
      break;
    case guiKindToolItem:
      add(w.handler);
      break;
    case guiKindEntry:
      add(w.changeHandler);
      break;
    case guiKindMenuItem:
      add(w.handler);
      break;
    case guiKindSelect:
    case guiKindRadio:
      if (w.selectHandler != 0 && !w.options.empty()) {
        w.selectedIndex = 0;
        w.text = w.options[0];
        add(w.selectHandler);
      }
      break;
    case guiKindList:
      if (w.selectHandler != 0 && !w.options.empty()) {
        w.selectedIndex = 0;
        add(w.selectHandler);
      }
      if (w.doubleClickHandler != 0 && !w.options.empty()) {
        w.selectedIndex = 0;
        add(w.doubleClickHandler);
      }
      break;
    case guiKindTable:
      if (!w.rows.empty() && !w.cols.empty()) w.selRow = w.selCol = 0;
      add(w.selectHandler);
      add(w.changeHandler);
      add(w.doubleClickHandler);
      break;
    case guiKindCheck:
      if (w.selectHandler != 0) {
        w.checked = true;
        add(w.selectHandler);
      }
      break;
    case guiKindSlider:
      if (w.selectHandler != 0) {
        w.intValue = w.intMax;
        add(w.selectHandler);
      }
      break;
    default:
      break;
  }
}

// Collects the pass under guiMu; the caller owns the returned memory.
FireList headlessCollect() {
  FireList l;
  std::lock_guard<std::mutex> lock(guiMu);
  for (auto &entry : *guiReg) headlessRecord(*entry.second, l);
  return l;
}

guiWidget *lowestWindowRecord() {
  std::lock_guard<std::mutex> lock(guiMu);
  for (auto &entry : *guiReg) {
    if (entry.second->kind == guiKindWindow) return entry.second;
  }
  return nullptr;
}

// Steps up to showing the first window; returns the application to run, or null.
tk::App *guiPrepareProduction() {
  tk::App *app = guiApp.load(std::memory_order_acquire);
  if (app == nullptr) {
    app = tk::App::create(guiAppID);
    // Without a display there is nothing to show.
    if (app == nullptr) return nullptr;
    guiApp.store(app, std::memory_order_release);
  }
  applyTolvoTheme();
  const GuiResource *icon;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    icon = requestedAppIcon;
  }
  if (icon != nullptr) app->setIcon(icon->bytes);
  guiWidget *first = lowestWindowRecord();
  if (first == nullptr) return nullptr;
  bool live;
  {
    std::lock_guard<std::mutex> lock(guiMu);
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
