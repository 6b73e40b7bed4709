// Integer and decimal sliders and progress bars: records, builders and change callbacks.
#include <cmath>

#include "core/rt.h"
#include "gui/gui.h"
#include "gui/tk/choice.h"
#include "tolvo/gui.h"

namespace {
// Truncates toward zero; values beyond the integers saturate and NaN gives 0, where a plain
// conversion would be undefined (a slider up to the largest integer holds 2^63 as a double).
int64_t truncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

void intSliderChanged(tk::ValueWidget *self, int64_t word) {
  GuiHandler fn;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w = guiGetLocked(self->tag);
    if (w == nullptr) return;
    w->intValue = truncToInt(tk::doubleFromWord(word));
    fn = w->selectHandler;
  }
  guiCallHandler(fn, self->tag);
}

void floatSliderChanged(tk::ValueWidget *self, int64_t word) {
  GuiHandler fn;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w = guiGetLocked(self->tag);
    if (w == nullptr) return;
    w->fVal = tk::doubleFromWord(word);
    fn = w->selectHandler;
  }
  guiCallHandler(fn, self->tag);
}

tk::Object *buildIntSlider(guiWidget *w) {
  int64_t id, lo, hi, v;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    id = w->id;
    lo = w->intMin;
    hi = w->intMax;
    v = w->intValue;
  }
  auto *s = new tk::Slider(static_cast<double>(lo), static_cast<double>(hi), 1);
  s->tag = id;
  s->setValue(static_cast<double>(v));
  // Attached only now: building reports nothing.
  s->setOnChange(intSliderChanged);
  guiStoreObject(w, s);
  return s;
}

tk::Object *buildFloatSlider(guiWidget *w) {
  int64_t id;
  double lo, hi, step, v;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    id = w->id;
    lo = w->fMin;
    hi = w->fMax;
    step = w->fStep;
    v = w->fVal;
  }
  auto *s = new tk::Slider(lo, hi, step);
  s->tag = id;
  // A value that is not a number stays in the record only; the slider keeps its minimum.
  if (!std::isnan(v)) s->setValue(v);
  s->setOnChange(floatSliderChanged);
  guiStoreObject(w, s);
  return s;
}

tk::Object *buildProgress(guiWidget *w) {
  int64_t v;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    v = w->intValue;
  }
  auto *p = new tk::Progress();
  p->setValue(static_cast<double>(v) / 100.0);
  guiStoreObject(w, p);
  return p;
}

// The live slider of a record, or null; `w` tells whether the record exists.
tk::Slider *liveSlider(int64_t id, guiWidget **w) {
  *w = guiGetLocked(id);
  return *w != nullptr ? dynamic_cast<tk::Slider *>((*w)->obj) : nullptr;
}
}  // namespace

// After the foundation's own load-time set-up, which makes the builder table.
__attribute__((constructor(151))) static void guiSchieberInit() {
  guiRegisterBuilder(guiKindSlider, buildIntSlider);
  guiRegisterBuilder(guiKindSliderF, buildFloatSlider);
  guiRegisterBuilder(guiKindProgress, buildProgress);
}

extern "C" int64_t tolvo_gui_schieberegler(int64_t min, int64_t max) {
  rtEnter();
  return guiNewWith(guiKindSlider, "", [&](guiWidget &w) {
    w.intMin = min < max ? min : max;
    w.intMax = min < max ? max : min;
    w.intValue = w.intMin;
  });
}

extern "C" int64_t tolvo_gui_schieber_wert(int64_t id) {
  rtEnter();
  int64_t stored;
  tk::Slider *s;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w;
    s = liveSlider(id, &w);
    if (w == nullptr) return 0;
    stored = w->intValue;
  }
  return s != nullptr ? truncToInt(s->value()) : stored;
}

extern "C" int64_t tolvo_gui_setze_schieber_wert(int64_t id, int64_t wert) {
  rtEnter();
  tk::Slider *s;
  int64_t v;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w;
    s = liveSlider(id, &w);
    if (w == nullptr) return 0;
    v = wert < w->intMin ? w->intMin : wert > w->intMax ? w->intMax : wert;
    w->intValue = v;
  }
  // Reports through the change callback when it moves by more than half a step.
  if (s != nullptr) s->setValue(static_cast<double>(v));
  return 0;
}

extern "C" int64_t tolvo_gui_bei_schieben(int64_t id, int64_t closure) {
  rtEnter();
  guiSetHandler(id, closure, &guiWidget::selectHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_schieberegler_komma(double min, double max, double schritt) {
  rtEnter();
  return guiNewWith(guiKindSliderF, "", [&](guiWidget &w) {
    w.fMin = min < max ? min : max;
    w.fMax = min < max ? max : min;
    w.fStep = schritt <= 0 ? 0.1 : schritt;
    w.fVal = w.fMin;
  });
}

extern "C" double tolvo_gui_schieber_komma_wert(int64_t id) {
  rtEnter();
  double stored;
  tk::Slider *s;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w;
    s = liveSlider(id, &w);
    if (w == nullptr) return 0.0;
    stored = w->fVal;
  }
  return s != nullptr ? s->value() : stored;
}

extern "C" int64_t tolvo_gui_setze_schieber_komma_wert(int64_t id, double wert) {
  rtEnter();
  tk::Slider *s;
  double v = wert;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w;
    s = liveSlider(id, &w);
    if (w == nullptr) return 0;
    // Only "less" and "greater": a value that is not a number is stored as it is.
    if (v < w->fMin) v = w->fMin;
    if (v > w->fMax) v = w->fMax;
    w->fVal = v;
  }
  if (s != nullptr && !std::isnan(v)) s->setValue(v);
  return 0;
}

extern "C" int64_t tolvo_gui_fortschritt_neu(void) {
  rtEnter();
  return guiNew(guiKindProgress, "");
}

extern "C" int64_t tolvo_gui_setze_fortschritt(int64_t id, int64_t prozent) {
  rtEnter();
  int64_t p = prozent < 0 ? 0 : prozent > 100 ? 100 : prozent;
  tk::Progress *bar;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w = guiGetLocked(id);
    if (w == nullptr) return 0;
    w->intValue = p;
    bar = dynamic_cast<tk::Progress *>(w->obj);
  }
  if (bar != nullptr) bar->setValue(static_cast<double>(p) / 100.0);
  return 0;
}
