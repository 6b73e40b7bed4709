// Entries: single-line, password and multi-line text fields with validation, the combo entry
// and the date entry. ImGui edits a copy of the content each frame; a changed copy becomes
// the content and queues the change event.
#include <imgui.h>
#include <re2/re2.h>

#include <algorithm>
#include <memory>

#include "gui/tk/font.h"
#include "gui/tk/widgets.h"

namespace tk {
namespace {
ImU32 imColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

int resizeCallback(ImGuiInputTextCallbackData *d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto *s = static_cast<std::string *>(d->UserData);
    s->resize(static_cast<size_t>(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

// Pushes the theme's colours and a frame padding that fills `height` with one line.
int pushFieldStyle(float height) {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, imColor(themeColor("inputBackground")));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, imColor(themeColor("inputBackground")));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, imColor(themeColor("inputBackground")));
  ImGui::PushStyleColor(ImGuiCol_Text, imColor(themeColor("foreground")));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, imColor(themeColor("placeholder")));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, imColor(themeColor("selection")));
  float pad = themeSize("innerPadding");
  float fs = ImGui::GetFontSize();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad, std::max(0.0f, (height - fs) / 2)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, themeSize("inputRadius"));
  return 6;
}

void popFieldStyle(int colours) {
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(colours);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}  // namespace

// ---- Validators -----------------------------------------------------------------------------

Validator patternValidator(const std::string &pattern, const std::string &message) {
  RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<RE2>(pattern, opts);
  if (!re->ok()) return nullptr;
  return [re, message](const std::string &content) -> std::string {
    return RE2::PartialMatch(content, *re) ? std::string() : message;
  };
}

// ---- Entry ----------------------------------------------------------------------------------

Entry::Entry(EntryKind kind) : kind_(kind) {}

Vec Entry::minSize() {
  float pad = themeSize("innerPadding");
  float w = std::max(textSize(placeholder_, 0).x, textSize("MMMMMMMM", 0).x);
  return {w + 2 * pad, lineHeight(0) + 2 * pad + 2};
}

void Entry::setPlaceholder(std::string p) {
  placeholder_ = std::move(p);
  refresh();
}

bool Entry::setText(std::string t) {
  if (t == text_) return false;
  text_ = std::move(t);
  refresh();
  return true;
}

void Entry::setValidator(Validator v) {
  validator_ = std::move(v);
  refresh();
}

std::string Entry::validate() const { return validator_ ? validator_(text_) : std::string(); }

void Entry::reportChange() {
  if (onChanged_.fn != nullptr) queueEvent(onChanged_);
}

void Entry::userEdit(std::string t) {
  touched_ = true;
  if (t == text_) return;
  text_ = std::move(t);
  reportChange();
}

void Entry::drawField(DrawContext &ctx, Vec at, Vec s) {
  int colours = pushFieldStyle(s.y);
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGui::SetNextItemWidth(std::max(1.0f, s.x));
  std::string buf = text_;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (kind_ == EntryKind::password) flags |= ImGuiInputTextFlags_Password;
  if (focusNext_) {
    ImGui::SetKeyboardFocusHere();
    focusNext_ = false;
  }
  bool edited = ImGui::InputTextWithHint("##eingabe", placeholder_.c_str(), buf.data(),
                                         buf.capacity() + 1, flags, resizeCallback, &buf);
  bool active = ImGui::IsItemActive();
  ImGui::PopID();
  popFieldStyle(colours);
  if (ctx.list != nullptr) {
    bool invalid = touched_ && !validate().empty();
    Color border = invalid ? themeColor("error") : active ? themeColor("primary") : themeColor("inputBorder");
    ctx.list->AddRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y), imColor(border),
                      themeSize("inputRadius"), 0, active || invalid ? 2.0f : 1.0f);
  }
  if (edited) userEdit(buf.c_str());
}

void Entry::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  if (kind_ == EntryKind::multiline) {
    drawMultiline(ctx, at);
  } else {
    drawField(ctx, at, size());
  }
}

// A multi-line entry shows its content wrapped at word boundaries; a click opens ImGui's
// editor (which cannot wrap) until the entry loses the keyboard focus.
void Entry::drawMultiline(DrawContext &ctx, Vec at) {
  Vec s = size();
  float pad = themeSize("innerPadding");
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  if (!editing_) {
    bool clicked = ImGui::InvisibleButton("##ansicht", ImVec2(std::max(1.0f, s.x), std::max(1.0f, s.y)));
    ImGui::PopID();
    ImVec2 a(at.x, at.y), b(at.x + s.x, at.y + s.y);
    float r = themeSize("inputRadius");
    ctx.list->AddRectFilled(a, b, imColor(themeColor("inputBackground")), r);
    bool invalid = touched_ && !validate().empty();
    ctx.list->AddRect(a, b, imColor(invalid ? themeColor("error") : themeColor("inputBorder")), r);
    FontChoice fc = fontFor(themeSize("text"), TextStyle::regular);
    bool hint = text_.empty();
    const std::string &shown = hint ? placeholder_ : text_;
    ImU32 col = imColor(themeColor(hint ? "placeholder" : "foreground"));
    float y = at.y + pad;
    ctx.list->PushClipRect(a, b, true);
    for (const std::string &line : wrapLines(shown, s.x - 2 * pad, 0)) {
      ctx.list->AddText(fc.font, fc.size, ImVec2(at.x + pad, y), col, line.data(),
                        line.data() + line.size());
      y += lineHeight(0) + themeSize("lineSpacing");
    }
    ctx.list->PopClipRect();
    if (clicked) {
      editing_ = focusNext_ = true;
      refresh();
    }
    return;
  }
  int colours = pushFieldStyle(lineHeight(0) + 2 * pad);
  if (focusNext_) ImGui::SetKeyboardFocusHere();
  std::string buf = text_;
  bool edited = ImGui::InputTextMultiline("##eingabe", buf.data(), buf.capacity() + 1,
                                          ImVec2(std::max(1.0f, s.x), std::max(1.0f, s.y)),
                                          ImGuiInputTextFlags_CallbackResize, resizeCallback, &buf);
  bool active = ImGui::IsItemActive();
  ImGui::PopID();
  popFieldStyle(colours);
  ctx.list->AddRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y), imColor(themeColor("primary")),
                    themeSize("inputRadius"), 0, 2.0f);
  if (edited) userEdit(buf.c_str());
  if (focusNext_) {
    focusNext_ = false;
  } else if (!active) {
    editing_ = false;
    refresh();
  }
}

// ---- Combo entry ----------------------------------------------------------------------------

ComboEntry::ComboEntry(std::vector<std::string> options) : options_(std::move(options)) {}

Vec ComboEntry::minSize() {
  Vec m = Entry::minSize();
  for (const std::string &o : options_) m.x = std::max(m.x, textSize(o, 0).x + 2 * themeSize("innerPadding"));
  return {m.x + m.y, m.y};
}

void ComboEntry::choose(size_t i) {
  if (i < options_.size()) userEdit(options_[i]);
}

void ComboEntry::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  Vec s = size();
  float arrow = s.y;
  drawField(ctx, at, {std::max(1.0f, s.x - arrow), s.y});
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x + s.x - arrow, at.y));
  if (ImGui::InvisibleButton("##pfeil", ImVec2(arrow, std::max(1.0f, s.y)))) ImGui::OpenPopup("##wahl");
  float cx = at.x + s.x - arrow / 2, cy = at.y + s.y / 2, h = arrow / 6;
  ctx.list->AddTriangleFilled(ImVec2(cx - h, cy - h / 2), ImVec2(cx + h, cy - h / 2),
                              ImVec2(cx, cy + h / 2), imColor(themeColor("foreground")));
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y + s.y));
  ImGui::SetNextWindowSizeConstraints(ImVec2(s.x, 0), ImVec2(s.x, 400));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, imColor(themeColor("menuBackground")));
  ImGui::PushStyleColor(ImGuiCol_Text, imColor(themeColor("foreground")));
  int chosen = -1;
  if (ImGui::BeginPopup("##wahl")) {
    for (size_t i = 0; i < options_.size(); i++) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(options_[i].c_str(), options_[i] == text_)) chosen = static_cast<int>(i);
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopID();
  if (chosen >= 0) choose(static_cast<size_t>(chosen));
}

// ---- Dates ----------------------------------------------------------------------------------

std::optional<Date> parseDate(std::string_view t) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int p = 0;
  for (char c : t) {
    if (c == '.') {
      if (++p > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      part[p] = part[p] * 10 + (c - '0');
      if (++digits[p] > 4) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (p != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4) {
    return std::nullopt;
  }
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int d = part[0], m = part[1], y = part[2];
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  int limit = days[m - 1] + (m == 2 && isLeap(y) ? 1 : 0);
  if (d > limit) return std::nullopt;
  return Date{d, m, y};
}

std::string formatDate(Date d) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
  return buf;
}

DateEntry::DateEntry() : Entry(EntryKind::single) {}

bool DateEntry::accept() {
  if (text_.empty()) {
    date_.reset();
    return true;
  }
  std::optional<Date> d = parseDate(text_);
  if (!d) return false;
  date_ = d;
  return true;
}

bool DateEntry::setText(std::string t) {
  if (!Entry::setText(std::move(t))) return false;
  return accept();
}

void DateEntry::userEdit(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  if (accept()) reportChange();
}

}  // namespace tk
