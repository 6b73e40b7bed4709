// Helpers of the window tests: they share one X server, so they take turns, and they look at
// windows and pixels through Xlib.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
// The window tests of one X server take turns: centred windows of two tests would cover each
// other, and the pointer is shared.
struct DisplayTurn {
  int fd = -1;
  DisplayTurn() {
    const char *display = std::getenv("DISPLAY");
    std::string path = std::string("/tmp/tolvo-display-test") + (display != nullptr ? display : "");
    fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~DisplayTurn() {
    if (fd >= 0) close(fd);
  }
};

inline int runShell(const std::string &script) {
  pid_t pid;
  std::string s = script;
  char sh[] = "/bin/sh", c[] = "-c";
  char *argv[] = {sh, c, s.data(), nullptr};
  if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline Window findViewable(Display *d, Window w, const char *title) {
  char *name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    bool match = std::strcmp(name, title) == 0;
    XFree(name);
    XWindowAttributes a;
    if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && found == 0; i++) found = findViewable(d, kids[i], title);
    if (kids != nullptr) XFree(kids);
  }
  return found;
}

// The colour at (x, y) of a window as 0xRRGGBB, read back from the server.
inline uint32_t pixelAt(Display *d, Window w, int x, int y) {
  XImage *img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr) return 0xFFFFFFFF;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return static_cast<uint32_t>(p & 0xFFFFFF);
}

// A child program with its stdout read as it comes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  bool start(const std::string &path, const std::string &dir = {}) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) {
      if (std::strncmp(*e, "TOLVO_GUI_HEADLESS=", 19) != 0) envs.push_back(*e);
    }
    std::vector<char *> envp;
    for (auto &s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = path;
    char *argv[] = {prog.data(), nullptr};
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    out = p[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
    return rc == 0;
  }
  void pump() {
    char buf[512];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  }
  bool waitFor(const std::string &s, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pump();
      if (text.find(s) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Exit status, or -1 when the program has not ended in time (it is then killed).
  int wait(int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (bool first = true; first || std::chrono::steady_clock::now() < end; first = false) {
      int st;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        pid = -1;
        pump();
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

// An X server of the test's own (Xvfb on a free display), for a test that takes the server
// away from a program. Stopped when the test ends.
struct OwnXServer {
  pid_t pid = -1;
  std::string display;  // ":N" once started

  bool start() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    // The server writes its display number on descriptor 3 once it takes connections.
    int w = fcntl(p[1], F_DUPFD_CLOEXEC, 10);
    close(p[1]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, w, 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char prog[] = "Xvfb", fdArg[] = "-displayfd", fd[] = "3", screen[] = "-screen", zero[] = "0",
         size[] = "640x480x24", tcp[] = "-nolisten", tcpArg[] = "tcp";
    char *argv[] = {prog, fdArg, fd, screen, zero, size, tcp, tcpArg, nullptr};
    int rc = posix_spawnp(&pid, prog, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(w);
    if (rc != 0) {
      pid = -1;
      close(p[0]);
      return false;
    }
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd pf{p[0], POLLIN, 0};
      if (poll(&pf, 1, 100) <= 0) continue;
      char buf[16];
      ssize_t n = read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(p[0]);
    if (number.find('\n') == std::string::npos) return false;
    display = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~OwnXServer() { stop(); }
};

// The server may still be starting when the first tests run.
inline Display *openDisplay() {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (Display *d = XOpenDisplay(nullptr)) return d;
    if (std::chrono::steady_clock::now() > end) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// What the window manager's close button sends.
inline void requestClose(Display *d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

// The screen of a rectangle of a window, as 0xRRGGBB pixels.
inline std::vector<uint32_t> grabWindow(const char *title, int x0, int y0, int w, int h) {
  std::vector<uint32_t> px;
  Display *d = openDisplay();
  if (d == nullptr) return px;
  Window win = findViewable(d, DefaultRootWindow(d), title);
  if (win != 0) {
    if (XImage *img = XGetImage(d, win, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                AllPlanes, ZPixmap)) {
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
          px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF));
      }
      XDestroyImage(img);
    }
  }
  XCloseDisplay(d);
  return px;
}

inline bool waitPixel(Display *d, Window w, int x, int y, uint32_t want, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (pixelAt(d, w, x, y) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
}  // namespace
