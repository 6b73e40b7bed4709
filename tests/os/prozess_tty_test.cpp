// A child process on the program's terminal: it is the terminal's foreground while it runs (it
// can read a password, Ctrl+C reaches it), signals that reach the program are passed on to it,
// and the terminal, its modes and the program's handlers come back afterwards, also after a
// deadline or a failed start. A background job and a program without a terminal are left as
// they were. The program side is tests/programs/prozess_tty, the leader of a new session on a
// pseudo-terminal.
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
