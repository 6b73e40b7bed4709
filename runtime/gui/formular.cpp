// Forms: labelled rows of widgets with submit and cancel buttons. The handlers are taken when
// the form is built; setting them later changes only the record.
#include "core/rt.h"
#include "gui/formular.h"
#include "gui/gui_intern.h"
#include "gui/tk/choice.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
// Building copies the form record once under the lock (readForm), then outside it builds each
// row's child and pairs it with the label of the same index. The captions and handlers are turned
// into button tasks at that moment, so the exports that add rows or set buttons only change the
// record until the next build.
struct FormFields {
  int64_t id;
  std::vector<std::string> labels;
  std::vector<int64_t> rows;
  std::string submitText, cancelText;
  GuiHandler submitFn, cancelFn;
};

// One locked copy of every field lets buildForm call the child builders, which take the lock
// themselves, without holding it.
FormFields readForm(guiWidget *w) {
  return guiLocked([&] {
    const GuiFormState &f = *guiStateLocked<GuiFormState>(w);
    return FormFields{w->id,        f.formLabels, w->children, f.submitText,
                      f.cancelText, f.submitFn,   f.cancelFn};
  });
}

// No handler gives an empty task instead of a task that would call handler 0.
tk::Task handlerTask(GuiHandler fn, int64_t id) {
  if (fn == 0) return {};
  return {guiCallHandlerEvent, fn, id};
}

tk::Object *buildForm(guiWidget *w) {
  FormFields f = readForm(w);
  auto *form = new tk::Form();
  for (size_t i = 0; i < f.rows.size(); i++) {
    // Rows and labels are pushed together, but a missing label still falls back to empty text, and
    // a row id naming no record shows as an empty label.
    std::string label = i < f.labels.size() ? f.labels[i] : std::string();
    guiWidget *child = guiGet(f.rows[i]);
    tk::Object *o = child != nullptr ? buildToolkitObject(child) : new tk::Label("");
    form->appendRow(std::move(label), o);
  }
  form->setSubmit(f.submitText, handlerTask(f.submitFn, f.id));
  form->setCancel(f.cancelText, handlerTask(f.cancelFn, f.id));
  form->refresh();
  guiStoreObject(w, form);
  return form;
}

// Caption and handler of one form button; forms only.
void setFormButton(int64_t id, uintptr_t caption, int64_t closure, std::string GuiFormState::*text,
                   GuiHandler GuiFormState::*slot) {
  std::string t = guiText(caption);
  guiWith<GuiFormState>(id, [&](guiWidget &, GuiFormState &f) {
    // An empty caption keeps the current one, such as the default "Absenden"; the closure is still
    // pinned and stored.
    if (!t.empty()) f.*text = std::move(t);
    tolvo_gui_pin_closure(closure);
    f.*slot = closure;
  });
}
}  // namespace

// At load, before the library is ready; guiRegisterBuilder makes its table on the first call.
__attribute__((constructor(151))) static void guiFormularInit() {
  guiRegisterBuilder(guiKindForm, buildForm);
}

extern "C" int64_t tolvo_gui_formular(void) {
  rtEnter();
  // Only the submit button gets a default caption; the cancel caption starts empty.
  return guiNewWith<GuiFormState>(guiKindForm, "",
                                  [](guiWidget &, GuiFormState &f) { f.submitText = "Absenden"; });
}

extern "C" int64_t tolvo_gui_formular_zeile(int64_t form, uintptr_t label, int64_t widget) {
  rtEnter();
  std::string l = guiText(label);
  guiWith<GuiFormState>(form, [&](guiWidget &w, GuiFormState &f) {
    // Label and child are added in one locked step, so index i of each stays the same row.
    f.formLabels.push_back(std::move(l));
    w.children.push_back(widget);
  });
  return 0;
}

extern "C" int64_t tolvo_gui_formular_absenden(int64_t form, uintptr_t caption, int64_t closure) {
  rtEnter();
  setFormButton(form, caption, closure, &GuiFormState::submitText, &GuiFormState::submitFn);
  return 0;
}

extern "C" int64_t tolvo_gui_formular_abbrechen(int64_t form, uintptr_t caption, int64_t closure) {
  rtEnter();
  setFormButton(form, caption, closure, &GuiFormState::cancelText, &GuiFormState::cancelFn);
  return 0;
}
