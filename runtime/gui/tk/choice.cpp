// Choice and value widgets on ImGui items: each pushes its own id, draws at the rectangle the
// layout gave it and turns an item's change into a queued report.
#include "gui/tk/choice.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/tk/font.h"

namespace tk {

namespace {
// ImGui's default frame padding and the gap between a box and its caption.
constexpr float framePadX = 4, framePadY = 3, innerGap = 4;

float textPx() { return themeSize("text"); }
// An ImGui frame's height: one text line plus the vertical frame padding above and below.
float frameHeight() { return lineHeight(textPx()) + 2 * framePadY; }
float textWidth(const std::string &s) { return textSize(s, textPx()).x; }
float pad() { return themeSize("padding"); }

// Converts the theme's 0..255 channels into ImGui's 0..1 floats.
ImVec4 imColor(std::string_view role) {
  Color c = themeColor(role);
  return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The theme's colours for the items drawn here; returns how many to pop.
int pushColors() {
  // Each ImGui colour slot is mapped to a theme role, and several slots share one role.
  const struct {
    ImGuiCol col;
    const char *role;
  } map[] = {
      {ImGuiCol_Text, "foreground"},
      {ImGuiCol_FrameBg, "inputBackground"},
      {ImGuiCol_FrameBgHovered, "inputBackground"},
      {ImGuiCol_FrameBgActive, "inputBackground"},
      {ImGuiCol_Border, "inputBorder"},
      {ImGuiCol_CheckMark, "primary"},
      {ImGuiCol_SliderGrab, "primary"},
      {ImGuiCol_SliderGrabActive, "primary"},
      {ImGuiCol_Button, "button"},
      {ImGuiCol_ButtonHovered, "button"},
      {ImGuiCol_ButtonActive, "primary"},
      {ImGuiCol_PlotHistogram, "primary"},
      {ImGuiCol_PopupBg, "menuBackground"},
      {ImGuiCol_Header, "selection"},
      {ImGuiCol_HeaderHovered, "selection"},
      {ImGuiCol_HeaderActive, "selection"},
  };
  for (auto &m : map) ImGui::PushStyleColor(m.col, imColor(m.role));
  // Two style variables are pushed as well; popColors pops exactly two, so the pair must stay in
  // step.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, themeSize("inputBorder"));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, themeSize("inputRadius"));
  // The count comes from the table's length, so a new row needs no other change.
  return static_cast<int>(sizeof map / sizeof map[0]);
}

void popColors(int n) {
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(n);
}

// Places the next item inside the object's rectangle, vertically centred.
void placeItem(Object *o, Vec at) {
  float p = pad();
  // The item sits one padding in from the left and is centred vertically, but never nearer the top
  // than the padding: a 40-high object with a 22-high frame and padding 4 gets max(4, 9) = 9.
  ImGui::SetCursorScreenPos(
      ImVec2(at.x + p, at.y + std::max(p, (o->size().y - frameHeight()) / 2)));
  // The width stays at least 1 even when the object is narrower than twice the padding.
  ImGui::SetNextItemWidth(std::max(1.0f, o->size().x - 2 * p));
}

// An item label showing `text` with an id of its own after "###".
std::string itemLabel(const std::string &text, const char *id) {
  noteGlyphs(text);
  // Only the part before "###" is shown, and the part after it alone forms the ImGui id, so a
  // changed caption keeps the item's state.
  return text + "###" + id;
}
}  // namespace

// ---- Reports --------------------------------------------------------------------------------

void ValueWidget::changed(int64_t value) {
  // Calls the owner's callback at once, if one is set.
  if (onChange_ != nullptr) onChange_(this, value);
}

void ValueWidget::queueChanged(int64_t value) {
  // The widget's address travels as the event's first word and dispatch casts it back, so the
  // widget must still exist when the loop runs the event.
  queueEvent({dispatch, reinterpret_cast<int64_t>(this), value});
}

void ValueWidget::dispatch(int64_t self, int64_t value) {
  reinterpret_cast<ValueWidget *>(self)->changed(value);
}

int64_t wordFromDouble(double v) {
  int64_t w;
  // The double's bits are copied unchanged, so doubleFromWord returns exactly the same value.
  std::memcpy(&w, &v, sizeof w);
  return w;
}

double doubleFromWord(int64_t w) {
  double v;
  std::memcpy(&v, &w, sizeof v);
  return v;
}

// ---- Check box ------------------------------------------------------------------------------

Vec Check::minSize() {
  float p = pad(), fh = frameHeight();
  // A square check box as high as a frame, then the gap and the caption, all inside the padding.
  return {fh + innerGap + textWidth(caption_) + 2 * p, fh + 2 * p};
}

void Check::setChecked(bool on) {
  // Setting the same state again neither refreshes nor reports.
  if (on == checked_) return;
  checked_ = on;
  refresh();
  changed(on ? 1 : 0);
}

void Check::setCaption(std::string c) {
  if (c == caption_) return;
  caption_ = std::move(c);
  // A new caption changes minSize, so the layout is redone, not only redrawn.
  relayout(this);
}

void Check::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  int n = pushColors();
  ImGui::PushID(this);
  placeItem(this, at);
  // ImGui writes to a copy; the member changes and a report is queued only when a click really
  // flips it, whereas setChecked reports at once.
  bool v = checked_;
  if (ImGui::Checkbox(itemLabel(caption_, "c").c_str(), &v) && v != checked_) {
    checked_ = v;
    queueChanged(v ? 1 : 0);
  }
  ImGui::PopID();
  popColors(n);
}

// ---- Selection box --------------------------------------------------------------------------

Vec Select::minSize() {
  float p = pad(), fh = frameHeight();
  // The widest of the placeholder, the options and the shown text, since showSelected may show a
  // text that is no option.
  float w = textWidth(selectPlaceholder);
  for (const auto &o : options_) w = std::max(w, textWidth(o));
  w = std::max(w, textWidth(selected_));
  // The extra frame height leaves room for the combo's arrow button.
  return {w + 2 * framePadX + fh + 2 * p, fh + 2 * p};
}

void Select::showSelected(std::string text) {
  selected_ = std::move(text);
  refresh();
}

void Select::setSelected(std::string_view option) {
  // Only an existing option is taken; its index is reported, and the first one wins among equal
  // captions.
  auto it = std::find(options_.begin(), options_.end(), option);
  if (it == options_.end()) return;
  selected_ = std::string(option);
  refresh();
  changed(it - options_.begin());
}

void Select::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  int n = pushColors();
  ImGui::PushID(this);
  placeItem(this, at);
  // While nothing is chosen, the closed box shows the placeholder.
  const char *preview = selected_.empty() ? selectPlaceholder : selected_.c_str();
  noteGlyphs(preview);
  // The list's pop-up takes its side padding from the frame's: the options get the inner
  // padding of the other widgets, the frame's height stays.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(themeSize("innerPadding"), ImGui::GetStyle().FramePadding.y));
  bool open = ImGui::BeginCombo("##s", preview);
  ImGui::PopStyleVar();
  if (open) {
    for (size_t i = 0; i < options_.size(); i++) {
      // Each option gets its index as id, so equal captions stay separate items.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(itemLabel(options_[i], "o").c_str(), options_[i] == selected_)) {
        selected_ = options_[i];
        // The choice is stored at once and reported after the frame, unlike setSelected, which
        // reports immediately.
        queueChanged(static_cast<int64_t>(i));
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  popColors(n);
}

// ---- Radio group ----------------------------------------------------------------------------

Vec Radio::minSize() {
  float p = pad(), fh = frameHeight();
  float w = 0;
  for (const auto &o : options_) w = std::max(w, textWidth(o));
  float rows = static_cast<float>(options_.size());
  // Rows of frame height with gaps between them: 3 options with a frame of 22 and a gap of 4 give
  // 3*22 + 2*4 = 74, and no options give 0.
  float h = rows > 0 ? rows * fh + (rows - 1) * innerGap : 0;
  return {fh + innerGap + w + 2 * p, h + 2 * p};
}

void Radio::pick(size_t index) {
  // An index out of range, or an option whose text is already the selected one, changes nothing.
  if (index >= options_.size() || options_[index] == selected_) return;
  selected_ = options_[index];
  refresh();
  queueChanged(static_cast<int64_t>(index));
}

void Radio::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  int n = pushColors();
  ImGui::PushID(this);
  float p = pad(), fh = frameHeight();
  for (size_t i = 0; i < options_.size(); i++) {
    // Row i sits at the same offset that minSize counts for it.
    ImGui::SetCursorScreenPos(ImVec2(at.x + p, at.y + p + static_cast<float>(i) * (fh + innerGap)));
    ImGui::PushID(static_cast<int>(i));
    // A click goes through pick, so it is reported after the frame.
    if (ImGui::RadioButton(itemLabel(options_[i], "r").c_str(), options_[i] == selected_)) pick(i);
    ImGui::PopID();
  }
  ImGui::PopID();
  popColors(n);
}

// ---- Slider ---------------------------------------------------------------------------------

Slider::Slider(double min, double max, double step)
    : min_(min), max_(max), step_(step > 0 ? step : 0), value_(min) {}

Vec Slider::minSize() {
  float p = pad(), fh = frameHeight();
  // The track has a fixed width of 160 plus the padding.
  return {160 + 2 * p, fh + 2 * p};
}

double Slider::snap(double v) const {
  // Not a number keeps the current value.
  if (std::isnan(v)) return value_;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  // With min 0 and step 0.25, a drag to 0.6 gives 0 + round(2.4) * 0.25 = 0.5. A zero or infinite
  // step, or an infinite minimum, only clamps.
  if (step_ > 0 && std::isfinite(step_) && std::isfinite(min_)) {
    // All in doubles: the step count of a wide range need not fit an integer.
    double s = min_ + std::round((v - min_) / step_) * step_;
    // Rounding can pass the maximum when the range is no whole number of steps: min 0, max 1, step
    // 0.6 turns 1 into 1.2, which is clamped back to 1.
    if (s > max_) s = max_;
    if (s < min_) s = min_;
    if (!std::isnan(s)) v = s;
  }
  return v;
}

void Slider::setValue(double v) {
  // Unlike a drag, a value set here is clamped but not snapped.
  if (std::isnan(v)) return;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  double prev = value_;
  value_ = v;
  refresh();
  // The value is stored either way but reported only after a move of more than half a step: with
  // step 1, a move from 3 to 3.4 is silent, and with step 0 any change reports.
  if (std::fabs(v - prev) > step_ / 2) changed(wordFromDouble(v));
}

void Slider::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  // ImGui takes double ranges only well inside the finite doubles.
  constexpr double limit = DBL_MAX / 4;
  // The range is clamped to a quarter of DBL_MAX on each side; NaN passes through the clamp and is
  // caught next.
  double lo = std::clamp(min_, -limit, limit), hi = std::clamp(max_, -limit, limit);
  if (std::isnan(lo) || std::isnan(hi)) return;
  int n = pushColors();
  ImGui::PushID(this);
  placeItem(this, at);
  // ImGui drags a copy; the member changes only after snapping, and a report is queued only when
  // the snapped value differs.
  double v = value_;
  // The value is drawn by us beside the knob, never under it.
  bool moved = ImGui::SliderScalar("##v", ImGuiDataType_Double, &v, &lo, &hi, "",
                                   ImGuiSliderFlags_NoRoundToFormat);
  // Called right after the slider, so the item rectangle it reads is the slider's.
  drawValue(ctx, lo, hi);
  if (moved) {
    v = snap(v);
    if (v != value_) {
      value_ = v;
      queueChanged(wordFromDouble(v));
    }
  }
  ImGui::PopID();
  popColors(n);
}

namespace {
// Decimals that show x exactly, up to `most`; a value with more keeps `most`.
int decimalsOf(double x, int most) {
  if (!std::isfinite(x)) return 0;
  double scaled = std::fabs(x);
  for (int d = 0; d < most; d++, scaled *= 10) {
    // Each pass multiplies by 10 and tests for a whole number within a relative 1e-9: 0.25 is
    // whole after two passes and gives 2, while 1/3 never is and gives `most`.
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled)) return d;
  }
  return most;
}
}  // namespace

int Slider::decimals() const {
  // Every value the step reaches from the minimum, and the present one, tell apart.
  int d = std::max({decimalsOf(step_, 6), decimalsOf(min_, 6), decimalsOf(value_, 6)});
  return d;
}

std::string Slider::valueText() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals(), value_);
  return buf;
}

// The value inside the track, on the side away from the knob.
void Slider::drawValue(DrawContext &ctx, double lo, double hi) {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  std::string t = valueText();
  FontChoice fc = fontFor(themeSize("text"), TextStyle::regular);
  ImVec2 ts = fc.font->CalcTextSizeA(fc.size, FLT_MAX, 0, t.c_str(), t.c_str() + t.size());
  // The knob's place as a fraction of the track; an empty range gives 0, which puts the text at
  // the right end.
  double f = hi > lo ? (std::clamp(value_, lo, hi) - lo) / (hi - lo) : 0;
  float inset = ImGui::GetStyle().FramePadding.x + 2;
  // A knob in the left half puts the text at the right end, otherwise at the left: f = 0.3 gives
  // the right end.
  float x = f < 0.5 ? b.x - inset - ts.x : a.x + inset;
  float y = a.y + (b.y - a.y - ts.y) / 2;
  ctx.list->AddText(fc.font, fc.size, ImVec2(x, y), ImGui::GetColorU32(ImGuiCol_Text), t.c_str(),
                    t.c_str() + t.size());
}

// ---- Progress bar ---------------------------------------------------------------------------

Vec Progress::minSize() {
  float p = pad(), fh = frameHeight();
  return {160 + 2 * p, fh + 2 * p};
}

void Progress::setValue(double f) {
  if (std::isnan(f)) return;
  // Not a number is ignored; other values are clamped, so 1.5 becomes 1.
  value_ = std::clamp(f, 0.0, 1.0);
  refresh();
}

void Progress::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  int n = pushColors();
  ImGui::PushID(this);
  float p = pad();
  placeItem(this, at);
  char overlay[16];
  // The overlay rounds to a whole percent: 0.456 shows "46 %".
  std::snprintf(overlay, sizeof overlay, "%d %%", static_cast<int>(std::lround(value_ * 100)));
  ImGui::ProgressBar(static_cast<float>(value_),
                     ImVec2(std::max(1.0f, size().x - 2 * p), frameHeight()), overlay);
  ImGui::PopID();
  popColors(n);
}

// ---- Form -----------------------------------------------------------------------------------

void Form::appendRow(std::string label, Object *widget) {
  // Every row adds two children, label then widget; rowCount, rowLabel and rowWidget depend on
  // that alternation.
  add(new Label(std::move(label)));
  add(widget);
}

// Gives null when the child at that even place is no Label.
Label *Form::rowLabel(size_t i) const { return dynamic_cast<Label *>(children()[2 * i]); }

void Form::setSubmit(std::string caption, Task onSubmit) {
  // An empty caption keeps the previous text; only the task decides whether the button is shown.
  if (!caption.empty()) submitText_ = std::move(caption);
  submit_ = onSubmit;
  // The buttons count in minSize, so the layout is redone.
  relayout(this);
}

void Form::setCancel(std::string caption, Task onCancel) {
  if (!caption.empty()) cancelText_ = std::move(caption);
  cancel_ = onCancel;
  relayout(this);
}

Vec Form::buttonSize(const std::string &caption) {
  // The caption plus two frame paddings on each side, as high as a frame.
  return {textWidth(caption) + 4 * framePadX, frameHeight()};
}

float Form::labelColumn() {
  float w = 0;
  // Every label gets the width of the widest label's minimum.
  for (size_t i = 0; i < rowCount(); i++) w = std::max(w, children()[2 * i]->minSize().x);
  return w;
}

Vec Form::minSize() {
  float p = pad();
  float lw = labelColumn(), ww = 0, h = 0;
  for (size_t i = 0; i < rowCount(); i++) {
    Vec l = children()[2 * i]->minSize(), w = rowWidget(i)->minSize();
    ww = std::max(ww, w.x);
    // Each row is as high as the taller of its label and widget, with padding after it.
    h += std::max(l.y, w.y) + p;
  }
  float bw = 0;
  if (hasSubmit()) bw += buttonSize(submitText_).x + p;
  if (hasCancel()) bw += buttonSize(cancelText_).x + p;
  // The button row adds a frame's height with padding above and below.
  if (bw > 0) h += frameHeight() + 2 * p;
  // Wide enough for the label column plus the widest widget, or for the buttons plus leading
  // padding, whichever is wider.
  return {std::max(lw + ww, bw + p), h};
}

void Form::layout() {
  float p = pad();
  float lw = labelColumn(), y = 0;
  for (size_t i = 0; i < rowCount(); i++) {
    Object *l = children()[2 * i], *w = rowWidget(i);
    float h = std::max(l->minSize().y, w->minSize().y);
    l->move({0, y});
    l->resize({lw, h});
    w->move({lw, y});
    // The widget takes the width left after the label column, never less than 0.
    w->resize({std::max(0.0f, size().x - lw), h});
    y += h + p;
  }
}

void Form::draw(DrawContext &ctx, Vec at) {
  // The rows are drawn first, so the buttons lie above them.
  Container::draw(ctx, at);
  if (ctx.list == nullptr || (!hasSubmit() && !hasCancel())) return;
  float p = pad();
  int n = pushColors();
  ImGui::PushID(this);
  // Buttons at the bottom right: submit last.
  float x = at.x + size().x - p, y = at.y + size().y - p - frameHeight();
  if (hasSubmit()) {
    Vec s = buttonSize(submitText_);
    x -= s.x;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // The submit button takes the primary colour, popped right after it.
    ImGui::PushStyleColor(ImGuiCol_Button, imColor("primary"));
    // The click goes through clickSubmit, so the task runs after the frame.
    if (ImGui::Button(itemLabel(submitText_, "submit").c_str(), ImVec2(s.x, s.y))) clickSubmit();
    ImGui::PopStyleColor();
    x -= p;
  }
  if (hasCancel()) {
    Vec s = buttonSize(cancelText_);
    x -= s.x;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (ImGui::Button(itemLabel(cancelText_, "cancel").c_str(), ImVec2(s.x, s.y))) clickCancel();
  }
  ImGui::PopID();
  popColors(n);
}

}  // namespace tk
