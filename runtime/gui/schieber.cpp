// Integer and decimal sliders and progress bars: records, builders and change callbacks.
#include <cmath>

#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/schieber.h"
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
  GuiHandler fn = 0;
  bool found = guiWithAny<GuiSliderState>(self->tag, [&](guiWidget &w, GuiSliderState &s) {
    s.intValue = truncToInt(tk::doubleFromWord(word));
    fn = w.selectHandler;
  });
  if (!found) return;
  guiCallHandler(fn, self->tag);
}

void floatSliderChanged(tk::ValueWidget *self, int64_t word) {
  GuiHandler fn = 0;
  bool found =
      guiWithAny<GuiFloatSliderState>(self->tag, [&](guiWidget &w, GuiFloatSliderState &s) {
        s.fVal = tk::doubleFromWord(word);
        fn = w.selectHandler;
      });
  if (!found) return;
  guiCallHandler(fn, self->tag);
}

tk::Object *buildIntSlider(guiWidget *w) {
  int64_t id, lo, hi, v;
  guiLocked([&] {
    const GuiSliderState &s = *guiStateLocked<GuiSliderState>(w);
    id = w->id;
    lo = s.intMin;
    hi = s.intMax;
    v = s.intValue;
  });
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
  guiLocked([&] {
    const GuiFloatSliderState &s = *guiStateLocked<GuiFloatSliderState>(w);
    id = w->id;
    lo = s.fMin;
    hi = s.fMax;
    step = s.fStep;
    v = s.fVal;
  });
  auto *s = new tk::Slider(lo, hi, step);
  s->tag = id;
  // A value that is not a number stays in the record only; the slider keeps its minimum.
  if (!std::isnan(v)) s->setValue(v);
  s->setOnChange(floatSliderChanged);
  guiStoreObject(w, s);
  return s;
}

tk::Object *buildProgress(guiWidget *w) {
  int64_t v = guiLocked([&] { return guiStateLocked<GuiSliderState>(w)->intValue; });
  auto *p = new tk::Progress();
  p->setValue(static_cast<double>(v) / 100.0);
  guiStoreObject(w, p);
  return p;
}
}  // namespace

// At load, before the library is ready; guiRegisterBuilder makes its table on the first call.
__attribute__((constructor(151))) static void guiSchieberInit() {
  guiRegisterBuilder(guiKindSlider, buildIntSlider);
  guiRegisterBuilder(guiKindSliderF, buildFloatSlider);
  guiRegisterBuilder(guiKindProgress, buildProgress);
}

extern "C" int64_t tolvo_gui_schieberegler(int64_t min, int64_t max) {
  rtEnter();
  return guiNewWith<GuiSliderState>(guiKindSlider, "", [&](guiWidget &, GuiSliderState &s) {
    s.intMin = min < max ? min : max;
    s.intMax = min < max ? max : min;
    s.intValue = s.intMin;
  });
}

extern "C" int64_t tolvo_gui_schieber_wert(int64_t id) {
  rtEnter();
  int64_t stored = 0;
  tk::Slider *s = nullptr;
  bool found = guiWithAny<GuiSliderState>(id, [&](guiWidget &w, GuiSliderState &st) {
    s = dynamic_cast<tk::Slider *>(w.obj);
    stored = st.intValue;
  });
  if (!found) return 0;
  return s != nullptr ? truncToInt(s->value()) : stored;
}

extern "C" int64_t tolvo_gui_setze_schieber_wert(int64_t id, int64_t wert) {
  rtEnter();
  tk::Slider *s = nullptr;
  int64_t v = 0;
  guiWithAny<GuiSliderState>(id, [&](guiWidget &w, GuiSliderState &st) {
    s = dynamic_cast<tk::Slider *>(w.obj);
    v = wert < st.intMin ? st.intMin : wert > st.intMax ? st.intMax : wert;
    st.intValue = v;
  });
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
  return guiNewWith<GuiFloatSliderState>(guiKindSliderF, "",
                                         [&](guiWidget &, GuiFloatSliderState &s) {
                                           s.fMin = min < max ? min : max;
                                           s.fMax = min < max ? max : min;
                                           s.fStep = schritt <= 0 ? 0.1 : schritt;
                                           s.fVal = s.fMin;
                                         });
}

extern "C" double tolvo_gui_schieber_komma_wert(int64_t id) {
  rtEnter();
  double stored = 0;
  tk::Slider *s = nullptr;
  bool found = guiWithAny<GuiFloatSliderState>(id, [&](guiWidget &w, GuiFloatSliderState &st) {
    s = dynamic_cast<tk::Slider *>(w.obj);
    stored = st.fVal;
  });
  if (!found) return 0.0;
  return s != nullptr ? s->value() : stored;
}

extern "C" int64_t tolvo_gui_setze_schieber_komma_wert(int64_t id, double wert) {
  rtEnter();
  tk::Slider *s = nullptr;
  double v = wert;
  guiWithAny<GuiFloatSliderState>(id, [&](guiWidget &w, GuiFloatSliderState &st) {
    s = dynamic_cast<tk::Slider *>(w.obj);
    // Only "less" and "greater": a value that is not a number is stored as it is.
    if (v < st.fMin) v = st.fMin;
    if (v > st.fMax) v = st.fMax;
    st.fVal = v;
  });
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
  tk::Progress *bar = nullptr;
  guiWithAny<GuiSliderState>(id, [&](guiWidget &w, GuiSliderState &s) {
    s.intValue = p;
    bar = dynamic_cast<tk::Progress *>(w.obj);
  });
  if (bar != nullptr) bar->setValue(static_cast<double>(p) / 100.0);
  return 0;
}
