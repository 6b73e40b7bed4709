// A child process on the program's terminal: it is the terminal's foreground while it runs (it
// can read a password, Ctrl+C reaches it), and the terminal, its modes and the program's
// handlers come back afterwards, also after a deadline or a failed start. Ctrl+Z stops the
// program with the child for a job-control shell (played by a forked child of the test), and fg
// and bg work on both. Signals that reach the program, on a terminal or not, are passed on to
// the child, and the program then ends by them. A background job takes nothing from the
// terminal. The program side is tests/programs/prozess_tty, the leader of a new session on a
// pseudo-terminal or the shell's job.
// Covers os/prozess.cpp and os/prozess_lauf.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "testutil.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Helper {
  pid_t pid = -1;
  int master = -1;  // -1: no terminal
  int out = -1;
  std::string output, screen;
  int status = -1;
};

struct Start {
  std::string befehl;
  int limitMs = 20000;
  bool terminal = true;
  bool background = false;
  std::string programm;  // instead of sh -c befehl
  Start(std::string b, int limit = 20000, bool tty = true, bool bg = false, std::string prog = "")
      : befehl(std::move(b)),
        limitMs(limit),
        terminal(tty),
        background(bg),
        programm(std::move(prog)) {}
};

std::vector<std::string> programEnv(const Start &s) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TOLVO_T_", 0) != 0) env.emplace_back(*e);
  env.push_back("TOLVO_T_BEFEHL=" + s.befehl);
  env.push_back("TOLVO_T_LIMIT=" + std::to_string(s.limitMs));
  env.push_back(std::string("TOLVO_T_HINTERGRUND=") + (s.background ? "1" : "0"));
  if (!s.programm.empty()) env.push_back("TOLVO_T_PROGRAMM=" + s.programm);
  return env;
}

int openTerminal(std::string *slave) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  *slave = ptsname(master);
  return master;
}

// The signals the program is tried with, at their defaults whatever the test runner set (a
// runner started in the background of a shell has SIGINT ignored).
const int jobSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD};

Helper start(const Start &s) {
  Helper h;
  std::string slave;
  if (s.terminal) h.master = openTerminal(&slave);
  int p[2];
  EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Opened by the new session's leader, the terminal becomes its controlling terminal.
  posix_spawn_file_actions_addopen(&fa, 0, s.terminal ? slave.c_str() : "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_adddup2(&fa, 0, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t dfl;
  sigemptyset(&dfl);
  for (int sig : jobSignals) sigaddset(&dfl, sig);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> env = programEnv(s);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = tt::programPath("prozess_tty");
  char *argv[] = {prog.data(), nullptr};
  EXPECT_EQ(posix_spawn(&h.pid, prog.c_str(), &fa, &attr, argv, envp.data()), 0);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  close(p[1]);
  h.out = p[0];
  return h;
}

// Reads what comes (the terminal too, so that it never fills) for up to ms; true when the
// helper's output has ended.
bool pump(Helper &h, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (h.out >= 0) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (left <= 0) return false;
    pollfd fds[2] = {{h.out, POLLIN, 0}, {h.master, POLLIN, 0}};
    if (poll(fds, h.master >= 0 ? 2 : 1, left) <= 0) continue;
    char buf[4096];
    if (fds[0].revents != 0) {
      ssize_t n = read(h.out, buf, sizeof buf);
      if (n > 0) {
        h.output.append(buf, static_cast<size_t>(n));
      } else {
        close(h.out);
        h.out = -1;
      }
    }
    if (h.master >= 0 && fds[1].revents != 0) {
      ssize_t n = read(h.master, buf, sizeof buf);
      if (n > 0) h.screen.append(buf, static_cast<size_t>(n));
    }
  }
  return true;
}

// Waits up to ms for the helper's end (then it and its session are killed); its status.
void finish(Helper &h, int ms) {
  if (!pump(h, ms)) {
    ADD_FAILURE() << "the program did not end; so far: " << h.output;
    kill(-h.pid, SIGKILL);
    pump(h, 5000);
  }
  waitpid(h.pid, &h.status, 0);
  if (h.master >= 0) close(h.master);
}

// The pid the child wrote into the file, once it is there.
pid_t childPid(Helper &h, const std::string &file) {
  for (int i = 0; i < 1000; ++i) {
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    if (pid > 0) return pid;
    pump(h, 10);
  }
  ADD_FAILURE() << "the child did not start; so far: " << h.output;
  return 0;
}

// Whether the process is gone (or only a zombie), waiting up to two seconds; kills it when not.
bool gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string p, comm, state;
    if (!(stat >> p >> comm >> state) || state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  return false;
}

std::string tempFile() {
  char tmpl[] = "/tmp/tolvo-tty-XXXXXX";
  int fd = mkstemp(tmpl);
  close(fd);
  unlink(tmpl);
  return tmpl;
}

const std::string after = "vordergrund ja\nsignale wie vorher\n";

// The state letter of a process ("T" stopped), "" when it is gone.
std::string stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string p, comm, state;
  stat >> p >> comm >> state;
  return state;
}

// A shell with job control. The test's own process cannot lead a new session, so a forked child
// plays the shell: it leads the pseudo-terminal's session, starts the program as a job in a
// group of its own with the terminal, and reports what waitpid(WUNTRACED) tells of the job. On
// a stop it takes the terminal back, as shells do, and waits for the test's fg or bg.
struct Meldung {
  char art = 0;           // 'P' the job started, 'S' it stopped, 'E' it ended; 0: nothing came
  int status = 0;         // the job's pid, its stop signal or its wait status
  pid_t vordergrund = 0;  // the terminal's foreground group when the job stopped or ended;
                          // with 'P' the pid of the program's partner in the job, or 0
};

struct Shell {
  Helper h;  // h.pid is the shell's, h.out the program's standard output
  pid_t job = -1;
  pid_t partner = 0;  // a second process of the job, as in a pipeline
  int meldungen = -1, befehle = -1;
};

void melde(int fd, char art, int status, pid_t vordergrund) {
  Meldung m;
  m.art = art;
  m.status = status;
  m.vordergrund = vordergrund;
  if (write(fd, &m, sizeof m) != sizeof m) _exit(1);
}

// Only system calls from here on: the test's process has other threads.
[[noreturn]] void runShell(const char *slave, int out, int meldungen, int befehle,
                           char *const *argv, char *const *envp, bool ignoreChld,
                           char *const *partnerArgv) {
  setsid();
  int tty = open(slave, O_RDWR | O_CLOEXEC);  // the session's controlling terminal
  struct sigaction ign {};
  struct sigaction dfl {};
  ign.sa_handler = SIG_IGN;
  dfl.sa_handler = SIG_DFL;
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) sigaction(sig, &ign, nullptr);
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(tty, getpid());
    for (int sig : jobSignals) sigaction(sig, &dfl, nullptr);
    if (ignoreChld) sigaction(SIGCHLD, &ign, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(tty, 0);
    dup2(out, 1);
    dup2(tty, 2);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(tty, job);
  close(out);
  pid_t partner = 0;
  if (partnerArgv != nullptr) {
    int started[2];  // ends at the partner's exec, when its signals are at their defaults
    if (pipe2(started, O_CLOEXEC) != 0) _exit(1);
    partner = fork();
    if (partner == 0) {
      setpgid(0, job);
      for (int sig : jobSignals) sigaction(sig, &dfl, nullptr);
      execve(partnerArgv[0], partnerArgv, envp);
      _exit(127);
    }
    setpgid(partner, job);
    close(started[1]);
    char c;
    while (read(started[0], &c, 1) > 0) {
    }
    close(started[0]);
  }
  melde(meldungen, 'P', job, partner);
  for (;;) {
    int st = 0;
    if (waitpid(job, &st, WUNTRACED) != job) _exit(1);
    if (!WIFSTOPPED(st)) {
      melde(meldungen, 'E', st, tcgetpgrp(tty));
      _exit(0);
    }
    pid_t vordergrund = tcgetpgrp(tty);
    tcsetpgrp(tty, getpgrp());
    melde(meldungen, 'S', WSTOPSIG(st), vordergrund);
    char befehl = 0;
    if (read(befehle, &befehl, 1) != 1) _exit(1);
    if (befehl == 'f') tcsetpgrp(tty, job);
    kill(-job, SIGCONT);
  }
}

// The shell's next report; the program's output and the terminal are read meanwhile.
Meldung next(Shell &sh, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    pollfd f{sh.meldungen, POLLIN, 0};
    if (poll(&f, 1, sh.h.out >= 0 ? 0 : 10) == 1) {
      Meldung m;
      if (read(sh.meldungen, &m, sizeof m) != sizeof m) return {};
      return m;
    }
    pump(sh.h, 10);
  }
  return {};
}

// With ignoreChld the program starts with SIGCHLD ignored; with partner the job also has a
// sleep in it.
Shell startShell(const Start &s, bool ignoreChld = false, bool partner = false) {
  Shell sh;
  std::string slave;
  sh.h.master = openTerminal(&slave);
  int out[2], meldungen[2], befehle[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(meldungen, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(befehle, O_CLOEXEC), 0);
  std::vector<std::string> env = programEnv(s);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = tt::programPath("prozess_tty");
  char *argv[] = {prog.data(), nullptr};
  std::string sleepPath = "/bin/sleep", sleepFor = "30";
  char *partnerArgv[] = {sleepPath.data(), sleepFor.data(), nullptr};
  sh.h.pid = fork();
  if (sh.h.pid == 0) {
    close(sh.h.master);
    runShell(slave.c_str(), out[1], meldungen[1], befehle[0], argv, envp.data(), ignoreChld,
             partner ? partnerArgv : nullptr);
  }
  close(out[1]);
  close(meldungen[1]);
  close(befehle[0]);
  sh.h.out = out[0];
  sh.meldungen = meldungen[0];
  sh.befehle = befehle[1];
  Meldung p = next(sh, 10000);
  EXPECT_EQ(p.art, 'P');
  sh.job = p.status;
  sh.partner = p.vordergrund;
  return sh;
}

void befehl(Shell &sh, char c) { ASSERT_EQ(write(sh.befehle, &c, 1), 1); }

// At the end of a test however it ends, what is left is killed (the job's group, the child's,
// the shell) and the shell reaped.
struct ShellEnde {
  Shell &sh;
  const pid_t &child;
  ~ShellEnde() {
    if (sh.job > 0) kill(-sh.job, SIGKILL);
    if (child > 0) kill(-child, SIGKILL);
    kill(sh.h.pid, SIGKILL);
    waitpid(sh.h.pid, nullptr, 0);
    for (int fd : {sh.h.master, sh.h.out, sh.meldungen, sh.befehle})
      if (fd >= 0) close(fd);
  }
};

}  // namespace

TEST(ProzessTerminal, ChildReadsTheTerminal) {
  // As ssh, sudo or git read a password: a background job would be stopped until the deadline.
  Helper h = start({"read x < /dev/tty; echo \"gelesen $x\"", 10000});
  ASSERT_EQ(write(h.master, "hallo\n", 6), 6);
  finish(h, 20000);
  EXPECT_EQ(h.output,
            "{\"stdout\": \"gelesen hallo\\n\", \"stderr\": \"\", \"exit_code\": 0}\n" + after);
  EXPECT_TRUE(WIFEXITED(h.status) && WEXITSTATUS(h.status) == 0) << h.status;
}

TEST(ProzessTerminal, CtrlCEndsTheChildAndNotTheProgram) {
  std::string file = tempFile();
  Helper h = start({"echo $$ > " + file + "; exec sleep 30"});
  pid_t child = childPid(h, file);
  ASSERT_EQ(write(h.master, "\x03", 1), 1);
  finish(h, 20000);
  EXPECT_EQ(h.output, "{\"stdout\": \"\", \"stderr\": \"\", \"exit_code\": -1}\n" + after);
  EXPECT_TRUE(WIFEXITED(h.status) && WEXITSTATUS(h.status) == 0) << h.status;
  if (child > 0) {
    EXPECT_TRUE(gone(child));
  }
  unlink(file.c_str());
}

TEST(ProzessTerminal, SignalsToTheProgramArePassedOn) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::string file = tempFile();
    Helper h = start({"echo $$ > " + file + "; exec sleep 30"});
    pid_t child = childPid(h, file);
    kill(h.pid, sig);
    finish(h, 20000);
    // Once the child is reaped the program ends by the signal, as it would have without one.
    EXPECT_EQ(h.output, "") << strsignal(sig);
    EXPECT_TRUE(WIFSIGNALED(h.status) && WTERMSIG(h.status) == sig)
        << strsignal(sig) << ": " << h.status;
    if (child > 0) {
      EXPECT_TRUE(gone(child)) << strsignal(sig);
    }
    unlink(file.c_str());
  }
}

TEST(ProzessTerminal, DeadlineAndStartFailureGiveTheTerminalBack) {
  Helper h = start({"exec sleep 30", 500});
  finish(h, 20000);
  EXPECT_EQ(h.output, "prozess.ausgeführt: Zeitlimit 500ms überschritten\n" + after);
  Helper g = start({"", 500, true, false, "tolvo-gibt-es-nicht"});
  finish(g, 20000);
  EXPECT_EQ(g.output,
            "prozess.ausgeführt: start tolvo-gibt-es-nicht: no such file or directory\n" + after);
}

TEST(ProzessTerminal, EchoComesBackAfterTheDeadline) {
  // A child killed at the deadline with the echo switched off, as a password prompt has it.
  std::string file = tempFile();
  Helper h = start({"stty -echo < /dev/tty; echo $$ > " + file + "; exec sleep 30", 3000});
  childPid(h, file);
  termios m{};
  ASSERT_EQ(tcgetattr(h.master, &m), 0);
  EXPECT_EQ(m.c_lflag & ECHO, 0u);  // while the child runs, its change is in force
  ASSERT_TRUE(pump(h, 20000));
  ASSERT_EQ(tcgetattr(h.master, &m), 0);
  EXPECT_NE(m.c_lflag & ECHO, 0u);
  finish(h, 5000);
  EXPECT_EQ(h.output, "prozess.ausgeführt: Zeitlimit 3000ms überschritten\n" + after);
  unlink(file.c_str());
}

TEST(ProzessTerminal, BackgroundJobAndNoTerminalAreLeftAsTheyWere) {
  // A program that is not its terminal's foreground takes nothing: its child reading the
  // terminal is stopped until the deadline, and the foreground stays where it was.
  Helper h = start({"read x < /dev/tty", 500, true, true});
  finish(h, 20000);
  EXPECT_EQ(h.output,
            "prozess.ausgeführt: Zeitlimit 500ms überschritten\nvordergrund nein\nsignale wie "
            "vorher\ninnen fertig\n" +
                after);
}

TEST(ProzessTerminal, WithoutATerminalSignalsEndTheChildAndThenTheProgram) {
  // The child's group is not the program's, so a signal to the program alone would leave it
  // running. A stopped child gets it too (it is continued).
  const struct {
    int sig;
    const char *vorher;
  } faelle[] = {{SIGINT, ""}, {SIGTERM, ""}, {SIGHUP, ""}, {SIGTERM, "kill -STOP $$; "}};
  for (const auto &f : faelle) {
    std::string file = tempFile();
    // The deadline lies beyond the wait: only the signal can end the child in time.
    Helper n = start({"echo $$ > " + file + "; " + f.vorher + "exec sleep 60", 60000, false});
    pid_t child = childPid(n, file);
    if (*f.vorher != 0)
      for (int i = 0; i < 1000 && child > 0 && stateOf(child) != "T"; ++i) pump(n, 10);
    kill(n.pid, f.sig);
    finish(n, 10000);
    EXPECT_EQ(n.output, "") << strsignal(f.sig) << f.vorher;
    EXPECT_TRUE(WIFSIGNALED(n.status) && WTERMSIG(n.status) == f.sig)
        << strsignal(f.sig) << f.vorher << ": " << n.status;
    if (child > 0) {
      EXPECT_TRUE(gone(child)) << strsignal(f.sig) << f.vorher;
    }
    unlink(file.c_str());
  }
}

TEST(ProzessTerminal, CtrlZStopsTheProgramAndFgGivesTheChildTheTerminalAgain) {
  // Ctrl+Z reaches only the child's group, the terminal's foreground. The shell sees its job
  // stop only when the program stops too, after taking the terminal back; brought back with fg
  // the child has the terminal again and reads it. Continued with bg, the child runs in the
  // background: its read stops it, and the program stops with the same signal, until fg. A
  // shell's kill -TSTP of the job reaches the program alone, which passes it on. The rest of the
  // job (a pipeline's other programs) stops with the program. A program that ignores SIGCHLD
  // follows the stop too (and loses the exit status, as it always has there).
  const std::string gelesen =
      "{\"stdout\": \"gelesen weiter\\n\", \"stderr\": \"\", \"exit_code\": 0}\n" + after;
  const std::string verloren = "prozess.ausgeführt: wait: no child processes\n" + after;
  const struct {
    const char *name;
    bool killTstp;        // kill -TSTP to the job instead of Ctrl+Z
    bool ignoreChld;      // the program ignores SIGCHLD
    bool partner;         // the job has another process
    const char *befehle;  // the shell's answers to the stops, in turn
    int stops[2];
    std::string ausgabe;
  } faelle[] = {
      {"fg", false, false, false, "f", {SIGTSTP}, gelesen},
      {"bg, fg", false, false, false, "bf", {SIGTSTP, SIGTTIN}, gelesen},
      {"kill -TSTP", true, false, false, "f", {SIGTSTP}, gelesen},
      {"pipeline", false, false, true, "f", {SIGTSTP}, gelesen},
      {"SIGCHLD ignored", false, true, false, "f", {SIGTSTP}, verloren},
  };
  for (const auto &f : faelle) {
    std::string file = tempFile();
    Shell sh = startShell({"echo $$ > " + file + "; read x < /dev/tty; echo \"gelesen $x\"", 20000},
                          f.ignoreChld, f.partner);
    pid_t child = 0;
    ShellEnde ende{sh, child};
    child = childPid(sh.h, file);
    if (f.killTstp) ASSERT_EQ(kill(-sh.job, SIGTSTP), 0);
    else ASSERT_EQ(write(sh.h.master, "\x1a", 1), 1);
    for (size_t i = 0; i < strlen(f.befehle); ++i) {
      Meldung m = next(sh, 10000);
      ASSERT_EQ(m.art, 'S') << f.name << i << " (the program did not stop)";
      EXPECT_EQ(m.status, f.stops[i]) << f.name << i;
      // The program took the terminal back; after bg it never had it.
      EXPECT_EQ(m.vordergrund, i == 0 ? sh.job : sh.h.pid) << f.name << i;
      EXPECT_EQ(stateOf(child), "T") << f.name << i;
      if (sh.partner > 0 && i == 0) {
        // Its stop is pending until it runs.
        for (int k = 0; k < 500 && stateOf(sh.partner) != "T"; ++k) pump(sh.h, 10);
        EXPECT_EQ(stateOf(sh.partner), "T") << f.name;
      }
      befehl(sh, f.befehle[i]);
    }
    ASSERT_EQ(write(sh.h.master, "weiter\n", 7), 7);
    Meldung e = next(sh, 10000);
    ASSERT_EQ(e.art, 'E') << f.name;
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << f.name << e.status;
    pump(sh.h, 5000);
    EXPECT_EQ(sh.h.output, f.ausgabe) << f.name;
    unlink(file.c_str());
  }
}

TEST(ProzessTerminal, KillAfterBgEndsTheJobAndLeavesTheShellTheTerminal) {
  // A job stopped and continued with bg runs in the background; the shell's kill ends the child
  // and then the program, and the terminal stays with the shell.
  std::string file = tempFile();
  Shell sh = startShell({"echo $$ > " + file + "; exec sleep 30", 20000});
  pid_t child = 0;
  ShellEnde ende{sh, child};
  child = childPid(sh.h, file);
  ASSERT_EQ(write(sh.h.master, "\x1a", 1), 1);
  ASSERT_EQ(next(sh, 10000).art, 'S');
  befehl(sh, 'b');
  for (int i = 0; i < 1000 && stateOf(child) == "T"; ++i) pump(sh.h, 10);
  EXPECT_NE(stateOf(child), "T");
  ASSERT_EQ(kill(-sh.job, SIGTERM), 0);
  Meldung e = next(sh, 10000);
  ASSERT_EQ(e.art, 'E');
  EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGTERM) << e.status;
  EXPECT_EQ(e.vordergrund, sh.h.pid);
  EXPECT_TRUE(gone(child));
  unlink(file.c_str());
}

TEST(ProzessTerminal, DeadlinePassedWhileStoppedEndsTheChildWhenContinued) {
  std::string file = tempFile();
  Shell sh = startShell({"echo $$ > " + file + "; exec sleep 30", 1000});
  pid_t child = 0;
  ShellEnde ende{sh, child};
  child = childPid(sh.h, file);
  auto t0 = Clock::now();  // the run began before
  ASSERT_EQ(write(sh.h.master, "\x1a", 1), 1);
  Meldung m = next(sh, 10000);
  ASSERT_EQ(m.art, 'S');
  // The deadline passes while the program is stopped; it ends the child once it runs again.
  std::this_thread::sleep_until(t0 + std::chrono::milliseconds(1200));
  befehl(sh, 'f');
  Meldung e = next(sh, 10000);
  ASSERT_EQ(e.art, 'E');
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
  pump(sh.h, 5000);
  EXPECT_EQ(sh.h.output, "prozess.ausgeführt: Zeitlimit 1000ms überschritten\n" + after);
  if (child > 0) {
    EXPECT_TRUE(gone(child));
  }
  unlink(file.c_str());
}
