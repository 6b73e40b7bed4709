// GMP's allocation functions, put in place before every first use of an integer.
//
// GMP's own end the process when memory runs out ("GNU MP: Cannot allocate memory"). Ours throw
// std::bad_alloc instead, which the export's boundary turns into the call's failure for want of
// memory. The throw leaves through GMP's C frames, which libgmp has unwind tables for (all but
// its leaf assembly routines, which never allocate). GMP gives no promise for the integers of an
// operation it leaves half-way (a target may hold a freed array and its new size), so none is
// touched again: a Dezimal has no destructor and is dropped with its frame (geld's clearing
// holder lets go of it while an exception passes), and no integer that outlives a call is ever
// the target of a GMP operation. The arrays of the dropped integers are lost, only ever when
// memory ran out.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/dezimal_intern.h"

namespace {
std::atomic<int64_t> gmpFailIn{0};
std::atomic<bool> gmpFailLasting{false};
std::atomic<bool> gmpFailReached{false};

bool gmpInjectedFailure() {
  int64_t left = gmpFailIn.load(std::memory_order_relaxed);
  if (left == 0) return false;
  if (left > 1 || !gmpFailLasting.load(std::memory_order_relaxed))
    gmpFailIn.store(left - 1, std::memory_order_relaxed);
  if (left > 1) return false;
  gmpFailReached.store(true, std::memory_order_relaxed);
  return true;
}

void *gmpAllocate(size_t n) {
  void *p = gmpInjectedFailure() ? nullptr : std::malloc(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// A failed realloc leaves the old array to the integer, which is dropped with it.
void *gmpReallocate(void *old, size_t, size_t n) {
  void *p = gmpInjectedFailure() ? nullptr : std::realloc(old, n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void gmpFree(void *p, size_t) { std::free(p); }

}  // namespace

// Checked each time: another library may set its own at any time (GnuTLS, which libcurl brings
// along, does when it loads). Every one of them allocates with malloc, so blocks of one may be
// given back to another.
void dezimalAllocReady() {
  void *(*allocate)(size_t);
  void *(*reallocate)(void *, size_t, size_t);
  void (*release)(void *, size_t);
  mp_get_memory_functions(&allocate, &reallocate, &release);
  if (allocate != gmpAllocate || reallocate != gmpReallocate || release != gmpFree)
    mp_set_memory_functions(gmpAllocate, gmpReallocate, gmpFree);
}

void dezimalTestFailAllocation(int64_t nth, bool lasting) {
  gmpFailLasting.store(lasting, std::memory_order_relaxed);
  gmpFailReached.store(false, std::memory_order_relaxed);
  gmpFailIn.store(nth > 0 ? nth : 0, std::memory_order_relaxed);
}

bool dezimalTestFailureReached() { return gmpFailReached.load(std::memory_order_relaxed); }
