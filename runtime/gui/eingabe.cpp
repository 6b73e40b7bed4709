// Entries: single-line, multi-line and password entries with pattern validation, combo and
// date entries, their content, change handlers and builders.
#include <algorithm>

#include "core/rt.h"
#include "gui/eingabe.h"
#include "gui/gui_intern.h"
#include "gui/tk/widgets.h"
#include "tolvo/gui.h"

namespace {
constexpr int64_t defaultTextareaRows = 8;

// The change of a live entry or combo entry (b: the object that changed): its content becomes
// the record's text, then the change handler registered at this moment is called.
void entryChanged(int64_t id, int64_t obj) {
  GuiHandler fn = 0;
  auto *e = reinterpret_cast<tk::Entry *>(obj);
  bool found = guiWith(id, [&](guiWidget &w) {
    w.text = e->text();
    fn = w.changeHandler;
  });
  if (!found) return;
  guiCallHandler(fn, id);
}

// The change of a date entry: the accepted date in the two-two-four form, or empty for none.
void dateChanged(int64_t id, int64_t obj) {
  GuiHandler fn = 0;
  {
    auto *e = reinterpret_cast<tk::DateEntry *>(obj);
    std::string text = e->date() ? tk::formatDate(*e->date()) : std::string();
    bool found = guiWith(id, [&](guiWidget &w) {
      w.text = std::move(text);
      fn = w.changeHandler;
    });
    if (!found) return;
  }
  // Nothing with a destructor is left in this frame: the handler may leave by longjmp.
  guiCallHandler(fn, id);
}

tk::Validator validatorFor(const std::string &pattern, const std::string &message) {
  if (pattern.empty()) return nullptr;
  return tk::patternValidator(pattern, message.empty() ? "Ungültige Eingabe" : message);
}

tk::Object *buildEntry(guiWidget *w) {
  std::string text, placeholder, pattern, reason;
  bool multiline, password;
  int64_t rows, id;
  guiLocked([&] {
    GuiEntryState *s = guiStateLocked<GuiEntryState>(w);
    GuiValidationState *v = guiStateLocked<GuiValidationState>(w);
    text = w->text;
    placeholder = s->placeholder;
    pattern = v->validRegex;
    reason = v->validReason;
    multiline = s->multiline;
    password = s->password;
    rows = s->entryRows;
    id = w->id;
  });
  tk::EntryKind kind = multiline  ? tk::EntryKind::multiline
                       : password ? tk::EntryKind::password
                                  : tk::EntryKind::single;
  auto *e = new tk::Entry(kind);
  e->setPlaceholder(placeholder);
  e->setText(text);
  if (tk::Validator v = validatorFor(pattern, reason)) e->setValidator(std::move(v));
  // Attached after the initial text, so building reports nothing.
  e->setOnChanged({entryChanged, id, reinterpret_cast<int64_t>(e)});
  guiStoreObject(w, e);
  if (!multiline) return e;
  return wrapMinHeight(e, textareaHeightFor(rows));
}

tk::Object *buildComboEntry(guiWidget *w) {
  std::string text, pattern, reason;
  std::vector<std::string> options;
  int64_t id;
  guiLocked([&] {
    GuiValidationState *v = guiStateLocked<GuiValidationState>(w);
    text = w->text;
    pattern = v->validRegex;
    reason = v->validReason;
    options = w->options;
    id = w->id;
  });
  auto *c = new tk::ComboEntry(std::move(options));
  c->setText(text);
  if (tk::Validator v = validatorFor(pattern, reason)) c->setValidator(std::move(v));
  c->setOnChanged({entryChanged, id, reinterpret_cast<int64_t>(c)});
  guiStoreObject(w, c);
  return c;
}

tk::Object *buildDateEntry(guiWidget *w) {
  int64_t id = guiLocked([&] { return w->id; });
  auto *d = new tk::DateEntry();
  d->setOnChanged({dateChanged, id, reinterpret_cast<int64_t>(d)});
  guiStoreObject(w, d);
  return d;
}

// The live object and stored text of a record; false when the id names none.
bool recordState(int64_t id, tk::Object **obj, std::string *text) {
  return guiWith(id, [&](guiWidget &w) {
    *obj = w.obj;
    *text = w.text;
  });
}

uintptr_t entryValue(int64_t id) {
  tk::Object *o = nullptr;
  std::string text;
  if (!recordState(id, &o, &text)) return registerString("");
  if (auto *e = dynamic_cast<tk::Entry *>(o)) return registerString(e->text());
  return registerString(text);
}

uintptr_t dateValue(int64_t id) {
  tk::Object *o = nullptr;
  std::string text;
  if (!recordState(id, &o, &text)) return registerString("");
  if (auto *d = dynamic_cast<tk::DateEntry *>(o)) {
    return registerString(d->date() ? tk::formatDate(*d->date()) : d->text());
  }
  return registerString(text);
}

// Stores the text and answers the live object (null when none).
tk::Object *storeValue(int64_t id, uintptr_t text) {
  std::string t = guiText(text);
  tk::Object *o = nullptr;
  guiWith(id, [&](guiWidget &w) {
    w.text = std::move(t);
    o = w.obj;
  });
  return o;
}

// Shows the text in a live entry; true when that is a change to report.
bool entryTakeText(tk::Entry *e, uintptr_t text) { return e->setText(guiText(text)); }

void storeCheck(int64_t id, const std::string &p, const std::string &m) {
  tk::Entry *live = nullptr;
  // Any record takes the pattern; only entries and combo entries are built with it.
  guiWithAny<GuiValidationState>(id, [&](guiWidget &w, GuiValidationState &s) {
    s.validRegex = p;
    s.validReason = m;
    auto *e = dynamic_cast<tk::Entry *>(w.obj);
    // Combo and date entries take their validator only when they are built.
    if (w.kind == guiKindEntry && e != nullptr && dynamic_cast<tk::ComboEntry *>(e) == nullptr &&
        dynamic_cast<tk::DateEntry *>(e) == nullptr) {
      live = e;
    }
  });
  if (live == nullptr) return;
  if (tk::Validator v = validatorFor(p, m)) {
    live->setValidator(std::move(v));
    live->refresh();
  }
}
}  // namespace

float textareaHeightFor(int64_t rows) {
  if (rows <= 0) rows = defaultTextareaRows;
  rows = std::clamp<int64_t>(rows, 2, 40);
  return static_cast<float>(16 + 26 * rows);
}

tk::Object *wrapMinHeight(tk::Object *o, float minH) { return tk::newMinHeight(o, minH); }

TOLVO_LOAD_INIT(guiEingabeInit) {
  guiRegisterBuilder(guiKindEntry, buildEntry);
  guiRegisterBuilder(guiKindComboEntry, buildComboEntry);
  guiRegisterBuilder(guiKindDateEntry, buildDateEntry);
}

extern "C" int64_t tolvo_gui_eingabefeld(uintptr_t placeholder) {
  rtEnter();
  std::string p = guiText(placeholder);
  return guiNewWith<GuiEntryState>(guiKindEntry, "",
                                   [&](guiWidget &, GuiEntryState &s) { s.placeholder = p; });
}

extern "C" int64_t tolvo_gui_textbereich(uintptr_t placeholder, int64_t zeilen, int8_t argCount) {
  rtEnter();
  std::string p = guiText(placeholder);
  int64_t rows = argCount == 2 && zeilen > 0 ? zeilen : defaultTextareaRows;
  return guiNewWith<GuiEntryState>(guiKindEntry, "", [&](guiWidget &, GuiEntryState &s) {
    s.placeholder = p;
    s.multiline = true;
    s.entryRows = rows;
  });
}

extern "C" int64_t tolvo_gui_passwortfeld(uintptr_t placeholder) {
  rtEnter();
  std::string p = guiText(placeholder);
  return guiNewWith<GuiEntryState>(guiKindEntry, "", [&](guiWidget &, GuiEntryState &s) {
    s.placeholder = p;
    s.password = true;
  });
}

extern "C" uintptr_t tolvo_gui_wert(int64_t id) {
  rtEnter();
  return entryValue(id);
}

extern "C" int64_t tolvo_gui_setze_wert(int64_t id, uintptr_t text) {
  rtEnter();
  // No object with a destructor lives in this frame: the change handler may leave by longjmp.
  tk::Object *o = storeValue(id, text);
  if (o == nullptr) return 0;
  if (auto *e = dynamic_cast<tk::Entry *>(o)) {
    if (!entryTakeText(e, text)) return 0;
    if (dynamic_cast<tk::DateEntry *>(e) != nullptr) {
      dateChanged(id, reinterpret_cast<int64_t>(e));
    } else {
      entryChanged(id, reinterpret_cast<int64_t>(e));
    }
    return 0;
  }
  guiChoiceSelectLive(o, lookupString(text));
  return 0;
}

extern "C" int64_t tolvo_gui_bei_änderung(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::changeHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_setze_prüfung(int64_t id, uintptr_t muster, uintptr_t fehler) {
  rtEnter();
  storeCheck(id, guiText(muster), guiText(fehler));
  return 0;
}

extern "C" int64_t tolvo_gui_setze_pflicht(int64_t id, uintptr_t fehler) {
  rtEnter();
  storeCheck(id, ".+", guiText(fehler));
  return 0;
}

extern "C" int64_t tolvo_gui_combofeld(uintptr_t optionen) {
  rtEnter();
  std::vector<std::string> options = guiTextList(optionen);
  return guiNewWith(guiKindComboEntry, "", [&](guiWidget &w) { w.options = std::move(options); });
}

extern "C" int64_t tolvo_gui_datumsfeld(void) {
  rtEnter();
  return guiNew(guiKindDateEntry, "");
}

extern "C" uintptr_t tolvo_gui_datum_wert(int64_t id) {
  rtEnter();
  return dateValue(id);
}
