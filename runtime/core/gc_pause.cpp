// The collector pause around the building of large results.
#include <gc.h>

#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/reserve.h"

GcBuildPause::GcBuildPause(bool on) : on_(on && !gcStressOn) {
  if (!on_) return;
  gcInitOnce();
  GC_disable();
  gcBuildBegins();
}

GcBuildPause::~GcBuildPause() {
  if (!on_) return;
  gcBuildEnds();
  GC_enable();
}
