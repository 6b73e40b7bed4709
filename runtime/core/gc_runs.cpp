// Small records taken from runs of collector blocks, and the watch on the number of memory
// mappings.
//
// Where the kernel offers no soft-dirty bits, the collector tracks writes by page protection: at
// each collection it write-protects the pages of scanned blocks and leaves those of unscanned
// ones writable, and every protection change that leaves a page different from its neighbours
// splits a memory mapping. Blocks taken one by one as each record size fills lie alternately
// scanned and unscanned, so every page became a mapping of its own, and a table of some 300 MB
// reached the kernel's limit (vm.max_map_count, 65,530 by default), where the collector aborts.
// Records of up to 64 KB are therefore taken from runs of blocks that the collector hands out
// together (one to 128 blocks, growing as a size is used), so that a mapping spans a run: up to
// 2 KB many records share a block, above that each record is a block of its own (a program
// that kept a 2.1 KB text and a 300-slot list in turn had a mapping for every record). Larger
// records make few mappings for their bytes.
// The mappings are counted now and then; near the limit the heap stops growing, and closer
// still no record is made, so that a program gets null handles instead of an abort.
#include "core/gc_runs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include "core/heap.h"
#include "core/lazy.h"
#include "core/reserve.h"

namespace {
// ---- Runs -----------------------------------------------------------------------------------

constexpr size_t runGranuleBytes = 16;
constexpr size_t runBlockBytes = 4096;
constexpr size_t runMaxGranules = 128;  // the collector's largest small record: 2 KB
constexpr size_t runMaxPages = 16;      // the largest record taken from runs: 64 KB
constexpr uint32_t runMaxBlocks = 128;
// Classes 1 to runMaxGranules are small records of that many granules; the classes above them
// are records of whole blocks, runMaxGranules + p for p blocks.
constexpr size_t runClassCount = runMaxGranules + runMaxPages + 1;
constexpr bool runIsLarge(size_t c) { return c > runMaxGranules; }
constexpr size_t runPages(size_t c) { return c - runMaxGranules; }
constexpr size_t runPerBlock(size_t c) { return runBlockBytes / (runGranuleBytes * c); }
constexpr size_t runCapacity(size_t c) {
  return runIsLarge(c) ? runMaxBlocks / runPages(c) : runMaxBlocks * runPerBlock(c);
}
// A large class's slots also hold the holes that the other kind's runs hand over.
constexpr size_t runSlotCount(size_t c) {
  return runIsLarge(c) ? 8 * runCapacity(c) : runCapacity(c);
}
// Holes of the other kind a large run leaves to the next collection at most, in blocks: half the
// bytes between two collections, so that the holes it frees cannot keep a run taking them.
constexpr uint32_t runMaxDroppedBlocks = 1024;
struct RunOffsets {
  size_t at[runClassCount + 1] = {};
  constexpr RunOffsets() {
    for (size_t c = 1; c < runClassCount; ++c) at[c + 1] = at[c] + runSlotCount(c);
  }
};
constexpr RunOffsets runOffsets;
constexpr size_t runSlotsPerKind = runOffsets.at[runClassCount];

// The records of a size not yet handed out: slots[0 .. count - 1], the last one next. The slots
// lie outside the collected heap (pages that are only touched where a size is used) and are
// pushed as roots at every collection, as far as they are filled; a slot is cleared as its
// record is handed out. The count follows each record stored, so that a collection from another
// thread in the middle of a refill finds the records stored so far.
struct RunClass {
  void **slots = nullptr;
  std::atomic<uint32_t> count{0};
  uint32_t blocks = 0;  // blocks the last run took
};
RunClass runClasses[2][runClassCount];  // [scanned][class]
size_t runExtraBytes = 1;               // what the collector adds to a request
// The largest record, with that, that many share a block: a record of the largest small size,
// with the byte added, is a block of its own already.
size_t runSmallMaxBytes = runGranuleBytes * (runMaxGranules - 1);
GC_push_other_roots_proc runPushBefore = nullptr;

void GC_CALLBACK runPushRoots() {
  if (runPushBefore != nullptr) runPushBefore();
  for (auto &kind : runClasses)
    for (RunClass &c : kind)
      if (uint32_t n = c.count.load(std::memory_order_acquire); n > 0)
        GC_push_all(c.slots, c.slots + n);
}

// A scanned kind that the collector does not clear, for room taken and given back at once.
unsigned runRoomKind() {
  static const unsigned kind = GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 0);
  return kind;
}

// Room for the next run taken as one scanned block and given back at once: the collector lifts
// the protection of each block it hands out with a system call of its own, unless the block's
// page counts as written already, and room so taken counts as written; the run's blocks come
// from it. Inside a build the reserve has done so for the room ahead.
void runTakeRoom(uint32_t blocks) {
  if (blocks >= 4 && !gcInBuild())
    gcFree(GC_generic_malloc(blocks * runBlockBytes - runExtraBytes, runRoomKind()));
}

// Takes the next run of blocks of records of g granules; false when the collector gives none.
// Each block's records are stored before the collector is asked for the next block.
bool runRefillSmall(RunClass &c, bool scanned, size_t g) {
  const size_t per = runPerBlock(g), cap = runCapacity(g);
  c.blocks = std::min(runMaxBlocks, c.blocks == 0 ? 1 : c.blocks * 2);
  runTakeRoom(c.blocks);
  uint32_t n = 0;
  for (uint32_t b = 0; b < c.blocks && n + per <= cap; ++b) {
    void *list = nullptr;
    // The size of the block's records, not a request size.
    GC_generic_malloc_many(runGranuleBytes * g, scanned ? GC_I_NORMAL : GC_I_PTRFREE, &list);
    if (list == nullptr) break;
    for (void *r = list; r != nullptr && n < cap;) {
      void *next = *static_cast<void **>(r);
      if (scanned) *static_cast<void **>(r) = nullptr;  // handed out zero-filled
      c.slots[n] = r;
      c.count.store(++n, std::memory_order_release);
      r = next;
    }
  }
  return n > 0;
}

// Whether the collector protects the block at `page` at a collection: 1 for a scanned block, 0
// for an unscanned one, -1 for a free page or one outside the heap.
int runProtects(const char *page) {
  void *base = GC_base(const_cast<char *>(page));
  if (base == nullptr) return -1;
  return GC_get_kind_and_size(base, nullptr) != GC_I_PTRFREE ? 1 : 0;
}

// A block of p whole blocks at r lies in a hole between two of the other kind, where it would
// split their mapping in three.
bool runMisplaced(const void *r, size_t p, bool scanned) {
  const auto *at = static_cast<const char *>(r);
  int other = scanned ? 0 : 1;
  return runProtects(at - runBlockBytes) == other && runProtects(at + p * runBlockBytes) == other;
}

void *runAllocLarge(bool scanned, size_t p) {
  return GC_generic_malloc(p * runBlockBytes - runExtraBytes, scanned ? GC_I_NORMAL : GC_I_PTRFREE);
}

// The same for records of p whole blocks, each a block of the collector's own (it clears the
// scanned ones), taken one after the other from the room. The collector fills the holes that
// dead records of the same block count left first, and a hole between two records of the other
// kind would split their mapping in three for good: such a hole is given to the other kind's
// run while that has slots free, else left to the next collection as a record of that kind
// that nothing holds (up to a bound per run, as the collection frees them for the next run).
bool runRefillLarge(RunClass &c, RunClass &other, bool scanned, size_t p) {
  const auto cap = static_cast<uint32_t>(runCapacity(runMaxGranules + p));
  const auto slotCap = static_cast<uint32_t>(runSlotCount(runMaxGranules + p));
  const auto pages = static_cast<uint32_t>(p);
  c.blocks = std::min(cap * pages, c.blocks == 0 ? pages : c.blocks * 2);
  const uint32_t records = c.blocks / pages;
  c.blocks = records * pages;
  runTakeRoom(c.blocks);
  uint32_t n = 0, dropped = 0;
  while (n < records) {
    void *r = runAllocLarge(scanned, p);
    if (r == nullptr) break;
    uint32_t o = other.count.load(std::memory_order_relaxed);
    if ((o < slotCap || dropped * pages < runMaxDroppedBlocks) && runMisplaced(r, p, scanned)) {
      // Given back, the hole heads the collector's list of free blocks of its size again.
      gcFree(r);
      void *q = runAllocLarge(!scanned, p);
      if (q != nullptr && o < slotCap) {
        other.slots[o] = q;
        other.count.store(o + 1, std::memory_order_release);
      } else {
        ++dropped;
      }
      continue;
    }
    c.slots[n] = r;
    c.count.store(++n, std::memory_order_release);
  }
  return n > 0;
}

// ---- Mappings -------------------------------------------------------------------------------

size_t mapLimit = 65530;
// Counted only once the heap is large enough to matter, and after this many bytes of records.
constexpr size_t mapWatchFromHeap = size_t{64} << 20;
constexpr size_t mapCountEvery = size_t{32} << 20;
std::atomic<size_t> mapBytesLeft{mapCountEvery};
std::atomic<bool> mapRefusing{false};
bool mapCapped = false, mapCounting = false;
timespec mapRefusedAt{};
char *mapBuffer = nullptr;

void mapNoteBytes(size_t n) {
  if (mapBytesLeft.fetch_sub(n, std::memory_order_relaxed) <= n)
    gcMapAttention.store(true, std::memory_order_relaxed);
}

// The lines of /proc/self/maps, one a mapping; -1 when it cannot be read. About half a
// microsecond a mapping.
long mapCount() {
  constexpr size_t bufferBytes = size_t{64} << 10;
  if (mapBuffer == nullptr) mapBuffer = static_cast<char *>(std::malloc(bufferBytes));
  if (mapBuffer == nullptr) return -1;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long lines = 0;
  for (;;) {
    ssize_t k = read(fd, mapBuffer, bufferBytes);
    if (k < 0) {
      lines = -1;
      break;
    }
    if (k == 0) break;
    lines += std::count(mapBuffer, mapBuffer + k, '\n');
  }
  close(fd);
  return lines;
}

void *GC_CALLBACK mapSetHeapCap(void *bytes) {
  GC_set_max_heap_size(static_cast<GC_word>(reinterpret_cast<uintptr_t>(bytes)));
  return nullptr;
}

bool mapRecentlyRefused() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (now.tv_sec - mapRefusedAt.tv_sec < 1) return true;
  mapRefusedAt = now;
  return false;
}

// Past half the limit a full collection comes first: it protects each run of scanned pages in
// one call, merging the mappings that single-page changes split since. What is left then is the
// heap's own layout, which only grows with the heap: past half the limit the heap grows no
// more, past three quarters no record is made (the margin is for the pages that programs write
// until the next count).
void mapDecide() {
  long c = mapCount();
  if (c < 0) return;
  if (static_cast<size_t>(c) > mapLimit / 2 && !GC_is_disabled()) {
    GC_gcollect();
    c = mapCount();
    if (c < 0) return;
  }
  auto count = static_cast<size_t>(c);
  mapRefusing.store(count > mapLimit / 4 * 3, std::memory_order_relaxed);
  if (count > mapLimit / 2 && !mapCapped) {
    GC_call_with_alloc_lock(mapSetHeapCap, reinterpret_cast<void *>(GC_get_heap_size()));
    mapCapped = true;
  } else if (count < mapLimit / 8 * 3 && mapCapped) {
    GC_call_with_alloc_lock(mapSetHeapCap, nullptr);
    mapCapped = false;
  }
}

bool mapCheck() {
  if (!gcOnRunThread() || mapCounting) return !mapRefusing.load(std::memory_order_relaxed);
  if (mapRefusing.load(std::memory_order_relaxed) && mapRecentlyRefused()) return false;
  mapCounting = true;
  // After the first 32 MB of records, while memory is still there to load what a program that
  // meets its limit later would otherwise fail to load (the loader calls nothing of ours).
  static bool coreLoaded = false;
  if (!coreLoaded) {
    coreLoaded = true;
    lazyPreloadCore();
  }
  mapBytesLeft.store(mapCountEvery, std::memory_order_relaxed);
  gcMapAttention.store(false, std::memory_order_relaxed);
  if (GC_get_heap_size() >= mapWatchFromHeap || mapRefusing.load(std::memory_order_relaxed))
    mapDecide();
  bool refusing = mapRefusing.load(std::memory_order_relaxed);
  if (refusing) gcMapAttention.store(true, std::memory_order_relaxed);
  mapCounting = false;
  return !refusing;
}

// 0 not yet known, 1 takes from the runs, 2 does not
__thread int runRole __attribute__((tls_model("initial-exec"))) = 0;
}  // namespace

void gcRunsStart() {
  // Made now: the collector makes a kind's free list with memory of its own, and aborts when
  // it has none, as it may have by the time the first large run is taken.
  (void)runRoomKind();
  runExtraBytes = GC_get_all_interior_pointers() ? 1 : 0;
  runSmallMaxBytes = (runGranuleBytes * runMaxGranules - runExtraBytes) & ~(runGranuleBytes - 1);
  // One reservation for every size's slots; a page is only made present when a size uses it.
  constexpr size_t bytes = 2 * runSlotsPerKind * sizeof(void *);
  void *area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area != MAP_FAILED) {
    auto *slots = static_cast<void **>(area);
    for (int k = 0; k < 2; ++k)
      for (size_t c = 1; c < runClassCount; ++c)
        runClasses[k][c].slots = slots + k * runSlotsPerKind + runOffsets.at[c];
    runPushBefore = GC_get_push_other_roots();
    GC_set_push_other_roots(runPushRoots);
  }
  if (int fd = open("/proc/sys/vm/max_map_count", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char text[32] = {};
    ssize_t k = read(fd, text, sizeof text - 1);
    close(fd);
    long v = k > 0 ? std::strtol(text, nullptr, 10) : 0;
    if (v > 0) mapLimit = static_cast<size_t>(v);
  }
}

// The thread whose id is the process's: the main thread, or a child's only thread.
bool gcOnRunThread() {
  if (__builtin_expect(runRole == 0, 0)) runRole = gettid() == getpid() ? 1 : 2;
  return runRole == 1;
}

bool gcRunServes(size_t n) {
  return n + runExtraBytes <= runBlockBytes * runMaxPages && runClasses[0][1].slots != nullptr;
}

namespace {
// The class of records of n bytes.
inline size_t runClassOf(size_t n) {
  size_t bytes = n + runExtraBytes;
  if (__builtin_expect(bytes <= runSmallMaxBytes, 1))
    return std::max<size_t>(1, (bytes + runGranuleBytes - 1) / runGranuleBytes);
  return runMaxGranules + (bytes + runBlockBytes - 1) / runBlockBytes;
}
}  // namespace

size_t gcRunRoom(size_t n) {
  if (!gcRunServes(n)) return (n + runExtraBytes + runGranuleBytes - 1) & ~(runGranuleBytes - 1);
  size_t cls = runClassOf(n);
  return runIsLarge(cls) ? runPages(cls) * runBlockBytes : cls * runGranuleBytes;
}

void *gcRunTake(bool scanned, size_t n) {
  size_t cls = runClassOf(n);
  RunClass &c = runClasses[scanned ? 1 : 0][cls];
  uint32_t k = c.count.load(std::memory_order_relaxed);
  if (k == 0) {
    bool filled = runIsLarge(cls)
                      ? runRefillLarge(c, runClasses[scanned ? 0 : 1][cls], scanned, runPages(cls))
                      : runRefillSmall(c, scanned, cls);
    if (!filled) return nullptr;
    mapNoteBytes(c.blocks * runBlockBytes);
    k = c.count.load(std::memory_order_relaxed);
  }
  void **slot = c.slots + k - 1;
  void *r = *slot;
  *slot = nullptr;
  c.count.store(k - 1, std::memory_order_relaxed);
  return r;
}

std::atomic<bool> gcMapAttention{false};

bool gcMappingsCheck() { return mapCheck(); }

void gcMappingsNoteBytes(size_t n) { mapNoteBytes(n); }
