// Readying the heap ahead of a large result.
#pragma once

#include <cstddef>

// Readies about `bytes` of free heap for a result about to be built: the heap grows once by what
// it lacks, and the pages are made present in bulk, ahead of the records that will fill them.
void gcReserve(size_t bytes);

// Makes the pages of a large unscanned block just allocated present in bulk, on huge pages where
// the kernel offers them, before it is written (a file read into it, say). Blocks under 1 MB are
// left alone.
void gcPopulateBlock(void *p, size_t n);

// For a result that grows batch by batch: reserves ahead in steps that grow with what was
// needed so far (up to a bound), so that a large result costs few reserves and a small one
// reserves little.
class GcReserveAhead {
 public:
  // maxStep bounds what one step reserves beyond the need at hand, and so what may be left over.
  explicit GcReserveAhead(size_t maxStep = size_t{32} << 20) : maxStep_(maxStep) {}
  void need(size_t bytes);

 private:
  size_t maxStep_, left_ = 0, total_ = 0;
};
