// Reads and whole writes on file descriptors, shared by printing, files, archives and images.
#include "core/fdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <csignal>
#include <mutex>

namespace {
// A write into a pipe whose reader has gone raises SIGPIPE, and one past RLIMIT_FSIZE raises
// SIGXFSZ; by default both end the program, where the write is to fail like any other.
// Blocking the signals around each write costs two system calls (a print to /dev/null went
// from 1.8 to 5 us); ignoring them would be inherited by every child. So while a runtime write
// runs, this thread's flag is set, and the handler drops the signal such a write raises in its
// own thread. Any other one does what the default does. A handler, unlike an ignored signal,
// is reset to the default in every program the process starts.
__attribute__((tls_model("initial-exec"))) thread_local volatile sig_atomic_t fdWriting = 0;
std::once_flag fdSignalsOnce;
std::atomic<int> brokenWatched[4] = {-1, -1, -1, -1};

// Whether a watched socket has hung up; poll is safe in a signal handler.
bool watchedHungUp() {
  for (std::atomic<int> &w : brokenWatched) {
    pollfd p{w.load(std::memory_order_relaxed), 0, 0};
    if (p.fd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0) return true;
  }
  return false;
}

void fdWriteSignal(int sig, siginfo_t *info, void *) {
  // The kernel sends a writer's signal as the writer's own.
  bool ownWrite = info->si_code == SI_USER && info->si_pid == getpid();
  if (ownWrite && (fdWriting || (sig == SIGPIPE && watchedHungUp()))) return;
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns, and does what the default does
}

// Only over the default: a disposition the program chose stays.
void fdInstall(int sig) {
  struct sigaction now {};
  if (sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
      now.sa_handler != SIG_DFL)
    return;
  struct sigaction sa {};
  sa.sa_sigaction = fdWriteSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void fdInstallSignals() {
  fdInstall(SIGPIPE);
  fdInstall(SIGXFSZ);
}

template <typename Write>
int fdWriteLoop(std::string_view s, Write write) {
  std::call_once(fdSignalsOnce, fdInstallSignals);
  fdWriting = 1;
  int err = 0;
  for (size_t done = 0; done < s.size();) {
    ssize_t n = write(s.data() + done, s.size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  fdWriting = 0;
  return err;
}
}  // namespace

void fdDropPipeSignalWhenBroken(int fd) {
  std::call_once(fdSignalsOnce, fdInstallSignals);
  for (std::atomic<int> &w : brokenWatched) {
    int none = -1;
    if (w.load() == fd || w.compare_exchange_strong(none, fd)) return;
  }
}

int fdWriteAll(int fd, std::string_view s) {
  return fdWriteLoop(s, [fd](const char *p, size_t n, size_t) { return ::write(fd, p, n); });
}

int fdWriteAllAt(int fd, std::string_view s, off_t at) {
  return fdWriteLoop(s, [fd, at](const char *p, size_t n, size_t done) {
    return ::pwrite(fd, p, n, at + static_cast<off_t>(done));
  });
}

ssize_t fdRead(int fd, void *buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t fdReadAt(int fd, void *buf, size_t n, off_t at) {
  for (;;) {
    ssize_t r = ::pread(fd, buf, n, at);
    if (r >= 0 || errno != EINTR) return r;
  }
}
