// The collector pause around the building of large results.
#include <gc.h>

#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/reserve.h"
#include "program_side/owned.h"

// Under collector stress on_ is false, so nothing pauses, yet counted_ still follows the request,
// so the thread's pause count stays balanced.
GcBuildPause::GcBuildPause(bool on) : on_(on && !gcStressOn) {
#if TOLVO_ASSERTS
  counted_ = on;
  if (on) RT_OWNED_ADD(pauses, 1);
#endif
  if (!on_) return;
  gcInitOnce();
  GC_disable();
  gcBuildBegins();
}

GcBuildPause::~GcBuildPause() {
#if TOLVO_ASSERTS
  if (counted_) RT_OWNED_ADD(pauses, -1);
#endif
  if (!on_) return;
  // The steps run in the reverse order of the constructor's: the build ends before collection is
  // enabled again.
  gcBuildEnds();
  GC_enable();
}
