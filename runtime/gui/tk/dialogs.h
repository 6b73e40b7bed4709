// Modal dialogs over a window: information, confirmation, custom content, colour choice,
// progress and the toolkit's own file dialog. A dialog is drawn as an ImGui modal pop-up on top
// of its parent's content (later dialogs on top of earlier ones); its answer is a task queued
// after the frame, and answering hides it.
#pragma once

#include <string>
#include <vector>

#include "gui/tk/tk.h"

namespace tk {

class Entry;
class Progress;

class Dialog {
 public:
  explicit Dialog(std::string title) : title_(std::move(title)) {}
  virtual ~Dialog() = default;
  const std::string &title() const { return title_; }
  // Shows the dialog over the parent window; a window that is not open shows nothing.
  void show(Window *parent);
  void hide();
  bool shown() const { return parent_ != nullptr; }
  Window *parent() const { return parent_; }
  // A width of 0 lets the dialog take its content's width.
  void setWidth(float w) { width_ = w; }
  float width() const { return width_; }
  // Draws the modal and the dialogs above it in `shown` (the window's dialogs as the frame
  // began), inside the frame.
  void drawModal(const std::vector<Dialog *> &shown, size_t index);
  // True when this is the parent's topmost dialog: only that one takes keys.
  bool topmost() const;
  // The toolkit object shown inside, placed where it was last drawn; null for none. It takes
  // pointer input while this is the topmost dialog.
  virtual Object *content() const { return nullptr; }

 protected:
  // The items inside the modal; called once per frame while shown.
  virtual void body() = 0;
  // Buttons in a row at the bottom: returns the index of the one clicked, -1 for none.
  int buttonRow(const std::vector<std::string> &captions);
  // A key pressed in this frame, for the topmost dialog only.
  bool keyPressed(int imguiKey) const;

 private:
  friend void drawDialogs(Window *w);
  std::string title_;
  float width_ = 0;
  Window *parent_ = nullptr;
  bool opened_ = false;
};

// Draws the dialogs of a window (window.cpp).
void drawDialogs(Window *w);
// An object of a window's content that is drawn again above that window's dialogs while they
// are shown (the tooltip layer); null for none.
void setDialogOverlay(Object *o);

class MessageDialog : public Dialog {
 public:
  MessageDialog(std::string title, std::string message)
      : Dialog(std::move(title)), message_(std::move(message)) {}
  const std::string &message() const { return message_; }
  void dismiss() { hide(); }

 protected:
  void body() override;

 private:
  std::string message_;
};

// Yes or no: the answer task gets b = 1 for yes, 0 for no. Enter answers yes, Escape no.
class ConfirmDialog : public Dialog {
 public:
  ConfirmDialog(std::string title, std::string message, Task onAnswer)
      : Dialog(std::move(title)), message_(std::move(message)), onAnswer_(onAnswer) {}
  const std::string &message() const { return message_; }
  void answer(bool yes);

 protected:
  void body() override;

 private:
  std::string message_;
  Task onAnswer_;
};

// A toolkit object as content with a dismiss button and, when a confirm caption is given, a
// confirm button; Enter confirms when enterConfirms is set. The entry given to focusEntry takes
// the keyboard focus when the dialog opens.
class ContentDialog : public Dialog {
 public:
  ContentDialog(std::string title, Object *content, std::string confirm, std::string dismiss,
                Task onConfirm, Task onDismiss)
      : Dialog(std::move(title)),
        content_(content),
        confirm_(std::move(confirm)),
        dismiss_(std::move(dismiss)),
        onConfirm_(onConfirm),
        onDismiss_(onDismiss) {}
  Object *content() const override { return content_; }
  const std::string &confirmCaption() const { return confirm_; }
  const std::string &dismissCaption() const { return dismiss_; }
  void setEnterConfirms(bool on) { enterConfirms_ = on; }
  void focusEntry(Entry *e);
  Entry *focusedEntry() const { return focus_; }
  // Height of the dialog at its content's minimum.
  float minHeight();
  void confirm();
  void dismiss();

 protected:
  void body() override;

 private:
  Object *content_;
  std::string confirm_, dismiss_;
  Task onConfirm_, onDismiss_;
  bool enterConfirms_ = false;
  Entry *focus_ = nullptr;
  bool focusPending_ = false;
};

// The full colour picker; choosing queues the task with b = 0xRRGGBB of the colour.
class ColorDialog : public Dialog {
 public:
  ColorDialog(std::string title, std::string confirm, Task onColor)
      : Dialog(std::move(title)), confirm_(std::move(confirm)), onColor_(onColor) {}
  const std::string &confirmCaption() const { return confirm_; }
  void setColor(Color c) { rgb_[0] = c.r / 255.0f, rgb_[1] = c.g / 255.0f, rgb_[2] = c.b / 255.0f; }
  Color color() const;
  void choose();
  void cancel() { hide(); }

 protected:
  void body() override;

 private:
  std::string confirm_;
  Task onColor_;
  float rgb_[3] = {0, 0, 0};
};

// A message over a progress bar; an endless one shows a moving bar and no value.
class ProgressDialog : public Dialog {
 public:
  ProgressDialog(std::string title, std::string message, bool endless);
  bool endless() const { return endless_; }
  // Fraction 0..1, kept in range.
  void setValue(double f);
  double value() const;

 protected:
  void body() override;

 private:
  std::string message_;
  bool endless_;
  Progress *bar_;
};

// Our own file dialog: a path field over the entries of a folder (folders first, files
// filtered by extension), confirm and cancel. Saving asks before an existing file is
// replaced. The done task gets b = a new std::string * with the chosen path ("" after a cancel),
// which it owns.
class FileDialog : public Dialog {
 public:
  enum class Mode { open, save, folder };
  FileDialog(std::string title, Mode mode, std::vector<std::string> extensions, Task onDone);
  Mode mode() const { return mode_; }
  const std::string &folder() const { return folder_; }
  // Entries shown, folders first with a trailing "/", then matching files, each sorted.
  const std::vector<std::string> &entries() const { return entries_; }
  void setFolder(std::string dir);
  void setPath(std::string p) { path_ = std::move(p); }
  const std::string &path() const { return path_; }
  // Chooses the path field's text (relative to the folder when it does not begin with "/").
  // Saving over an existing file first asks; true when the dialog finished.
  bool confirm();
  void overwrite(bool yes);
  bool asking() const { return asking_; }
  void cancel();
  // True when the name passes the extension filter.
  bool matches(const std::string &name) const;

 protected:
  void body() override;

 private:
  void finish(std::string path);
  std::string full() const;
  Mode mode_;
  std::vector<std::string> ext_;
  Task onDone_;
  std::string folder_, path_;
  std::vector<std::string> entries_;
  bool asking_ = false;
};

}  // namespace tk
