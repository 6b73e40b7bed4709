// Buttons and labels: their records, builders, captions, importance and fill colour, and the
// click handler that any record may carry.
#include "core/rt.h"
#include "gui/gui.h"
#include "gui/tk/widgets.h"
#include "tolvo/gui.h"

// The click: the handler is read when the click arrives, so one set after the build counts.
void guiClickEvent(int64_t id, int64_t) {
  GuiHandler fn = 0;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    if (guiWidget *w = guiGetLocked(id)) fn = w->handler;
  }
  guiCallHandler(fn, id);
}

namespace {

tk::Object *buildButton(guiWidget *w) {
  std::string text, wichtigkeit, colour;
  int64_t id;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    text = w->text;
    wichtigkeit = w->wichtigkeit;
    colour = w->buttonColor;
    id = w->id;
  }
  auto *b = new tk::Button(text, customIconResource(w), {guiClickEvent, id, 0});
  b->setImportance(importanceFor(wichtigkeit));
  uint32_t rgba;
  tk::Rect *rect = nullptr;
  if (parseHexColor(colour, rgba)) {
    b->setImportance(tk::Importance::low);
    rect = new tk::Rect(tk::colorFromRGBA(rgba), 6);
  }
  {
    std::lock_guard<std::mutex> lock(guiMu);
    w->obj = b;
    w->buttonRect = rect;
  }
  if (rect == nullptr) return b;
  return tk::newStack({rect, b});
}

tk::Object *buildLabel(guiWidget *w) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    text = w->text;
  }
  auto *l = new tk::Label(text);
  guiStoreObject(w, l);
  return l;
}

// Stores a text field of a record and answers its live object (null when none or no record).
tk::Object *storeText(int64_t id, std::string text, std::string guiWidget::*field, bool *found) {
  std::lock_guard<std::mutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  *found = w != nullptr;
  if (w == nullptr) return nullptr;
  w->*field = std::move(text);
  return w->obj;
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
  bool found;
  tk::Object *o = storeText(id, guiText(text), &guiWidget::text, &found);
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
  bool found;
  tk::Object *o = storeText(id, guiText(stufe), &guiWidget::wichtigkeit, &found);
  if (auto *b = dynamic_cast<tk::Button *>(o)) b->setImportance(importanceFor(guiText(stufe)));
  return 0;
}

extern "C" int64_t tolvo_gui_setze_knopf_farbe(int64_t id, uintptr_t hex) {
  rtEnter();
  std::string colour = guiText(hex);
  tk::Rect *rect;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w = guiGetLocked(id);
    if (w == nullptr || w->kind != guiKindButton) return 0;
    w->buttonColor = colour;
    rect = w->buttonRect;
  }
  uint32_t rgba;
  if (rect != nullptr && parseHexColor(colour, rgba)) {
    rect->fill = tk::colorFromRGBA(rgba);
    rect->refresh();
  }
  return 0;
}
