// The collector pause around the building of large results.
#include <gc.h>

#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/reserve.h"

#ifdef TOLVO_GC_STRESS
GcBuildPause::GcBuildPause(bool) : on_(false) {}
#else
GcBuildPause::GcBuildPause(bool on) : on_(on) {
  if (!on_) return;
  gcInitOnce();
  GC_disable();
  gcBuildBegins();
}
#endif

GcBuildPause::~GcBuildPause() {
  if (!on_) return;
  gcBuildEnds();
  GC_enable();
}
