// Widgets that hold a choice or a value: check boxes, drop-down selections, radio groups,
// sliders, progress bars and forms. A user change updates the widget during the frame and is
// reported after it; a change made by the program is reported at once.
#pragma once

#include "gui/tk/tk.h"

namespace tk {

class ValueWidget;
// Reports a change: the widget and the new value in one word (a truth value, an option index
// or the bits of a double, by widget).
using ChangeFn = void (*)(ValueWidget *self, int64_t value);

class ValueWidget : public Object {
 public:
  // The owner's word (the GUI record id), for the change callback.
  int64_t tag = 0;
  void setOnChange(ChangeFn fn) { onChange_ = fn; }

 protected:
  void changed(int64_t value);
  // Reports after the frame, from the loop.
  void queueChanged(int64_t value);

 private:
  static void dispatch(int64_t self, int64_t value);
  ChangeFn onChange_ = nullptr;
};

class Check : public ValueWidget {
 public:
  explicit Check(std::string caption) : caption_(std::move(caption)) {}
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  bool checked() const { return checked_; }
  // Reports only a real change of state.
  void setChecked(bool on);
  void setCaption(std::string c);
  const std::string &caption() const { return caption_; }

 private:
  std::string caption_;
  bool checked_ = false;
};

// The text of the closed drop-down while nothing is chosen.
constexpr const char *selectPlaceholder = "(Bitte wählen)";

class Select : public ValueWidget {
 public:
  explicit Select(std::vector<std::string> options) : options_(std::move(options)) {}
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  const std::vector<std::string> &options() const { return options_; }
  // The text shown as chosen, "" while none.
  const std::string &selected() const { return selected_; }
  // Shows a text as the choice without reporting it (it need not be an option).
  void showSelected(std::string text);
  // Chooses an option and reports it, even when it was chosen already; other texts change
  // nothing.
  void setSelected(std::string_view option);

 private:
  std::vector<std::string> options_;
  std::string selected_;
};

// Options one below the other, at most one chosen.
class Radio : public ValueWidget {
 public:
  explicit Radio(std::vector<std::string> options) : options_(std::move(options)) {}
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  const std::vector<std::string> &options() const { return options_; }
  const std::string &selected() const { return selected_; }
  // Chooses the option at an index as the user would (reported after the frame).
  void pick(size_t index);

 private:
  std::vector<std::string> options_;
  std::string selected_;
};

// A horizontal slider; values the user drags to are snapped to the step from the minimum.
// Changes are reported with the value's bits (doubleFromWord reads them back).
class Slider : public ValueWidget {
 public:
  Slider(double min, double max, double step);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  double value() const { return value_; }
  double min() const { return min_; }
  double max() const { return max_; }
  double step() const { return step_; }
  // Moves to the value (kept in range); reports when it moved by more than half a step. A value
  // that is not a number is ignored.
  void setValue(double v);
  // What a user's drag to `v` makes of it: in range, on a step.
  double snap(double v) const;
  // The value as shown: with the decimals the step, the minimum and the value itself need.
  std::string valueText() const;

 private:
  int decimals() const;
  void drawValue(DrawContext &ctx, double lo, double hi);
  double min_, max_, step_;
  double value_;
};

int64_t wordFromDouble(double v);
double doubleFromWord(int64_t w);

class Progress : public Object {
 public:
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  double value() const { return value_; }
  // Fraction 0..1 of the bar, kept in range.
  void setValue(double f);

 private:
  double value_ = 0;
};

// Labelled rows (label left, widget right) and a row of buttons below: submit, and cancel
// when it has a callback.
class Form : public Container {
 public:
  Form() : Container(nullptr) {}
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;
  void appendRow(std::string label, Object *widget);
  // A task of 0 leaves the button out.
  void setSubmit(std::string caption, Task onSubmit);
  void setCancel(std::string caption, Task onCancel);
  const std::string &submitCaption() const { return submitText_; }
  const std::string &cancelCaption() const { return cancelText_; }
  bool hasSubmit() const { return submit_.fn != nullptr; }
  bool hasCancel() const { return cancel_.fn != nullptr; }
  // Runs a button as a click would (after the frame).
  void clickSubmit() {
    if (submit_.fn != nullptr) queueEvent(submit_);
  }
  void clickCancel() {
    if (cancel_.fn != nullptr) queueEvent(cancel_);
  }
  size_t rowCount() const { return children().size() / 2; }
  Label *rowLabel(size_t i) const;
  Object *rowWidget(size_t i) const { return children()[2 * i + 1]; }

 private:
  float labelColumn();
  Vec buttonSize(const std::string &caption);
  std::string submitText_ = "Absenden";
  std::string cancelText_ = "Abbrechen";
  Task submit_, cancel_;
};

}  // namespace tk
