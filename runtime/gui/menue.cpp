// Menus: the window's menu bar built from bar, menu, item and separator records; toolbars of
// tool buttons, separators and spacers; status bars; context menus around any widget.
#include "core/rt.h"
#include "gui/fenster.h"
#include "gui/gui_intern.h"
#include "gui/menue.h"
#include "gui/tk/menus.h"
#include "gui/tk/widgets.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
// Appends a new record to the children of a parent when it exists; returns the new id.
int64_t appendChild(int64_t parent, int64_t kind, std::string text, GuiHandler fn) {
  // The record is made even when parent names nothing, and its id is still returned; it then
  // belongs to no parent.
  int64_t id = guiNewWith(kind, text, [fn](guiWidget &w) { w.handler = fn; });
  guiWith(parent, [&](guiWidget &p) { p.children.push_back(id); });
  return id;
}

// The children are copied first so that the lookups below see a fixed list; their records are
// fetched in a second locked pass.
tk::Object *buildToolbar(guiWidget *w) {
  std::vector<int64_t> kids = guiLocked([&] { return w->children; });
  std::vector<guiWidget *> recs;
  // A toolbar needs at least one child, and every child must be a tool item, separator or spacer;
  // a missing record counts as none of these. Example: a tool item next to a label gives a
  // horizontal box instead.
  bool tools = !kids.empty();
  guiLocked([&] {
    for (int64_t id : kids) {
      guiWidget *c = guiGetLocked(id);
      recs.push_back(c);
      int64_t kind = c != nullptr ? c->kind : -1;
      if (kind != guiKindToolItem && kind != guiKindToolSep && kind != guiKindToolSpacer)
        tools = false;
    }
  });
  if (!tools) {
    std::vector<tk::Object *> built;
    for (guiWidget *c : recs) {
      // Missing records are left out, and the box is not stored as the record's object.
      if (c != nullptr) built.push_back(buildToolkitObject(c));
    }
    return new tk::Container(tk::boxLayout(true), built);
  }
  auto *bar = new tk::Toolbar();
  for (guiWidget *c : recs) {
    tk::Toolbar::Item it;
    // In this branch every record is non-null, since a null one would have cleared tools.
    if (c->kind == guiKindToolSep) {
      it.kind = tk::Toolbar::ItemKind::separator;
    } else if (c->kind == guiKindToolSpacer) {
      it.kind = tk::Toolbar::ItemKind::spacer;
    } else {
      it.icon = customIconResource(c);
      // A button with no icon of its own shows the fallback icon instead of nothing.
      if (it.icon == nullptr) it.icon = iconResource("frage");
      // A tap is queued as a click on the tool item's own record.
      it.onTap = {guiClickEvent, c->id, 0};
    }
    bar->add(it);
  }
  guiStoreObject(w, bar);
  return bar;
}

tk::Object *buildToolSep(guiWidget *) { return new tk::Separator(); }
tk::Object *buildToolSpacer(guiWidget *) { return new tk::Spacer(); }

tk::Object *buildStatus(guiWidget *w) {
  std::string text = guiLocked([&] { return w->text; });
  auto *l = new tk::Label(text, 0, tk::TextStyle::italic);
  guiStoreObject(w, l);
  return l;
}

// Called when the wrapper asks for a menu; a context menu with no rows shows nothing.
void contextRequested(int64_t menuID, int64_t wrapper) {
  tk::Menu m;
  if (!guiBuildKontextMenue(menuID, m)) return;
  reinterpret_cast<tk::ContextWrapper *>(wrapper)->popup(std::move(m));
}

tk::Object *buildContext(guiWidget *w) {
  int64_t first = 0, id = 0;
  guiLocked([&] {
    // Only the first child is wrapped; with no child, or with a missing record, an empty label
    // takes its place.
    if (!w->children.empty()) first = w->children.front();
    id = w->id;
  });
  guiWidget *c = first != 0 ? guiGet(first) : nullptr;
  tk::Object *content = c != nullptr ? buildToolkitObject(c) : new tk::Label("");
  // The request carries this context-menu record's id, and contextRequested builds the rows from
  // it.
  auto *wrap = new tk::ContextWrapper(content, {contextRequested, id, 0});
  guiStoreObject(w, wrap);
  return wrap;
}

void installMainMenu(tk::Window *win, int64_t bar) {
  tk::MainMenu *m = guiBuildMainMenu(bar);
  // A missing bar leaves the window's menu as it was.
  if (m != nullptr) win->setMainMenu(m);
}
}  // namespace

// Registers the builders for the menu module's kinds; menu bars are installed through the window
// hook rather than built as objects.
TOLVO_LOAD_INIT(guiMenueInit) {
  guiRegisterBuilder(guiKindToolbar, buildToolbar);
  guiRegisterBuilder(guiKindStatus, buildStatus);
  guiRegisterBuilder(guiKindContextMenu, buildContext);
  guiRegisterBuilder(guiKindToolSep, buildToolSep);
  guiRegisterBuilder(guiKindToolSpacer, buildToolSpacer);
  guiHooks.buildMainMenu = installMainMenu;
}

tk::MainMenu *guiBuildMainMenu(int64_t barID) {
  std::vector<int64_t> menus;
  // The bar's children are copied under one lock, and each menu is then read under its own, so a
  // menu changed in between shows its newest rows.
  if (!guiWith(barID, [&](guiWidget &bar) { menus = bar.children; })) return nullptr;
  auto *mm = new tk::MainMenu();
  for (int64_t menuID : menus) {
    // A menu and its items in one state, so that the entries match the menu's children.
    guiWith(menuID, [&](guiWidget &menu) {
      tk::Menu m;
      m.title = menu.text;
      for (int64_t itemID : menu.children) {
        // Missing item records are skipped, and a menu id that names nothing drops that whole
        // menu.
        guiWidget *item = guiGetLocked(itemID);
        if (item == nullptr) continue;
        tk::MenuEntry e;
        if (item->kind == guiKindMenuSep) {
          e.separator = true;
        } else {
          e.caption = item->text;
          // An item without a handler is still shown, but choosing it does nothing.
          if (item->handler != 0) e.action = {guiCallHandlerEvent, item->handler, item->id};
        }
        m.entries.push_back(std::move(e));
      }
      mm->menus.push_back(std::move(m));
    });
  }
  return mm;
}

bool guiBuildKontextMenue(int64_t menuID, tk::Menu &out) {
  // False for a record of another kind or for a menu with no rows. The three vectors grow together
  // through the exports below, and the bounds checks treat a short one as no separator or no
  // handler.
  return guiRead<GuiContextMenuState>(menuID, false, [&](guiWidget &, GuiContextMenuState &s) {
    if (s.ctxTitles.empty()) return false;
    out.entries.clear();
    for (size_t i = 0; i < s.ctxTitles.size(); i++) {
      tk::MenuEntry e;
      e.separator = i < s.ctxSep.size() && s.ctxSep[i];
      e.caption = s.ctxTitles[i];
      GuiHandler fn = i < s.ctxFns.size() ? s.ctxFns[i] : 0;
      // Each row's action gets the menu's id, not the row index.
      if (!e.separator && fn != 0) e.action = {guiCallHandlerEvent, fn, menuID};
      out.entries.push_back(std::move(e));
    }
    return true;
  });
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_menü_leiste(int64_t window) {
  rtEnter();
  int64_t id = guiNew(guiKindMenuBar, "");
  // A later bar replaces the earlier one, and the bar id is returned even when window names no
  // record.
  guiWithAny<GuiWindowState>(window, [&](guiWidget &, GuiWindowState &s) { s.menuBar = id; });
  return id;
}

extern "C" int64_t tolvo_gui_menü_hinzufügen(int64_t bar, uintptr_t title) {
  rtEnter();
  return appendChild(bar, guiKindMenu, guiText(title), 0);
}

extern "C" int64_t tolvo_gui_menü_eintrag(int64_t menu, uintptr_t title, int64_t closure) {
  rtEnter();
  std::string t = guiText(title);
  // Pinned before the record that holds it exists anywhere.
  guiPinHandler(closure);
  return appendChild(menu, guiKindMenuItem, std::move(t), closure);
}

extern "C" int64_t tolvo_gui_menü_trenner(int64_t menu) {
  rtEnter();
  appendChild(menu, guiKindMenuSep, "", 0);
  return 0;
}

extern "C" int64_t tolvo_gui_menü_anwenden(int64_t window) {
  rtEnter();
  tk::Window *win = nullptr;
  int64_t bar = 0;
  guiWithAny<GuiWindowState>(window, [&](guiWidget &w, GuiWindowState &s) {
    win = w.win;
    bar = s.menuBar;
  });
  // Before the window is built there is no toolkit window, so the call does nothing.
  if (win == nullptr || bar == 0) return 0;
  installMainMenu(win, bar);
  return 0;
}

extern "C" int64_t tolvo_gui_werkzeug_leiste(uintptr_t ids) {
  rtEnter();
  std::vector<int64_t> kids = guiIdList(ids);
  return guiNewWith(guiKindToolbar, "", [&](guiWidget &w) {
    // The ids are taken as given; buildToolbar decides from their kinds whether this becomes a
    // toolbar or a box.
    w.children = std::move(kids);
    w.horizontal = true;
  });
}

extern "C" int64_t tolvo_gui_werkzeug_knopf(uintptr_t icon, int64_t closure) {
  rtEnter();
  std::string name = guiText(icon);
  guiPinHandler(closure);
  return guiNewWith(guiKindToolItem, "", [&](guiWidget &w) {
    w.icon = name;
    w.handler = closure;
  });
}

extern "C" int64_t tolvo_gui_werkzeug_trenner(void) {
  rtEnter();
  return guiNew(guiKindToolSep, "");
}

extern "C" int64_t tolvo_gui_werkzeug_abstand(void) {
  rtEnter();
  return guiNew(guiKindToolSpacer, "");
}

extern "C" int64_t tolvo_gui_status_leiste(uintptr_t text) {
  rtEnter();
  return guiNew(guiKindStatus, guiText(text));
}

extern "C" int64_t tolvo_gui_kontext_menü(int64_t widget) {
  rtEnter();
  // The given widget becomes the single child that buildContext wraps.
  return guiNewWith(guiKindContextMenu, "", [&](guiWidget &w) { w.children = {widget}; });
}

extern "C" int64_t tolvo_gui_kontext_eintrag(int64_t menu, uintptr_t title, int64_t closure) {
  rtEnter();
  std::string t = guiText(title);
  // Only a context-menu record takes the row, and the closure is pinned only in that case.
  guiWith<GuiContextMenuState>(menu, [&](guiWidget &, GuiContextMenuState &s) {
    guiPinHandler(closure);
    s.ctxTitles.push_back(std::move(t));
    s.ctxFns.push_back(closure);
    s.ctxSep.push_back(false);
  });
  return 0;
}

extern "C" int64_t tolvo_gui_kontext_trenner(int64_t menu) {
  rtEnter();
  guiWith<GuiContextMenuState>(menu, [&](guiWidget &, GuiContextMenuState &s) {
    // A separator row has an empty title and no handler, which keeps the three vectors the same
    // length.
    s.ctxTitles.emplace_back();
    s.ctxFns.push_back(0);
    s.ctxSep.push_back(true);
  });
  return 0;
}
