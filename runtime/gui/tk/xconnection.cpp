// The end of a program whose X server has gone away (killed, or the remote connection dropped).
//
// Xlib calls one handler, the process's, when any of its connections breaks, and the handler
// must not return. Its default prints a line and calls exit, and both of our connections (the
// loop's and the keyboard map thread's) notice at about the same time: two threads in exit at
// once crashed in the exit handlers. Ours writes one line for the first and ends the process
// at once; a second connection that notices meanwhile waits for that end.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

#include "core/ausgabe.h"
#include "gui/tk/native.h"

namespace tk {
namespace {
std::atomic<bool> displayLost{false};

int onDisplayLost(Display *) {
  if (!displayLost.exchange(true)) {
    writeAllFd(2, "tolvo: gui: Verbindung zur Anzeige verloren\n");
    _exit(1);
  }
  for (;;) pause();
}
}  // namespace

void nativeEndWithDisplay() { XSetIOErrorHandler(onDisplayLost); }

}  // namespace tk
