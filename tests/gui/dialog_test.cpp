// Dialogs: the fixed answers without a live window, the toolkit dialogs over a live (logical)
// window and their answers, the native pickers run as fake programs on a test PATH, and our
// own file dialog.
// Covers gui/dialog.cpp, gui/helper_programs.cpp and gui/tk/dialogs.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/listmap.h"
#include "gui/dialog.h"
#include "gui/helper_programs.h"
#include "gui/tk/choice.h"
#include "gui/tk/dialogs.h"
#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
// Opens a window record, then attaches to it, under guiMu, a toolkit Window made without an app,
// so the dialog calls below find a live window. It returns the record's id and hands the Window
// out through `out`.
int64_t liveWindow(tk::Window **out) {
  int64_t id = tolvo_gui_fenster_öffne(text("Probe"), 300, 200);
  auto *win = new tk::Window(nullptr, "Probe");
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    guiGetLocked(id)->win = win;
  }
  *out = win;
  return id;
}

template <typename T>
T *top(tk::Window *w) {
  // The newest dialog on the window, or nullptr when none is shown or when the newest is not a T,
  // since dynamic_cast yields null on a mismatch.
  return w->dialogs().empty() ? nullptr : dynamic_cast<T *>(w->dialogs().back());
}

// Reads a whole file into a string. A file that does not exist gives an empty string.
std::string readFile(const std::string &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A folder with fake pickers on PATH for the life of the object.
struct FakePickers {
  std::string dir, oldPath;
  // Makes a unique folder and saves PATH, counting an unset PATH as empty. It then sets PATH to
  // that folder alone, so only fakes added later can be found as pickers.
  FakePickers() {
    char tmpl[] = "/tmp/tolvo-picker-XXXXXX";
    dir = mkdtemp(tmpl);
    const char *p = std::getenv("PATH");
    oldPath = p != nullptr ? p : "";
    setenv("PATH", dir.c_str(), 1);
  }
  // Puts PATH back and deletes the folder with all the fakes and their records.
  ~FakePickers() {
    setenv("PATH", oldPath.c_str(), 1);
    std::system(("rm -rf " + dir).c_str());
  }
  // A program that writes its arguments, one a line, to NAME.args, then prints `out` and
  // exits with `status`.
  void add(const std::string &name, const std::string &out, int status) {
    std::string path = dir + "/" + name;
    std::ofstream f(path);
    // `out` lands inside printf's single quotes, so a C++ "\\n" reaches printf as \n and prints a
    // line feed. For example, "/tmp/neu.txt\\n" prints "/tmp/neu.txt" and a line feed. The .args
    // file is written even when there are no arguments, which is what ran() checks.
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir << "/" << name
      << ".args'\nprintf '" << out << "'\nexit " << status << "\n";
    f.close();
    chmod(path.c_str(), 0755);
  }
  std::string args(const std::string &name) { return readFile(dir + "/" + name + ".args"); }
  // True once the fake was started at all, because every run creates NAME.args.
  bool ran(const std::string &name) {
    return access((dir + "/" + name + ".args").c_str(), F_OK) == 0;
  }
};

// Runs posted tasks until the condition holds (the save picker runs in the background).
template <typename F>
bool pumpUntil(F cond) {
  // Polls every 5 ms for at most 10 seconds, delivering the toolkit's posted tasks before each
  // check. It returns false on timeout so the caller's ASSERT fails instead of hanging.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    tk::runPending();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
}  // namespace

TEST(GuiDialog, FixedAnswersWithoutALiveWindow) {
  gt::calls().clear();
  int64_t win = tolvo_gui_fenster_öffne(text("Nicht gezeigt"), 10, 10);
  // Seeds the old answers with "alt" so the checks below show that each dialog clears them rather
  // than leaving them alone.
  guiWithAny<GuiDialogAnswers>(win, [](guiWidget &, GuiDialogAnswers &s) {
    s.lastEntry = "alt";
    s.lastPath = "alt";
  });
  // An info dialog has no answer, so no callback may run.
  tolvo_gui_dialog_info(win, text("T"), text("M"));
  EXPECT_TRUE(gt::calls().empty());
  tolvo_gui_dialog_frage(win, text("T"), text("M"), gt::closure(1));
  tolvo_gui_dialog_eingabe(win, text("T"), text("M"), gt::closure(2));
  tolvo_gui_dialog_farbe(win, text("T"), gt::closure(3));
  // Without a live window, the entry answer is cleared to empty and the colour answer becomes
  // "#000000".
  EXPECT_EQ(tt::str(tolvo_gui_eingabe_wert(win)), "");
  EXPECT_EQ(tt::str(tolvo_gui_farbe_wert(win)), "#000000");
  const struct {
    int64_t (*fn)(int64_t, int64_t);
    int tag;
  } plain[] = {
      {tolvo_gui_dialog_datei, 4}, {tolvo_gui_dialog_speichern, 5}, {tolvo_gui_dialog_ordner, 6}};
  for (auto &c : plain) {
    // Reseeded on each pass, so every picker is shown to clear the path by itself.
    guiWithAny<GuiDialogAnswers>(win, [](guiWidget &, GuiDialogAnswers &s) { s.lastPath = "alt"; });
    c.fn(win, gt::closure(c.tag));
    EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "") << c.tag;
  }
  uintptr_t ext = tt::texts({".png"});
  tolvo_gui_dialog_datei_gefiltert(win, ext, gt::closure(7));
  tolvo_gui_dialog_speichern_gefiltert(win, ext, gt::closure(8));
  // The question's callback gets 1 as its argument, a fixed yes, while every other dialog passes
  // the window id. The callbacks run during the calls themselves, with no pumping.
  EXPECT_EQ(gt::calls(),
            (Calls{{1, 1}, {2, win}, {3, win}, {4, win}, {5, win}, {6, win}, {7, win}, {8, win}}));
  // Wait and progress records are made all the same; their operations do nothing.
  int64_t wait = tolvo_gui_dialog_warten(win, text("T"), text("M"));
  int64_t prog = tolvo_gui_dialog_fortschritt(win, text("T"), text("M"));
  EXPECT_EQ(gt::rec(wait)->kind, guiKindDialog);
  // Wait and progress records get consecutive ids, and with no live window they hold no toolkit
  // dialog.
  EXPECT_EQ(prog, wait + 1);
  EXPECT_EQ(gt::state<GuiProgressState>(prog)->dlg, nullptr);
  EXPECT_EQ(tolvo_gui_setze_dialog_fortschritt(prog, 50), 0);
  EXPECT_EQ(tolvo_gui_dialog_schließe(prog), 0);
}

TEST(GuiDialog, IdsNamingNoWindowStillAnswer) {
  gt::calls().clear();
  tolvo_gui_dialog_frage(987654, text("T"), text("M"), gt::closure(1));
  tolvo_gui_dialog_eingabe(987654, text("T"), text("M"), gt::closure(2));
  tolvo_gui_dialog_datei(987654, gt::closure(3));
  // A zero closure is allowed, and no call is recorded for it: only three calls follow.
  tolvo_gui_dialog_frage(987654, text("T"), text("M"), 0);
  EXPECT_EQ(gt::calls(), (Calls{{1, 1}, {2, 987654}, {3, 987654}}));
  EXPECT_EQ(tt::str(tolvo_gui_eingabe_wert(987654)), "");
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(987654)), "");
}

TEST(GuiDialog, QuestionAnswersOneOrZero) {
  gt::calls().clear();
  tk::Window *w;
  int64_t win = liveWindow(&w);
  tolvo_gui_dialog_info(win, text("Info"), text("Hallo"));
  auto *info = top<tk::MessageDialog>(w);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->message(), "Hallo");
  info->dismiss();
  EXPECT_TRUE(w->dialogs().empty());
  for (bool yes : {true, false}) {
    tolvo_gui_dialog_frage(win, text("Frage"), text("Sicher?"), gt::closure(yes ? 1 : 2));
    auto *q = top<tk::ConfirmDialog>(w);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->title(), "Frage");
    // Callbacks are posted and only run in runPending, so before answering, only the previous
    // pass's call exists: 0 on the first pass, 1 on the second.
    EXPECT_TRUE(gt::calls().size() == (yes ? 0u : 1u));
    q->answer(yes);
    // The second answer must be ignored: each dialog adds exactly one call, yes giving 1 and no
    // giving 0.
    q->answer(!yes);  // a dialog answers once
    tk::runPending();
  }
  EXPECT_EQ(gt::calls(), (Calls{{1, 1}, {2, 0}}));
  EXPECT_TRUE(w->dialogs().empty());
}

TEST(GuiDialog, InputStoresOnlyAConfirmedText) {
  gt::calls().clear();
  tk::Window *w;
  int64_t win = liveWindow(&w);
  tolvo_gui_dialog_eingabe(win, text("Name"), text("Wie heißt du?"), gt::closure(1));
  auto *d = top<tk::ContentDialog>(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->width(), 400);
  EXPECT_EQ(d->confirmCaption(), "OK");
  EXPECT_EQ(d->dismissCaption(), "Abbrechen");
  ASSERT_NE(d->focusedEntry(), nullptr);
  auto *box = dynamic_cast<tk::Container *>(d->content());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->children().size(), 2u);
  EXPECT_EQ(dynamic_cast<tk::Label *>(box->children()[0])->text(), "Wie heißt du?");
  EXPECT_EQ(box->children()[1], d->focusedEntry());
  // The dialog needs more height than its content box alone asks for.
  EXPECT_GT(d->minHeight(), box->minSize().y);
  d->focusedEntry()->userEdit("Ada");
  // Confirming stores the edited text; the callback with the window id follows once runPending
  // delivers it.
  d->confirm();
  tk::runPending();
  EXPECT_EQ(tt::str(tolvo_gui_eingabe_wert(win)), "Ada");
  EXPECT_EQ(gt::calls(), (Calls{{1, win}}));
  // Dismissing keeps the text and calls nothing.
  tolvo_gui_dialog_eingabe(win, text("Name"), text("?"), gt::closure(2));
  d = top<tk::ContentDialog>(w);
  d->focusedEntry()->userEdit("Bob");
  d->dismiss();
  tk::runPending();
  EXPECT_EQ(tt::str(tolvo_gui_eingabe_wert(win)), "Ada");
  EXPECT_EQ(gt::calls().size(), 1u);
}

TEST(GuiDialog, ColourIsStoredAsLowerCaseHex) {
  gt::calls().clear();
  tk::Window *w;
  int64_t win = liveWindow(&w);
  tolvo_gui_dialog_farbe(win, text("Farbe"), gt::closure(1));
  auto *d = top<tk::ColorDialog>(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->confirmCaption(), "Farbe wählen");
  // The alpha of 255 is dropped and the hex digits are lower case, so {0x1A, 0x2B, 0xFF} becomes
  // "#1a2bff".
  d->setColor({0x1A, 0x2B, 0xFF, 255});
  d->choose();
  tk::runPending();
  EXPECT_EQ(tt::str(tolvo_gui_farbe_wert(win)), "#1a2bff");
  EXPECT_EQ(gt::calls(), (Calls{{1, win}}));
  // Cancelling reports nothing.
  tolvo_gui_dialog_farbe(win, text("Farbe"), gt::closure(2));
  top<tk::ColorDialog>(w)->cancel();
  tk::runPending();
  EXPECT_EQ(gt::calls().size(), 1u);
  EXPECT_EQ(guiColorToHex({0, 0, 0, 0}), "#000000");
}

TEST(GuiDialog, WidgetTreeWithItsDismissCaption) {
  tk::Window *w;
  int64_t win = liveWindow(&w);
  int64_t label = tolvo_gui_etikett_neu(text("Inhalt"));
  // An empty caption makes the dismiss button read "Schließen" with no confirm button, and the
  // label's record object becomes the dialog content.
  tolvo_gui_dialog_inhalt(win, text("T"), label, text(""));
  auto *d = top<tk::ContentDialog>(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dismissCaption(), "Schließen");
  EXPECT_EQ(d->confirmCaption(), "");
  EXPECT_EQ(gt::rec(label)->obj, d->content());
  d->dismiss();
  // The id 987654 names no widget, yet the dialog still shows, with a Label as its content.
  tolvo_gui_dialog_inhalt(win, text("T"), 987654, text("Fertig"));
  d = top<tk::ContentDialog>(w);
  EXPECT_EQ(d->dismissCaption(), "Fertig");
  EXPECT_NE(dynamic_cast<tk::Label *>(d->content()), nullptr);
  d->dismiss();
}

TEST(GuiDialog, ProgressClampedAndWaitIgnored) {
  tk::Window *w;
  int64_t win = liveWindow(&w);
  int64_t wait = tolvo_gui_dialog_warten(win, text("Bitte warten"), text("..."));
  int64_t prog = tolvo_gui_dialog_fortschritt(win, text("Fortschritt"), text("..."));
  // Both dialogs sit on the window. Only the progress dialog has a determinate ProgressDialog in
  // progDlg, while the wait dialog's endless one is reachable only through dlg.
  ASSERT_EQ(w->dialogs().size(), 2u);
  auto *pd = static_cast<tk::ProgressDialog *>(gt::state<GuiProgressState>(prog)->progDlg);
  ASSERT_NE(pd, nullptr);
  EXPECT_FALSE(pd->endless());
  EXPECT_EQ(pd->value(), 0);
  EXPECT_EQ(gt::state<GuiProgressState>(wait)->progDlg, nullptr);
  EXPECT_TRUE(static_cast<tk::ProgressDialog *>(gt::state<GuiProgressState>(wait)->dlg)->endless());
  const struct {
    int64_t in;
    double want;
  } cases[] = {{150, 1.0}, {-5, 0.0}, {42, 0.42}, {100, 1.0}};
  for (auto &c : cases) {
    tolvo_gui_setze_dialog_fortschritt(prog, c.in);
    EXPECT_DOUBLE_EQ(pd->value(), c.want) << c.in;
  }
  // Has no visible effect, since the wait dialog has no progDlg to set. Closing it must then
  // remove only the wait dialog and leave pd.
  tolvo_gui_setze_dialog_fortschritt(wait, 50);
  tolvo_gui_dialog_schließe(wait);
  ASSERT_EQ(w->dialogs().size(), 1u);
  EXPECT_EQ(w->dialogs()[0], pd);
  tolvo_gui_dialog_schließe(prog);
  EXPECT_TRUE(w->dialogs().empty());
  // Other kinds are left alone.
  EXPECT_EQ(tolvo_gui_dialog_schließe(win), 0);
}

TEST(GuiPicker, CommandLines) {
  // Each extension gets a "*" in front and the results are joined by spaces, with no dot added, so
  // "png" gives "*png".
  EXPECT_EQ(endungsMuster({".png", ".jpg"}), "*.png *.jpg");
  EXPECT_EQ(endungsMuster({"png"}), "*png");
  EXPECT_EQ(zenityArgs("Speichern unter", true, {".txt"}),
            (std::vector<std::string>{"--file-selection", "--title=Speichern unter", "--save",
                                      "--confirm-overwrite",
                                      "--file-filter=Unterstützte Dateien (*.txt) | *.txt"}));
  // kdialog takes the start folder ".", then "patterns|label", then the title as a separate
  // argument. Open mode drops zenity's --save and --confirm-overwrite.
  EXPECT_EQ(kdialogArgs("Datei öffnen", false, {".png", ".jpg"}),
            (std::vector<std::string>{"--getopenfilename", ".",
                                      "*.png *.jpg|Unterstützte Dateien (*.png *.jpg)", "--title",
                                      "Datei öffnen"}));
}

TEST(GuiPicker, ZenityFilteredOpenGivesThePathWithoutLineFeeds) {
  gt::calls().clear();
  FakePickers fake;
  // zenity's output ends with two line feeds, and both must be cut from the stored path. kdialog
  // answers a different path, so its use would show in the result.
  fake.add("zenity", "/home/a b/bild.png\\n\\n", 0);
  fake.add("kdialog", "/falsch", 0);
  tk::Window *w;
  int64_t win = liveWindow(&w);
  tolvo_gui_dialog_datei_gefiltert(win, tt::texts({".png", ".jpg"}), gt::closure(1));
  EXPECT_EQ(
      fake.args("zenity"),
      "--file-selection\n--title=Datei öffnen\n--file-filter=Unterstützte Dateien (*.png *.jpg) | *.png *.jpg\n");
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "/home/a b/bild.png");
  // The open picker finishes within the call, since the callback is already recorded without
  // pumping. No toolkit dialog is left on the window.
  EXPECT_EQ(gt::calls(), (Calls{{1, win}}));
  EXPECT_FALSE(fake.ran("kdialog"));
  EXPECT_TRUE(w->dialogs().empty());
}

TEST(GuiPicker, CancelInZenityIsFinal) {
  gt::calls().clear();
  FakePickers fake;
  // Exit status 1 with no output is zenity's cancel. The old "alt" path is cleared, kdialog is not
  // tried, and the callback still runs.
  fake.add("zenity", "", 1);
  fake.add("kdialog", "/falsch", 0);
  tk::Window *w;
  int64_t win = liveWindow(&w);
  guiWithAny<GuiDialogAnswers>(win, [](guiWidget &, GuiDialogAnswers &s) { s.lastPath = "alt"; });
  tolvo_gui_dialog_datei(win, gt::closure(1));
  EXPECT_EQ(fake.args("zenity"), "--file-selection\n--title=Datei öffnen\n");
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "");
  EXPECT_FALSE(fake.ran("kdialog"));
  EXPECT_EQ(gt::calls(), (Calls{{1, win}}));
}

TEST(GuiPicker, SaveFallsBackToKdialogInTheBackground) {
  gt::calls().clear();
  FakePickers fake;
  // With no zenity on PATH, kdialog is used. Save runs in the background, so the test pumps tasks
  // until the callback arrives.
  fake.add("kdialog", "/tmp/neu.txt\\n", 0);
  tk::Window *w;
  int64_t win = liveWindow(&w);
  tolvo_gui_dialog_speichern(win, gt::closure(1));
  ASSERT_TRUE(pumpUntil([] { return !gt::calls().empty(); }));
  EXPECT_EQ(fake.args("kdialog"), "--getsavefilename\n.\n--title\nSpeichern unter\n");
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "/tmp/neu.txt");
  EXPECT_EQ(gt::calls(), (Calls{{1, win}}));
}

TEST(GuiPicker, WithoutPickersOurOwnDialogAnswers) {
  gt::calls().clear();
  FakePickers fake;  // an empty search path: neither program exists
  tk::Window *w;
  int64_t win = liveWindow(&w);
  tolvo_gui_dialog_datei(win, gt::closure(1));
  auto *d = top<tk::FileDialog>(w);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title(), "Datei öffnen");
  EXPECT_EQ(d->mode(), tk::FileDialog::Mode::open);
  EXPECT_TRUE(gt::calls().empty());
  // Set again once a.txt exists, so the dialog works on a folder holding the file. Confirming then
  // joins the folder and the name.
  d->setFolder(fake.dir);
  std::ofstream(fake.dir + "/a.txt") << "x";
  d->setFolder(fake.dir);
  d->setPath("a.txt");
  EXPECT_TRUE(d->confirm());
  tk::runPending();
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), fake.dir + "/a.txt");
  // The save form goes through the background task first, then shows our dialog.
  tolvo_gui_dialog_speichern_gefiltert(win, tt::texts({".txt"}), gt::closure(2));
  ASSERT_TRUE(pumpUntil([&] { return top<tk::FileDialog>(w) != nullptr; }));
  d = top<tk::FileDialog>(w);
  EXPECT_EQ(d->mode(), tk::FileDialog::Mode::save);
  // Cancelling clears the path but still calls the callback, giving the pair {2, win}.
  d->cancel();
  tk::runPending();
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "");
  EXPECT_EQ(gt::calls(), (Calls{{1, win}, {2, win}}));
}

TEST(GuiFileDialog, FilterFoldersAndOverwrite) {
  char tmpl[] = "/tmp/tolvo-fd-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (const char *f : {"b.png", "a.PNG", "c.jpg", "d.txt", ".versteckt.png"})
    std::ofstream(dir + "/" + f) << "x";
  mkdir((dir + "/unter").c_str(), 0755);
  std::string got = "-";
  // Static because `done` captures nothing, so it can be given as a plain function pointer yet
  // still reach `got`.
  static std::string *result;
  result = &got;
  // The dialog passes the chosen path as a heap string in the second argument. The callback copies
  // it out and deletes it.
  auto done = [](int64_t, int64_t p) {
    auto *s = reinterpret_cast<std::string *>(p);
    *result = *s;
    delete s;
  };
  auto *win = new tk::Window(nullptr, "F");
  auto *d = new tk::FileDialog("Speichern unter", tk::FileDialog::Mode::save, {".png", ".jpg"},
                               {done, 0, 0});
  d->show(win);
  d->setFolder(dir + "/");
  EXPECT_EQ(d->folder(), dir);
  // The trailing slash is dropped from the folder. Subfolders come first with a "/" appended, then
  // files matching the filters. "a.PNG" is left out, so the match is case-sensitive, and the
  // dotted hidden file and d.txt are left out too.
  EXPECT_EQ(d->entries(), (std::vector<std::string>{"unter/", "b.png", "c.jpg"}));
  // Saving over an existing file asks first; declining keeps the dialog open.
  d->setPath("b.png");
  // The name exists, so confirm asks instead of finishing. Declining keeps the dialog shown and
  // asks again on the next confirm.
  EXPECT_FALSE(d->confirm());
  EXPECT_TRUE(d->asking());
  d->overwrite(false);
  EXPECT_TRUE(d->shown());
  EXPECT_FALSE(d->confirm());
  d->overwrite(true);
  tk::runPending();
  EXPECT_EQ(got, dir + "/b.png");
  EXPECT_FALSE(d->shown());
  // A new name needs no question; a folder is no file.
  auto *d2 = new tk::FileDialog("S", tk::FileDialog::Mode::save, {}, {done, 0, 0});
  d2->show(win);
  d2->setFolder(dir);
  d2->setPath("unter");
  // In save mode a folder name is refused, and a new name finishes without a question.
  EXPECT_FALSE(d2->confirm());
  d2->setPath("neu.png");
  EXPECT_TRUE(d2->confirm());
  tk::runPending();
  EXPECT_EQ(got, dir + "/neu.png");
  auto *folder = new tk::FileDialog("O", tk::FileDialog::Mode::folder, {}, {done, 0, 0});
  folder->show(win);
  folder->setFolder(dir);
  // Folder mode lists only subfolders and accepts a folder name as its answer.
  EXPECT_EQ(folder->entries(), (std::vector<std::string>{"unter/"}));
  folder->setPath("unter");
  EXPECT_TRUE(folder->confirm());
  tk::runPending();
  EXPECT_EQ(got, dir + "/unter");
  std::system(("rm -rf " + dir).c_str());
}
