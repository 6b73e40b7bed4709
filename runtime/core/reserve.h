// Readying the heap ahead of a large result.
#pragma once

#include <cstddef>

// Readies about `bytes` of free heap for a result about to be built: the heap grows once by what
// it lacks, and the pages are made present in bulk, ahead of the records that will fill them.
void gcReserve(size_t bytes);

// For a result that grows batch by batch: reserves ahead in steps that grow with what was
// needed so far (up to a bound), so that a large result costs few reserves and a small one
// reserves little.
class GcReserveAhead {
 public:
  void need(size_t bytes);

 private:
  size_t left_ = 0, total_ = 0;
};
