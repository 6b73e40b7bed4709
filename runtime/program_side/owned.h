// What the calling thread owns of the runtime, counted in every build but Release, so that the
// closure adapters can check the longjmp rule: compiled code may leave by longjmp, so while it
// runs the runtime holds no pin scope, no build pause and no guiMu. Kept on the program side,
// where the adapters are; the runtime's owners count themselves in and out.
#pragma once

#include "core/invariant.h"

struct RtOwned {
  int pins;    // GcPinScope
  int pauses;  // GcBuildPause
  int gui;     // guiMu
};
// Plain TLS (no constructor, no wrapper call), shared with libtolvo.so by symbol. Release
// defines neither of these.
extern __thread RtOwned rtOwned;

#if TOLVO_ASSERTS
#define RT_OWNED_ADD(field, n) (rtOwned.field += (n))
#else
#define RT_OWNED_ADD(field, n) ((void)0)
#endif

// Writes one line naming what the thread holds and aborts; called only when something is held.
[[noreturn]] void rtOwnedFail();
// Before the runtime calls compiled code: ends the process if the thread owns anything.
inline void rtOwnsNothing() {
#if TOLVO_ASSERTS
  if ((rtOwned.pins | rtOwned.pauses | rtOwned.gui) != 0) rtOwnedFail();
#endif
}
