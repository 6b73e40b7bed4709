/*
 * Supports the tests with child processes, memory limits and test files. runProgram starts a built
 * test program with its environment merged over this process's, writes its whole standard input,
 * then gathers stdout and stderr with poll until both close, and reaps the status. capAddressSpace
 * and softCapAddressSpace measure VmSize from /proc/self/status and set RLIMIT_AS above it.
 * inCappedChild forks, caps the child, runs the function there and sends its text back through a
 * pipe under a deadline. symlinkAs drops to another uid in a fork, and wavHeader and writeToneWav
 * build little-endian WAV data.
 */
#include "testutil.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

extern char **environ;

namespace tt {

std::string programPath(const std::string &name) {
  return std::string(TOLVO_TEST_BINARY_DIR) + "/prog_" + name;
}

RunResult runProgram(const std::string &path, const std::vector<std::string> &env,
                     const std::string &input, const std::vector<std::string> &args) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the child from inheriting the parent's pipe ends besides its dup2 copies; an
  // inherited write end of out or err would hold the pipe open, and the reads below would never
  // see end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);

  std::vector<std::string> envs;
  // Inherited entries are dropped when an override has the same name up to and including '=', so
  // "A=1" replaces "A=x" but leaves "AB=x".
  for (char **e = environ; *e; ++e) {
    std::string s = *e;
    bool overridden = false;
    for (auto &x : env)
      if (s.substr(0, s.find('=') + 1) == x.substr(0, x.find('=') + 1)) overridden = true;
    if (!overridden) envs.push_back(s);
  }
  for (auto &x : env) envs.push_back(x);
  std::vector<char *> envp;
  for (auto &s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawn takes non-const char pointers, so the path and arguments are copied into strings
  // this function owns.
  std::string p = path;
  std::vector<std::string> argStore = args;
  std::vector<char *> argv{p.data()};
  for (auto &a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, p.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes the child's ends so that its reads reach end of file once the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult r;
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return r;
  }
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too: a closed pipe is then read, read returns 0, and the descriptor is
      // closed and taken out of the poll set.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st;
  waitpid(pid, &st, 0);
  // A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

namespace {
// The bytes of address space the process has mapped; 0 when it cannot be read.
size_t addressSpaceInUse() {
  size_t now = 0;
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmSize:", 0) == 0) now = std::stoull(line.substr(7)) * 1024;
  return now;
}
}  // namespace

bool capAddressSpace(size_t room) {
  size_t now = addressSpaceInUse();
  rlimit cap{};
  // Soft and hard limits are set alike; a process without privilege cannot raise its hard limit
  // again once lowered.
  cap.rlim_cur = cap.rlim_max = now + room;
  // The && skips setrlimit when the size could not be read.
  return now != 0 && setrlimit(RLIMIT_AS, &cap) == 0;
}

bool softCapAddressSpace(size_t room) {
  rlimit lim{};
  if (getrlimit(RLIMIT_AS, &lim) != 0) return false;
  size_t now = addressSpaceInUse();
  // Room 0 lifts the soft limit back to the hard one; std::min keeps soft at or below hard, as
  // setrlimit requires.
  lim.rlim_cur = room == 0 ? lim.rlim_max : std::min<rlim_t>(now + room, lim.rlim_max);
  return now != 0 && setrlimit(RLIMIT_AS, &lim) == 0;
}

std::string inCappedChild(size_t room, int ms, const std::function<std::string()> &fn) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    close(fds[0]);
    // A failed cap shows up to the parent as "exit status 3".
    if (!capAddressSpace(room)) _exit(3);
    // Nothing may leave this frame: the test framework would go on in the child.
    try {
      std::string out = fn();
      // A short write gives exit 4 and any exception exit 5; _exit skips exit handlers inherited
      // from the parent.
      if (write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(4);
    } catch (...) {
      _exit(5);
    }
    _exit(0);
  }
  close(fds[1]);
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  std::string out;
  char buf[4096];
  pollfd p{fds[0], POLLIN, 0};
  bool late = false;
  for (;;) {
    // The deadline is checked on every round, and the 50 ms poll timeout keeps rounds from waiting
    // longer than that.
    if (ms > 0 && elapsed() >= ms) {
      late = true;
      break;
    }
    int r = poll(&p, 1, 50);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0 || (p.revents & (POLLIN | POLLHUP)) == 0) continue;
    ssize_t n = read(fds[0], buf, sizeof buf);
    // Zero means the child closed its write end, normally by exiting.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Only a late child is killed; either way waitpid reaps it, retrying on EINTR.
  if (late) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "exit status " + std::to_string(WEXITSTATUS(status));
  return out;
}

bool symlinkAs(unsigned uid, const std::string &target, const std::string &link) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Groups go first, then the gid, then the uid: once setuid gives up root, the group changes
    // would no longer be allowed.
    bool ok = setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0 &&
              symlink(target.c_str(), link.c_str()) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
void putLittle(std::string &d, uint32_t v, int bytes) {
  // Appends the low byte first: putLittle(d, 0x1234, 2) appends 0x34, then 0x12.
  for (int i = 0; i < bytes; ++i) d += static_cast<char>((v >> (8 * i)) & 0xff);
}
}  // namespace

std::string wavHeader(uint32_t rate, uint16_t bits, uint32_t dataBytes, uint16_t format) {
  std::string d = "RIFF";
  // 36 plus the data size is the 44-byte header less the 8 bytes of "RIFF" and this size field.
  putLittle(d, 36 + dataBytes, 4);
  d += "WAVEfmt ";
  // The fmt chunk holds its size of 16, the format, one channel and the sample rate.
  putLittle(d, 16, 4), putLittle(d, format, 2), putLittle(d, 1, 2), putLittle(d, rate, 4);
  // Byte rate and block align for one channel: 8000 Hz at 16 bits gives 16000 bytes per second and
  // 2 bytes per block.
  putLittle(d, rate * bits / 8, 4), putLittle(d, bits / 8, 2), putLittle(d, bits, 2);
  d += "data";
  putLittle(d, dataBytes, 4);
  return d;
}

void writeToneWav(const std::string &path, uint32_t n, uint32_t rate) {
  std::string d = wavHeader(rate, 16, 2 * n);
  // Each sample is below 20000, so it fits in 16 bits without a sign: i = 21 gives 20937 % 20000 =
  // 937.
  for (uint32_t i = 0; i < n; ++i) putLittle(d, (i * 997) % 20000, 2);
  // The temporary stream writes the data and closes the file at the end of the statement.
  std::ofstream(path, std::ios::binary) << d;
}

}  // namespace tt
