// The collector (core/heap.cpp): allocation, the exact record-start test, the pin cell and
// the reachability of handles held in a frame.
#pragma once

#include <cstddef>
#include <cstdint>

// Collector stress, set at load when TOLVO_GC_STRESS is exactly "1": a collection before every
// record allocation, no build pauses, and small batches where a reader builds in batches, so
// that a record the runtime holds only in its own memory is collected at once and the fault
// shows. A test switch; never changes after load. Hidden, so the allocation path reads it
// directly rather than through the GOT.
extern bool gcStressOn __attribute__((visibility("hidden")));

// Also called before the runtime starts any thread: switching incremental mode on while a
// thread of ours already runs faults (compiled code may have started the collector itself).
void gcInitOnce();
// Scanned, zero-filled block. The three allocations throw std::bad_alloc when the collector
// has no memory: the call then ends at the library's boundary (core/boundary.h) with its
// neutral result, whatever it had made so far, so that no result is ever returned half made.
void *gcAllocScanned(size_t n);
// Unscanned block, not zero-filled.
void *gcAllocAtomic(size_t n);
// Scanned block the collector never reclaims.
void *gcAllocUncollectable(size_t n);
// The same two kinds as null when there is no memory, for the few that must go on without it.
void *gcAllocScannedOrNull(size_t n) noexcept;
void *gcAllocAtomicOrNull(size_t n) noexcept;
// Tests only: the nth collector allocation from now on (1 is the next) fails, and with
// `persistent` every one after it too; 0 ends the failing. True while the failure is still
// ahead (not reached yet).
void gcTestFailAllocation(int64_t nth, bool persistent = false);
bool gcTestFailureAhead();
// Returns a block from gcAllocScanned or gcAllocAtomic at once; only for private scratch that
// nothing else can reach, so large working copies do not bring the next collection closer.
void gcFree(void *p);
// True when p points into the collected heap (also into a free block or inside a record).
bool gcIsHeapPtr(const void *p);
// Of a record of `block` bytes (GC_size), those that may hold what its maker stores, in whole
// words: the collector adds a byte to each request, so that a pointer just past a record is not
// into the next one, and never scans the word that holds it; a handle stored there does not keep
// its record.
size_t gcUsableBytes(size_t block);

// Exact test that h is a record: the start of an allocated collector block of at least
// minBytes, never a pointer into a free block, inside a record or outside the heap. What the
// collector says about a 4 KiB page (which record starts lie in it, and their size) is kept per
// thread. A page's block changes only when the collector frees blocks (in a collection step:
// lazy sweeping afterwards only refills blocks, it never frees or reshapes one) or on an
// explicit free; those forget what every cache knew about the pages concerned. So the usual
// case is one probe, inline.
struct alignas(64) GcPageStarts {
  // The page's address, or noPage. A probe compares it with h's page and h's low four bits, so
  // an unaligned h and an empty entry never match. widePage is the same key when the page's
  // records have at least wideBytes (a boxed value's size), so that test needs no size compare.
  uintptr_t page;
  uintptr_t widePage;
  size_t size;
  uint64_t starts[4];  // one bit per 16-byte granule of the page
};
struct GcStartCache {
  static constexpr uintptr_t pageBytes = 4096;
  // Zero is no page: an entry of zeros names page 0 with no record start, so it knows no handle.
  static constexpr uintptr_t noPage = 0;
  static constexpr size_t wideBytes = 72;
  // 256 MB of pages: a sort or a join of a million texts walks records all over the heap.
  static constexpr size_t entries = 65536;
  // The entries filled since the last forgetting, as long as they fit: a collection then clears
  // only those instead of every entry's line.
  static constexpr size_t tracked = 1024;
  GcPageStarts pages[entries];
  uint32_t filled[tracked];
  size_t filledCount;
  // All zero, as a fresh anonymous mapping is, and so never written before it is used.
  constexpr GcStartCache() : pages{}, filled{}, filledCount(0) {}
  void noteFilled(size_t i) {
    if (filledCount < tracked) filled[filledCount] = static_cast<uint32_t>(i);
    ++filledCount;
  }
  void forgetAll() {
    if (filledCount <= tracked) {
      for (size_t k = 0; k < filledCount; ++k)
        pages[filled[k]].page = pages[filled[k]].widePage = noPage;
    } else {
      for (GcPageStarts &e : pages) e.page = e.widePage = noPage;
    }
    filledCount = 0;
  }
  static size_t indexOf(uintptr_t h) { return (h / pageBytes) & (entries - 1); }
  static uintptr_t keyOf(uintptr_t h) { return h & ~(pageBytes - 16); }
};
static_assert(sizeof(GcPageStarts) == 64, "one cache line per page");
// Every thread starts with the empty cache, so that a probe needs no test for one; its first
// slow probe makes the thread's own.
extern GcStartCache gcNoStartCache;
extern __thread GcStartCache *gcStartCache __attribute__((tls_model("initial-exec")));
bool gcIsRecordStartSlow(uintptr_t h, size_t minBytes);
// True when the cache already knows h for a record start of at least minBytes; false says
// nothing.
inline bool gcKnownRecordStart(uintptr_t h, size_t minBytes) {
  const GcStartCache *c = gcStartCache;
  const GcPageStarts &e = c->pages[GcStartCache::indexOf(h)];
  uintptr_t key = GcStartCache::keyOf(h);
  bool known =
      minBytes == GcStartCache::wideBytes ? e.widePage == key : e.page == key && e.size >= minBytes;
  unsigned g = static_cast<unsigned>(h >> 4) % (GcStartCache::pageBytes / 16);
  return known && ((e.starts[g / 64] >> (g % 64)) & 1) != 0;
}
inline bool gcIsRecordStart(uintptr_t h, size_t minBytes) {
  return gcKnownRecordStart(h, minBytes) || gcIsRecordStartSlow(h, minBytes);
}

// The pin cell keeps one list or map under construction reachable. Always a pair; no nesting.
// Taken through GcPinScope, so that a failed allocation inside leaves the pin's lock free.
void gcPin(uintptr_t address);
void gcUnpin();
// Never alive while compiled code runs (it may leave by longjmp).
class GcPinScope {
 public:
  explicit GcPinScope(uintptr_t address) { gcPin(address); }
  ~GcPinScope() { gcUnpin(); }
  GcPinScope(const GcPinScope &) = delete;
  GcPinScope &operator=(const GcPinScope &) = delete;
};

void emitGcStatsIfEnabled();

// Keeps the given handles alive in the calling frame up to this point: the collector scans the
// stack and registers, so a handle still to be used there stays reachable while the frame
// allocates, even when its only other copy (or a view into it) sits in the runtime's own memory.
inline void keepReachableOne(uintptr_t h) { asm volatile("" : : "g"(h) : "memory"); }
template <typename... H>
inline void keepReachable(H... h) {
  (keepReachableOne(h), ...);
}
