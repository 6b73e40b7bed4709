// Lists of text entries: their records, entry changes with the selection rule, the selection
// and double-click handlers, and the builder of the live list.
#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/tk/rowviews.h"
#include "tolvo/gui.h"

namespace {
// Runs fn(record) when the id names a list; other kinds are left alone.
template <typename F>
void withList(int64_t id, F &&fn) {
  // Other kinds leave fn unrun, so callers' outputs keep their defaults.
  guiWith(id, [&](guiWidget &w) {
    if (w.kind == guiKindList) fn(w);
  });
}

// What a change of entries does to a live list, after guiMu has been released: the
// highlighted row is the record's selection as it now is.
void listChangedLive(tk::Object *o, int64_t selected) {
  // Null when the list has not been built yet.
  if (o == nullptr) return;
  if (auto *l = dynamic_cast<tk::List *>(o)) l->markSelected(selected);
  tk::relayout(o);
  o->refresh();
}

bool takesDoubleClicks(int64_t kind) {
  return kind == guiKindList || kind == guiKindTable || kind == guiKindCanvas;
}
}  // namespace

float listHeightFor(int64_t entries) {
  // Clamps to 3 through 8 rows of 46: one entry gives 138, twenty give 368.
  if (entries < 3) entries = 3;
  if (entries > 8) entries = 8;
  return 46.0f * static_cast<float>(entries);
}

extern "C" int64_t tolvo_gui_liste_anzeige(uintptr_t list) {
  rtEnter();
  std::vector<std::string> entries = guiTextList(list);
  return guiNewWith(guiKindList, "", [&](guiWidget &w) {
    w.options = std::move(entries);
    w.selectedIndex = -1;
  });
}

extern "C" int64_t tolvo_gui_gewählter_index(int64_t id) {
  rtEnter();
  // -1 for an unknown id.
  return guiReadInt(id, &guiWidget::selectedIndex, -1);
}

extern "C" uintptr_t tolvo_gui_gewählter_wert(int64_t id) {
  rtEnter();
  std::string chosen;
  guiWith(id, [&](guiWidget &w) {
    // An index outside the entries returns the empty string.
    if (w.selectedIndex >= 0 && static_cast<uint64_t>(w.selectedIndex) < w.options.size()) {
      chosen = w.options[static_cast<size_t>(w.selectedIndex)];
    }
  });
  return registerString(chosen);
}

extern "C" int64_t tolvo_gui_bei_auswahl(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::selectHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_setze_einträge(int64_t id, uintptr_t list) {
  rtEnter();
  std::vector<std::string> entries = guiTextList(list);
  tk::Object *o = nullptr;
  withList(id, [&](guiWidget &w) {
    w.options = std::move(entries);
    // New entries clear the selection, and the live list is unhighlighted.
    w.selectedIndex = -1;
    o = w.obj;
  });
  listChangedLive(o, -1);
  return 0;
}

extern "C" int64_t tolvo_gui_eintrag_anhängen(int64_t id, uintptr_t text) {
  rtEnter();
  std::string entry = guiText(text);
  tk::Object *o = nullptr;
  int64_t selected = -1;
  withList(id, [&](guiWidget &w) {
    w.options.push_back(std::move(entry));
    o = w.obj;
    selected = w.selectedIndex;
  });
  listChangedLive(o, selected);
  return 0;
}

extern "C" int64_t tolvo_gui_eintrag_entfernen(int64_t id, int64_t index) {
  rtEnter();
  tk::Object *o = nullptr;
  int64_t selected = -1;
  withList(id, [&](guiWidget &w) {
    // An index out of range changes nothing and leaves o null, so the live list is left alone.
    if (index < 0 || static_cast<uint64_t>(index) >= w.options.size()) return;
    w.options.erase(w.options.begin() + index);
    // Example: with entry 4 selected, removing 2 selects 3, removing 4 clears it, removing 6 keeps
    // 4.
    if (index == w.selectedIndex) {
      w.selectedIndex = -1;
    } else if (index < w.selectedIndex) {
      w.selectedIndex--;
    }
    o = w.obj;
    selected = w.selectedIndex;
  });
  // The highlight moves with the selection, which stays on the same entry.
  listChangedLive(o, selected);
  return 0;
}

extern "C" int64_t tolvo_gui_einträge_anzahl(int64_t id) {
  rtEnter();
  return guiRead(id, int64_t{0},
                 [](guiWidget &w) { return static_cast<int64_t>(w.options.size()); });
}

extern "C" int64_t tolvo_gui_bei_doppelklick(int64_t id, int64_t closure, int64_t line,
                                             int64_t col) {
  rtEnter();
  int64_t kind = 0;
  // An unknown id returns quietly; only a known kind without double clicks raises the error.
  if (!guiWith(id, [&](guiWidget &w) { kind = w.kind; })) return 0;
  if (!takesDoubleClicks(kind)) {
    raiseError(
        "gui.bei_doppelklick: dieses Widget unterstützt keinen Doppelklick — möglich bei: "
        "Liste, Tabelle (tabelle_wählbar), Leinwand",
        line, col);
    return 0;
  }
  guiSetHandler(id, closure, &guiWidget::doubleClickHandler);
  return 0;
}

// ---- The live list ----------------------------------------------------------------------------

namespace {
// The list's tag is the record id, so the count is read from the record at each call.
int64_t listCount(tk::List *self) {
  return guiRead(self->tag, int64_t{0},
                 [](guiWidget &w) { return static_cast<int64_t>(w.options.size()); });
}

tk::Object *plainRow(tk::List *) { return new tk::Label(""); }
tk::Object *tapRow(tk::List *) { return new tk::TapItem(); }

// The task argument carries the list pointer as an integer.
void selectRowTask(int64_t list, int64_t row) { reinterpret_cast<tk::List *>(list)->select(row); }

void doubleRowTask(int64_t list, int64_t row) {
  int64_t id = reinterpret_cast<tk::List *>(list)->tag;
  GuiHandler fn = 0;
  // Sets the selection to the row without calling the select handler, then calls the double-click
  // handler outside the lock.
  bool found = guiWith(id, [&](guiWidget &w) {
    w.selectedIndex = row;
    fn = w.doubleClickHandler;
  });
  if (!found) return;
  guiCallHandler(fn, id);
}

void fillRow(tk::List *self, int64_t row, tk::Object *o) {
  std::string text;
  bool inside = guiRead(self->tag, false, [&](guiWidget &w) {
    // A row beyond the current entries is left as it is.
    if (row < 0 || static_cast<uint64_t>(row) >= w.options.size()) return false;
    text = w.options[static_cast<size_t>(row)];
    return true;
  });
  if (!inside) return;
  if (auto *t = dynamic_cast<tk::TapItem *>(o)) {
    // A tap selects the row through the list; a double tap goes to doubleRowTask.
    t->setOnTap({selectRowTask, reinterpret_cast<int64_t>(self), row});
    t->setOnDouble({doubleRowTask, reinterpret_cast<int64_t>(self), row});
  }
  if (auto *l = dynamic_cast<tk::Label *>(o)) l->setText(std::move(text));
}

void rowSelected(tk::List *self, int64_t row) {
  GuiHandler fn = 0;
  bool found = guiWith(self->tag, [&](guiWidget &w) {
    // The selection is stored before the handler runs, so the handler reads the new index.
    w.selectedIndex = row;
    fn = w.selectHandler;
  });
  if (!found) return;
  guiCallHandler(fn, self->tag);
}

tk::Object *buildList(guiWidget *w) {
  bool doubles;
  int64_t id, entries;
  guiLocked([&] {
    // The row kind is fixed here: a double-click handler set after this build leaves plain rows.
    doubles = w->doubleClickHandler != 0;
    id = w->id;
    entries = static_cast<int64_t>(w->options.size());
  });
  tk::List::Callbacks cb;
  cb.count = listCount;
  cb.makeRow = doubles ? tapRow : plainRow;
  cb.fillRow = fillRow;
  cb.selected = rowSelected;
  auto *list = new tk::List(id, cb);
  guiStoreObject(w, list);
  // The height comes from the entry count at build time.
  return wrapMinHeight(list, listHeightFor(entries));
}
}  // namespace

void guiListUnselectLive(tk::Object *o) {
  // Objects that are no list are left alone.
  if (auto *l = dynamic_cast<tk::List *>(o)) l->unselectAll();
}

TOLVO_LOAD_INIT(guiListeInit) { guiRegisterBuilder(guiKindList, buildList); }
