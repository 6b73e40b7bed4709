// The runtime's background threads out of memory: none of them may end the process. The save
// picker's thread answers as a cancel, the mixer thread stops the sound with its warning, the
// timer thread drops ticks and keeps running, and a detached child is reaped where an ordinary
// thread no longer fits.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../gui/model_util.h"
#include "core/heap.h"
#include "failing_new.h"
#include "gui/helper_programs.h"
#include "gui/timer.h"
#include "gui/tk/tk.h"
#include "gui/tk/widgets.h"
#include "media/klang_stack.h"
#include "testutil.h"
#include "tolvo/gui.h"

namespace {
using Clock = std::chrono::steady_clock;

template <typename F>
bool waitFor(F cond, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    tk::runPending();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

// A window record with a live toolkit window, so that the save runs its picker in the
// background.
int64_t liveWindow() {
  int64_t id = tolvo_gui_fenster_öffne(tt::text("Probe"), 300, 200);
  auto *win = new tk::Window(nullptr, "Probe");
  std::lock_guard<GuiMutex> lock(guiMu);
  guiGetLocked(id)->win = win;
  return id;
}

// Kilobytes of address space the process uses now.
long vmSizeKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Whether this process has no child left, ended or not, within `ms`.
bool childrenGone(int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    siginfo_t si{};
    if (waitid(P_ALL, 0, &si, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
}  // namespace

TEST(OomThreads, SavePickerOutOfMemoryAnswersAsCancel) {
  char tmpl[] = "/tmp/tolvo-picker-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string zenity = dir + "/zenity";
  std::ofstream(zenity) << "#!/bin/sh\nprintf '/tmp/gewählt.txt\\n'\n";
  chmod(zenity.c_str(), 0755);
  std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", dir.c_str(), 1);
  gt::calls().clear();
  int64_t win = liveWindow();
  oomFailOffThread(1);  // the picker thread's first allocation
  tolvo_gui_dialog_speichern(win, gt::closure(1));
  EXPECT_TRUE(waitFor([] { return !gt::calls().empty(); }));
  oomFailOffThreadEnd();
  EXPECT_EQ(oomFailedOffThread(), 1);
  EXPECT_EQ(gt::calls(), (std::vector<std::pair<int64_t, int64_t>>{{1, win}}));
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "");
  // The next save works.
  gt::calls().clear();
  tolvo_gui_dialog_speichern(win, gt::closure(2));
  EXPECT_TRUE(waitFor([] { return !gt::calls().empty(); }));
  EXPECT_EQ(tt::str(tolvo_gui_gewählter_pfad(win)), "/tmp/gewählt.txt");
  setenv("PATH", oldPath.c_str(), 1);
  std::system(("rm -rf " + dir).c_str());
}

TEST(OomThreads, MixerThreadOutOfMemoryStopsTheSoundWithItsWarning) {
  std::string text = "pcm.klangtest { type null }\n";
  snd_config_t *conf = nullptr;
  snd_input_t *in = nullptr;
  snd_config_top(&conf);
  snd_input_buffer_open(&in, text.data(), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(snd_config_load(conf, in), 0);
  snd_input_close(in);
  // A second of a tone at 44100 Hz, mono, 16 bits.
  std::string path = "/tmp/tolvo-oom-ton-" + std::to_string(getpid()) + ".wav";
  tt::writeToneWav(path, 44100, 44100);
  KlangDecoded d = klangDecode(path);
  unlink(path.c_str());
  ASSERT_TRUE(d.buf) << d.err;
  KlangBufferPtr buf = d.buf;
  testing::internal::CaptureStderr();
  auto *out = new KlangOutput();
  std::string err;
  oomFailOffThread(1);  // the mixer thread's first allocation
  ASSERT_TRUE(out->open("klangtest", conf, klangSampleRate, klangOutputBufferFrames, err)) << err;
  out->play(klangBufferStream(buf, 0, buf->frames()));
  EXPECT_TRUE(waitFor([] { return oomFailedOffThread() == 1; }));
  oomFailOffThreadEnd();
  EXPECT_TRUE(waitFor([&] { return out->playing() == 0; }));
  out->play(klangBufferStream(buf, 0, buf->frames()));  // dropped: no thread mixes it
  EXPECT_EQ(out->playing(), 0u);
  out->close();
  delete out;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tolvo: klang: Audio-Gerät nicht verfügbar (Speicher erschöpft)\n");
}

TEST(OomThreads, TimerThreadOutOfMemoryDropsTicksAndKeepsTicking) {
  guiApp.store(new tk::App(), std::memory_order_release);
  gt::calls().clear();
  int64_t fn = gt::handler(1);
  oomFailOffThread(int64_t{1} << 40);  // every allocation of the timer thread, for a while
  int64_t t = tolvo_gui_bei_zeit(1, fn);
  EXPECT_TRUE(waitFor([] { return oomFailedOffThread() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  oomFailOffThreadEnd();
  tk::runPending();
  gt::calls().clear();
  EXPECT_TRUE(waitFor([] { return gt::calls().size() >= 5; }));
  tolvo_gui_stoppe_zeit(t);
}

TEST(OomThreads, DetachedChildIsReapedWhereAnOrdinaryThreadDoesNotFit) {
  // In a child process of its own: its address space is capped to what it uses now and 2 MB,
  // room for the spawn but not for a thread with the default stack.
  gcInitOnce();  // the collector's own start needs more room than the cap leaves
  pid_t k = fork();
  ASSERT_GE(k, 0);
  if (k == 0) {
    long kb = vmSizeKb();
    rlimit r{};
    r.rlim_cur = r.rlim_max = static_cast<rlim_t>(kb + 2048) * 1024;
    if (kb < 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(2);
    try {
      guiSpawnDetached("true", {});
    } catch (...) {
      _exit(3);
    }
    _exit(childrenGone(5000) ? 0 : 4);
  }
  int st = 0;
  ASSERT_EQ(waitpid(k, &st, 0), k);
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0) << "2: no cap, 3: the start threw, 4: a child left unreaped";
}
