// Outside programs of the GUI: the native file pickers "zenity" and "kdialog" with their
// command lines, and detached starts of "xdg-open". Paths and titles travel as arguments of
// their own and never reach a shell.
#include "gui/helper_programs.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/rt.h"

namespace {
// argv for posix_spawnp: the program name, then the arguments; points into `args`.
std::vector<char *> argvOf(const char *prog, const std::vector<std::string> &args) {
  std::vector<char *> v;
  v.push_back(const_cast<char *>(prog));
  for (const std::string &a : args) v.push_back(const_cast<char *>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

bool spawn(const char *prog, const std::vector<std::string> &args, int outFd, pid_t &pid) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  std::vector<char *> argv = argvOf(prog, args);
  // The child gets a copy taken under the environment lock; the program search reads PATH.
  EnvBlock env;
  int rc;
  {
    EnvReadLock lock;
    rc = posix_spawnp(&pid, prog, &fa, nullptr, argv.data(), env.envp());
  }
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0;
}

pid_t waitChild(pid_t pid, int *st) {
  pid_t r;
  do {
    r = waitpid(pid, st, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

// A reaper only waits: it allocates nothing and needs no more than a small stack, so that it
// starts where an ordinary thread's stack no longer fits.
constexpr size_t reaperStackBytes = size_t{128} << 10;

void *reapChild(void *pid) {
  int st;
  waitChild(static_cast<pid_t>(reinterpret_cast<intptr_t>(pid)), &st);
  return nullptr;
}

bool startReaper(pid_t pid) {
  pthread_attr_t a;
  if (pthread_attr_init(&a) != 0) return false;
  pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&a, reaperStackBytes);
  pthread_t t;
  bool ok = pthread_create(&t, &a, reapChild, reinterpret_cast<void *>(intptr_t{pid})) == 0;
  pthread_attr_destroy(&a);
  return ok;
}

// Children whose reaper could not start (no memory or no thread to spare): each later detached
// start reaps those that have ended and tries again to hand the others to a reaper.
constexpr int unreapedSlots = 64;
std::atomic<pid_t> unreaped[unreapedSlots];

void keepUnreaped(pid_t pid) {
  for (std::atomic<pid_t> &slot : unreaped) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void reapLeftOver() {
  for (std::atomic<pid_t> &slot : unreaped) {
    pid_t pid = slot.exchange(0);
    if (pid == 0) continue;
    int st;
    if (waitpid(pid, &st, WNOHANG) == 0 && !startReaper(pid)) keepUnreaped(pid);
  }
}
}  // namespace

bool guiRunCapture(const char *prog, const std::vector<std::string> &args, std::string &out,
                   int &status) {
  out.clear();
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  pid_t pid;
  bool started = spawn(prog, args, p[1], pid);
  close(p[1]);
  if (!started) {
    close(p[0]);
    return false;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(p[0]);
  int st = 0;
  if (waitChild(pid, &st) != pid || !WIFEXITED(st)) return false;
  status = WEXITSTATUS(st);
  return true;
}

void guiSpawnDetached(const char *prog, const std::vector<std::string> &args) {
  reapLeftOver();
  pid_t pid;
  if (!spawn(prog, args, -1, pid)) return;
  gcInitOnce();  // incremental mode must be on before any thread of ours runs
  if (!startReaper(pid)) keepUnreaped(pid);
}

std::string endungsMuster(const std::vector<std::string> &extensions) {
  std::string p;
  for (const std::string &e : extensions) {
    if (!p.empty()) p += ' ';
    p += '*';
    p += e;
  }
  return p;
}

std::vector<std::string> zenityArgs(const std::string &title, bool save,
                                    const std::vector<std::string> &ext) {
  std::vector<std::string> a = {"--file-selection", "--title=" + title};
  if (save) {
    a.emplace_back("--save");
    a.emplace_back("--confirm-overwrite");
  }
  if (!ext.empty()) {
    std::string pattern = endungsMuster(ext);
    a.push_back("--file-filter=Unterstützte Dateien (" + pattern + ") | " + pattern);
  }
  return a;
}

std::vector<std::string> kdialogArgs(const std::string &title, bool save,
                                     const std::vector<std::string> &ext) {
  std::vector<std::string> a = {save ? "--getsavefilename" : "--getopenfilename", "."};
  if (!ext.empty()) {
    std::string pattern = endungsMuster(ext);
    a.push_back(pattern + "|Unterstützte Dateien (" + pattern + ")");
  }
  a.emplace_back("--title");
  a.push_back(title);
  return a;
}

bool runPicker(const char *prog, const std::vector<std::string> &args, std::string &path) {
  path.clear();
  std::string out;
  int status;
  if (!guiRunCapture(prog, args, out, status)) return false;
  if (status != 0) return true;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  path = std::move(out);
  return true;
}

bool linuxFileDialog(const std::string &title, bool save, const std::vector<std::string> &ext,
                     std::string &path) {
  if (runPicker("zenity", zenityArgs(title, save, ext), path)) return true;
  return runPicker("kdialog", kdialogArgs(title, save, ext), path);
}
