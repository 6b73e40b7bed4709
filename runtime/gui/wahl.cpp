// Selection boxes, radio groups and check boxes: their records, their builders and the change
// callbacks that keep a record in step with its live object before the handler is called.
#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/tk/choice.h"
#include "gui/wahl.h"
#include "tolvo/gui.h"

namespace {
// Stores a chosen option in the record; returns the handler to call.
GuiHandler choiceStore(int64_t id, const std::string &chosen) {
  GuiHandler fn = 0;
  guiWith(id, [&](guiWidget &w) {
    w.text = chosen;
    w.selectedIndex = -1;
    for (size_t i = 0; i < w.options.size(); i++) {
      if (w.options[i] == chosen) {
        w.selectedIndex = static_cast<int64_t>(i);
        break;
      }
    }
    fn = w.selectHandler;
  });
  return fn;
}

const std::vector<std::string> *optionsOf(tk::ValueWidget *o) {
  if (auto *s = dynamic_cast<tk::Select *>(o)) return &s->options();
  if (auto *r = dynamic_cast<tk::Radio *>(o)) return &r->options();
  return nullptr;
}

// Selection box and radio group: the value is the index of the chosen option in the object.
void choiceChanged(tk::ValueWidget *self, int64_t index) {
  const std::vector<std::string> *opts = optionsOf(self);
  if (opts == nullptr || index < 0 || static_cast<size_t>(index) >= opts->size()) return;
  GuiHandler fn = choiceStore(self->tag, (*opts)[static_cast<size_t>(index)]);
  guiCallHandler(fn, self->tag);
}

GuiHandler checkStore(int64_t id, bool on) {
  GuiHandler fn = 0;
  guiWithAny<GuiCheckState>(id, [&](guiWidget &w, GuiCheckState &c) {
    c.checked = on;
    fn = w.selectHandler;
  });
  return fn;
}

void checkChanged(tk::ValueWidget *self, int64_t on) {
  GuiHandler fn = checkStore(self->tag, on != 0);
  guiCallHandler(fn, self->tag);
}

// The same during the build: the handler waits until the build has returned.
void checkChangedWhileBuilding(tk::ValueWidget *self, int64_t on) {
  guiQueueBuildFire(checkStore(self->tag, on != 0), self->tag);
}

struct ChoiceFields {
  int64_t id;
  std::string text;
  std::vector<std::string> options;
  bool checked;
};

ChoiceFields readFields(guiWidget *w) {
  return guiLocked([&] {
    // Only a check box's builder uses `checked`.
    const GuiCheckState *c = guiStateLocked<GuiCheckState>(w);
    return ChoiceFields{w->id, w->text, w->options, c != nullptr && c->checked};
  });
}

tk::Object *buildSelect(guiWidget *w) {
  ChoiceFields f = readFields(w);
  auto *s = new tk::Select(std::move(f.options));
  s->tag = f.id;
  s->setOnChange(choiceChanged);
  // Shown as it is, even when it is none of the options.
  if (!f.text.empty()) s->showSelected(f.text);
  guiStoreObject(w, s);
  return s;
}

tk::Object *buildRadio(guiWidget *w) {
  ChoiceFields f = readFields(w);
  auto *r = new tk::Radio(std::move(f.options));
  r->tag = f.id;
  r->setOnChange(choiceChanged);
  guiStoreObject(w, r);
  return r;
}

tk::Object *buildCheck(guiWidget *w) {
  ChoiceFields f = readFields(w);
  auto *c = new tk::Check(f.text);
  c->tag = f.id;
  c->setOnChange(checkChangedWhileBuilding);
  c->setChecked(f.checked);
  c->setOnChange(checkChanged);
  guiStoreObject(w, c);
  return c;
}

int64_t newChoice(int64_t kind, uintptr_t list) {
  std::vector<std::string> options = guiTextList(list);
  return guiNewWith(kind, "", [&](guiWidget &w) {
    w.options = std::move(options);
    w.selectedIndex = -1;
  });
}
}  // namespace

// At load, before the library is ready; guiRegisterBuilder makes its table on the first call.
__attribute__((constructor(151))) static void guiWahlInit() {
  guiRegisterBuilder(guiKindSelect, buildSelect);
  guiRegisterBuilder(guiKindRadio, buildRadio);
  guiRegisterBuilder(guiKindCheck, buildCheck);
}

bool guiChoiceSelectLive(tk::Object *o, std::string_view text) {
  auto *s = dynamic_cast<tk::Select *>(o);
  if (s == nullptr) return false;
  s->setSelected(text);
  return true;
}

bool guiChoiceCaptionLive(tk::Object *o, std::string_view text) {
  auto *c = dynamic_cast<tk::Check *>(o);
  if (c == nullptr) return false;
  c->setCaption(std::string(text));
  return true;
}

extern "C" int64_t tolvo_gui_auswahl_box(uintptr_t list) {
  rtEnter();
  return newChoice(guiKindSelect, list);
}

extern "C" int64_t tolvo_gui_radio_knöpfe(uintptr_t list) {
  rtEnter();
  return newChoice(guiKindRadio, list);
}

extern "C" uintptr_t tolvo_gui_gewählt(int64_t id) {
  rtEnter();
  std::string stored;
  tk::Object *o = nullptr;
  bool found = guiWith(id, [&](guiWidget &w) {
    stored = w.text;
    o = w.obj;
  });
  if (!found) return registerString("");
  if (auto *s = dynamic_cast<tk::Select *>(o)) return registerString(s->selected());
  if (auto *r = dynamic_cast<tk::Radio *>(o)) return registerString(r->selected());
  return registerString(stored);
}

extern "C" int64_t tolvo_gui_bei_wahl(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::selectHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_kontrollkästchen(uintptr_t caption) {
  rtEnter();
  return guiNew(guiKindCheck, lookupString(caption));
}

extern "C" int8_t tolvo_gui_angehakt(int64_t id) {
  rtEnter();
  bool checked = false;
  tk::Object *o = nullptr;
  bool found = guiWithAny<GuiCheckState>(id, [&](guiWidget &w, GuiCheckState &c) {
    checked = c.checked;
    o = w.obj;
  });
  if (!found) return 0;
  if (auto *c = dynamic_cast<tk::Check *>(o)) return c->checked() ? 1 : 0;
  return checked ? 1 : 0;
}

extern "C" int64_t tolvo_gui_setze_angehakt(int64_t id, int64_t an) {
  rtEnter();
  tk::Object *o = nullptr;
  guiWithAny<GuiCheckState>(id, [&](guiWidget &w, GuiCheckState &c) {
    c.checked = an != 0;
    o = w.obj;
  });
  // Reports through the change callback only when the state changes.
  if (auto *c = dynamic_cast<tk::Check *>(o)) c->setChecked(an != 0);
  return 0;
}

extern "C" int64_t tolvo_gui_bei_umschaltung(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::selectHandler);
  return 0;
}
