// Dialogs over a window: information, question, input, colour, a widget tree, wait and
// progress, and the file dialogs (native pickers first, our own dialog when neither can be
// started). Without a live parent window every dialog answers at once with its fixed result.
//
// Handlers are pinned before anything keeps them; an answer arrives as a toolkit task whose
// frame owns nothing, and the record is written by helpers that return before the call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/rt.h"
#include "gui/dialog.h"
#include "gui/gui_intern.h"
#include "gui/helper_programs.h"
#include "gui/tk/choice.h"
#include "gui/tk/dialogs.h"
#include "gui/tk/post.h"
#include "gui/tk/widgets.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
// What a dialog's answer needs: the handler, the window id and, per dialog, the entry or the
// extensions. Made with new when the dialog is shown and freed by the answer.
struct DialogCall {
  GuiHandler fn;
  int64_t win;
  tk::Entry *entry = nullptr;
  std::vector<std::string> ext;
  tk::Window *parent = nullptr;
};

// Stores an answer on the record when it exists.
void storeField(int64_t id, std::string GuiDialogAnswers::*field, std::string value) {
  guiWithAny<GuiDialogAnswers>(
      id, [&](guiWidget &, GuiDialogAnswers &s) { s.*field = std::move(value); });
}

// Takes the call's handler and window id and frees it.
GuiHandler takeCall(int64_t call, int64_t *win) {
  auto *c = reinterpret_cast<DialogCall *>(call);
  GuiHandler fn = c->fn;
  *win = c->win;
  delete c;
  return fn;
}

// Stores the path (and frees it), then the caller calls the handler.
void storePath(int64_t win, int64_t path) {
  auto *p = reinterpret_cast<std::string *>(path);
  storeField(win, &GuiDialogAnswers::lastPath, std::move(*p));
  delete p;
}

void saveErgebnisTask(int64_t call, int64_t path) {
  int64_t win;
  GuiHandler fn = takeCall(call, &win);
  storePath(win, path);
  guiCallHandler(fn, win);
}

void entryConfirmed(int64_t call, int64_t) {
  auto *c = reinterpret_cast<DialogCall *>(call);
  storeField(c->win, &GuiDialogAnswers::lastEntry, c->entry->text());
  int64_t win;
  GuiHandler fn = takeCall(call, &win);
  guiCallHandler(fn, win);
}

void callDropped(int64_t call, int64_t) { delete reinterpret_cast<DialogCall *>(call); }

void colourChosen(int64_t call, int64_t rgb) {
  storeField(reinterpret_cast<DialogCall *>(call)->win, &GuiDialogAnswers::lastColor,
             guiColorToHex({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                            static_cast<uint8_t>(rgb), 255}));
  int64_t win;
  GuiHandler fn = takeCall(call, &win);
  guiCallHandler(fn, win);
}

tk::FileDialog *showFileDialog(tk::Window *parent, tk::FileDialog::Mode mode, const char *title,
                               DialogCall *c) {
  auto *d =
      new tk::FileDialog(title, mode, c->ext, {saveErgebnisTask, reinterpret_cast<int64_t>(c), 0});
  d->show(parent);
  return d;
}

// Open: the native picker on this thread; our dialog when neither picker could run. True when
// the answer is there at once (stored in lastPath): the caller then calls the handler, from a
// frame that owns nothing.
bool openFile(int64_t win, GuiHandler fn, std::vector<std::string> ext) {
  tk::Window *parent = dialogParentWindow(win);
  std::string path;
  if (parent != nullptr && !linuxFileDialog("Datei öffnen", false, ext, path)) {
    showFileDialog(parent, tk::FileDialog::Mode::open, "Datei öffnen",
                   new DialogCall{fn, win, nullptr, std::move(ext)});
    return false;
  }
  storeField(win, &GuiDialogAnswers::lastPath, std::move(path));
  return true;
}

// The rest of a save on the GUI thread, after the picker ran in the background.
void saveAfterPicker(int64_t call, int64_t result) {
  auto *c = reinterpret_cast<DialogCall *>(call);
  auto *r = reinterpret_cast<std::string *>(result);
  bool ok = !r->empty() && (*r)[0] == '1';
  if (ok || !c->parent->isOpen()) {
    // A window closed meanwhile cannot carry our dialog: the save ends as a cancel.
    r->erase(0, 1);
    if (!ok) r->clear();
    return saveErgebnisTask(call, result);
  }
  delete r;
  showFileDialog(c->parent, tk::FileDialog::Mode::save, "Speichern unter", c);
}

// The picker in the background. Its answer is made before the thread starts, as a cancel ("1"
// and no path), so that a thread that runs out of memory still answers: the save ends as a
// cancel. The loop takes the answer once its queue has room.
void savePicker(DialogCall *c, std::string *answer) {
  try {
    std::string path;
    bool ok = linuxFileDialog("Speichern unter", true, c->ext, path);
    // One word carries both: the ok flag as the first byte, then the path.
    *answer = (ok ? "1" : "0") + path;
  } catch (const std::exception &) {
  }
  while (!tk::tryPost(
      {saveAfterPicker, reinterpret_cast<int64_t>(c), reinterpret_cast<int64_t>(answer)}))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// False when no thread could be started: the caller answers at once.
bool nativeSaveAsync(tk::Window *parent, std::vector<std::string> ext, int64_t win, GuiHandler fn) {
  auto *c = new DialogCall{fn, win, nullptr, std::move(ext), parent};
  auto *answer = new std::string("1");
  try {
    std::thread(savePicker, c, answer).detach();
  } catch (const std::exception &) {
    delete c;
    delete answer;
    return false;
  }
  return true;
}

// Save: true when the answer is there at once (no parent, or no thread for the picker: the
// empty path stored, a cancel).
bool saveFile(int64_t win, GuiHandler fn, std::vector<std::string> ext) {
  tk::Window *parent = dialogParentWindow(win);
  if (parent != nullptr && nativeSaveAsync(parent, std::move(ext), win, fn)) return false;
  storeField(win, &GuiDialogAnswers::lastPath, "");
  return true;
}

// Folder: our dialog; true when the answer is there at once.
bool chooseFolder(int64_t win, GuiHandler fn) {
  tk::Window *parent = dialogParentWindow(win);
  if (parent != nullptr) {
    showFileDialog(parent, tk::FileDialog::Mode::folder, "Ordner wählen",
                   new DialogCall{fn, win, nullptr, {}, nullptr});
    return false;
  }
  storeField(win, &GuiDialogAnswers::lastPath, "");
  return true;
}

std::string textOr(uintptr_t h, const char *fallback) {
  std::string s = guiText(h);
  return s.empty() ? fallback : s;
}

uintptr_t fieldText(int64_t id, std::string GuiDialogAnswers::*field) {
  std::string v;
  guiWithAny<GuiDialogAnswers>(id, [&](guiWidget &, GuiDialogAnswers &s) { v = s.*field; });
  return registerString(v);
}

// Shows the input dialog; false without a parent.
bool showInput(int64_t win, uintptr_t title, uintptr_t msg, GuiHandler fn) {
  tk::Window *parent = dialogParentWindow(win);
  if (parent == nullptr) return false;
  auto *entry = new tk::Entry();
  auto *box = new tk::Container(tk::boxLayout(false), {new tk::Label(guiText(msg)), entry});
  auto *c = new DialogCall{fn, win, entry, {}, nullptr};
  auto *d = new tk::ContentDialog(guiText(title), box, "OK", "Abbrechen",
                                  {entryConfirmed, reinterpret_cast<int64_t>(c), 0},
                                  {callDropped, reinterpret_cast<int64_t>(c), 0});
  d->setEnterConfirms(true);
  d->setWidth(400);
  d->focusEntry(entry);
  d->show(parent);
  return true;
}

// Shows the widget tree; false without a parent.
bool showContent(int64_t win, uintptr_t title, int64_t widget, uintptr_t dismiss) {
  tk::Window *parent = dialogParentWindow(win);
  if (parent == nullptr) return false;
  guiWidget *w = guiGet(widget);
  tk::Object *content = w != nullptr ? buildToolkitObject(w) : new tk::Label("");
  auto *d =
      new tk::ContentDialog(guiText(title), content, "", textOr(dismiss, "Schließen"), {}, {});
  d->show(parent);
  return true;
}

int64_t progressDialog(int64_t win, uintptr_t title, uintptr_t msg, bool endless) {
  int64_t id = guiNew(guiKindDialog, "");
  tk::Window *parent = dialogParentWindow(win);
  if (parent == nullptr) return id;
  auto *d = new tk::ProgressDialog(guiText(title), guiText(msg), endless);
  guiWith<GuiProgressState>(id, [&](guiWidget &, GuiProgressState &s) {
    s.dlg = d;
    if (!endless) s.progDlg = d;
  });
  d->show(parent);
  return id;
}
}  // namespace

std::string guiColorToHex(tk::Color c) {
  // The toolkit's 16-bit components are the 8-bit ones repeated; shifted right by 8 they are
  // these bytes again.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_dialog_info(int64_t window, uintptr_t title, uintptr_t msg) {
  rtEnter();
  if (tk::Window *parent = dialogParentWindow(window)) {
    (new tk::MessageDialog(guiText(title), guiText(msg)))->show(parent);
  }
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_frage(int64_t window, uintptr_t title, uintptr_t msg,
                                          int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  tk::Window *parent = dialogParentWindow(window);
  if (parent == nullptr) {
    guiCallHandler(fn, 1);
    return 0;
  }
  (new tk::ConfirmDialog(guiText(title), guiText(msg), {guiCallHandlerEvent, fn, 0}))->show(parent);
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_eingabe(int64_t window, uintptr_t title, uintptr_t msg,
                                            int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (showInput(window, title, msg, fn)) return 0;
  storeField(window, &GuiDialogAnswers::lastEntry, "");
  guiCallHandler(fn, window);
  return 0;
}

extern "C" uintptr_t tolvo_gui_eingabe_wert(int64_t window) {
  rtEnter();
  return fieldText(window, &GuiDialogAnswers::lastEntry);
}

extern "C" int64_t tolvo_gui_dialog_farbe(int64_t window, uintptr_t title, int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (tk::Window *parent = dialogParentWindow(window)) {
    auto *c = new DialogCall{fn, window, nullptr, {}, nullptr};
    (new tk::ColorDialog(guiText(title), "Farbe wählen",
                         {colourChosen, reinterpret_cast<int64_t>(c), 0}))
        ->show(parent);
    return 0;
  }
  storeField(window, &GuiDialogAnswers::lastColor, "#000000");
  guiCallHandler(fn, window);
  return 0;
}

extern "C" uintptr_t tolvo_gui_farbe_wert(int64_t window) {
  rtEnter();
  return fieldText(window, &GuiDialogAnswers::lastColor);
}

extern "C" int64_t tolvo_gui_dialog_inhalt(int64_t window, uintptr_t title, int64_t widget,
                                           uintptr_t dismiss) {
  rtEnter();
  // A check box built checked reports right after the build, from this frame.
  if (showContent(window, title, widget, dismiss)) guiRunBuildFires();
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_warten(int64_t window, uintptr_t title, uintptr_t msg) {
  rtEnter();
  return progressDialog(window, title, msg, true);
}

extern "C" int64_t tolvo_gui_dialog_fortschritt(int64_t window, uintptr_t title, uintptr_t msg) {
  rtEnter();
  return progressDialog(window, title, msg, false);
}

extern "C" int64_t tolvo_gui_setze_dialog_fortschritt(int64_t dialog, int64_t prozent) {
  rtEnter();
  auto *d = guiRead<GuiProgressState>(dialog, static_cast<tk::ProgressDialog *>(nullptr),
                                      [](guiWidget &, GuiProgressState &s) {
                                        return static_cast<tk::ProgressDialog *>(s.progDlg);
                                      });
  if (d != nullptr) d->setValue(static_cast<double>(std::clamp<int64_t>(prozent, 0, 100)) / 100.0);
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_schließe(int64_t dialog) {
  rtEnter();
  auto *d = guiRead<GuiProgressState>(
      dialog, static_cast<tk::Dialog *>(nullptr),
      [](guiWidget &, GuiProgressState &s) { return static_cast<tk::Dialog *>(s.dlg); });
  if (d != nullptr) d->hide();
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_datei(int64_t window, int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (openFile(window, fn, {})) guiCallHandler(fn, window);
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_datei_gefiltert(int64_t window, uintptr_t endungen,
                                                    int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (openFile(window, fn, guiTextList(endungen))) guiCallHandler(fn, window);
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_speichern(int64_t window, int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (saveFile(window, fn, {})) guiCallHandler(fn, window);
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_speichern_gefiltert(int64_t window, uintptr_t endungen,
                                                        int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (saveFile(window, fn, guiTextList(endungen))) guiCallHandler(fn, window);
  return 0;
}

extern "C" int64_t tolvo_gui_dialog_ordner(int64_t window, int64_t closure) {
  rtEnter();
  GuiHandler fn = guiPinHandler(closure);
  if (chooseFolder(window, fn)) guiCallHandler(fn, window);
  return 0;
}

extern "C" uintptr_t tolvo_gui_gewählter_pfad(int64_t window) {
  rtEnter();
  return fieldText(window, &GuiDialogAnswers::lastPath);
}
