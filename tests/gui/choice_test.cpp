// Choice and value widgets without a display: their records, clamps, builders, the change
// callbacks of live objects and the headless pass.
// Covers gui/wahl.cpp, gui/schieber.cpp, gui/formular.cpp and gui/tk/choice.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/listmap.h"
#include "gui/formular.h"
#include "gui/schieber.h"
#include "gui/tk/choice.h"
#include "gui/wahl.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
// Wraps textBuildListOfStrings so that option lists can be written as brace lists; the result is
// the list handle that the selection and radio builders take.
uintptr_t texts(const std::vector<std::string> &v) { return textBuildListOfStrings(v); }

// What a handler saw of its record when it was called.
struct Seen {
  // checked starts at -1, so a handler that never ran can be told apart from one that saw an
  // unchecked box (0).
  int64_t checked = -1, intValue = 0, index = 0;
  double fVal = 0;
  std::string text, chosen;
};
// Every handler made with seeRecord writes here, so each test that uses it clears it with seen =
// {} first; it holds only the most recent call.
Seen seen;

// Logs the call as the default code does, then takes a snapshot of the record through both the
// public getters and the raw state, so a test can check what a handler can read at the moment it
// runs, for example that the new value is already stored.
void seeRecord(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  guiWidget *w = guiGet(id);
  seen.checked = tolvo_gui_angehakt(id);
  seen.intValue = gt::state<GuiSliderState>(id)->intValue;
  seen.index = w->selectedIndex;
  seen.fVal = gt::state<GuiFloatSliderState>(id)->fVal;
  seen.text = w->text;
  seen.chosen = tt::str(tolvo_gui_gewählt(id));
}

// Builds a record the way a window's materialization does, handlers of the build included.
tk::Object *build(int64_t id) {
  // The build only queues the handlers it triggers; guiRunBuildFires runs them, so without it a
  // handler set before the build would not have run yet when the test checks.
  tk::Object *o = buildToolkitObject(gt::rec(id));
  guiRunBuildFires();
  return o;
}

// A logging closure. The runtime's collector start (incremental mode) must come before the
// first raw collector allocation of the test, or the collector faults when it is switched on.
int64_t handler(int64_t tag, void (*code)(int64_t, int64_t) = gt::logCode) {
  // The empty text is made only for that side effect and is then thrown away.
  text("");
  return gt::closure(tag, code);
}

template <typename T>
T *live(int64_t id) {
  // dynamic_cast gives nullptr when the built object is of another toolkit class, which the tests
  // check with ASSERT_NE before they use it.
  return dynamic_cast<T *>(gt::rec(id)->obj);
}
}  // namespace

TEST(GuiChoice, NewRecords) {
  // The bounds are passed larger first and still end up as min 10 and max 50, and the value starts
  // at the minimum, 10.
  int64_t s = tolvo_gui_schieberegler(50, 10);
  EXPECT_EQ(gt::rec(s)->kind, guiKindSlider);
  EXPECT_EQ(gt::state<GuiSliderState>(s)->intMin, 10);
  EXPECT_EQ(gt::state<GuiSliderState>(s)->intMax, 50);
  EXPECT_EQ(tolvo_gui_schieber_wert(s), 10);

  struct {
    double min, max, step, wantMin, wantMax, wantStep;
  } cases[] = {{0, 1, 0, 0, 1, 0.1}, {0, 1, -2, 0, 1, 0.1}, {5, -5, 0.5, -5, 5, 0.5}};
  for (auto &c : cases) {
    int64_t f = tolvo_gui_schieberegler_komma(c.min, c.max, c.step);
    GuiFloatSliderState *st = gt::state<GuiFloatSliderState>(f);
    EXPECT_EQ(gt::rec(f)->kind, guiKindSliderF);
    EXPECT_EQ(st->fMin, c.wantMin);
    EXPECT_EQ(st->fMax, c.wantMax);
    EXPECT_EQ(st->fStep, c.wantStep) << c.step;
    EXPECT_EQ(tolvo_gui_schieber_komma_wert(f), c.wantMin);
  }

  // Both list builders copy the options and start with nothing chosen: index -1 and an empty
  // chosen text.
  for (auto make : {tolvo_gui_auswahl_box, tolvo_gui_radio_knöpfe}) {
    int64_t id = make(texts({"rot", "grün"}));
    EXPECT_EQ(gt::rec(id)->options, (std::vector<std::string>{"rot", "grün"}));
    EXPECT_EQ(gt::rec(id)->selectedIndex, -1);
    EXPECT_EQ(tt::str(tolvo_gui_gewählt(id)), "");
  }
  // An empty option list still gives a record of the right kind.
  EXPECT_EQ(gt::rec(tolvo_gui_auswahl_box(texts({})))->kind, guiKindSelect);
  EXPECT_EQ(gt::rec(tolvo_gui_radio_knöpfe(texts({})))->kind, guiKindRadio);

  int64_t c = tolvo_gui_kontrollkästchen(text("Sound"));
  EXPECT_EQ(gt::rec(c)->kind, guiKindCheck);
  EXPECT_EQ(gt::rec(c)->text, "Sound");
  EXPECT_EQ(tolvo_gui_angehakt(c), 0);

  int64_t p = tolvo_gui_fortschritt_neu();
  EXPECT_EQ(gt::rec(p)->kind, guiKindProgress);
  EXPECT_EQ(gt::state<GuiSliderState>(p)->intValue, 0);

  // A new form has a default submit caption and no cancel caption.
  int64_t form = tolvo_gui_formular();
  EXPECT_EQ(gt::rec(form)->kind, guiKindForm);
  EXPECT_EQ(gt::state<GuiFormState>(form)->submitText, "Absenden");
  EXPECT_EQ(gt::state<GuiFormState>(form)->cancelText, "");
}

TEST(GuiChoice, SettersOfUnbuiltRecordsClamp) {
  int64_t s = tolvo_gui_schieberegler(0, 10);
  // Before a build, the integer setter clamps into [0, 10] and returns 0: 99 gives 10 and -5 gives
  // 0, and INT64_MIN gives 0 without wrapping around.
  for (auto [wert, want] : {std::pair<int64_t, int64_t>{99, 10}, {-5, 0}, {7, 7}, {INT64_MIN, 0}}) {
    EXPECT_EQ(tolvo_gui_setze_schieber_wert(s, wert), 0);
    EXPECT_EQ(tolvo_gui_schieber_wert(s), want) << wert;
  }

  int64_t f = tolvo_gui_schieberegler_komma(-1, 1, 0.5);
  for (auto [wert, want] :
       {std::pair<double, double>{2, 1}, {-7, -1}, {0.3, 0.3}, {-INFINITY, -1}, {INFINITY, 1}}) {
    tolvo_gui_setze_schieber_komma_wert(f, wert);
    EXPECT_EQ(tolvo_gui_schieber_komma_wert(f), want) << wert;
  }
  // Compared with "less" and "greater" only: NaN is stored as it is.
  tolvo_gui_setze_schieber_komma_wert(f, NAN);
  EXPECT_TRUE(std::isnan(tolvo_gui_schieber_komma_wert(f)));

  int64_t p = tolvo_gui_fortschritt_neu();
  // Percentages are clamped to 0..100: -5 gives 0 and 250 gives 100.
  for (auto [prozent, want] : {std::pair<int64_t, int64_t>{-5, 0}, {250, 100}, {42, 42}}) {
    tolvo_gui_setze_fortschritt(p, prozent);
    EXPECT_EQ(gt::state<GuiSliderState>(p)->intValue, want) << prozent;
  }
  // Progress is stored in any record.
  int64_t label = guiNew(guiKindLabel, "");
  tolvo_gui_setze_fortschritt(label, 30);
  EXPECT_EQ(gt::state<GuiSliderState>(label)->intValue, 30);

  int64_t c = tolvo_gui_kontrollkästchen(text(""));
  // Any nonzero value counts as checked and reads back as 1.
  tolvo_gui_setze_angehakt(c, 7);
  EXPECT_EQ(tolvo_gui_angehakt(c), 1);
  tolvo_gui_setze_angehakt(c, 0);
  EXPECT_EQ(tolvo_gui_angehakt(c), 0);
}

TEST(GuiChoice, IdsWithoutRecordAndFormFunctionsOnOtherKinds) {
  // An id 1000 past a fresh label is taken to have no record; the guiGet check below confirms it.
  int64_t none = guiNew(guiKindLabel, "") + 1000;
  EXPECT_EQ(tt::str(tolvo_gui_gewählt(none)), "");
  EXPECT_EQ(tolvo_gui_angehakt(none), 0);
  EXPECT_EQ(tolvo_gui_schieber_wert(none), 0);
  EXPECT_EQ(tolvo_gui_schieber_komma_wert(none), 0.0);
  // Each setter and each handler or form registration returns 0 for an id without a record.
  for (int64_t r :
       {tolvo_gui_setze_angehakt(none, 1), tolvo_gui_setze_schieber_wert(none, 3),
        tolvo_gui_setze_schieber_komma_wert(none, 3), tolvo_gui_setze_fortschritt(none, 3),
        tolvo_gui_bei_wahl(none, handler(1)), tolvo_gui_bei_umschaltung(none, handler(1)),
        tolvo_gui_bei_schieben(none, handler(1)), tolvo_gui_formular_zeile(none, text("a"), 1),
        tolvo_gui_formular_absenden(none, text("a"), handler(1)),
        tolvo_gui_formular_abbrechen(none, text("a"), handler(1))}) {
    EXPECT_EQ(r, 0);
  }
  EXPECT_EQ(guiGet(none), nullptr);

  // The form functions ignore a record of another kind: the form state read from the check box
  // stays empty, with no label, no child, no caption and no handler stored.
  int64_t check = tolvo_gui_kontrollkästchen(text("x"));
  tolvo_gui_formular_zeile(check, text("a"), 5);
  tolvo_gui_formular_absenden(check, text("Los"), handler(1));
  tolvo_gui_formular_abbrechen(check, text("Weg"), handler(1));
  GuiFormState *f = gt::state<GuiFormState>(check);
  EXPECT_TRUE(f->formLabels.empty());
  EXPECT_TRUE(gt::rec(check)->children.empty());
  EXPECT_EQ(f->submitText, "");
  EXPECT_EQ(f->submitFn, 0);
  EXPECT_EQ(f->cancelFn, 0);
}

TEST(GuiChoice, FormCaptionsKeepTheLastNonEmptyText) {
  int64_t form = tolvo_gui_formular();
  int64_t fn = handler(1);
  // An empty caption keeps the current one (here the default), but the handler is still stored.
  tolvo_gui_formular_absenden(form, text(""), fn);
  EXPECT_EQ(gt::state<GuiFormState>(form)->submitText, "Absenden");
  EXPECT_EQ(gt::state<GuiFormState>(form)->submitFn, fn);
  tolvo_gui_formular_absenden(form, text("Speichern"), fn);
  tolvo_gui_formular_absenden(form, text(""), fn);
  EXPECT_EQ(gt::state<GuiFormState>(form)->submitText, "Speichern");
  // Cancel has no default caption, so an empty text leaves it empty until a non-empty caption is
  // given.
  tolvo_gui_formular_abbrechen(form, text(""), fn);
  EXPECT_EQ(gt::state<GuiFormState>(form)->cancelText, "");
  tolvo_gui_formular_abbrechen(form, text("Zurück"), fn);
  tolvo_gui_formular_abbrechen(form, text(""), fn);
  EXPECT_EQ(gt::state<GuiFormState>(form)->cancelText, "Zurück");
}

TEST(GuiChoice, CheckBoxCheckedBeforeTheBuildCallsItsHandlerOnceAfterIt) {
  gt::calls().clear();
  seen = {};
  int64_t c = tolvo_gui_kontrollkästchen(text("Musik"));
  tolvo_gui_bei_umschaltung(c, handler(1, seeRecord));
  tolvo_gui_setze_angehakt(c, 1);
  // Calls buildToolkitObject directly instead of build(), so the queue can be checked before
  // guiRunBuildFires runs it.
  tk::Object *o = buildToolkitObject(gt::rec(c));
  // Queued during the build, run when it has returned.
  EXPECT_TRUE(gt::callsFor({c}).empty());
  guiRunBuildFires();
  // The handler runs once, with tag 1 and the box's id, and sees the box already checked.
  EXPECT_EQ(gt::callsFor({c}), (Calls{{1, c}}));
  EXPECT_EQ(seen.checked, 1);
  auto *check = dynamic_cast<tk::Check *>(o);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(gt::rec(c)->obj, o);
  EXPECT_TRUE(check->checked());
  EXPECT_EQ(check->caption(), "Musik");

  // An unchecked one calls nothing while being built.
  int64_t u = tolvo_gui_kontrollkästchen(text("Sound"));
  tolvo_gui_bei_umschaltung(u, handler(2, seeRecord));
  build(u);
  EXPECT_TRUE(gt::callsFor({u}).empty());
}

TEST(GuiChoice, SettingABuiltCheckBoxReportsOnlyRealChanges) {
  gt::calls().clear();
  seen = {};
  int64_t c = tolvo_gui_kontrollkästchen(text("Sound"));
  tolvo_gui_bei_umschaltung(c, handler(1, seeRecord));
  build(c);
  // Setting the value the box already has (0) calls nothing.
  tolvo_gui_setze_angehakt(c, 0);
  EXPECT_TRUE(gt::callsFor({c}).empty());
  tolvo_gui_setze_angehakt(c, 1);
  EXPECT_EQ(gt::callsFor({c}), (Calls{{1, c}}));
  EXPECT_EQ(seen.checked, 1);
  // 5 counts as checked, the same as the current 1, so no call is added.
  tolvo_gui_setze_angehakt(c, 5);
  EXPECT_EQ(gt::callsFor({c}).size(), 1u);
  tolvo_gui_setze_angehakt(c, 0);
  EXPECT_EQ(gt::callsFor({c}).size(), 2u);
  EXPECT_EQ(seen.checked, 0);
  // The live object is the source of truth.
  gt::state<GuiCheckState>(c)->checked = true;
  EXPECT_EQ(tolvo_gui_angehakt(c), 0);
  // The caption of a live check box follows the program.
  EXPECT_TRUE(guiChoiceCaptionLive(gt::rec(c)->obj, "Ton"));
  EXPECT_EQ(live<tk::Check>(c)->caption(), "Ton");
  // Selecting a text on a check box is refused and returns false.
  EXPECT_FALSE(guiChoiceSelectLive(gt::rec(c)->obj, "Ton"));
}

TEST(GuiChoice, SelectionBoxReportsTheChosenTextAndItsFirstIndex) {
  gt::calls().clear();
  seen = {};
  // The options contain "a" twice, to show which index a duplicate reports.
  int64_t s = tolvo_gui_auswahl_box(texts({"a", "b", "a"}));
  tolvo_gui_bei_wahl(s, handler(1, seeRecord));
  build(s);
  auto *sel = live<tk::Select>(s);
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->selected(), "");
  EXPECT_EQ(sel->options(), gt::rec(s)->options);
  struct {
    const char *option;
    int64_t index;
    size_t calls;
  } cases[] = {{"b", 1, 1}, {"b", 1, 2}, {"a", 0, 3}, {"zz", 0, 3}};
  for (auto &c : cases) {
    // Chosen again: reported again.
    EXPECT_TRUE(guiChoiceSelectLive(sel, c.option));
    EXPECT_EQ(gt::callsFor({s}).size(), c.calls) << c.option;
    EXPECT_EQ(seen.text, c.index == 0 ? "a" : "b");
    EXPECT_EQ(seen.index, c.index);
    EXPECT_EQ(seen.chosen, seen.text);
  }
  // A text chosen before the build is shown even when it is no option.
  int64_t t = tolvo_gui_auswahl_box(texts({"x"}));
  // The text is written into the record directly before the build.
  gt::rec(t)->text = "frei";
  build(t);
  EXPECT_EQ(live<tk::Select>(t)->selected(), "frei");
  EXPECT_EQ(tt::str(tolvo_gui_gewählt(t)), "frei");
}

TEST(GuiChoice, RadioGroupIsBuiltWithNothingChosenAndReportsPicks) {
  gt::calls().clear();
  seen = {};
  int64_t r = tolvo_gui_radio_knöpfe(texts({"leicht", "schwer"}));
  tolvo_gui_bei_wahl(r, handler(1, seeRecord));
  // A text preset before the build does not become a choice on the radio group.
  gt::rec(r)->text = "schwer";
  build(r);
  auto *radio = live<tk::Radio>(r);
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(tt::str(tolvo_gui_gewählt(r)), "");
  // The stored text is what the value getters of other widgets read until a pick.
  EXPECT_EQ(gt::rec(r)->text, "schwer");
  // A pick is not reported at once; tk::runPending runs the queued report.
  radio->pick(1);
  EXPECT_TRUE(gt::callsFor({r}).empty());  // reported after the frame
  tk::runPending();
  EXPECT_EQ(gt::callsFor({r}), (Calls{{1, r}}));
  EXPECT_EQ(seen.text, "schwer");
  EXPECT_EQ(seen.index, 1);
  EXPECT_EQ(seen.chosen, "schwer");
  // Picking the index already chosen and picking index 7 of two options add no report: the count
  // stays at 1.
  radio->pick(1);
  radio->pick(7);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({r}).size(), 1u);
}

TEST(GuiChoice, BuiltIntegerSliderReportsMovesOfMoreThanHalfAStep) {
  gt::calls().clear();
  seen = {};
  int64_t s = tolvo_gui_schieberegler(0, 10);
  tolvo_gui_bei_schieben(s, handler(1, seeRecord));
  // A value set before the build carries over into the live slider, which gets step 1.
  tolvo_gui_setze_schieber_wert(s, 4);
  build(s);
  auto *slider = live<tk::Slider>(s);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 4);
  EXPECT_EQ(slider->min(), 0);
  EXPECT_EQ(slider->max(), 10);
  EXPECT_EQ(slider->step(), 1);
  EXPECT_TRUE(gt::callsFor({s}).empty());  // building reports nothing
  // On the live slider, 99 is clamped to 10, a move of 6, which is more than half a step, so it is
  // reported once and the handler already sees 10.
  tolvo_gui_setze_schieber_wert(s, 99);
  EXPECT_EQ(gt::callsFor({s}), (Calls{{1, s}}));
  EXPECT_EQ(seen.intValue, 10);
  EXPECT_EQ(tolvo_gui_schieber_wert(s), 10);
  // 10 is the current value, so nothing moves and nothing is reported.
  tolvo_gui_setze_schieber_wert(s, 10);
  EXPECT_EQ(gt::callsFor({s}).size(), 1u);
  // The live value is read back truncated toward zero.
  int64_t n = tolvo_gui_schieberegler(-10, 10);
  build(n);
  live<tk::Slider>(n)->setValue(-2.7);
  EXPECT_EQ(tolvo_gui_schieber_wert(n), -2);
  // A drag is snapped to whole numbers.
  EXPECT_EQ(live<tk::Slider>(n)->snap(3.4), 3);
  EXPECT_EQ(live<tk::Slider>(n)->snap(40), 10);
}

TEST(GuiChoice, IntegerSliderAtTheEndsOfTheIntegers) {
  // The largest integer is 2^63 as a double: read back, it saturates.
  int64_t s = tolvo_gui_schieberegler(INT64_MAX - 1, INT64_MAX);
  tolvo_gui_setze_schieber_wert(s, INT64_MAX);
  build(s);
  // Setting INT64_MAX and reading it back gives INT64_MAX exactly.
  EXPECT_EQ(tolvo_gui_schieber_wert(s), INT64_MAX);
  int64_t m = tolvo_gui_schieberegler(INT64_MIN, 0);
  build(m);
  // INT64_MIN is exactly representable as a double, and the value starts at the minimum, so it
  // reads back unchanged.
  EXPECT_EQ(tolvo_gui_schieber_wert(m), INT64_MIN);
}

TEST(GuiChoice, DecimalSliderHalfStepRule) {
  gt::calls().clear();
  seen = {};
  int64_t f = tolvo_gui_schieberegler_komma(0, 2, 0.5);
  tolvo_gui_bei_schieben(f, handler(1, seeRecord));
  build(f);
  struct {
    double set;
    size_t calls;
  } cases[] = {{0.2, 0}, {0.5, 1}, {0.7, 1}, {0.76, 1}, {1.1, 2}, {9, 3}, {1.8, 3}};
  for (auto &c : cases) {
    tolvo_gui_setze_schieber_komma_wert(f, c.set);
    EXPECT_EQ(gt::callsFor({f}).size(), c.calls) << c.set;
    // The getter returns the value as set, not snapped to a step, clamped only at the maximum, 2.
    EXPECT_EQ(tolvo_gui_schieber_komma_wert(f), std::min(c.set, 2.0));
  }
  // The last report came from 9, which was clamped to 2.
  EXPECT_EQ(seen.fVal, 2.0);
  // snap moves 1.3 to the nearest multiple of 0.5, which is 1.5.
  EXPECT_EQ(live<tk::Slider>(f)->snap(1.3), 1.5);
}

// A slider shows as many decimals as its values need: 0.75 and 0.8 must not look alike.
TEST(GuiChoice, SliderValuesShowTheDecimalsTheirStepNeeds) {
  // The step sets the decimals (0.25 gives two), but the value or the minimum can need more (0.75
  // with step 0.1, 2.5 with min 0.5); a step with no short decimal form, such as 1/3, shows six.
  struct {
    double min, max, step, value;
    const char *shown;
  } cases[] = {
      {0, 10, 1, 3, "3"},
      {0, 1, 0.1, 0.8, "0.8"},
      {0, 1, 0.25, 0.75, "0.75"},
      {0, 1, 0.05, 0.8, "0.80"},
      {0.5, 5, 1, 2.5, "2.5"},
      {0, 1, 0.1, 0.75, "0.75"},
      {-1, 1, 0.001, -0.5, "-0.500"},
      {0, 1, 1.0 / 3, 1.0 / 3, "0.333333"},
  };
  for (auto &c : cases) {
    tk::Slider s(c.min, c.max, c.step);
    s.setValue(c.value);
    EXPECT_EQ(s.valueText(), c.shown) << c.step << " " << c.value;
  }
}

TEST(GuiChoice, NotANumberStaysInTheRecordOnly) {
  gt::calls().clear();
  int64_t f = tolvo_gui_schieberegler_komma(1, 3, 1);
  tolvo_gui_bei_schieben(f, handler(1));
  tolvo_gui_setze_schieber_komma_wert(f, 2);
  build(f);
  // On a built slider, NaN reaches only the record: the getter still reads 2 from the live object,
  // and no handler runs.
  tolvo_gui_setze_schieber_komma_wert(f, NAN);
  EXPECT_TRUE(std::isnan(gt::state<GuiFloatSliderState>(f)->fVal));
  EXPECT_EQ(tolvo_gui_schieber_komma_wert(f), 2);
  EXPECT_TRUE(gt::callsFor({f}).empty());
  // Built with it, the slider starts at its minimum.
  int64_t g = tolvo_gui_schieberegler_komma(1, 3, 1);
  tolvo_gui_setze_schieber_komma_wert(g, NAN);
  build(g);
  // The live slider starts at the minimum, 1.
  EXPECT_EQ(live<tk::Slider>(g)->value(), 1);
}

TEST(GuiChoice, BuiltProgressBarShowsTheFraction) {
  int64_t p = tolvo_gui_fortschritt_neu();
  tolvo_gui_setze_fortschritt(p, 25);
  build(p);
  auto *bar = live<tk::Progress>(p);
  ASSERT_NE(bar, nullptr);
  // 25 percent is shown as the fraction 0.25.
  EXPECT_EQ(bar->value(), 0.25);
  tolvo_gui_setze_fortschritt(p, 250);
  // A built bar follows the setter, and 250 is clamped to 100, which shows as 1.0.
  EXPECT_EQ(bar->value(), 1.0);
}

TEST(GuiChoice, FormRowsButtonsAndHandlersTakenAtTheBuild) {
  gt::calls().clear();
  int64_t form = tolvo_gui_formular();
  int64_t check = tolvo_gui_kontrollkästchen(text("Sound"));
  int64_t missing = guiNew(guiKindLabel, "") + 1000;
  tolvo_gui_formular_zeile(form, text("Ton"), check);
  tolvo_gui_formular_zeile(form, text("Leer"), missing);
  // A child added without zeile becomes a row with an empty label, because labels and children are
  // paired by position.
  gt::rec(form)->children.push_back(check);  // a row without a label
  tolvo_gui_formular_absenden(form, text("Los"), handler(1));
  build(form);
  auto *f = live<tk::Form>(form);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->rowCount(), 3u);
  EXPECT_EQ(f->rowLabel(0)->text(), "Ton");
  // The row for an id without a record gets its label, and its widget is an empty tk::Label.
  EXPECT_EQ(f->rowLabel(1)->text(), "Leer");
  EXPECT_EQ(f->rowLabel(2)->text(), "");
  EXPECT_NE(dynamic_cast<tk::Check *>(f->rowWidget(0)), nullptr);
  auto *empty = dynamic_cast<tk::Label *>(f->rowWidget(1));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "");
  EXPECT_EQ(f->submitCaption(), "Los");
  EXPECT_TRUE(f->hasSubmit());
  // No cancel handler was set at the build, so the form has no cancel button.
  EXPECT_FALSE(f->hasCancel());

  // Handlers set after the build change only the record.
  tolvo_gui_formular_absenden(form, text(""), handler(2));
  tolvo_gui_formular_abbrechen(form, text("Weg"), handler(3));
  EXPECT_FALSE(f->hasCancel());
  // The live form still runs handler 1, and a click on its cancel does nothing.
  f->clickSubmit();
  f->clickCancel();
  tk::runPending();
  EXPECT_EQ(gt::callsFor({form}), (Calls{{1, form}}));

  // A rebuild takes them, with its cancel caption.
  build(form);
  auto *g = live<tk::Form>(form);
  EXPECT_EQ(g->cancelCaption(), "Weg");
  g->clickCancel();
  g->clickSubmit();
  tk::runPending();
  // After the rebuild, the calls come in the order of the clicks, cancel (3) before submit (2),
  // each with the form's id.
  EXPECT_EQ(gt::callsFor({form}), (Calls{{1, form}, {3, form}, {2, form}}));
}

TEST(GuiChoice, FormLaysOutLabelsBesideWidgets) {
  int64_t form = tolvo_gui_formular();
  int64_t a = tolvo_gui_kontrollkästchen(text("Sound"));
  int64_t b = tolvo_gui_schieberegler(0, 100);
  tolvo_gui_formular_zeile(form, text("Ton"), a);
  tolvo_gui_formular_zeile(form, text("Lautstärke"), b);
  tolvo_gui_formular_absenden(form, text(""), handler(1));
  auto *f = dynamic_cast<tk::Form *>(build(form));
  ASSERT_NE(f, nullptr);
  tk::Vec m = f->minSize();
  f->move({0, 0});
  // The form is laid out 100 wider than its minimum width, so the extra width shows where it goes.
  f->resize({m.x + 100, m.y});
  // The label column is as wide as label 1's minimum width, which is at least as wide as label 0.
  float labelW = f->rowLabel(1)->minSize().x;
  EXPECT_GE(labelW, f->rowLabel(0)->minSize().x);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(f->rowLabel(i)->size().x, labelW);
    EXPECT_EQ(f->rowWidget(i)->position().x, labelW);
    // Widgets start right at the label column, with no gap, and take all the remaining width; each
    // lies at the height of its label.
    EXPECT_EQ(f->rowWidget(i)->size().x, m.x + 100 - labelW);
    EXPECT_EQ(f->rowWidget(i)->position().y, f->rowLabel(i)->position().y);
  }
  EXPECT_GT(f->rowWidget(1)->position().y, f->rowWidget(0)->position().y);
  // The button row lies below the rows.
  EXPECT_GT(m.y, f->rowWidget(1)->position().y + f->rowWidget(1)->size().y);
}

TEST(GuiChoice, HeadlessPassOnExportedRecords) {
  gt::calls().clear();
  int64_t sound = tolvo_gui_kontrollkästchen(text("Sound"));
  int64_t volume = tolvo_gui_schieberegler(0, 100);
  int64_t select = tolvo_gui_auswahl_box(texts({"eins", "zwei"}));
  int64_t f = tolvo_gui_schieberegler_komma(0, 1, 0.1);
  int64_t p = tolvo_gui_fortschritt_neu();
  int64_t form = tolvo_gui_formular();
  tolvo_gui_bei_umschaltung(sound, handler(1));
  tolvo_gui_bei_schieben(volume, handler(2));
  tolvo_gui_bei_wahl(select, handler(3));
  tolvo_gui_bei_schieben(f, handler(4));
  tolvo_gui_bei_wahl(p, handler(5));
  tolvo_gui_formular_absenden(form, text(""), handler(6));
  tolvo_gui_formular_abbrechen(form, text(""), handler(7));
  // The pass checks the box, sets the integer slider to its maximum and selects the first option,
  // and each of these three reports once; the decimal slider, the progress record given a choice
  // handler and the form report nothing.
  guiStarteHeadless();
  EXPECT_EQ(gt::callsFor({sound, volume, select, f, p, form}),
            (Calls{{1, sound}, {2, volume}, {3, select}}));
  EXPECT_EQ(tolvo_gui_angehakt(sound), 1);
  EXPECT_EQ(tolvo_gui_schieber_wert(volume), 100);
  EXPECT_EQ(tt::str(tolvo_gui_gewählt(select)), "eins");
  // The choice is stored in the record as index 0 of the options.
  EXPECT_EQ(gt::rec(select)->selectedIndex, 0);
}
