// Small records taken from runs of collector blocks, and the watch on the memory mappings that
// the collector's write tracking makes.
#pragma once

#include <atomic>
#include <cstddef>

// Called once by the collector's start-up, before incremental mode is switched on.
void gcRunsStart();

// A record of n bytes, scanned (zero-filled) or not, from the calling thread's runs; null when
// the collector gives none. Only on the thread gcOnRunThread() accepts; any other allocates
// from the collector directly.
void *gcRunTake(bool scanned, size_t n);
bool gcOnRunThread();
// Whether n bytes is a record size that runs serve.
bool gcRunServes(size_t n);
// The size of the block that a record of n bytes gets (GC_size): above 2 KB the runs give whole
// 4 KB blocks.
size_t gcRunRoom(size_t n);

// Set while the mappings are due to be counted, or while records are refused: the one word
// that every allocation reads, so that the watch costs it no call.
extern std::atomic<bool> gcMapAttention __attribute__((visibility("hidden")));
bool gcMappingsCheck();
// False when no record may be made: the process is so close to the kernel's limit of memory
// mappings that the collector's next protection change could fail (and end the process).
// Counts the mappings now and then, collecting first where that merges them.
inline bool gcMappingsAllow() {
  return !gcMapAttention.load(std::memory_order_relaxed) || gcMappingsCheck();
}
// Counts bytes of records made outside the runs towards the next count of the mappings.
void gcMappingsNoteBytes(size_t n);
