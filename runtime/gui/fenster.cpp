// Windows: the window operations, materialization of a window record into a toolkit window,
// close handlers and the closed event, the application icon and the screen size.
#include <cmath>
#include <map>
#include <string>

#include "core/rt.h"
#include "gui/assets.h"
#include "gui/fenster.h"
#include "gui/gui_intern.h"
#include "gui/taste.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

GuiWindowHooks guiHooks;

namespace {
// The closed event: the record forgets its live window (when it is still this one), then the
// closed handler registered last is called with the window id.
GuiHandler forgetClosedWindow(int64_t id, tk::Window *closed) {
  GuiHandler fn = 0;
  guiWithAny<GuiWindowState>(id, [&](guiWidget &w, GuiWindowState &s) {
    if (w.win == closed) w.win = nullptr;
    fn = s.winClosedFn;
  });
  return fn;
}

void windowClosedEvent(int64_t id, int64_t closed) {
  GuiHandler fn = forgetClosedWindow(id, reinterpret_cast<tk::Window *>(closed));
  guiCallHandler(fn, id);
}

void setFixedTask(int64_t win, int64_t fixed) {
  reinterpret_cast<tk::Window *>(win)->setFixedSize(fixed != 0);
}

tk::Window *liveWindow(int64_t id) {
  return guiRead(id, static_cast<tk::Window *>(nullptr), [](guiWidget &w) { return w.win; });
}

}  // namespace

tk::Window *guiMaterializeWindow(guiWidget *w, bool tooltipsAllowed) {
  std::string title;
  int64_t width = 0, height = 0;
  guiLocked([&] {
    title = w->text;
    width = w->width;
    height = w->height;
  });
  auto *win = new tk::Window(guiApp.load(std::memory_order_acquire), title);
  win->resize({static_cast<float>(width), static_cast<float>(height)});

  const GuiResource *icon = guiLocked([] { return requestedAppIcon; });
  if (icon != nullptr) win->setIcon(guiImageOf(icon));

  guiWidget *content = nullptr;
  int64_t menuBar = 0;
  guiLocked([&] {
    GuiWindowState *s = guiStateAnyLocked<GuiWindowState>(w);
    w->win = win;
    content = s->rootChild != 0 ? guiGetLocked(s->rootChild) : nullptr;
    menuBar = s->menuBar;
  });
  if (menuBar != 0 && guiHooks.buildMainMenu != nullptr) guiHooks.buildMainMenu(win, menuBar);

  if (content != nullptr) {
    tk::Object *o = buildToolkitObject(content);
    bool tips = guiLocked([] { return guiHasTooltips; });
    if (tooltipsAllowed && tips) o = tk::newStack({o, guiEnsureTipLayer()});
    win->setContent(o);
  }
  bool fixed = guiLocked([&] { return guiStateAnyLocked<GuiWindowState>(w)->fixedSize; });
  if (fixed) win->setFixedSize(true);
  applyWindowCloseHandlers(w);

  GuiHandler keyHandler = guiLocked([&] { return guiStateAnyLocked<GuiKeyState>(w)->keyHandler; });
  if (guiHooks.installShortcuts != nullptr) guiHooks.installShortcuts(win, w->id);
  if (guiHooks.installKeyHooks != nullptr) guiHooks.installKeyHooks(win, w->id, keyHandler != 0);

  win->centerOnScreen();
  win->setOnClosed({windowClosedEvent, w->id, reinterpret_cast<int64_t>(win)});
  return win;
}

void applyWindowCloseHandlers(guiWidget *w) {
  tk::Window *win = nullptr;
  GuiHandler closeFn = 0;
  int64_t id = 0;
  guiLocked([&] {
    win = w->win;
    closeFn = guiStateAnyLocked<GuiWindowState>(w)->winCloseFn;
    id = w->id;
  });
  if (win == nullptr) return;
  if (closeFn != 0) win->setCloseIntercept({guiCallHandlerEvent, closeFn, id});
  // The closed handler is read by the closed event itself, so the last one registered runs.
}

tk::Window *dialogParentWindow(int64_t id) { return liveWindow(id); }

void guiScaleToLogical(int pw, int ph, float sx, float sy, int64_t &w, int64_t &h) {
  // A scale that rounds to 0 (or is not a number) counts as 1 like one of 0 or less: dividing
  // by it would give an infinite size that no integer holds.
  auto oneDecimal = [](float s) {
    if (!(s > 0) || !std::isfinite(s)) return 1.0f;
    float r = std::trunc(s * 10.0f + 0.5f) / 10.0f;
    return r > 0 ? r : 1.0f;
  };
  sx = oneDecimal(sx);
  sy = oneDecimal(sy);
  w = static_cast<int64_t>(std::trunc(static_cast<float>(pw) / sx + 0.5f));
  h = static_cast<int64_t>(std::trunc(static_cast<float>(ph) / sy + 0.5f));
}

void screenWorkareaLogical(int64_t &w, int64_t &h) {
  int x, y, pw, ph;
  float sx, sy;
  w = h = 0;
  if (!tk::primaryWorkArea(x, y, pw, ph, sx, sy)) return;
  guiScaleToLogical(pw, ph, sx, sy, w, h);
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_fenster_öffne(uintptr_t title, int64_t width, int64_t height) {
  rtEnter();
  return guiNewWith(guiKindWindow, lookupString(title), [&](guiWidget &w) {
    w.width = width;
    w.height = height;
  });
}

extern "C" int64_t tolvo_gui_zeige(int64_t window, int64_t widget) {
  rtEnter();
  guiWidget *w = nullptr;
  bool live = false;
  guiWithAny<GuiWindowState>(window, [&](guiWidget &r, GuiWindowState &s) {
    s.rootChild = widget;
    live = r.win != nullptr;
    w = &r;
  });
  if (w == nullptr) return 0;
  if (!guiRunning() || live) return 0;
  tk::Window *win = guiMaterializeWindow(w, false);
  win->show();
  guiRunBuildFires();
  return 0;
}

extern "C" int64_t tolvo_gui_fenster_schließe(int64_t window) {
  rtEnter();
  if (tk::Window *win = liveWindow(window)) win->close();
  return 0;
}

extern "C" int64_t tolvo_gui_fenster_fest(int64_t window, int8_t flag) {
  rtEnter();
  tk::Window *win = nullptr;
  guiWithAny<GuiWindowState>(window, [&](guiWidget &w, GuiWindowState &s) {
    s.fixedSize = flag != 0;
    win = w.win;
  });
  if (win != nullptr) tk::post({setFixedTask, reinterpret_cast<int64_t>(win), flag != 0 ? 1 : 0});
  return 0;
}

extern "C" int64_t tolvo_gui_vollbild(int64_t window, int64_t on) {
  rtEnter();
  if (tk::Window *win = liveWindow(window)) win->setFullScreen(on != 0);
  return 0;
}

extern "C" int64_t tolvo_gui_maximiere(int64_t window) {
  rtEnter();
  (void)window;
  return 0;
}

extern "C" int64_t tolvo_gui_bei_fenster_schließen(int64_t window, int64_t closure) {
  rtEnter();
  guiWidget *w = guiSetStateHandler(window, closure, &GuiWindowState::winCloseFn);
  if (w != nullptr) applyWindowCloseHandlers(w);
  return 0;
}

extern "C" int64_t tolvo_gui_bei_fenster_geschlossen(int64_t window, int64_t closure) {
  rtEnter();
  guiWidget *w = guiSetStateHandler(window, closure, &GuiWindowState::winClosedFn);
  if (w != nullptr) applyWindowCloseHandlers(w);
  return 0;
}

extern "C" int64_t tolvo_gui_setze_app_icon(uintptr_t path) {
  rtEnter();
  GuiResource read;
  int err;
  if (!guiReadResource(std::string(lookupString(path)), read, err)) return 0;
  // Each icon file read so far, once by name and content: resources and their decoded pixels
  // live for the process, so a program that sets its icon again and again makes no new one.
  static auto *known = new std::map<std::string, const GuiResource *>();
  const GuiResource *res = guiLocked([&]() -> const GuiResource * {
    const GuiResource *&same = (*known)[read.name + '\0' + read.bytes];
    if (same == nullptr) same = new GuiResource(std::move(read));
    requestedAppIcon = same;
    return same;
  });
  if (tk::App *app = guiApp.load(std::memory_order_acquire)) app->setIcon(guiImageOf(res));
  return 0;
}

extern "C" int64_t tolvo_gui_bildschirm_breite(void) {
  rtEnter();
  int64_t w, h;
  screenWorkareaLogical(w, h);
  return w;
}

extern "C" int64_t tolvo_gui_bildschirm_höhe(void) {
  rtEnter();
  int64_t w, h;
  screenWorkareaLogical(w, h);
  return h;
}
