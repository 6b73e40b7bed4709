// Printing into a pipe whose reader has gone: the write fails like any other and the program
// goes on, while the children it starts get SIGPIPE as the default has it, and a program that
// blocks SIGPIPE itself finds it pending. (tests/programs/sigpipe_fremd: any other SIGPIPE
// still ends the program.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testutil.h"

namespace {

// Runs fn with standard output on a pipe whose reading end is closed.
template <typename F>
void withReaderGone(F fn) {
  int saved = dup(1);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  close(p[0]);
  ASSERT_EQ(dup2(p[1], 1), 1);
  close(p[1]);
  fn();
  dup2(saved, 1);
  close(saved);
}

void printEveryForm() {
  tolvo_sag_int(7);
  tolvo_sag_komma(1.5);
  tolvo_sag_bool(1);
  tolvo_sag_text(tt::text(std::string(1000, 'x')));  // longer than the line buffer
  tolvo_sag_nichts();
  tolvo_sag_list_ganz(tt::ganze({1, 2}));
}

bool sigpipeIn(const sigset_t &s) { return sigismember(&s, SIGPIPE) == 1; }

// Bit SIGPIPE of a mask line of /proc/PID/status ("SigBlk:\t0000000000001000").
bool sigpipeBit(const std::string &status, const std::string &field) {
  size_t at = status.find(field + ":");
  if (at == std::string::npos) return true;
  unsigned long long bits = std::strtoull(status.c_str() + at + field.size() + 1, nullptr, 16);
  return (bits >> (SIGPIPE - 1)) & 1;
}

}  // namespace

TEST(AusgabePipe, PrintingToAPipeWithoutReaderGoesOn) {
  withReaderGone(printEveryForm);
  // Still here, with nothing changed.
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  EXPECT_FALSE(sigpipeIn(mask));
  EXPECT_FALSE(sigpipeIn(pending));
  EXPECT_EQ(tt::takeError(), "");  // printing raises nothing

  // A child started afterwards has SIGPIPE neither blocked nor ignored.
  std::string status = tt::str(tolvo_prozess_ausgabe(
      tt::texts({"sh", "-c", "grep -E '^Sig(Blk|Ign):' /proc/self/status"}), 0, 1, 1, 1));
  EXPECT_EQ(tt::takeError(), "");
  EXPECT_FALSE(sigpipeBit(status, "SigBlk")) << status;
  EXPECT_FALSE(sigpipeBit(status, "SigIgn")) << status;
}

TEST(AusgabePipe, AProgramThatBlocksSigpipeFindsItPending) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  withReaderGone([] { tolvo_sag_int(1); });
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  EXPECT_TRUE(sigpipeIn(mask));
  EXPECT_TRUE(sigpipeIn(pending));
  timespec zero{};
  EXPECT_EQ(sigtimedwait(&pipeSet, nullptr, &zero), SIGPIPE);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(AusgabePipe, AWholeProgramWithItsReaderGoneEndsNormally) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  close(p[0]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string prog = tt::programPath("demo");
  char *argv[] = {prog.data(), nullptr};
  char *envp[] = {const_cast<char *>("TOLVO_GUI_HEADLESS=1"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(p[1]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 0);
}
