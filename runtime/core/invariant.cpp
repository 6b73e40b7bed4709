// Where a broken invariant ends the process (TOLVO_ASSERT), and the lock-owner test.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/invariant.h"

void rtAssertFailed(const char *cond, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, cond);
  std::abort();
}

bool rtLockHeld(std::mutex &mu) {
  // glibc keeps the owner's thread id in every mutex it has locked (0 when unlocked).
  return mu.native_handle()->__data.__owner == gettid();
}
