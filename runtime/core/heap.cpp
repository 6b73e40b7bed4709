// The collected heap: collector start-up and control, allocation of the three block kinds,
// the pin cell, and the statistics exports.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gc.h>
#include <gc/gc_mark.h>
#include <gc/gc_tiny_fl.h>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/env.h"
#include "core/fehler.h"
#include "core/gc_runs.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/reserve.h"
#include "program_side/owned.h"
#include "tolvo/core.h"

extern "C" void *__libc_stack_end;  // the loader's: where the main thread's stack began

extern bool tolvoGcStatsEnabled;

namespace {
constexpr size_t gcMinBytesBetweenCollections = size_t{8} << 20;
std::once_flag gcOnce;
std::atomic<bool> gcStarted{false};
std::mutex gcPinMu;
// Volatile: the cell is only ever written, and its stores must not be optimised away.
uintptr_t *volatile gcPinSlot = nullptr;

// Every thread's record-start cache, so a collection can reach them all. Caches are never
// freed; a thread beyond the last slot gets none and always asks the collector.
constexpr int gcMaxStartCaches = 64;
std::atomic<GcStartCache *> gcStartCaches[gcMaxStartCaches];
std::atomic<int> gcStartCacheCount{0};

template <typename F>
void gcEachStartCache(F f) {
  int n = std::min(gcStartCacheCount.load(std::memory_order_acquire), gcMaxStartCaches);
  for (int i = 0; i < n; ++i)
    if (GcStartCache *c = gcStartCaches[i].load(std::memory_order_acquire)) f(*c);
}

// A collection frees blocks only while it reclaims (later lazy sweeping refills blocks but
// never frees one): after that, what the caches knew may be wrong.
void GC_CALLBACK gcCollectionEvent(GC_EventType e) {
  if (e == GC_EVENT_RECLAIM_END || e == GC_EVENT_END)
    gcEachStartCache([](GcStartCache &c) { c.forgetAll(); });
}

GcStartCache *gcMakeStartCache() {
  static __thread bool tried = false;
  if (tried) return nullptr;
  tried = true;
  int slot = gcStartCacheCount.fetch_add(1, std::memory_order_acq_rel);
  if (slot >= gcMaxStartCaches) return nullptr;
  // A mapping of its own: zero pages, touched only where a probe lands.
  void *m = mmap(nullptr, sizeof(GcStartCache), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  auto *c = m == MAP_FAILED ? nullptr : static_cast<GcStartCache *>(m);
  gcStartCaches[slot].store(c, std::memory_order_release);
  return c;
}

unsigned gcReserveKind();

void gcStart() {
  GC_set_warn_proc(GC_ignore_warn_proc);
  // The collector would find the main stack's end by parsing /proc/self/maps, a tenth of a
  // hello world's instructions; the loader knows it already. Only the main thread's stack may be
  // named so, as the thread that starts the collector is the one it registers with this end.
  if (gettid() == getpid()) {
    GC_stack_base main{};
    main.mem_base = __libc_stack_end;
    GC_set_stackbottom(nullptr, &main);
  }
  // The start-up collection waits for the first allocation, so that the exclusion below holds
  // for it too; it finds the same empty heap.
  GC_set_dont_precollect(1);
  GC_INIT();
  // The empty start cache is 4 MB of zeros that never holds a record's address: scanning it
  // as a root would fault in all its pages at the first collection and read them at every one.
  GC_exclude_static_roots(&gcNoStartCache, &gcNoStartCache + 1);
  GC_start_performance_measurement();
  std::string divisor;
  if (envGet("TOLVO_GC_DIVISOR", &divisor) && !divisor.empty()) {
    const char *d = divisor.c_str();
    // Unsigned decimal digits only; anything else (signs, blanks, letters, overflow) is ignored.
    uint64_t v = 0;
    bool ok = true;
    for (const char *p = d; *p; ++p) {
      if (*p < '0' || *p > '9' || __builtin_mul_overflow(v, 10, &v) ||
          __builtin_add_overflow(v, static_cast<uint64_t>(*p - '0'), &v)) {
        ok = false;
        break;
      }
    }
    if (ok && v > 0) GC_set_free_space_divisor(static_cast<GC_word>(v));
  }
  // TOLVO_GC_INCREMENTAL is read by the language's contract but has no effect.
  (void)envGet("TOLVO_GC_INCREMENTAL", nullptr);
  // With write tracking by page protection, every collection re-protects the heap and every
  // block the allocator then takes costs a system call; a floor on the bytes between collections
  // keeps a program that makes many short-lived records (a game's frame) from collecting several
  // times a second while its live heap is small.
  GC_set_min_bytes_allocd(gcMinBytesBetweenCollections);
  GC_set_on_collection_event(gcCollectionEvent);
  gcRunsStart();
  (void)gcReserveKind();  // its free list too, while the collector has memory for it
  GC_enable_incremental();
  gcStarted.store(true, std::memory_order_release);
  fehlerReadySpare();
}

inline void gcStress() {
  if (__builtin_expect(gcStressOn, false)) GC_gcollect();
}
}  // namespace

bool gcStressOn = false;

TOLVO_LOAD_INIT(gcReadStress) { gcStressOn = envIsOne("TOLVO_GC_STRESS"); }

void gcInitOnce() {
  if (gcStarted.load(std::memory_order_acquire)) return;
  std::call_once(gcOnce, gcStart);
}

namespace {
// The test mode: allocations left until the failing one (0: off), and whether it was reached.
std::atomic<int64_t> gcFailIn{0};
std::atomic<bool> gcFailPersistent{false};
std::atomic<bool> gcFailReached{false};

inline bool gcInjectedFailure() {
  int64_t left = gcFailIn.load(std::memory_order_relaxed);
  if (__builtin_expect(left == 0, 1)) return false;
  if (left > 1) {
    gcFailIn.store(left - 1, std::memory_order_relaxed);
    return false;
  }
  if (!gcFailPersistent.load(std::memory_order_relaxed))
    gcFailIn.store(0, std::memory_order_relaxed);
  gcFailReached.store(true, std::memory_order_relaxed);
  return true;
}

[[noreturn, gnu::cold]] void gcOutOfMemory() { throw std::bad_alloc(); }

inline void *gcChecked(void *p) {
  if (__builtin_expect(p == nullptr, 0)) gcOutOfMemory();
  return p;
}

// Build pauses open on this thread; reserves made inside one may use the helpers.
__thread int gcBuildDepth __attribute__((tls_model("initial-exec"))) = 0;
// Bytes of records made inside this thread's build pauses, not yet counted towards the next
// count of the mappings: they are counted in bulk at each reserve and at the pause's end (the
// collector is off meanwhile, so nothing is protected before). An atomic count and two calls
// per record made a 100 MB CSV read a tenth more work.
__thread size_t gcBuildBytes __attribute__((tls_model("initial-exec"))) = 0;

void gcCountBuildBytes() {
  if (gcBuildBytes == 0) return;
  gcMappingsNoteBytes(gcBuildBytes);
  gcBuildBytes = 0;
}
}  // namespace

void gcTestFailAllocation(int64_t nth, bool persistent) {
  gcFailPersistent.store(persistent, std::memory_order_relaxed);
  gcFailReached.store(false, std::memory_order_relaxed);
  gcFailIn.store(nth > 0 ? nth : 0, std::memory_order_relaxed);
}

bool gcTestFailureAhead() {
  return gcFailIn.load(std::memory_order_relaxed) > 0 &&
         !gcFailReached.load(std::memory_order_relaxed);
}

// Inside a build the reserve already gives the records one stretch of memory; runs there only
// split what the builder writes into two streams (a 100 MB CSV read took a fifth longer).
void *gcAllocScanned(size_t n) {
  gcInitOnce();
  gcStress();
  if (gcInjectedFailure() || !gcMappingsAllow()) return gcChecked(nullptr);
  if (gcBuildDepth > 0) {
    gcBuildBytes += n;
    return gcChecked(GC_MALLOC(n));
  }
  if (gcRunServes(n) && gcOnRunThread()) return gcChecked(gcRunTake(true, n));
  gcMappingsNoteBytes(n);
  return gcChecked(GC_MALLOC(n));
}

void *gcAllocAtomic(size_t n) {
  gcInitOnce();
  gcStress();
  if (gcInjectedFailure() || !gcMappingsAllow()) return gcChecked(nullptr);
  if (gcBuildDepth > 0) {
    gcBuildBytes += n;
    return gcChecked(GC_MALLOC_ATOMIC(n));
  }
  if (gcRunServes(n) && gcOnRunThread()) return gcChecked(gcRunTake(false, n));
  gcMappingsNoteBytes(n);
  return gcChecked(GC_MALLOC_ATOMIC(n));
}

void *gcAllocUncollectable(size_t n) {
  gcInitOnce();
  return gcChecked(gcInjectedFailure() ? nullptr : GC_MALLOC_UNCOLLECTABLE(n));
}

void *gcAllocScannedOrNull(size_t n) noexcept {
  gcInitOnce();
  return GC_MALLOC(n);
}

namespace {
void *gcAllocUncollectableOrNull(size_t n) noexcept {
  gcInitOnce();
  return GC_MALLOC_UNCOLLECTABLE(n);
}
}  // namespace

void *gcAllocAtomicOrNull(size_t n) noexcept {
  gcInitOnce();
  return GC_MALLOC_ATOMIC(n);
}

void gcFree(void *p) {
  if (p == nullptr) return;
  auto from = reinterpret_cast<uintptr_t>(p) & ~(GcStartCache::pageBytes - 1);
  uintptr_t to = reinterpret_cast<uintptr_t>(p) + GC_size(p);
  GC_FREE(p);
  gcEachStartCache([from, to](GcStartCache &c) {
    for (uintptr_t page = from; page < to; page += GcStartCache::pageBytes) {
      GcPageStarts &e = c.pages[GcStartCache::indexOf(page)];
      if (e.page == page) e.page = e.widePage = GcStartCache::noPage;
    }
  });
}

size_t gcUsableBytes(size_t block) {
  size_t extra = GC_get_all_interior_pointers() ? 1 : 0;
  return block < extra ? 0 : (block - extra) & ~size_t{7};
}

namespace {
// Blocks a reserve takes at a time: large enough that the collector hands each one out as a run
// of whole pages, small enough to fit into what is left of a heap section.
constexpr size_t gcReserveChunkBytes = size_t{32} << 20;
constexpr size_t gcReserveMaxChunks = 256;
std::atomic<bool> gcPopulateMissing{false};

// Makes the pages of [p, p + n) present in one system call where the kernel offers it; false
// when nothing was made present (a kernel without it leaves the pages to be touched one by one).
// With `huge`, the whole 2 MB stretches in it are asked to be huge pages first: on these virtual
// machines the first touch of every 4 KB page costs a trap to the host, and a huge page one for
// 512 of them. Only for blocks the collector never protects: protecting a part of a huge page
// splits it, after which each of its 4 KB pages costs that trap again at every later touch, so
// records on huge pages make every pass over them after the first collection slower.
bool gcPopulate(char *p, size_t n, bool huge) {
  auto from = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t{4095};
  auto to = (reinterpret_cast<uintptr_t>(p) + n) & ~uintptr_t{4095};
  if (to <= from) return false;
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t hugeBytes = uintptr_t{2} << 20;
  uintptr_t hugeFrom = (from + hugeBytes - 1) & ~(hugeBytes - 1), hugeTo = to & ~(hugeBytes - 1);
  if (huge && hugeTo > hugeFrom)
    madvise(reinterpret_cast<void *>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
#else
  (void)huge;
#endif
#ifdef MADV_POPULATE_WRITE
  if (gcPopulateMissing.load(std::memory_order_relaxed)) return false;
  if (madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE) == 0) return true;
  if (errno == EINVAL) gcPopulateMissing.store(true, std::memory_order_relaxed);
#endif
  return false;
}

// Readies the reserve's pages on helper threads while the builder already fills them: each
// piece is made present, then one word of each of its pages is read. That read is what takes
// the page's trap to the host (several microseconds, even for a page made present), which the
// builder would otherwise take at its first store. Two helpers at most: more contend in the
// host and are slower. They run only while a build pause holds on the builder's thread, so no
// collection protects, clears or unmaps a page under them, and they only read; the outermost
// pause stops and joins them before it ends. Never destroyed, so that an exit in the middle of
// a build does not end the process through a joinable thread.
class GcPageReadier {
 public:
  // Made on first need and kept; null while it cannot be made, and then the caller readies the
  // pages itself.
  static GcPageReadier *get() {
    GcPageReadier *r = made_.load(std::memory_order_acquire);
    if (r != nullptr) return r;
    r = new (std::nothrow) GcPageReadier;
    if (r == nullptr) return nullptr;
    GcPageReadier *was = nullptr;
    if (made_.compare_exchange_strong(was, r, std::memory_order_acq_rel)) return r;
    delete r;
    return was;
  }
  // The one made, if any: ending a build must not allocate.
  static GcPageReadier *existing() { return made_.load(std::memory_order_acquire); }

  static int helpers() {
    static const int n = [] {
      unsigned cores = std::thread::hardware_concurrency();
      return cores > 1 ? static_cast<int>(std::min(2u, cores - 1)) : 0;
    }();
    return n;
  }

  // False when the piece is not queued: no helper runs (the system refused every thread, under
  // a limit of processes or of address space, say) or the queue could not grow. The caller then
  // readies the pages itself.
  bool add(char *p, size_t n) {
    std::lock_guard<std::mutex> l(mu_);
    try {
      while (static_cast<int>(threads_.size()) < helpers())
        threads_.emplace_back([this] { run(); });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (threads_.empty()) return false;
    try {
      for (size_t o = 0; o < n; o += pieceBytes)
        work_.emplace_back(p + o, std::min(pieceBytes, n - o));
    } catch (const std::bad_alloc &) {
      return false;
    }
    cv_.notify_all();
    return true;
  }

  void stop() {
    std::vector<std::thread> ts;
    {
      std::lock_guard<std::mutex> l(mu_);
      if (threads_.empty()) return;
      stopping_.store(true, std::memory_order_relaxed);
      ts.swap(threads_);
      cv_.notify_all();
    }
    for (std::thread &t : ts) t.join();
    std::lock_guard<std::mutex> l(mu_);
    work_.clear();
    next_ = 0;
    stopping_.store(false, std::memory_order_relaxed);
  }

 private:
  // Pieces are taken in address order, about the order in which the builder fills them. Each is
  // made present in one call (smaller calls were slower); a helper looks for the stop every 64
  // pages, so stopping waits for about one such call.
  static constexpr size_t pieceBytes = size_t{2} << 20;
  static inline std::atomic<GcPageReadier *> made_{nullptr};

  void run() {
    for (;;) {
      std::pair<char *, size_t> w;
      {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [this] {
          return stopping_.load(std::memory_order_relaxed) || next_ < work_.size();
        });
        if (stopping_.load(std::memory_order_relaxed)) return;
        w = work_[next_++];
      }
      // A page that is not present would only be mapped to the zero page by a read.
      if (gcPopulate(w.first, w.second, false) && !touch(w.first, w.second)) return;
    }
  }

  // False when told to stop. The builder may be writing these pages meanwhile: the reads are
  // only for their traps, and their values are never used.
  __attribute__((no_sanitize_thread)) bool touch(char *p, size_t n) {
    auto a = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t{4095};
    for (size_t k = 0; a + sizeof(uint64_t) <= reinterpret_cast<uintptr_t>(p) + n; a += 4096, ++k) {
      if (k % 64 == 0 && stopping_.load(std::memory_order_relaxed)) return false;
      (void)*reinterpret_cast<volatile const uint64_t *>(a);
    }
    return true;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<char *, size_t>> work_;
  size_t next_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

// The reserve's blocks are of a scanned kind that the collector does not clear. Being scanned,
// their pages count as written from their allocation until the next collection (the collector
// lifts their write protection in one call then), so each 4 KB block that records take from
// them later needs no system call of its own; not being cleared, taking them touches nothing.
// The collector is off while they are held, so their stale words are never scanned.
unsigned gcReserveKind() {
  static const unsigned kind = GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 0);
  return kind;
}
}  // namespace

void gcPopulateBlock(void *p, size_t n) {
  if (p != nullptr && n >= (size_t{1} << 20)) gcPopulate(static_cast<char *>(p), n, true);
}

void gcReserve(size_t bytes) {
  gcInitOnce();
  gcCountBuildBytes();
  if (bytes < (size_t{1} << 20)) return;
  bytes = std::min(bytes, gcReserveChunkBytes * gcReserveMaxChunks);
  unsigned kind = gcReserveKind();
  GC_disable();
  size_t free = GC_get_free_bytes();
  if (bytes > free) GC_expand_hp(bytes - free);
  // Held here until given back: the collector is off meanwhile, so nothing else needs them.
  struct Chunk {
    char *p;
    size_t n;
  } chunks[gcReserveMaxChunks];
  size_t n = 0;
  for (size_t left = bytes; left > 0 && n < gcReserveMaxChunks; ++n) {
    size_t take = std::min(left, gcReserveChunkBytes);
    auto *p = static_cast<char *>(GC_generic_malloc(take, static_cast<int>(kind)));
    if (p == nullptr) break;
    chunks[n] = {p, GC_size(p)};
    left -= take;
  }
  bool helped = gcBuildDepth > 0 && GcPageReadier::helpers() > 0 &&
                !gcPopulateMissing.load(std::memory_order_relaxed);
  GcPageReadier *readier = helped ? GcPageReadier::get() : nullptr;
  helped = readier != nullptr;
  if (helped)
    std::sort(chunks, chunks + n, [](const Chunk &a, const Chunk &b) { return a.p < b.p; });
  for (size_t k = 0; k < n; ++k)
    if (!helped || !readier->add(chunks[k].p, chunks[k].n))
      gcPopulate(chunks[k].p, chunks[k].n, false);
  for (size_t k = 0; k < n; ++k) gcFree(chunks[k].p);
  GC_enable();
}

void gcBuildBegins() { ++gcBuildDepth; }

bool gcInBuild() { return gcBuildDepth > 0; }

void gcBuildEnds() noexcept {
  if (--gcBuildDepth == 0) {
    gcCountBuildBytes();
    if (GcPageReadier *r = GcPageReadier::existing()) r->stop();
  }
}

void GcReserveAhead::need(size_t bytes) {
  total_ += bytes;
  size_t step = std::max(bytes, std::min(total_, maxStep_));
  if (bytes > left_) {
    gcReserve(step);
    left_ = step;
  }
  left_ -= bytes;
  // The next step is readied once half of this one is taken, so that its pages are ready by the
  // time the build reaches them.
  if (left_ < step / 2) {
    gcReserve(step);
    left_ += step;
  }
}

bool gcIsHeapPtr(const void *p) {
  if (p == nullptr) return false;
  gcInitOnce();
  return GC_is_heap_ptr(p) != 0;
}

constinit GcStartCache gcNoStartCache{};
__thread GcStartCache *gcStartCache = &gcNoStartCache;

// The collector's own answer: GC_base gives 0 for a free block or a foreign address and the
// start of the record for a pointer inside one. The page's other starts follow from that
// record's start and size: a page lies within one collector block, whose records have one size.
// A record that runs past the page's end is checked on its own, as the block may end there.
bool gcIsRecordStartSlow(uintptr_t h, size_t minBytes) {
  if (h == 0 || (h & (GC_GRANULE_BYTES - 1)) != 0) return false;
  gcInitOnce();
  void *base = GC_base(reinterpret_cast<void *>(h));
  if (base == nullptr) return false;
  uintptr_t start = reinterpret_cast<uintptr_t>(base);
  size_t size = GC_size(base);
  GcStartCache *c = gcStartCache;
  if (c == &gcNoStartCache) {
    // One per thread that asks: in practice the main thread only.
    if (GcStartCache *made = gcMakeStartCache()) gcStartCache = c = made;
  }
  if (c != &gcNoStartCache && size > 0) {
    constexpr uintptr_t pageBytes = GcStartCache::pageBytes;
    uintptr_t page = h & ~(pageBytes - 1);
    GcPageStarts &e = c->pages[GcStartCache::indexOf(h)];
    e.page = e.widePage = GcStartCache::noPage;
    e.size = size;
    std::memset(e.starts, 0, sizeof e.starts);
    // The first start at or after the page's beginning.
    uintptr_t s = start >= page ? start - ((start - page) / size) * size
                                : start + ((page - start + size - 1) / size) * size;
    for (; s < page + pageBytes; s += size) {
      if (s + size > page + pageBytes &&
          GC_base(reinterpret_cast<void *>(s)) != reinterpret_cast<void *>(s))
        break;
      unsigned g = static_cast<unsigned>(s - page) / 16;
      e.starts[g / 64] |= uint64_t{1} << (g % 64);
    }
    e.page = page;
    if (size >= GcStartCache::wideBytes) e.widePage = page;
    c->noteFilled(GcStartCache::indexOf(h));
  }
  return start == h && size >= minBytes;
}

void gcPin(uintptr_t address) {
  gcPinMu.lock();
  RT_OWNED_ADD(pins, 1);
  if (gcPinSlot == nullptr) gcPinSlot = static_cast<uintptr_t *>(gcAllocUncollectableOrNull(8));
  if (gcPinSlot != nullptr) *gcPinSlot = address;
}

void gcUnpin() {
  if (gcPinSlot != nullptr) *gcPinSlot = 0;
  RT_OWNED_ADD(pins, -1);
  gcPinMu.unlock();
}

void emitGcStatsIfEnabled() {
  if (!tolvoGcStatsEnabled) return;
  // In a buffer of its own: the default unwind writes it when memory may have run out.
  char line[192];
  auto r = fmt::format_to_n(
      line, sizeof line, "TOLVO_GC heap={} total={} gctime={} count={} since={} incremental={}\n",
      tolvo_gc_heap_size(), tolvo_gc_total_bytes(), tolvo_gc_full_gc_time_ms(), tolvo_gc_count(),
      tolvo_gc_bytes_since_gc(), gcStarted.load() && GC_is_incremental_mode() ? 1 : 0);
  writeAllFd(2, {line, std::min(r.size, sizeof line)});
}

// Before the collector starts there is nothing to report: every figure reads 0.
extern "C" uint64_t tolvo_gc_heap_size(void) {
  rtEnter();
  return gcStarted.load() ? GC_get_heap_size() : 0;
}
extern "C" uint64_t tolvo_gc_total_bytes(void) {
  rtEnter();
  return gcStarted.load() ? GC_get_total_bytes() : 0;
}
extern "C" uint64_t tolvo_gc_full_gc_time_ms(void) {
  rtEnter();
  return gcStarted.load() ? GC_get_full_gc_total_time() : 0;
}
extern "C" uint64_t tolvo_gc_count(void) {
  rtEnter();
  return gcStarted.load() ? GC_get_gc_no() : 0;
}
extern "C" uint64_t tolvo_gc_bytes_since_gc(void) {
  rtEnter();
  return gcStarted.load() ? GC_get_bytes_since_gc() : 0;
}
extern "C" void tolvo_emit_gc_stats(void) {
  rtEnter();
  emitGcStatsIfEnabled();
}
