// Modal dialogs over a window, each an ImGui modal pop-up nested in the one below it, so that
// several can be open at once and only the top one takes input.
#include "gui/tk/dialogs.h"

#include <dirent.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "gui/tk/choice.h"
#include "gui/tk/font.h"
#include "gui/tk/widgets.h"

namespace tk {
namespace {
// Converts the theme's 0..255 channels into ImGui's 0..1 floats.
ImVec4 imVec(std::string_view role) {
  Color c = themeColor(role);
  return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Draws a toolkit object at the cursor at `size` and reserves its space.
void placeObject(Object *o, Vec size) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  // The object takes the cursor's screen position as its own, is drawn there, and a Dummy of its
  // size, at least 1 by 1, reserves the space so ImGui places later items below it.
  o->move({at.x, at.y});
  o->resize(size);
  DrawContext ctx{ImGui::GetWindowDrawList(), {0, 0}};
  o->draw(ctx, {at.x, at.y});
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(std::max(1.0f, size.x), std::max(1.0f, size.y)));
}

// A line of text in the dialog, its characters asked of the atlas like every drawn text.
void textLine(const std::string &s) {
  noteGlyphs(s);
  ImGui::TextUnformatted(s.c_str(), s.c_str() + s.size());
}

bool isDir(const std::string &p) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}
}  // namespace

// ---- Dialog ---------------------------------------------------------------------------------

void Dialog::show(Window *parent) {
  // Needs an open parent and is ignored while already shown, so a dialog stands on one window at a
  // time.
  if (parent == nullptr || !parent->isOpen() || parent_ != nullptr) return;
  parent_ = parent;
  // Cleared so drawModal opens the pop-up again.
  opened_ = false;
  parent->addDialog(this);
}

void Dialog::hide() {
  if (parent_ == nullptr) return;
  Window *p = parent_;
  // parent_ is cleared before the window removes the dialog.
  parent_ = nullptr;
  p->removeDialog(this);
}

int Dialog::buttonRow(const std::vector<std::string> &captions) {
  int clicked = -1;
  for (size_t i = 0; i < captions.size(); i++) {
    // The buttons share one line; the result is the clicked index, or -1.
    if (i > 0) ImGui::SameLine();
    // Index ids keep equal captions apart.
    ImGui::PushID(static_cast<int>(i));
    noteGlyphs(captions[i]);
    if (ImGui::Button(captions[i].c_str())) clicked = static_cast<int>(i);
    ImGui::PopID();
  }
  return clicked;
}

bool Dialog::topmost() const {
  // Only the last of the window's dialogs counts as topmost.
  return parent_ != nullptr && !parent_->dialogs().empty() && parent_->dialogs().back() == this;
}

bool Dialog::keyPressed(int k) const {
  // Only the topmost dialog takes keys, and a held key counts once, not repeated.
  return topmost() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), false);
}

void Dialog::drawModal(const std::vector<Dialog *> &shown, size_t index) {
  noteGlyphs(title_);
  // The title is shown, and the id after "###" is the dialog's address, so equal titles stay apart
  // and a changed title keeps the pop-up.
  std::string label = title_ + "###dialog" + std::to_string(reinterpret_cast<uintptr_t>(this));
  // The pop-up is opened once per showing; show and drawDialogs clear opened_ to open it again.
  if (!opened_) {
    ImGui::OpenPopup(label.c_str());
    opened_ = true;
  }
  ImGuiIO &io = ImGui::GetIO();
  // Centred on the display every frame.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // A set width is fixed, and height 0 lets ImGui fit it.
  if (width_ > 0) ImGui::SetNextWindowSize(ImVec2(width_, 0));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::BeginPopupModal(label.c_str(), nullptr, flags)) {
    body();
    // The next dialog is drawn inside this pop-up, nested one level deeper; it is reached only
    // while this pop-up is open.
    if (index + 1 < shown.size()) shown[index + 1]->drawModal(shown, index + 1);
    ImGui::EndPopup();
  }
}

namespace {
// An object drawn above the dialogs, set by setDialogOverlay.
Object *overlay = nullptr;

// The dialogs each window drew in its last frame, bottom first.
std::unordered_map<Window *, std::vector<Dialog *>> &drawnDialogs() {
  // Allocated once and never destroyed.
  static auto *m = new std::unordered_map<Window *, std::vector<Dialog *>>();
  return *m;
}
}  // namespace

void drawDialogs(Window *w) {
  // Each dialog is an ImGui pop-up nested in the one below it. When a dialog that others
  // stand on is hidden, the pop-ups from its level up close, and the dialogs from there open
  // again at their new levels: left open, ImGui would keep waiting for the hidden one and
  // show none above it.
  auto known = drawnDialogs().find(w);
  // A window with no dialogs now and none last frame needs nothing.
  if (w->dialogs().empty() && known == drawnDialogs().end()) return;
  std::vector<Dialog *> shown = w->dialogs();
  std::vector<Dialog *> &drawn = drawnDialogs()[w];
  size_t same = 0;
  while (same < drawn.size() && same < shown.size() && drawn[same] == shown[same]) same++;
  if (same < drawn.size()) {
    // Only closes when ImGui's pop-up stack is deeper than that level.
    if (ImGui::GetCurrentContext()->OpenPopupStack.Size > static_cast<int>(same))
      ImGui::ClosePopupToLevel(static_cast<int>(same), false);
    for (size_t i = same; i < shown.size(); i++) shown[i]->opened_ = false;
  }
  drawn = shown;
  if (shown.empty()) {
    // Erased once empty, so the early return applies in later frames.
    drawnDialogs().erase(w);
    return;
  }
  // Seven colours are pushed and popped by the count 7 below; the two must stay equal.
  ImGui::PushStyleColor(ImGuiCol_PopupBg, imVec("overlayBackground"));
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, imVec("headerBackground"));
  ImGui::PushStyleColor(ImGuiCol_Text, imVec("foreground"));
  ImGui::PushStyleColor(ImGuiCol_Button, imVec("button"));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, imVec("hover"));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, imVec("primary"));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, imVec("inputBackground"));
  shown.front()->drawModal(shown, 0);
  ImGui::PopStyleColor(7);
  // The overlay is drawn on the foreground list, above the modals, and only for its own window.
  if (overlay != nullptr && overlay->visible() && overlay->window() == w) {
    DrawContext ctx{ImGui::GetForegroundDrawList(), {0, 0}};
    overlay->draw(ctx, overlay->absolutePosition());
  }
  // A dialog answered in this frame closes in the next one.
  w->requestRedraw();
}

void setDialogOverlay(Object *o) { overlay = o; }

// The content of a shown dialog belongs to its window, so that its objects' refreshes redraw it.
void Window::addDialog(Dialog *d) {
  dialogs_.push_back(d);
  // Content takes the window as its root only when it has no parent.
  if (Object *c = d->content(); c != nullptr && c->parent() == nullptr) c->rootOf_ = this;
  requestRedraw();
}

void Window::removeDialog(Dialog *d) {
  dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), d), dialogs_.end());
  // The root is released only if it is this window and the content is not the window's own.
  if (Object *c = d->content(); c != nullptr && c->rootOf_ == this && c != content_)
    c->rootOf_ = nullptr;
  requestRedraw();
}

// ---- Message and confirmation ---------------------------------------------------------------

void MessageDialog::body() {
  textLine(message_);
  ImGui::Spacing();
  // The button, Enter and Escape all close through dismiss.
  if (buttonRow({"OK"}) == 0 || keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_Escape))
    dismiss();
}

void ConfirmDialog::answer(bool yes) {
  // Answers once: after hiding, further calls do nothing.
  if (!shown()) return;
  hide();
  Task t = onAnswer_;
  // The answer travels in the task's b word, 1 for yes and 0 for no, queued after the dialog is
  // hidden.
  t.b = yes ? 1 : 0;
  if (t.fn != nullptr) queueEvent(t);
}

void ConfirmDialog::body() {
  textLine(message_);
  ImGui::Spacing();
  int b = buttonRow({"Ja", "Nein"});
  // The buttons come first; Enter or keypad Enter mean yes, Escape means no.
  if (b == 0 || keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_KeyPadEnter)) {
    answer(true);
  } else if (b == 1 || keyPressed(ImGuiKey_Escape)) {
    answer(false);
  }
}

// ---- Content --------------------------------------------------------------------------------

void ContentDialog::focusEntry(Entry *e) {
  focus_ = e;
  // The focus is taken the next time the body is drawn, once.
  focusPending_ = e != nullptr;
}

float ContentDialog::minHeight() {
  // A default-built ImGuiStyle gives ImGui's default values, not the live style; the sum is the
  // title bar, window padding, content, two item spacings and the button row.
  ImGuiStyle style;
  float button = lineHeight(themeSize("text")) + 2 * style.FramePadding.y;
  return lineHeight(themeSize("text")) + 2 * style.FramePadding.y + 2 * style.WindowPadding.y +
         (content_ != nullptr ? content_->minSize().y : 0) + style.ItemSpacing.y * 2 + button;
}

void ContentDialog::confirm() {
  if (!shown()) return;
  hide();
  if (onConfirm_.fn != nullptr) queueEvent(onConfirm_);
}

void ContentDialog::dismiss() {
  if (!shown()) return;
  hide();
  if (onDismiss_.fn != nullptr) queueEvent(onDismiss_);
}

void ContentDialog::body() {
  if (focusPending_ && focus_ != nullptr) {
    focus_->takeFocus();
    focusPending_ = false;
  }
  if (content_ != nullptr) {
    Vec m = content_->minSize();
    // With a set width the content stretches to the available width, otherwise it keeps its
    // minimum; never below that minimum.
    float w = width() > 0 ? ImGui::GetContentRegionAvail().x : m.x;
    placeObject(content_, {std::max(m.x, w), m.y});
  }
  ImGui::Spacing();
  std::vector<std::string> captions;
  // The confirm button appears only with a caption; the dismiss button is always last.
  if (!confirm_.empty()) captions.push_back(confirm_);
  captions.push_back(dismiss_);
  int b = buttonRow(captions);
  // Enter confirms only when enterConfirms_ is set and a confirm button exists.
  bool enter = enterConfirms_ && (keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_KeyPadEnter));
  if (!confirm_.empty() && (b == 0 || enter)) {
    confirm();
  } else if (b == static_cast<int>(captions.size()) - 1 || keyPressed(ImGuiKey_Escape)) {
    dismiss();
  }
}

// ---- Colour ---------------------------------------------------------------------------------

Color ColorDialog::color() const {
  auto c = [](float f) {
    // Each channel is clamped to 0..1 and rounded: 0.5 gives 128. Alpha is 255.
    return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255));
  };
  return {c(rgb_[0]), c(rgb_[1]), c(rgb_[2]), 255};
}

void ColorDialog::choose() {
  if (!shown()) return;
  hide();
  Color c = color();
  Task t = onColor_;
  // Packed as 0xRRGGBB: red 255, green 128, blue 0 gives 16744448.
  t.b = (int64_t{c.r} << 16) | (int64_t{c.g} << 8) | c.b;
  if (t.fn != nullptr) queueEvent(t);
}

void ColorDialog::body() {
  // The picker edits rgb_ in place each frame; only choose reports it.
  ImGui::ColorPicker3("##farbe", rgb_,
                      ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_DisplayHex);
  ImGui::Spacing();
  // No Enter shortcut here; Escape cancels.
  int b = buttonRow({confirm_, "Abbrechen"});
  if (b == 0) {
    choose();
  } else if (b == 1 || keyPressed(ImGuiKey_Escape)) {
    cancel();
  }
}

// ---- Progress -------------------------------------------------------------------------------

ProgressDialog::ProgressDialog(std::string title, std::string message, bool endless)
    : Dialog(std::move(title)),
      message_(std::move(message)),
      endless_(endless),
      bar_(new Progress()) {}

void ProgressDialog::setValue(double f) {
  bar_->setValue(f);
  // The window is asked to redraw so the new value shows; this happens only while the dialog is
  // shown.
  if (Window *w = parent()) w->requestRedraw();
}

double ProgressDialog::value() const { return bar_->value(); }

void ProgressDialog::body() {
  textLine(message_);
  // The bar is at least 240 wide.
  float w = std::max(240.0f, ImGui::GetContentRegionAvail().x);
  if (endless_) {
    // A band sweeping across the bar.
    float t = static_cast<float>(std::fmod(ImGui::GetTime(), 1.5) / 1.5);
    ImVec2 at = ImGui::GetCursorScreenPos();
    float h = ImGui::GetFrameHeight();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    Color bg = themeColor("inputBackground"), fg = themeColor("primary");
    dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), IM_COL32(bg.r, bg.g, bg.b, bg.a), 3);
    // The band is a quarter of the bar, starting a quarter-width left of it at t = 0 and ending at
    // its right edge at t = 1; with w = 240 and t = 0.5 it starts 90 in. It is clipped to the bar.
    float x0 = at.x + (w * 1.25f) * t - w * 0.25f;
    dl->AddRectFilled(ImVec2(std::max(at.x, x0), at.y),
                      ImVec2(std::min(at.x + w, x0 + w * 0.25f), at.y + h),
                      IM_COL32(fg.r, fg.g, fg.b, fg.a), 3);
    // Reserves the bar's space, since the rectangles alone take none.
    ImGui::Dummy(ImVec2(w, h));
  } else {
    placeObject(bar_, {w, bar_->minSize().y});
  }
}

// ---- File dialog ----------------------------------------------------------------------------

FileDialog::FileDialog(std::string title, Mode mode, std::vector<std::string> extensions,
                       Task onDone)
    : Dialog(std::move(title)), mode_(mode), ext_(std::move(extensions)), onDone_(onDone) {
  setWidth(520);
  char buf[4096];
  // Starts in the working directory, or at "/" when getcwd fails.
  setFolder(getcwd(buf, sizeof buf) != nullptr ? buf : "/");
}

bool FileDialog::matches(const std::string &name) const {
  if (ext_.empty()) return true;
  for (const std::string &e : ext_) {
    // A plain suffix test on the name, in the case given.
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
      return true;
  }
  return false;
}

void FileDialog::setFolder(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  folder_ = dir;
  entries_.clear();
  std::vector<std::string> dirs, files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      // Names beginning with a dot are skipped, which includes "." and "..".
      if (n == "." || n == ".." || n[0] == '.') continue;
      if (isDir(dir + "/" + n)) {
        // Folders get a trailing slash, which body uses to tell them from files.
        dirs.push_back(n + "/");
      } else if (mode_ != Mode::folder && matches(n)) {
        files.push_back(n);
      }
    }
    closedir(d);
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  // Folders first, then files, each group sorted by byte order.
  entries_ = dirs;
  entries_.insert(entries_.end(), files.begin(), files.end());
  // Changing folder clears the typed path.
  path_.clear();
}

std::string FileDialog::full() const {
  // A typed absolute path is used as is, an empty one means the folder, and others are joined
  // without doubling the root's slash.
  if (!path_.empty() && path_[0] == '/') return path_;
  if (path_.empty()) return folder_;
  return folder_ == "/" ? "/" + path_ : folder_ + "/" + path_;
}

void FileDialog::finish(std::string path) {
  hide();
  Task t = onDone_;
  // The path goes to the task as a new string whose address is in b, owned by the receiver;
  // without a callback it is deleted here. Cancelling passes "".
  t.b = reinterpret_cast<int64_t>(new std::string(std::move(path)));
  if (t.fn != nullptr) {
    queueEvent(t);
  } else {
    delete reinterpret_cast<std::string *>(t.b);
  }
}

bool FileDialog::confirm() {
  if (!shown()) return false;
  std::string p = full();
  switch (mode_) {
    case Mode::folder:
      // Folder mode wants a folder, and an empty path picks the current one.
      if (!isDir(p)) return false;
      break;
    case Mode::open:
      // Opening needs an existing file that is not a folder.
      if (path_.empty() || isDir(p) || !exists(p)) return false;
      break;
    case Mode::save:
      if (path_.empty() || isDir(p)) return false;
      if (exists(p)) {
        // Saving over an existing file asks first; overwrite finishes the dialog later.
        asking_ = true;
        return false;
      }
      break;
  }
  finish(p);
  return true;
}

void FileDialog::overwrite(bool yes) {
  if (!asking_) return;
  asking_ = false;
  // A no ends the question and leaves the dialog open.
  if (yes) finish(full());
}

void FileDialog::cancel() {
  if (shown()) finish("");
}

void FileDialog::body() {
  textLine(folder_);
  char buf[1024];
  // The path is copied into a fixed buffer for InputText, so text over 1023 bytes is cut.
  std::snprintf(buf, sizeof buf, "%s", path_.c_str());
  noteGlyphs(buf);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputText("##pfad", buf, sizeof buf)) path_ = buf;
  ImGui::BeginChild("##eintraege", ImVec2(0, 240), true);
  // "../" goes to the parent: "/a/b" gives "/a", and "/a", whose slash is at 0, gives "/".
  if (folder_ != "/" && ImGui::Selectable("../")) {
    size_t slash = folder_.find_last_of('/');
    setFolder(slash == 0 || slash == std::string::npos ? "/" : folder_.substr(0, slash));
  }
  // A chosen folder is opened after the loop, since setFolder replaces the entries being walked.
  std::string open;
  for (const std::string &e : entries_) {
    bool dir = !e.empty() && e.back() == '/';
    noteGlyphs(e);
    if (ImGui::Selectable(e.c_str(), path_ == e, ImGuiSelectableFlags_AllowDoubleClick)) {
      if (dir) {
        open = e.substr(0, e.size() - 1);
      } else {
        path_ = e;
        // A double-click on a file confirms it directly.
        if (ImGui::IsMouseDoubleClicked(0)) confirm();
      }
    }
  }
  ImGui::EndChild();
  if (!open.empty()) setFolder(folder_ == "/" ? "/" + open : folder_ + "/" + open);
  // While asking, the question replaces the usual buttons and Enter and Escape are not handled.
  if (asking_) {
    textLine("Die Datei existiert bereits. Ersetzen?");
    int b = buttonRow({"Ersetzen", "Abbrechen"});
    if (b >= 0) overwrite(b == 0);
    return;
  }
  int b = buttonRow({mode_ == Mode::save     ? "Speichern"
                     : mode_ == Mode::folder ? "Wählen"
                                             : "Öffnen",
                     "Abbrechen"});
  // A confirm that fails its checks keeps the dialog open.
  if (b == 0 || keyPressed(ImGuiKey_Enter)) {
    confirm();
  } else if (b == 1 || keyPressed(ImGuiKey_Escape)) {
    cancel();
  }
}

}  // namespace tk
