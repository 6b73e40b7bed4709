// The collector pause around the building of large results (core/gc_pause.cpp).
#pragma once

#include "core/invariant.h"

// Holds the collector off for its scope while a result grows record by record: everything made
// meanwhile is part of it, so a collection would find almost nothing to free, while each one
// write-protects the pages still being filled. It ends on every way out of the scope; pauses
// may nest. Under collector stress it keeps collecting, to show that every new record is
// reachable all the same. Never alive while compiled code runs (it may leave by longjmp).
class GcBuildPause {
 public:
  explicit GcBuildPause(bool on = true);
  ~GcBuildPause();
  GcBuildPause(const GcBuildPause &) = delete;
  GcBuildPause &operator=(const GcBuildPause &) = delete;

 private:
  bool on_;
#if TOLVO_ASSERTS
  bool counted_;  // owned by the thread (program_side/owned.h), in the stress build too
#endif
};
