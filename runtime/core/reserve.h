// Readying the heap ahead of a large result.
#pragma once

#include <cstddef>

// Readies about `bytes` of free heap for a result about to be built: the heap grows once by what
// it lacks, and the pages are made present in bulk, ahead of the records that will fill them.
// Inside a build pause this is done by helper threads while the build goes on (the pause stops
// them when it ends); outside one, before this returns.
void gcReserve(size_t bytes);

// Kept by GcBuildPause on its thread: the outermost pause's end stops the helpers. The end
// runs in a destructor, also while a failed allocation unwinds, so it allocates nothing.
void gcBuildBegins();
void gcBuildEnds() noexcept;
// Whether a build pause holds on this thread (its reserve has readied the room ahead).
bool gcInBuild();

// Makes the pages of a large unscanned block just allocated present in bulk, on huge pages where
// the kernel offers them, before it is written (a file read into it, say). Blocks under 1 MB are
// left alone.
void gcPopulateBlock(void *p, size_t n);

// For a result that grows batch by batch: reserves ahead in steps that grow with what was
// needed so far (up to a bound), so that a large result costs few reserves and a small one
// reserves little. The next step is reserved while half of the last one is still free, so that
// its pages are being readied before the build reaches them.
class GcReserveAhead {
 public:
  // maxStep bounds one step, and so what may be left over: one and a half steps at most.
  explicit GcReserveAhead(size_t maxStep = size_t{32} << 20) : maxStep_(maxStep) {}
  void need(size_t bytes);

 private:
  size_t maxStep_, left_ = 0, total_ = 0;
};
