// Running one child process (see prozess_lauf.h): the spawn with its descriptors, working
// folder and environment, then one poll loop that feeds standard input, drains both outputs,
// notices the child's end through its pidfd and enforces the deadline.
#include "os/prozess_lauf.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "core/env.h"
#include "core/fehler.h"
#include "core/paths.h"

namespace {

constexpr size_t prozessLeseStueck = 64 * 1024;
// Without a pidfd (old kernels) the child's end is looked for this often.
constexpr int prozessWartePollMs = 10;

int64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The descriptors and the child of one run. Whatever way the run ends, every descriptor is
// closed and the child is reaped (killed first when it is still running), so no zombie and no
// descriptor is left behind.
struct Lauf {
  int inR = -1, inW = -1, outR = -1, outW = -1, errR = -1, errW = -1;
  int dirFd = -1, pidFd = -1;
  pid_t pid = -1;
  bool reaped = false;
  int status = 0;
  int waitErr = 0;

  Lauf() = default;
  Lauf(const Lauf &) = delete;
  Lauf &operator=(const Lauf &) = delete;
  ~Lauf() {
    if (pid > 0 && !reaped) {
      killGroup();
      reap(0);
    }
    for (int *fd : {&inR, &inW, &outR, &outW, &errR, &errW, &dirFd, &pidFd}) closeFd(*fd);
  }

  // The child leads its own group, so this reaches what it started too (unless that left the
  // group on purpose).
  void killGroup() const {
    ::kill(-pid, SIGKILL);
    if (!reaped) ::kill(pid, SIGKILL);
  }

  // With WUNTRACED a stop of the child is told too: its signal comes back, else 0.
  int reap(int flags) {
    int st = 0;
    pid_t rc;
    do {
      rc = ::waitpid(pid, &st, flags);
    } while (rc < 0 && errno == EINTR);
    if (rc == pid) {
      if (WIFSTOPPED(st)) return WSTOPSIG(st);
      reaped = true;
      status = st;
    } else if (rc < 0) {
      // Someone else reaped it (SIGCHLD ignored by the program): the status is lost.
      reaped = true;
      waitErr = errno;
    }
    return 0;
  }
};

// A pipe whose both ends close on exec. The end we write to does not block, so a child that
// stops reading cannot hold the loop; the ends we read from are only read after poll has
// found data or the end there, so they may block.
bool makePipe(int *r, int *w, bool parentWrites, std::string *detail) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    *detail = fmt::format("pipe: {}", systemReason(errno));
    return false;
  }
  *r = p[0];
  *w = p[1];
  if (parentWrites) ::fcntl(p[1], F_SETFL, O_NONBLOCK);
  return true;
}

bool absoluteDir(const std::string &dir, std::string *out, std::string *detail) {
  if (!dir.empty() && dir[0] == '/') {
    *out = pathClean(dir);
    return true;
  }
  std::string cwd;
  if (!pathWorkingDir(&cwd, detail)) return false;
  *out = pathClean(cwd + "/" + dir);
  return true;
}

// The child's environment: exactly the option's entries, or a copy of our own.
struct KindUmgebung {
  EnvBlock *block = nullptr;
  std::vector<std::string> entries;
  std::vector<char *> ptrs;

  KindUmgebung() = default;
  KindUmgebung(const KindUmgebung &) = delete;
  KindUmgebung &operator=(const KindUmgebung &) = delete;
  ~KindUmgebung() { delete block; }
  char **envp() { return ptrs.empty() ? block->envp() : ptrs.data(); }
};

bool childEnvironment(const ProzessOpts &opts, KindUmgebung *env, std::string *detail) {
  if (opts.hasUmgebung) {
    for (const auto &[name, value] : opts.umgebung) env->entries.push_back(name + "=" + value);
  } else {
    env->block = new EnvBlock();
    if (!opts.hasArbeitsverz) return true;
    // The shell and others trust PWD over getcwd when it names the folder they are in.
    std::string abs;
    if (!absoluteDir(opts.arbeitsverzeichnis, &abs, detail)) return false;
    for (char **e = env->block->envp(); *e != nullptr; ++e)
      if (std::strncmp(*e, "PWD=", 4) != 0) env->entries.emplace_back(*e);
    env->entries.push_back("PWD=" + abs);
  }
  for (std::string &e : env->entries) env->ptrs.push_back(e.data());
  env->ptrs.push_back(nullptr);
  return true;
}

// ---- Signals that reach the program ----------------------------------------------------
//
// The child leads a group of its own, so that a deadline reaches everything it started; a
// signal sent to the program alone (a shell's kill of its job, a hang-up, a service's stop)
// would leave it running. While children run, SIGINT, SIGTERM and SIGHUP that reach the program
// are passed on to their groups, each followed by SIGCONT so that a stopped child takes it too.
// Once the last of them is reaped, the program's own dispositions come back and the first of
// these signals is sent to it again: it ends by it as it would have without a child. A signal
// the program ignores stays ignored.

constexpr int weitergabeSignale[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t weitergabePlaetze = 64;

// The groups of the running children: 0 a free slot, -1 one taken by a run not started yet.
std::atomic<pid_t> weitergabeGruppen[weitergabePlaetze];
std::atomic<unsigned> weitergabeEmpfangen{0};  // the signals that came, as bits
std::atomic<int> weitergabeErstes{0};
std::atomic<bool> weitergabeAktiv{false};
// Handlers of this file running now, so that nothing they use is taken away under them.
std::atomic<int> handlerImGang{0};

std::mutex weitergabeMu;  // guards the three below
int weitergabeLaeufe = 0;
struct sigaction weitergabeAlt[std::size(weitergabeSignale)];
bool weitergabeInstalliert[std::size(weitergabeSignale)];

void waitForHandlers() {
  while (handlerImGang.load() != 0) sched_yield();
}

void weitergabeHandler(int sig) {
  handlerImGang.fetch_add(1);
  int savedErrno = errno;
  if (!weitergabeAktiv.load()) {
    // Came as the last run ended: the program's own disposition is back and takes it.
    ::kill(::getpid(), sig);
  } else {
    weitergabeEmpfangen.fetch_or(1u << sig);
    int none = 0;
    weitergabeErstes.compare_exchange_strong(none, sig);
    for (auto &slot : weitergabeGruppen) {
      pid_t g = slot.load();
      if (g > 0) {
        ::kill(-g, sig);
        ::kill(-g, SIGCONT);
      }
    }
  }
  errno = savedErrno;
  handlerImGang.fetch_sub(1);
}

// One run's part, taken before its child is started, so that a signal that comes meanwhile is
// kept and passed on once the child's group is known.
class Weitergabe {
 public:
  Weitergabe() {
    std::lock_guard<std::mutex> lock(weitergabeMu);
    if (weitergabeLaeufe++ == 0) {
      weitergabeAktiv.store(true);
      for (size_t i = 0; i < std::size(weitergabeSignale); ++i) {
        struct sigaction sa {};
        sa.sa_handler = weitergabeHandler;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        struct sigaction &alt = weitergabeAlt[i];
        weitergabeInstalliert[i] = ::sigaction(weitergabeSignale[i], nullptr, &alt) == 0 &&
                                   alt.sa_handler != SIG_IGN &&
                                   ::sigaction(weitergabeSignale[i], &sa, nullptr) == 0;
      }
    }
    // With every slot taken (that many runs at once) this run's child is not reached.
    for (size_t i = 0; i < weitergabePlaetze && platz_ < 0; ++i) {
      pid_t frei = 0;
      if (weitergabeGruppen[i].compare_exchange_strong(frei, -1)) platz_ = static_cast<int>(i);
    }
  }
  Weitergabe(const Weitergabe &) = delete;
  Weitergabe &operator=(const Weitergabe &) = delete;
  ~Weitergabe() { ende(); }

  // The child's group runs; what came before is passed on now.
  void gestartet(pid_t group) {
    if (platz_ < 0) return;
    weitergabeGruppen[platz_].store(group);
    unsigned got = weitergabeEmpfangen.load();
    for (int sig : weitergabeSignale)
      if ((got & (1u << sig)) != 0) {
        ::kill(-group, sig);
        ::kill(-group, SIGCONT);
      }
  }

  // The child is reaped: the signal the program is to end by, or 0 (also while other runs wait
  // for their children: the last of them ends it).
  int ende() {
    if (beendet_) return 0;
    beendet_ = true;
    if (platz_ >= 0) weitergabeGruppen[platz_].store(0);
    std::lock_guard<std::mutex> lock(weitergabeMu);
    if (--weitergabeLaeufe != 0) return 0;
    for (size_t i = 0; i < std::size(weitergabeSignale); ++i)
      if (weitergabeInstalliert[i]) ::sigaction(weitergabeSignale[i], &weitergabeAlt[i], nullptr);
    // Only now, so that a handler that sees it inactive finds the program's disposition back.
    weitergabeAktiv.store(false);
    waitForHandlers();
    weitergabeEmpfangen.store(0);
    return weitergabeErstes.exchange(0);
  }

 private:
  int platz_ = -1;
  bool beendet_ = false;
};

// ---- The terminal ----------------------------------------------------------------------
//
// On the program's terminal the child's group would be a background job: a child that reads
// the terminal (a password prompt of ssh, sudo or git) is stopped, and Ctrl+C ends the program
// but not the child. So while the child runs, when the program is the terminal's foreground,
// the child's group is: the child makes itself so before it runs its program (a spawn action,
// so that no read can come first), and the program takes the terminal back at the end however
// the run ended. One run at a time holds the terminal; others run as background jobs, as
// without a terminal at all.
//
// The shell knows the program as its job, not the child, and Ctrl+Z stops only the child's
// group. So the program follows a stop of the child as the shell would want of its job: it
// takes the terminal back with its own modes and stops itself, so that the shell gets the
// terminal; continued in the foreground (fg) it gives the terminal to the child again with the
// child's modes and continues it; continued in the background (bg) it only continues it. It
// learns of the stop through SIGCHLD, caught while it holds the terminal, or, where the program
// ignores SIGCHLD, by looking.

std::atomic<bool> terminalHeld{false};
std::atomic<int> terminalWeckFd{-1};  // the pipe end through which SIGCHLD wakes the run
struct sigaction terminalChldAlt {};  // the program's own SIGCHLD action, called in turn
// A SIGTSTP sent to the program (a shell's kill -TSTP of its job) goes to the child's group, so
// that the whole job stops as after Ctrl+Z; one that comes before the child runs waits for it.
std::atomic<pid_t> terminalKindGruppe{0};
std::atomic<bool> terminalTstpFrueh{false};

void terminalTstp(int) {
  handlerImGang.fetch_add(1);
  int savedErrno = errno;
  pid_t g = terminalKindGruppe.load();
  if (g > 0) ::kill(-g, SIGTSTP);
  else terminalTstpFrueh.store(true);
  errno = savedErrno;
  handlerImGang.fetch_sub(1);
}

void terminalChld(int sig, siginfo_t *info, void *ctx) {
  handlerImGang.fetch_add(1);
  int savedErrno = errno;
  int fd = terminalWeckFd.load();
  if (fd >= 0) {
    char c = 0;
    (void)!::write(fd, &c, 1);
  }
  const struct sigaction &alt = terminalChldAlt;
  bool stopOrCont = info->si_code == CLD_STOPPED || info->si_code == CLD_CONTINUED;
  if (!stopOrCont || (alt.sa_flags & SA_NOCLDSTOP) == 0) {
    if ((alt.sa_flags & SA_SIGINFO) != 0) alt.sa_sigaction(sig, info, ctx);
    else if (alt.sa_handler != SIG_DFL && alt.sa_handler != SIG_IGN) alt.sa_handler(sig);
  }
  errno = savedErrno;
  handlerImGang.fetch_sub(1);
}

// SIGTTOU stays blocked in this thread while a background process works the terminal.
struct TtouBlocked {
  sigset_t set, old;
  TtouBlocked() {
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~TtouBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  TtouBlocked(const TtouBlocked &) = delete;
  TtouBlocked &operator=(const TtouBlocked &) = delete;
};

// Stops the program as its job would stop without the child, until it is continued: after
// Ctrl+Z (or a SIGSTOP of the child) by SIGTSTP, with the others of its group (the other
// programs of a pipeline); for the terminal by the child's signal, alone. Its own stop comes
// from raise, so that it has happened when this returns. Like a shell's job, a group that has
// no shell left to continue it (an orphaned group) does not stop at all, which is why SIGSTOP
// is not passed on as it is.
void stopSelf(int sig) {
  bool job = sig != SIGTTIN && sig != SIGTTOU;
  if (job) sig = SIGTSTP;
  struct sigaction ign {};
  struct sigaction dfl {};
  struct sigaction alt {};
  ign.sa_handler = SIG_IGN;
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&ign.sa_mask);
  sigemptyset(&dfl.sa_mask);
  if (::sigaction(sig, &ign, &alt) != 0) return;
  if (job) ::kill(0, sig);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, &old);
  ::raise(sig);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(sig, &alt, nullptr);
}

// Whether a shell can bring the program back to the foreground: its parent is in another
// group of its session. Otherwise its group is orphaned, and a stop for the terminal does not
// stop it.
bool shellCanContinue() {
  pid_t parent = ::getppid();
  return ::getpgid(parent) != ::getpgrp() && ::getsid(parent) == ::getsid(0);
}

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;
  ~Terminal() { giveBack(false); }

  // Takes the terminal for the next child when the program has its foreground; false (and
  // nothing changed) otherwise.
  bool take() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool expected = false;
    if (::tcgetpgrp(fd) != ::getpgrp() || !terminalHeld.compare_exchange_strong(expected, true)) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    haveModes_ = ::tcgetattr(fd, &modes_) == 0;
    watchStops();
    terminalKindGruppe.store(0);
    terminalTstpFrueh.store(false);
    struct sigaction sa {};
    sa.sa_handler = terminalTstp;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    tstpCaught_ = ::sigaction(SIGTSTP, nullptr, &tstpAlt_) == 0 && tstpAlt_.sa_handler != SIG_IGN &&
                  ::sigaction(SIGTSTP, &sa, nullptr) == 0;
    return true;
  }
  int fd() const { return fd_; }

  // The child's group runs: a SIGTSTP that came before is passed on now.
  void started(pid_t group) {
    if (fd_ < 0) return;
    terminalKindGruppe.store(group);
    if (terminalTstpFrueh.exchange(false)) ::kill(-group, SIGTSTP);
  }
  bool held() const { return fd_ >= 0; }
  // Readable when the child may have stopped; -1 where that is looked for on every turn.
  int wakeFd() const { return weck_[0]; }
  void drainWake() const {
    char buf[64];
    while (weck_[0] >= 0 && ::read(weck_[0], buf, sizeof buf) > 0) {
    }
  }

  // The child's group has stopped with sig. A child that had the terminal (Ctrl+Z) leaves it to
  // the program with the program's modes, and the program stops. So it does when the child
  // stopped for the terminal while the program is in the background (continued there with bg);
  // a child that did so while the program has the terminal (brought back with fg since) is
  // given it at once. Continued still in the background where no shell can change that, the
  // program leaves such a child stopped, as a background job's child is: it would only stop
  // again at once.
  void followStop(pid_t group, int sig) {
    TtouBlocked blocked;
    termios childModes{};
    bool hadIt = ::tcgetpgrp(fd_) == group;
    bool haveChildModes = hadIt && ::tcgetattr(fd_, &childModes) == 0;
    if (hadIt) {
      ::tcsetpgrp(fd_, ::getpgrp());
      if (haveModes_) ::tcsetattr(fd_, TCSADRAIN, &modes_);
    }
    bool forTerminal = sig == SIGTTIN || sig == SIGTTOU;
    if (hadIt || !forTerminal || ::tcgetpgrp(fd_) != ::getpgrp()) stopSelf(sig);
    background_ = ::tcgetpgrp(fd_) != ::getpgrp();
    if (!background_) {
      if (haveChildModes) ::tcsetattr(fd_, TCSADRAIN, &childModes);
      ::tcsetpgrp(fd_, group);
    } else if (forTerminal && !shellCanContinue()) {
      return;
    }
    ::kill(-group, SIGCONT);
  }

  // The terminal back to the program's group, and its SIGCHLD and SIGTSTP actions back. A child
  // that did not end by itself may have left the terminal's modes changed (a prompt without
  // echo): they are set back as they were. A program continued in the background leaves the
  // terminal to whoever has it (its shell).
  void giveBack(bool restoreModes) {
    if (fd_ < 0) return;
    {
      TtouBlocked blocked;
      if (!background_ || ::tcgetpgrp(fd_) == ::getpgrp()) {
        ::tcsetpgrp(fd_, ::getpgrp());
        if (restoreModes && haveModes_) ::tcsetattr(fd_, TCSADRAIN, &modes_);
      }
    }
    if (tstpCaught_) ::sigaction(SIGTSTP, &tstpAlt_, nullptr);
    tstpCaught_ = false;
    terminalKindGruppe.store(0);
    unwatchStops();
    ::close(fd_);
    fd_ = -1;
    terminalHeld.store(false);
  }

 private:
  // SIGCHLD caught, unless the program ignores it or has its children reaped for it: catching
  // it would leave them as zombies.
  void watchStops() {
    struct sigaction alt {};
    if (::sigaction(SIGCHLD, nullptr, &alt) != 0 || alt.sa_handler == SIG_IGN ||
        (alt.sa_flags & SA_NOCLDWAIT) != 0 || ::pipe2(weck_, O_CLOEXEC | O_NONBLOCK) != 0)
      return;
    terminalChldAlt = alt;
    terminalWeckFd.store(weck_[1]);
    struct sigaction sa {};
    sa.sa_sigaction = terminalChld;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    chldCaught_ = ::sigaction(SIGCHLD, &sa, nullptr) == 0;
    if (!chldCaught_) unwatchStops();
  }
  void unwatchStops() {
    if (chldCaught_) ::sigaction(SIGCHLD, &terminalChldAlt, nullptr);
    chldCaught_ = false;
    terminalWeckFd.store(-1);
    waitForHandlers();
    closeFd(weck_[0]);
    closeFd(weck_[1]);
  }

  int fd_ = -1;
  bool haveModes_ = false;
  termios modes_{};
  int weck_[2] = {-1, -1};
  bool chldCaught_ = false;
  struct sigaction tstpAlt_ {};
  bool tstpCaught_ = false;
  bool background_ = false;  // continued without the terminal since the child's last stop
};

// Where a program name without "/" is looked for: the absolute folders of our PATH, in order
// (the C library's "/bin:/usr/bin" when it is not set). An empty or relative element would be
// the folder the child starts in, where anyone who can write there could plant a program of
// that name: such elements are skipped.
std::vector<std::string> programSearch(const std::string &name) {
  std::string path;
  {
    EnvReadLock lock;
    const char *p = std::getenv("PATH");
    path = p != nullptr ? p : "/bin:/usr/bin";
  }
  std::vector<std::string> out;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && path[at] == '/') out.push_back(path.substr(at, end - at) + "/" + name);
    at = end + 1;
  }
  return out;
}

// Starts the program as execvp would, without its search of the current folder: each
// candidate in turn, passing over those that are missing or may not be run, and failing with
// "permission denied" when one was found but none could run, else "no such file or directory".
int spawnProgram(pid_t *pid, const std::string &name, const posix_spawn_file_actions_t *fa,
                 const posix_spawnattr_t *attr, char *const *args, char *const *envp) {
  if (name.find('/') != std::string::npos)
    return posix_spawn(pid, name.c_str(), fa, attr, args, envp);
  if (name.empty()) return ENOENT;
  bool refused = false;
  for (const std::string &c : programSearch(name)) {
    struct stat st;
    // A spawn costs a process; a name that is not there is passed over without one.
    if (::stat(c.c_str(), &st) != 0) {
      refused = refused || errno == EACCES;
      continue;
    }
    int rc = posix_spawn(pid, c.c_str(), fa, attr, args, envp);
    if (rc == EACCES) refused = true;
    else if (rc != ENOENT && rc != ENOTDIR && rc != ESTALE && rc != ENODEV && rc != ETIMEDOUT)
      return rc;
  }
  return refused ? EACCES : ENOENT;
}

// The spawn's descriptor actions; failed holds the first refusal. A want of memory throws.
struct SpawnActions {
  posix_spawn_file_actions_t fa;
  int failed = 0;
  SpawnActions() { posix_spawn_file_actions_init(&fa); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&fa); }
  SpawnActions(const SpawnActions &) = delete;
  SpawnActions &operator=(const SpawnActions &) = delete;
  void add(int rc) {
    if (rc == ENOMEM) throw std::bad_alloc();
    if (failed == 0) failed = rc;
  }
};

// Starts the child in a group of its own; false with the detail.
bool spawnChild(const std::vector<std::string> &argv, const ProzessOpts &opts, Lauf &l,
                int terminalFd, std::string *detail) {
  if (opts.hasArbeitsverz) {
    // Opened here so that a missing folder is told apart from a missing program.
    l.dirFd = dateiOpen(opts.arbeitsverzeichnis, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (l.dirFd < 0) {
      *detail = systemErrorText("chdir", opts.arbeitsverzeichnis, errno);
      return false;
    }
  }
  if (!makePipe(&l.outR, &l.outW, false, detail)) return false;
  if (!opts.stderrZuStdout && !makePipe(&l.errR, &l.errW, false, detail)) return false;
  bool feeds = opts.hasEingabe && !opts.eingabe.empty();
  if (feeds && !makePipe(&l.inR, &l.inW, true, detail)) return false;
  KindUmgebung env;
  if (!childEnvironment(opts, &env, detail)) return false;

  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  // Each action takes memory; one left out would start the child without its input, its
  // folder or its output pipe, so the spawn happens only with all of them.
  SpawnActions fa;
  if (feeds) fa.add(posix_spawn_file_actions_adddup2(&fa.fa, l.inR, 0));
  else fa.add(posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0));
  fa.add(posix_spawn_file_actions_adddup2(&fa.fa, l.outW, 1));
  // One channel for both streams keeps them in the order the child wrote them.
  fa.add(posix_spawn_file_actions_adddup2(&fa.fa, opts.stderrZuStdout ? l.outW : l.errW, 2));
  if (l.dirFd >= 0) fa.add(posix_spawn_file_actions_addfchdir_np(&fa.fa, l.dirFd));
  // In the child, after it has made its group and before its program runs.
  if (terminalFd >= 0) fa.add(posix_spawn_file_actions_addtcsetpgrp_np(&fa.fa, terminalFd));
  if (fa.failed != 0) {
    *detail = fmt::format("posix_spawn: {}", systemReason(fa.failed));
    return false;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = spawnProgram(&l.pid, argv[0], &fa.fa, &attr, args.data(), env.envp());
  posix_spawnattr_destroy(&attr);
  for (int *fd : {&l.inR, &l.outW, &l.errW, &l.dirFd}) closeFd(*fd);
  // The child's stack or its new program found no memory.
  if (rc == ENOMEM) {
    l.pid = -1;
    throw std::bad_alloc();
  }
  if (rc != 0) {
    l.pid = -1;
    *detail = systemErrorText("start", argv[0], rc);
    return false;
  }
  l.pidFd = static_cast<int>(::syscall(SYS_pidfd_open, l.pid, 0));
  return true;
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end the program. While
// standard input is fed the signal is blocked in this thread only (the child was started
// before, with the program's own mask), and one that our writes raised is taken back before
// the old mask returns.
class SigpipeSperre {
 public:
  SigpipeSperre() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    sigset_t pending;
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  }
  SigpipeSperre(const SigpipeSperre &) = delete;
  SigpipeSperre &operator=(const SigpipeSperre &) = delete;
  ~SigpipeSperre() {
    if (!pendingBefore_) {
      timespec zero{};
      while (sigtimedwait(&set_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t set_, old_;
  bool pendingBefore_ = false;
};

enum class Lesen { weiter, ende, zuGross, fehler };

// One read of what poll found in the pipe: it cannot block, and a fast writer cannot starve
// the rest of the loop. The buffer never grows past limit + 1 bytes.
Lesen drain(int &fd, DateiBuffer &b, size_t limit, std::string *detail) {
  size_t room = limit + 1 - b.len;
  if (b.cap - b.len < std::min(room, prozessLeseStueck)) {
    size_t cap = std::min(limit + 1, std::max(b.cap * 2, b.len + prozessLeseStueck));
    char *p = static_cast<char *>(std::realloc(b.data, cap));
    if (p == nullptr) throw std::bad_alloc();
    b.data = p;
    b.cap = cap;
  }
  ssize_t n;
  do {
    n = ::read(fd, b.data + b.len, std::min(b.cap - b.len, room));
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    b.len += static_cast<size_t>(n);
    return b.len > limit ? Lesen::zuGross : Lesen::weiter;
  }
  if (n == 0) {
    closeFd(fd);
    return Lesen::ende;
  }
  *detail = fmt::format("read: {}", systemReason(errno));
  return Lesen::fehler;
}

// Writes what the pipe takes now; closes it (end of input) when all is written or the child
// stopped reading, in which case the rest is dropped.
void feed(int &fd, std::string_view in, size_t *off) {
  while (*off < in.size()) {
    ssize_t n = ::write(fd, in.data() + *off, std::min<size_t>(in.size() - *off, 1 << 20));
    if (n > 0) {
      *off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    break;
  }
  closeFd(fd);
}

int pollTimeout(int64_t deadlineNs, bool pollForEnd) {
  int t = -1;
  if (deadlineNs != 0) {
    int64_t left = (deadlineNs - monoNs() + 999999) / 1000000;
    t = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
  }
  if (pollForEnd) t = t < 0 ? prozessWartePollMs : std::min(t, prozessWartePollMs);
  return t;
}

enum class Ende { fertig, zeitlimit, zuGross, fehler };

// Until the child has ended and both outputs are closed, or the deadline has come. On the
// terminal a stop of the child is followed (see Terminal) and the loop goes on.
Ende runLoop(Lauf &l, Terminal &tty, const ProzessOpts &opts, int64_t deadlineNs, size_t limit,
             ProzessErgebnis *r, const char **tooBigStream, std::string *detail) {
  size_t inOff = 0;
  for (;;) {
    if (l.outR < 0 && l.errR < 0 && l.reaped) return Ende::fertig;
    if (deadlineNs != 0 && monoNs() >= deadlineNs) return Ende::zeitlimit;
    bool stops = tty.held() && !l.reaped;
    pollfd fds[5];
    int n = 0, iOut = -1, iErr = -1, iIn = -1, iPid = -1, iWake = -1;
    if (l.outR >= 0) fds[iOut = n++] = {l.outR, POLLIN, 0};
    if (l.errR >= 0) fds[iErr = n++] = {l.errR, POLLIN, 0};
    if (l.inW >= 0) fds[iIn = n++] = {l.inW, POLLOUT, 0};
    if (!l.reaped && l.pidFd >= 0) fds[iPid = n++] = {l.pidFd, POLLIN, 0};
    if (stops && tty.wakeFd() >= 0) fds[iWake = n++] = {tty.wakeFd(), POLLIN, 0};
    bool looking = !l.reaped && (l.pidFd < 0 || (stops && iWake < 0));
    int rc = ::poll(fds, static_cast<nfds_t>(n), pollTimeout(deadlineNs, looking));
    if (rc < 0) {
      if (errno == EINTR) continue;
      *detail = fmt::format("poll: {}", systemReason(errno));
      return Ende::fehler;
    }
    struct {
      int idx;
      int *fd;
      DateiBuffer *buf;
      const char *name;
    } outputs[] = {{iOut, &l.outR, &r->out, "stdout"}, {iErr, &l.errR, &r->err, "stderr"}};
    for (auto &o : outputs) {
      if (o.idx < 0 || fds[o.idx].revents == 0) continue;
      Lesen s = drain(*o.fd, *o.buf, limit, detail);
      if (s == Lesen::fehler) return Ende::fehler;
      if (s == Lesen::zuGross) {
        *tooBigStream = o.name;
        return Ende::zuGross;
      }
    }
    if (iIn >= 0 && fds[iIn].revents != 0) feed(l.inW, opts.eingabe, &inOff);
    if (!l.reaped && (l.pidFd < 0 || (iPid >= 0 && fds[iPid].revents != 0)))
      l.reap(l.pidFd < 0 ? WNOHANG : 0);
    if (stops && !l.reaped && (iWake < 0 || fds[iWake].revents != 0)) {
      tty.drainWake();
      if (int sig = l.reap(WNOHANG | WUNTRACED)) tty.followStop(l.pid, sig);
    }
  }
}

bool runChild(const std::vector<std::string> &argv, const ProzessOpts &opts, Weitergabe &weitergabe,
              ProzessErgebnis *r, std::string *detail, size_t maxAusgabe) {
  int64_t deadlineNs = 0;
  if (opts.zeitlimitMs > 0) {
    int64_t now = monoNs();
    // A limit beyond the clock's range is no limit at all.
    deadlineNs =
        opts.zeitlimitMs < (INT64_MAX - now) / 1000000 ? now + opts.zeitlimitMs * 1000000 : 0;
  }
  Terminal tty;
  tty.take();
  Lauf l;
  if (!spawnChild(argv, opts, l, tty.fd(), detail)) return false;
  weitergabe.gestartet(l.pid);
  tty.started(l.pid);
  const char *tooBig = "";
  Ende e;
  {
    std::optional<SigpipeSperre> sperre;
    if (l.inW >= 0) sperre.emplace();
    e = runLoop(l, tty, opts, deadlineNs, maxAusgabe, r, &tooBig, detail);
  }
  if (e != Ende::fertig && !l.reaped) {
    l.killGroup();
    l.reap(0);
  }
  if (e == Ende::fertig && deadlineNs != 0 && monoNs() > deadlineNs) e = Ende::zeitlimit;
  // Whatever the child still runs in its group goes too.
  if (e == Ende::zeitlimit || e == Ende::zuGross) l.killGroup();
  tty.giveBack(e != Ende::fertig || !WIFEXITED(l.status));
  switch (e) {
    case Ende::zeitlimit:
      *detail = fmt::format("Zeitlimit {}ms überschritten", opts.zeitlimitMs);
      return false;
    case Ende::zuGross:
      *detail =
          fmt::format("Ausgabe auf {} größer als {} Bytes, Befehl abgebrochen", tooBig, maxAusgabe);
      return false;
    case Ende::fehler:
      return false;
    case Ende::fertig:
      break;
  }
  if (l.waitErr != 0) {
    *detail = fmt::format("wait: {}", systemReason(l.waitErr));
    return false;
  }
  r->exitCode = WIFEXITED(l.status) ? WEXITSTATUS(l.status) : -1;
  return true;
}

}  // namespace

bool prozessRun(const std::vector<std::string> &argv, const ProzessOpts &opts, ProzessErgebnis *r,
                std::string *detail, size_t maxAusgabe) {
  Weitergabe weitergabe;
  bool ok;
  try {
    ok = runChild(argv, opts, weitergabe, r, detail, maxAusgabe);
  } catch (...) {
    // Memory ran out, and the child is reaped all the same: a signal passed on still ends us.
    if (int sig = weitergabe.ende()) ::kill(::getpid(), sig);
    throw;
  }
  // The child is reaped and the terminal given back: a signal passed on ends the program now.
  if (int sig = weitergabe.ende()) ::kill(::getpid(), sig);
  return ok;
}
