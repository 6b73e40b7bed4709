// The characters of key presses whose keys the X server's keyboard map changed while we ran.
//
// GLFW translates a press with Xlib, and Xlib fetches a changed map only when it looks the
// press up. A tool that gives a spare key a character for one press and takes it back right
// after (xdotool types so what the map lacks; a layout switch changes many keys) has often put
// the key back by then, when the loop was busy: the character is lost, or is another one.
// So a thread of our own, on a second connection to the server, fetches the map as soon as the
// server announces a change and translates each press on our windows with the map of that
// moment. For a key whose map has changed since the start the window takes these characters
// instead of GLFW's; the others, with GLFW's input method and compose handling, stay GLFW's.
//
// The server numbers what it sends a connection by the last request of that connection it had
// read, so a change notice numbered before our fetch is in the fetched map and one numbered
// after is not. A press that came between a notice and a later change already in the map we
// hold had a map we never saw: it types nothing rather than a wrong character.
#include "core/fdio.h"
#include "gui/tk/native.h"

#include <GLFW/glfw3.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// GLFW's native access on X11, declared here as glfw3native.h would, which also wants the
// RandR headers.
extern "C" Display *glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow *window);

// libX11's own conversion of a keysym to its code point (0 for none), the one its text lookup
// uses; it has no public declaration.
extern "C" unsigned int KeySymToUcs4(KeySym keysym);

namespace tk {
namespace {
constexpr size_t maxPresses = 256;  // presses GLFW never reported are dropped beyond this
constexpr auto syncWait = std::chrono::milliseconds(200);

struct Press {
  ::Window window;
  unsigned keycode;
  bool ours;  // the key's map changed since the start: these characters stand, not GLFW's
  int count;
  uint32_t chars[2];
};

struct Watch {
  Display *dpy = nullptr;
  int xkbEvent = 0;
  int wake[2] = {-1, -1};  // the main thread wakes the thread: a window to watch, a sync

  std::mutex mu;  // guards the three below
  std::condition_variable synced;
  std::deque<Press> presses;  // translated presses GLFW has not reported yet, in server order
  uint64_t syncAsked = 0, syncDone = 0;

  // The thread's own.
  XkbDescPtr map = nullptr;
  unsigned long mapSerial = 0;  // the request that fetched it
  int noticesAhead = 0;         // queued change notices the map already holds
  std::bitset<256> changed;     // keys whose map changed since the start
};

Watch *watch = nullptr;  // made with the first window, then the thread's and the main thread's

bool isMapNotice(const XEvent &e, int xkbEvent) {
  if (e.type != xkbEvent) return false;
  int kind = reinterpret_cast<const XkbEvent &>(e).any.xkb_type;
  return kind == XkbMapNotify || kind == XkbNewKeyboardNotify;
}

// Marks the keys a notice names as changed.
void markNamed(Watch *w, const XEvent &e) {
  const auto &x = reinterpret_cast<const XkbEvent &>(e);
  if (x.any.xkb_type != XkbMapNotify) {
    w->changed.set();
    return;
  }
  int first = x.map.first_key_sym, n = x.map.num_key_syms;
  for (int k = std::max(first, 0); k < first + n && k < 256; k++) w->changed.set(k);
}

Bool countNoticesAhead(Display *, XEvent *e, XPointer arg) {
  auto *w = reinterpret_cast<Watch *>(arg);
  if (isMapNotice(*e, w->xkbEvent) && e->xany.serial < w->mapSerial) {
    w->noticesAhead++;
    markNamed(w, *e);
  }
  return False;
}

bool sameType(const XkbKeyTypeRec &a, const XkbKeyTypeRec &b) {
  if (a.mods.mask != b.mods.mask || a.num_levels != b.num_levels || a.map_count != b.map_count)
    return false;
  for (int i = 0; i < a.map_count; i++) {
    const XkbKTMapEntryRec &x = a.map[i], &y = b.map[i];
    if (x.active != y.active || x.level != y.level || x.mods.mask != y.mods.mask) return false;
  }
  return true;
}

// Whether key k types the same with both maps.
bool sameKey(XkbDescPtr a, XkbDescPtr b, int k) {
  auto syms = [k](XkbDescPtr m) {
    return k >= m->min_key_code && k <= m->max_key_code ? XkbKeyNumSyms(m, k) : 0;
  };
  int n = syms(a);
  if (n != syms(b)) return false;
  if (n == 0) return true;
  if (XkbKeyGroupInfo(a, k) != XkbKeyGroupInfo(b, k) ||
      XkbKeyGroupsWidth(a, k) != XkbKeyGroupsWidth(b, k))
    return false;
  for (int g = 0; g < XkbKeyNumGroups(a, k); g++) {
    if (!sameType(*XkbKeyKeyType(a, k, g), *XkbKeyKeyType(b, k, g))) return false;
  }
  return std::equal(XkbKeySymsPtr(a, k), XkbKeySymsPtr(a, k) + n, XkbKeySymsPtr(b, k));
}

void fetchMap(Watch *w) {
  w->mapSerial = NextRequest(w->dpy);
  XkbDescPtr old = w->map;
  w->map = XkbGetMap(w->dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  // A layout switch names every key, though most type as before: those stay GLFW's.
  if (old != nullptr && w->map != nullptr) {
    for (int k = 0; k < 256; k++) {
      if (!sameKey(old, w->map, k)) w->changed.set(k);
    }
  }
  if (old != nullptr) XkbFreeKeyboard(old, 0, True);
  // Changes the server made before it answered are in the map, though their notices, queued
  // now, come after presses that had the map before them.
  w->noticesAhead = 0;
  XEvent none;
  XCheckIfEvent(w->dpy, &none, countNoticesAhead, reinterpret_cast<XPointer>(w));
}

void noteChange(Watch *w, const XEvent &e) {
  if (e.xany.serial < w->mapSerial) {
    // Already in the map we hold: the map between we never saw.
    markNamed(w, e);
    if (w->noticesAhead > 0) w->noticesAhead--;
    return;
  }
  fetchMap(w);
  if (w->noticesAhead > 0 || w->map == nullptr) markNamed(w, e);
}

// What a press types with the map of its moment, as GLFW would: nothing while Control or Alt
// is held, no control characters.
void translate(Watch *w, const XKeyEvent &k, Press &p) {
  if (w->map == nullptr || w->noticesAhead > 0 || (k.state & (ControlMask | Mod1Mask)) != 0) return;
  unsigned consumed = 0;
  KeySym sym = NoSymbol;
  if (!XkbTranslateKeyCode(w->map, static_cast<KeyCode>(k.keycode), k.state, &consumed, &sym) ||
      sym == NoSymbol)
    return;
  if ((k.state & LockMask) != 0 && (consumed & LockMask) == 0) {
    KeySym lower, upper;
    XConvertCase(sym, &lower, &upper);
    sym = upper;
  }
  uint32_t c = KeySymToUcs4(sym);
  if (c < 32 || (c >= 127 && c < 160)) return;
  p.chars[p.count++] = c;
}

void notePress(Watch *w, const XKeyEvent &k) {
  Press p{k.window, k.keycode, k.keycode < 256 && w->changed.test(k.keycode), 0, {}};
  if (p.ours) translate(w, k, p);
  std::lock_guard<std::mutex> lock(w->mu);
  if (w->presses.size() >= maxPresses) w->presses.pop_front();
  w->presses.push_back(p);
}

void watchLoop(Watch *w) {
  for (;;) {
    pollfd fds[2] = {{ConnectionNumber(w->dpy), POLLIN, 0}, {w->wake[0], POLLIN, 0}};
    // The main thread's requests may have read events into the queue without waking us.
    if (XEventsQueued(w->dpy, QueuedAlready) == 0 && poll(fds, 2, -1) < 0) continue;
    uint64_t asked = 0;
    if (fds[1].revents != 0) {
      char buf[64];
      while (read(w->wake[0], buf, sizeof buf) > 0) {
      }
      std::lock_guard<std::mutex> lock(w->mu);
      asked = w->syncAsked;
    }
    // Every press the main thread has seen was sent to us before the server answers this.
    if (asked > 0) XSync(w->dpy, False);
    while (XPending(w->dpy) > 0) {
      XEvent e;
      XNextEvent(w->dpy, &e);
      if (isMapNotice(e, w->xkbEvent)) {
        noteChange(w, e);
      } else if (e.type == KeyPress) {
        notePress(w, e.xkey);
      }
    }
    if (asked > 0) {
      std::lock_guard<std::mutex> lock(w->mu);
      w->syncDone = std::max(w->syncDone, asked);
      w->synced.notify_all();
    }
  }
}

void wakeWatch() {
  char c = 1;
  ssize_t r = write(watch->wake[1], &c, 1);
  (void)r;  // a full pipe wakes the thread as well
}

// Opens the second connection and starts the thread; null when the server has no keyboard
// extension or the thread cannot start, and GLFW's characters are all there is.
Watch *startWatch() {
  Display *glfwDisplay = glfwGetX11Display();
  if (glfwDisplay == nullptr) return nullptr;
  // A server that drops us shows first to a write as often as to a read.
  fdDropPipeSignalWhenBroken(ConnectionNumber(glfwDisplay));
  Display *d = XOpenDisplay(DisplayString(glfwDisplay));
  if (d == nullptr) return nullptr;
  int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
  auto *w = new Watch();
  w->dpy = d;
  if (!XkbQueryExtension(d, &op, &w->xkbEvent, &err, &major, &minor) ||
      pipe2(w->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    XCloseDisplay(d);
    delete w;
    return nullptr;
  }
  unsigned notices = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
  XkbSelectEvents(d, XkbUseCoreKbd, notices, notices);
  fetchMap(w);
  try {
    std::thread(watchLoop, w).detach();
  } catch (...) {
    XCloseDisplay(d);
    close(w->wake[0]);
    close(w->wake[1]);
    delete w;
    return nullptr;
  }
  fdDropPipeSignalWhenBroken(ConnectionNumber(d));  // kept open from here on
  return w;
}
}  // namespace

void keymapWatch(GLFWwindow *gw) {
  static bool tried = false;
  if (!tried) {
    tried = true;
    watch = startWatch();
  }
  if (watch == nullptr) return;
  // Done here while the window surely exists, so that no request of the thread can name a
  // window already gone; the sync lets the key presses come only to a window selected.
  XSelectInput(watch->dpy, glfwGetX11Window(gw), KeyPressMask);
  XSync(watch->dpy, False);
  wakeWatch();
}

bool keymapTyped(GLFWwindow *gw, int scancode, uint32_t *chars, int *count) {
  *count = 0;
  if (watch == nullptr) return false;
  ::Window xw = glfwGetX11Window(gw);
  auto key = static_cast<unsigned>(scancode);
  std::unique_lock<std::mutex> lock(watch->mu);
  for (int round = 0;; round++) {
    auto &q = watch->presses;
    auto it = std::find_if(q.begin(), q.end(),
                           [&](const Press &p) { return p.window == xw && p.keycode == key; });
    if (it != q.end()) {
      // Presses before it are ones GLFW passed over without a report.
      Press p = *it;
      q.erase(q.begin(), it + 1);
      for (int i = 0; i < p.count; i++) chars[i] = p.chars[i];
      *count = p.count;
      return p.ours;
    }
    if (round > 0) return false;
    // The thread has not read this press yet: after a sync with the server it has, unless it
    // never will (a press from before the window was watched).
    uint64_t want = ++watch->syncAsked;
    lock.unlock();
    wakeWatch();
    lock.lock();
    watch->synced.wait_for(lock, syncWait, [&] { return watch->syncDone >= want; });
  }
}

}  // namespace tk
