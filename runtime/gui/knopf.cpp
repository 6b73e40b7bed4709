// Buttons and labels: their records, builders, captions, importance and fill colour, and the
// click handler that any record may carry.
#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/knopf.h"
#include "gui/tk/widgets.h"
#include "tolvo/gui.h"

// The click: the handler is read when the click arrives, so one set after the build counts.
void guiClickEvent(int64_t id, int64_t) {
  GuiHandler fn = guiRead(id, GuiHandler{0}, [](guiWidget &w) { return w.handler; });
  guiCallHandler(fn, id);
}

namespace {

tk::Object *buildButton(guiWidget *w) {
  std::string text, wichtigkeit, colour;
  int64_t id;
  guiLocked([&] {
    GuiButtonState *s = guiStateLocked<GuiButtonState>(w);
    text = w->text;
    wichtigkeit = s->wichtigkeit;
    colour = s->buttonColor;
    id = w->id;
  });
  auto *b = new tk::Button(text, customIconResource(w), {guiClickEvent, id, 0});
  b->setImportance(importanceFor(wichtigkeit));
  uint32_t rgba;
  tk::Rect *rect = nullptr;
  if (parseHexColor(colour, rgba)) {
    b->setImportance(tk::Importance::low);
    rect = new tk::Rect(tk::colorFromRGBA(rgba), 6);
  }
  guiLocked([&] {
    w->obj = b;
    guiStateLocked<GuiButtonState>(w)->buttonRect = rect;
  });
  if (rect == nullptr) return b;
  return tk::newStack({rect, b});
}

tk::Object *buildLabel(guiWidget *w) {
  std::string text = guiLocked([&] { return w->text; });
  auto *l = new tk::Label(text);
  guiStoreObject(w, l);
  return l;
}

// Stores the text of a record and answers its live object (null when none or no record).
tk::Object *storeText(int64_t id, std::string text) {
  tk::Object *o = nullptr;
  guiWith(id, [&](guiWidget &w) {
    w.text = std::move(text);
    o = w.obj;
  });
  return o;
}

// Stores the importance word on a record of any kind (a button reads it when it is built) and
// answers the live object (null when none or no record).
tk::Object *storeImportance(int64_t id, std::string word) {
  tk::Object *o = nullptr;
  guiWithAny<GuiButtonState>(id, [&](guiWidget &w, GuiButtonState &s) {
    s.wichtigkeit = std::move(word);
    o = w.obj;
  });
  return o;
}
}  // namespace

TOLVO_LOAD_INIT(guiKnopfInit) {
  guiRegisterBuilder(guiKindButton, buildButton);
  guiRegisterBuilder(guiKindLabel, buildLabel);
}

tk::Importance importanceFor(std::string_view word) {
  if (word == "primär") return tk::Importance::high;
  if (word == "gefahr") return tk::Importance::danger;
  if (word == "warnung") return tk::Importance::warning;
  if (word == "erfolg") return tk::Importance::success;
  return tk::Importance::medium;
}

extern "C" int64_t tolvo_gui_knopf_neu(uintptr_t text) {
  rtEnter();
  return guiNew(guiKindButton, guiText(text));
}

extern "C" int64_t tolvo_gui_knopf_icon(uintptr_t text, uintptr_t icon) {
  rtEnter();
  std::string name = guiText(icon);
  return guiNewWith(guiKindButton, guiText(text), [&](guiWidget &w) { w.icon = name; });
}

extern "C" int64_t tolvo_gui_knopf_bild(uintptr_t text, uintptr_t path) {
  rtEnter();
  std::string p = guiText(path);
  return guiNewWith(guiKindButton, guiText(text), [&](guiWidget &w) { w.iconPath = p; });
}

extern "C" int64_t tolvo_gui_etikett_neu(uintptr_t text) {
  rtEnter();
  return guiNew(guiKindLabel, guiText(text));
}

extern "C" int64_t tolvo_gui_bei_klick(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::handler);
  return 0;
}

extern "C" int64_t tolvo_gui_setze_text(int64_t id, uintptr_t text) {
  rtEnter();
  tk::Object *o = storeText(id, guiText(text));
  if (o == nullptr) return 0;
  if (auto *l = dynamic_cast<tk::Label *>(o)) {
    l->setText(guiText(text));
  } else if (auto *b = dynamic_cast<tk::Button *>(o)) {
    b->setText(guiText(text));
  } else {
    guiChoiceCaptionLive(o, lookupString(text));
  }
  return 0;
}

extern "C" int64_t tolvo_gui_setze_wichtigkeit(int64_t id, uintptr_t stufe) {
  rtEnter();
  tk::Object *o = storeImportance(id, guiText(stufe));
  if (auto *b = dynamic_cast<tk::Button *>(o)) b->setImportance(importanceFor(guiText(stufe)));
  return 0;
}

extern "C" int64_t tolvo_gui_setze_knopf_farbe(int64_t id, uintptr_t hex) {
  rtEnter();
  std::string colour = guiText(hex);
  tk::Rect *rect = nullptr;
  guiWith<GuiButtonState>(id, [&](guiWidget &, GuiButtonState &s) {
    s.buttonColor = colour;
    rect = s.buttonRect;
  });
  uint32_t rgba;
  if (rect != nullptr && parseHexColor(colour, rgba)) {
    rect->fill = tk::colorFromRGBA(rgba);
    rect->refresh();
  }
  return 0;
}
