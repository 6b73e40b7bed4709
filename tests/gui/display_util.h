// Helpers of the window tests: they share one X server, so they take turns, and they look at
// windows and pixels through Xlib.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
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
}  // namespace
