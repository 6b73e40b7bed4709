// The C allocation functions of the test program (see failing_malloc.h): each asks whether the
// armed failure has come, else forwards to the C library's allocator. Nothing here allocates,
// and the counters are plain thread-local words, so the functions serve the C library's start
// and the loader too.
#include "failing_malloc.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t n) noexcept;
void *__libc_calloc(size_t k, size_t n) noexcept;
void *__libc_realloc(void *p, size_t n) noexcept;
void *__libc_memalign(size_t align, size_t n) noexcept;
}

namespace {
thread_local int64_t failIn = 0;  // 0: nothing armed; 1: the next one fails
thread_local bool failLasting = false;
thread_local int64_t failed = 0;

bool shouldFail() {
  if (failIn == 0) return false;
  if (failIn > 1) {
    --failIn;
    return false;
  }
  if (!failLasting) failIn = 0;
  ++failed;
  errno = ENOMEM;
  return true;
}
}  // namespace

void oomFailMalloc(int64_t nth, bool lasting) {
  failed = 0;
  failLasting = lasting;
  failIn = nth;
}

bool oomFailMallocEnd() {
  failIn = 0;
  failLasting = false;
  return failed > 0;
}

int64_t oomMallocFailed() { return failed; }

// A sanitizer brings its own allocator, which these would bypass; its runs leave the tests out.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void *malloc(size_t n) noexcept { return shouldFail() ? nullptr : __libc_malloc(n); }
void *calloc(size_t k, size_t n) noexcept { return shouldFail() ? nullptr : __libc_calloc(k, n); }
// A failed realloc leaves the block as it was.
void *realloc(void *p, size_t n) noexcept {
  // realloc(p, 0) frees: nothing to fail.
  if (p != nullptr && n == 0) return __libc_realloc(p, 0);
  return shouldFail() ? nullptr : __libc_realloc(p, n);
}
void *memalign(size_t align, size_t n) noexcept {
  return shouldFail() ? nullptr : __libc_memalign(align, n);
}
void *aligned_alloc(size_t align, size_t n) noexcept { return memalign(align, n); }
int posix_memalign(void **out, size_t align, size_t n) noexcept {
  if (align < sizeof(void *) || (align & (align - 1)) != 0) return EINVAL;
  if (shouldFail()) return ENOMEM;
  void *p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}
#endif
