// The collected heap: collector start-up and control, allocation of the three block kinds,
// the pin cell, and the statistics exports.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <gc.h>

#include "core/rt.h"
#include "tolvo/core.h"

extern bool tolvoGcStatsEnabled;

namespace {
std::once_flag gcOnce;
std::atomic<bool> gcStarted{false};
std::mutex gcPinMu;
// Volatile: the cell is only ever written, and its stores must not be optimised away.
uintptr_t *volatile gcPinSlot = nullptr;

void gcStart() {
  GC_set_warn_proc(GC_ignore_warn_proc);
  GC_INIT();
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
  GC_enable_incremental();
  gcStarted.store(true, std::memory_order_release);
}

inline void gcStress() {
#ifdef TOLVO_GC_STRESS
  GC_gcollect();
#endif
}
}  // namespace

void gcInitOnce() {
  if (gcStarted.load(std::memory_order_acquire)) return;
  std::call_once(gcOnce, gcStart);
}

void *gcAllocScanned(size_t n) {
  gcInitOnce();
  gcStress();
  return GC_MALLOC(n);
}

void *gcAllocAtomic(size_t n) {
  gcInitOnce();
  gcStress();
  return GC_MALLOC_ATOMIC(n);
}

void *gcAllocUncollectable(size_t n) {
  gcInitOnce();
  return GC_MALLOC_UNCOLLECTABLE(n);
}

void gcFree(void *p) {
  if (p != nullptr) GC_FREE(p);
}

bool gcIsHeapPtr(const void *p) {
  if (p == nullptr) return false;
  gcInitOnce();
  return GC_is_heap_ptr(p) != 0;
}

void gcPin(uintptr_t address) {
  gcPinMu.lock();
  if (gcPinSlot == nullptr) gcPinSlot = static_cast<uintptr_t *>(gcAllocUncollectable(8));
  if (gcPinSlot != nullptr) *gcPinSlot = address;
}

void gcUnpin() {
  if (gcPinSlot != nullptr) *gcPinSlot = 0;
  gcPinMu.unlock();
}

void emitGcStatsIfEnabled() {
  if (!tolvoGcStatsEnabled) return;
  std::string line = fmt::format(
      "TOLVO_GC heap={} total={} gctime={} count={} since={} incremental={}\n",
      tolvo_gc_heap_size(), tolvo_gc_total_bytes(), tolvo_gc_full_gc_time_ms(), tolvo_gc_count(),
      tolvo_gc_bytes_since_gc(), gcStarted.load() && GC_is_incremental_mode() ? 1 : 0);
  writeAllFd(2, line);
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
