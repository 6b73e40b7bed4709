// A GUI program whose X server goes away while it idles ends with status 1 and one line on
// stderr, whichever of its two connections notices: the server killed (both at once), or the
// server closing one of them alone, the loop's (which owns the windows) or the keyboard map
// thread's. Each run has a server of its own.
// Covers gui/tk/xconnection.cpp.
#include <gtest/gtest.h>

#include <thread>

#include "../display_util.h"
#include "testutil.h"

namespace {
using Clock = std::chrono::steady_clock;

enum class Cut { server, loopConnection, keymapConnection };

int ignoreXError(Display *, XErrorEvent *) { return 0; }

// A server of Xvfb's default size numbers the resources of client k from k << 21.
constexpr XID clientBits = ~XID{0x1FFFFF};

// The client that is neither ours nor the window's owner: the program's second connection.
XID otherClient(Display *d, Window programWindow) {
  XID ours = XAllocID(d) & clientBits, owner = programWindow & clientBits;
  for (XID k = 1; k < 16; k++) {
    XID base = k << 21;
    if (base != ours && base != owner) return base;
  }
  return 0;
}

// Runs the two-window program on a server of its own, cuts as told once its window shows, and
// returns how the program ended (killed after 20 s at the latest).
tt::RunResult runAndCut(Cut cut) {
  tt::RunResult r;
  OwnXServer x;
  if (!x.start()) {
    ADD_FAILURE() << "Xvfb did not start";
    return r;
  }
  Display *d = XOpenDisplay(x.display.c_str());
  if (d == nullptr) {
    ADD_FAILURE() << "no connection to " << x.display;
    return r;
  }
  XSetErrorHandler(ignoreXError);
  std::thread run([&] {
    r = tt::runProgram("/usr/bin/timeout", {"DISPLAY=" + x.display, "TOLVO_GUI_HEADLESS=0"}, {},
                       {"-s", "KILL", "20", tt::programPath("gui_fenster")});
  });
  Window w = 0;
  for (auto end = Clock::now() + std::chrono::seconds(10); w == 0 && Clock::now() < end;) {
    w = findViewable(d, DefaultRootWindow(d), "Erstes Fenster");
    if (w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(w, 0u) << "the window never showed";
  if (w != 0 && cut != Cut::server) {
    XKillClient(d, cut == Cut::loopConnection ? w : otherClient(d, w));
    XSync(d, False);
  }
  // Our own connection goes before the server does: Xlib would end this process too.
  XCloseDisplay(d);
  if (w == 0 || cut == Cut::server) x.stop();
  run.join();
  return r;
}

TEST(GuiXConnectionDisplay, ProgramWhoseServerGoesAwayEndsWithOneLine) {
  if (runShell("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "no Xvfb";
  struct Case {
    const char *name;
    Cut cut;
  } cases[] = {
      {"server killed", Cut::server},
      {"loop's connection closed", Cut::loopConnection},
      {"keyboard map's connection closed", Cut::keymapConnection},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tt::RunResult r = runAndCut(c.cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvo: gui: Verbindung zur Anzeige verloren\n");
    EXPECT_EQ(r.out, "1\n2\n");
  }
}

}  // namespace
