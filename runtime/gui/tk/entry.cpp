// Entries: single-line, password and multi-line text fields with validation, the combo entry
// and the date entry. ImGui edits a copy of the content each frame; a changed copy becomes
// the content and queues the change event. The multi-line entry edits with our own wrapping
// editor (textedit.h) instead.
#include <imgui.h>
#include <imgui_internal.h>
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/lazy.h"
#include "gui/tk/font.h"
#include "gui/tk/native.h"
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
  lazyRequireOrExit(lazyRegex, "gui");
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
  programText_ = true;
  refresh();
  return true;
}

// While the field is being edited ImGui keeps its own copy of the text and writes it back
// every frame. A text the program set meanwhile replaces that copy before this frame's keys
// reach it, with the caret at its end; and Escape, which ImGui answers by going back to the
// text the field had when it took the focus, goes back to the current text: it leaves the
// field without undoing what was typed or set.
void Entry::takeProgramText(ImGuiInputTextState *st) {
  const auto n = static_cast<int>(text_.size());
  if (programText_) {
    st->TextW.resize(n + 1);
    st->CurLenW = ImTextStrFromUtf8(st->TextW.Data, st->TextW.Size, text_.data(), text_.data() + n);
    st->TextA.resize(n + 1);
    std::copy(text_.begin(), text_.end(), st->TextA.Data);
    st->TextA[n] = 0;
    st->CurLenA = n;
    st->TextAIsValid = true;
    st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = st->CurLenW;
    st->Stb.has_preferred_x = 0;
    // The undo steps of the old text do not apply to the new one.
    st->Stb.undostate.undo_point = 0;
    st->Stb.undostate.undo_char_point = 0;
    st->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    st->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    st->CursorFollow = true;
    st->CursorAnimReset();
  }
  st->InitialTextA.resize(n + 1);
  std::copy(text_.begin(), text_.end(), st->InitialTextA.Data);
  st->InitialTextA[n] = 0;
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
  // An edited content the validator refuses shows its message at the field's right end, where
  // typing does not reach: at most half the field.
  std::string message = touched_ ? validate() : std::string();
  float pad = themeSize("innerPadding");
  float messageW = message.empty() ? 0 : std::min(messageSize(message).x + 2 * pad, s.x / 2);
  int colours = pushFieldStyle(s.y);
  ImGui::PushID(this);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGui::SetNextItemWidth(std::max(1.0f, s.x - messageW));
  std::string buf = text_;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (kind_ == EntryKind::password) flags |= ImGuiInputTextFlags_Password;
  if (focusRequested()) focusNext_ = true;
  if (focusNext_) {
    ImGui::SetKeyboardFocusHere();
    focusNext_ = false;
  }
  ImGuiID id = ImGui::GetID("##eingabe");
  if (ImGuiInputTextState *st = ImGui::GetInputTextState(id);
      st != nullptr && ImGui::GetActiveID() == id)
    takeProgramText(st);
  programText_ = false;
  bool edited = ImGui::InputTextWithHint("##eingabe", placeholder_.c_str(), buf.data(),
                                         buf.capacity() + 1, flags, resizeCallback, &buf);
  bool active = ImGui::IsItemActive();
  noteGlyphs(buf.c_str());
  if (active) noteTextFocus(this);
  ImGui::PopID();
  popFieldStyle(colours);
  if (ctx.list != nullptr && messageW > 0) {
    ImVec2 a(at.x + s.x - messageW, at.y), b(at.x + s.x, at.y + s.y);
    // Over the rounded end of the edited part too, so that the field reads as one.
    float r = themeSize("inputRadius");
    ctx.list->AddRectFilled(ImVec2(a.x - r, a.y), b, imColor(themeColor("inputBackground")), r,
                            ImDrawFlags_RoundCornersRight);
    FontChoice fc = fontFor(messageSize(message).y, TextStyle::regular);
    ctx.list->PushClipRect(ImVec2(a.x + pad / 2, a.y), ImVec2(b.x - pad / 2, b.y), true);
    ctx.list->AddText(fc.font, fc.size, ImVec2(a.x + pad, at.y + (s.y - fc.size) / 2),
                      imColor(themeColor("error")), message.c_str(),
                      message.c_str() + message.size());
    ctx.list->PopClipRect();
  }
  if (ctx.list != nullptr) {
    bool invalid = !message.empty();
    Color border = invalid  ? themeColor("error")
                   : active ? themeColor("primary")
                            : themeColor("inputBorder");
    ctx.list->AddRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y), imColor(border),
                      themeSize("inputRadius"), 0, active || invalid ? 2.0f : 1.0f);
  }
  if (edited) userEdit(buf.c_str());
}

// A validation message is set a little smaller than the content.
Vec Entry::messageSize(const std::string &message) {
  float size = std::round(themeSize("text") * 0.85f);
  Vec t = textSize(message, size);
  return {t.x, size};
}

void Entry::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  if (kind_ == EntryKind::multiline) {
    drawMultiline(ctx, at);
  } else {
    drawField(ctx, at, size());
  }
}

namespace {
float rowHeight() { return lineHeight(0) + themeSize("lineSpacing"); }

float measureRun(std::string_view s) { return textSize(s, 0).x; }

bool keyPressed(ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), true); }

void appendUtf8(std::string &out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

// The keys of one frame for the focused multi-line editor; true when the text changed.
bool Entry::editKeys() {
  ImGuiIO &io = ImGui::GetIO();
  TextEdit &ed = *edit_;
  bool shift = io.KeyShift, ctrl = io.KeyCtrl && !io.KeyAlt;
  bool changed = false;
  if (keyPressed(ImGuiKey_LeftArrow)) ed.left(shift);
  if (keyPressed(ImGuiKey_RightArrow)) ed.right(shift);
  if (keyPressed(ImGuiKey_UpArrow)) ed.up(shift);
  if (keyPressed(ImGuiKey_DownArrow)) ed.down(shift);
  int page =
      std::max(1, static_cast<int>((size().y - 2 * themeSize("innerPadding")) / rowHeight()) - 1);
  if (keyPressed(ImGuiKey_PageUp)) {
    for (int i = 0; i < page; i++) ed.up(shift);
  }
  if (keyPressed(ImGuiKey_PageDown)) {
    for (int i = 0; i < page; i++) ed.down(shift);
  }
  if (keyPressed(ImGuiKey_Home)) ctrl ? ed.textStart(shift) : ed.home(shift);
  if (keyPressed(ImGuiKey_End)) ctrl ? ed.textEnd(shift) : ed.end(shift);
  if (keyPressed(ImGuiKey_Backspace)) changed |= ed.backspace();
  if (keyPressed(ImGuiKey_Delete)) changed |= ed.deleteForward();
  if (keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_KeyPadEnter)) changed |= ed.insert("\n");
  if (keyPressed(ImGuiKey_Tab) && !ctrl) changed |= ed.insert("\t");
  if (ctrl && keyPressed(ImGuiKey_A)) ed.selectAll();
  if (ctrl && keyPressed(ImGuiKey_Z)) changed |= shift ? ed.redo() : ed.undo();
  if (ctrl && keyPressed(ImGuiKey_Y)) changed |= ed.redo();
  if (ctrl && (keyPressed(ImGuiKey_C) || keyPressed(ImGuiKey_X)) && ed.hasSelection()) {
    ImGui::SetClipboardText(ed.selectedText().c_str());
    if (keyPressed(ImGuiKey_X)) changed |= ed.deleteSelection();
  }
  if (ctrl && keyPressed(ImGuiKey_V)) {
    if (const char *clip = ImGui::GetClipboardText()) changed |= ed.insert(editableText(clip));
  }
  // Typed characters; Control with a letter types nothing.
  std::string typed;
  if (!ctrl) {
    for (ImWchar c : io.InputQueueCharacters) {
      if (c >= 0x20 && c != 0x7F && (c < 0xD800 || c > 0xDFFF)) appendUtf8(typed, c);
    }
  }
  io.InputQueueCharacters.resize(0);
  if (!typed.empty()) changed |= ed.insert(typed);
  return changed;
}

// A multi-line entry: our own editor on the wrapped rows, so that the text wraps at word
// boundaries alike while shown and while edited.
void Entry::drawMultiline(DrawContext &ctx, Vec at) {
  if (!edit_) edit_ = std::make_unique<TextEdit>(measureRun);
  TextEdit &ed = *edit_;
  if (ed.text() != text_) ed.setText(text_);
  Vec s = size();
  ed.setWidth(std::max(1.0f, s.x - 2 * themeSize("innerPadding")));
  size_t caretBefore = ed.caret(), anchorBefore = ed.anchor();
  bool hovered = false;
  bool changed = multilineInput(at, s, &hovered);
  multilineScroll(s, hovered, changed || ed.caret() != caretBefore || ed.anchor() != anchorBefore);
  drawMultilineText(ctx, at, s);
  drawMultilineFrame(ctx, at, s);
  if (editing_) noteTextFocus(this);
  if (changed) userEdit(ed.text());
}

// The pointer, the focus and the keys of one frame; true when the text changed. The field is
// one ImGui item for the pointer; while the editor has the focus it holds ImGui's active id (so
// no other item and none of the window's key hooks and shortcuts see the keys) until another
// item takes it, the window's focus is removed, or a click lands elsewhere.
bool Entry::multilineInput(Vec at, Vec s, bool *hovered) {
  TextEdit &ed = *edit_;
  float pad = themeSize("innerPadding");
  float rh = rowHeight();
  ImGuiContext &g = *ImGui::GetCurrentContext();
  ImGuiIO &io = ImGui::GetIO();
  ImGui::PushID(this);
  ImGuiID editId = ImGui::GetID("##editor");
  ImGuiID fieldId = ImGui::GetID("##feld");
  if (editing_ && g.ActiveId != editId && g.ActiveId != fieldId) editing_ = false;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGui::InvisibleButton("##feld", ImVec2(std::max(1.0f, s.x), std::max(1.0f, s.y)));
  *hovered = ImGui::IsItemHovered();
  bool held = ImGui::IsItemActive();
  float ox = at.x + pad, oy = at.y + pad - scrollY_;
  if (ImGui::IsItemActivated()) {
    editing_ = true;
    ed.placeAt(io.MousePos.x - ox, io.MousePos.y - oy, rh, io.KeyShift);
  } else if (held && ImGui::IsMouseDragging(0)) {
    ed.placeAt(io.MousePos.x - ox, io.MousePos.y - oy, rh, true);
  }
  if (focusRequested()) focusNext_ = true;
  if (focusNext_) {
    editing_ = true;
    focusNext_ = false;
    refresh();
  }
  if (editing_ && !held && ImGui::IsMouseClicked(0) && !*hovered) {
    editing_ = false;
    if (g.ActiveId == editId) ImGui::ClearActiveID();
  }
  // Escape leaves the editor, as it leaves a single-line field.
  if (editing_ && !held && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    editing_ = false;
    if (g.ActiveId == editId) ImGui::ClearActiveID();
  }
  bool changed = false;
  if (editing_) {
    if (!held) {
      if (g.ActiveId != editId) ImGui::SetActiveID(editId, ImGui::GetCurrentWindow());
      ImGui::KeepAliveID(editId);
      // The pointer still reaches every item, this field included, while the editor keeps
      // the keys.
      g.ActiveIdAllowOverlap = true;
    }
    g.WantTextInputNextFrame = 1;
    changed = editKeys();
  }
  ImGui::PopID();
  return changed;
}

// The wheel scrolls the rows; the view follows the caret when it moved or the text changed.
void Entry::multilineScroll(Vec s, bool hovered, bool caretMoved) {
  TextEdit &ed = *edit_;
  float rh = rowHeight();
  float innerH = std::max(rh, s.y - 2 * themeSize("innerPadding"));
  ImGuiIO &io = ImGui::GetIO();
  if (hovered && io.MouseWheel != 0) scrollY_ -= io.MouseWheel * 3 * rh;
  if (caretMoved) {
    float top = static_cast<float>(ed.caretRow()) * rh;
    if (top < scrollY_) scrollY_ = top;
    if (top + rh > scrollY_ + innerH) scrollY_ = top + rh - innerH;
  }
  float contentH = static_cast<float>(ed.rows().size()) * rh;
  scrollY_ = std::clamp(scrollY_, 0.0f, std::max(0.0f, contentH - innerH));
}

// The background, the visible rows (or the placeholder) with the selection, and the caret.
void Entry::drawMultilineText(DrawContext &ctx, Vec at, Vec s) {
  TextEdit &ed = *edit_;
  float pad = themeSize("innerPadding");
  float rh = rowHeight();
  float ox = at.x + pad, oy = at.y + pad - scrollY_;
  ImVec2 a(at.x, at.y), b(at.x + s.x, at.y + s.y);
  ctx.list->AddRectFilled(a, b, imColor(themeColor("inputBackground")), themeSize("inputRadius"));
  FontChoice fc = fontFor(themeSize("text"), TextStyle::regular);
  ctx.list->PushClipRect(ImVec2(a.x, a.y + 1), ImVec2(b.x, b.y - 1), true);
  const std::string &t = ed.text();
  if (t.empty()) {
    ImU32 col = imColor(themeColor("placeholder"));
    float y = oy;
    for (const TextRow &row : wrapRows(placeholder_, std::max(1.0f, s.x - 2 * pad), measureRun)) {
      ctx.list->AddText(fc.font, fc.size, ImVec2(ox, y), col, placeholder_.data() + row.begin,
                        placeholder_.data() + row.end);
      y += rh;
    }
  } else {
    ImU32 col = imColor(themeColor("foreground"));
    ImU32 sel = imColor(themeColor("selection"));
    size_t s0 = ed.selectionStart(), s1 = ed.selectionEnd();
    float space = measureRun(" ");
    const std::vector<TextRow> &rows = ed.rows();
    for (size_t i = 0; i < rows.size(); i++) {
      float y = oy + static_cast<float>(i) * rh;
      if (y + rh < a.y || y > b.y) continue;
      const TextRow &row = rows[i];
      size_t rs = std::max(s0, row.begin), re = std::min(s1, row.end);
      bool throughBreak = !row.soft && s1 > row.end && s0 <= row.end;
      if (rs < re || throughBreak) {
        float x0 = caretX(t, row, rs, measureRun), x1 = caretX(t, row, re, measureRun);
        if (throughBreak) x1 += space;
        ctx.list->AddRectFilled(ImVec2(ox + x0, y), ImVec2(ox + x1, y + lineHeight(0)), sel);
      }
      ctx.list->AddText(fc.font, fc.size, ImVec2(ox, y), col, t.data() + row.begin,
                        t.data() + row.end);
    }
  }
  if (editing_) {
    float cx = ox + ed.caretOffset();
    float cy = oy + static_cast<float>(ed.caretRow()) * rh;
    ctx.list->AddLine(ImVec2(cx, cy), ImVec2(cx, cy + lineHeight(0)),
                      imColor(themeColor("foreground")), 1.0f);
  }
  ctx.list->PopClipRect();
}

// The validation message in the bottom-right corner, over the text, and the border.
void Entry::drawMultilineFrame(DrawContext &ctx, Vec at, Vec s) {
  float pad = themeSize("innerPadding");
  float r = themeSize("inputRadius");
  ImVec2 a(at.x, at.y), b(at.x + s.x, at.y + s.y);
  std::string message = touched_ ? validate() : std::string();
  bool invalid = !message.empty();
  if (invalid) {
    Vec m = messageSize(message);
    float w = std::min(m.x + 2 * pad, s.x / 2);
    ImVec2 ma(b.x - w, b.y - m.y - pad);
    ctx.list->AddRectFilled(ma, b, imColor(themeColor("inputBackground")), r,
                            ImDrawFlags_RoundCornersBottomRight);
    FontChoice mf = fontFor(m.y, TextStyle::regular);
    ctx.list->PushClipRect(ImVec2(ma.x + pad / 2, ma.y), ImVec2(b.x - pad / 2, b.y), true);
    ctx.list->AddText(mf.font, mf.size, ImVec2(ma.x + pad, ma.y + pad / 2),
                      imColor(themeColor("error")), message.c_str(),
                      message.c_str() + message.size());
    ctx.list->PopClipRect();
  }
  Color border = invalid    ? themeColor("error")
                 : editing_ ? themeColor("primary")
                            : themeColor("inputBorder");
  ctx.list->AddRect(a, b, imColor(border), r, 0, editing_ || invalid ? 2.0f : 1.0f);
}

// ---- Combo entry ----------------------------------------------------------------------------

namespace {
constexpr float comboListMaxHeight = 400;
}  // namespace

ComboEntry::ComboEntry(std::vector<std::string> options) : options_(std::move(options)) {}

Vec ComboEntry::minSize() {
  Vec m = Entry::minSize();
  for (const std::string &o : options_)
    m.x = std::max(m.x, textSize(o, 0).x + 2 * themeSize("innerPadding"));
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
  if (ImGui::InvisibleButton("##pfeil", ImVec2(arrow, std::max(1.0f, s.y))))
    ImGui::OpenPopup("##wahl");
  float cx = at.x + s.x - arrow / 2, cy = at.y + s.y / 2, h = arrow / 6;
  ctx.list->AddTriangleFilled(ImVec2(cx - h, cy - h / 2), ImVec2(cx + h, cy - h / 2),
                              ImVec2(cx, cy + h / 2), imColor(themeColor("foreground")));
  // The list opens below the field, or above it where below it would leave the window.
  ImVec2 padding(themeSize("innerPadding"), themeSize("padding"));
  float listH = std::min(
      comboListMaxHeight,
      static_cast<float>(options_.size()) * ImGui::GetTextLineHeightWithSpacing() + 2 * padding.y);
  bool above = at.y + s.y + listH > ImGui::GetIO().DisplaySize.y && at.y - listH >= 0;
  ImGui::SetNextWindowPos(ImVec2(at.x, above ? at.y : at.y + s.y), ImGuiCond_Always,
                          ImVec2(0, above ? 1.0f : 0.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(s.x, 0), ImVec2(s.x, comboListMaxHeight));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, imColor(themeColor("menuBackground")));
  ImGui::PushStyleColor(ImGuiCol_Text, imColor(themeColor("foreground")));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  int chosen = -1;
  bool open = ImGui::BeginPopup("##wahl");
  ImGui::PopStyleVar();
  if (open) {
    for (size_t i = 0; i < options_.size(); i++) {
      ImGui::PushID(static_cast<int>(i));
      noteGlyphs(options_[i]);
      if (ImGui::Selectable(options_[i].c_str(), options_[i] == text_))
        chosen = static_cast<int>(i);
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
  if (p != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 ||
      digits[2] != 4) {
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
