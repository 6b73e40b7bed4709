// Reads and whole writes on descriptors: interrupted and short writes are carried on, and a
// write past the file size limit fails with EFBIG while any other SIGXFSZ still ends the
// program, as the default has it, and the children the program starts get it at the default.
// Covers core/fdio.cpp (the pipe side: tests/core/ausgabe_pipe_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/fdio.h"
#include "testutil.h"
#include "tolvo/prozess.h"

namespace {
void onSignal(int) {}

// Bit sig of a mask line of /proc/PID/status ("SigIgn:\t0000000000001000").
bool bitOf(const std::string &status, const std::string &field, int sig) {
  size_t at = status.find(field + ":");
  if (at == std::string::npos) return true;
  unsigned long long bits = std::strtoull(status.c_str() + at + field.size() + 1, nullptr, 16);
  return (bits >> (sig - 1)) & 1;
}
}  // namespace

// A writer blocked on a full pipe is interrupted again and again by a handler without
// SA_RESTART: every byte still arrives once, in order.
TEST(FdIo, InterruptedAndShortWritesAreCarriedOn) {
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  std::string data(4 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = fdRead(p[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
  });
  std::atomic<bool> done{false};
  pthread_t writer = pthread_self();
  std::thread interrupter([&] {
    while (!done) pthread_kill(writer, SIGUSR1);
  });
  EXPECT_EQ(fdWriteAll(p[1], data), 0);
  done = true;
  interrupter.join();
  close(p[1]);
  reader.join();
  close(p[0]);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
}

TEST(FdIo, WritesAtAnOffsetLeaveTheDescriptorsOwn) {
  char path[] = "/tmp/tolvo-fdio-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  ASSERT_EQ(fdWriteAll(fd, "abcdef"), 0);
  ASSERT_EQ(fdWriteAllAt(fd, "XY", 2), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6);
  char buf[8] = {};
  EXPECT_EQ(fdReadAt(fd, buf, sizeof buf, 0), 6);
  EXPECT_EQ(std::string(buf), "abXYef");
  close(fd);
}

TEST(FdIo, OnlyTheSizeLimitOfAWriteIsTurnedIntoItsError) {
  std::string run = tt::inCappedChild(size_t{64} << 20, 20000, [] {
    struct rlimit small = {4096, 4096};
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0 || fdWriteAll(fd, "x") != 0)
      return std::string("no limit");
    // The signal from anywhere else does what the default does.
    kill(getpid(), SIGXFSZ);
    return std::string("still running");
  });
  EXPECT_EQ(run, "ended by signal " + std::to_string(SIGXFSZ));

  std::string limited = tt::inCappedChild(size_t{64} << 20, 20000, [] {
    char path[] = "/tmp/tolvo-fdio-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return std::string("no file");
    unlink(path);
    struct rlimit small = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
    int e = fdWriteAll(fd, std::string(10000, 'x'));
    return std::to_string(e == EFBIG) + " " + std::to_string(lseek(fd, 0, SEEK_END));
  });
  EXPECT_EQ(limited, "1 4096");

  // A child started afterwards has SIGXFSZ neither blocked nor ignored.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(fdWriteAll(null, "x"), 0);
  close(null);
  std::string status = tt::str(tolvo_prozess_ausgabe(
      tt::texts({"sh", "-c", "grep -E '^Sig(Blk|Ign):' /proc/self/status"}), 0, 1, 1, 1));
  EXPECT_EQ(tt::takeError(), "");
  EXPECT_FALSE(bitOf(status, "SigBlk", SIGXFSZ)) << status;
  EXPECT_FALSE(bitOf(status, "SigIgn", SIGXFSZ)) << status;
}
