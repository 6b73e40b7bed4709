// TOLVO_ASSERT(cond) checks an invariant that a comment states. It is on in every build but
// Release (which defines TOLVO_NO_ASSERTS); a broken invariant is a fault of the runtime, so the
// process ends at once, naming the place, instead of running on with a damaged state. Off, the
// condition is still compiled but never evaluated.
#pragma once

#include <mutex>

#ifndef TOLVO_NO_ASSERTS
#define TOLVO_ASSERTS 1
#define TOLVO_ASSERT(cond) ((cond) ? (void)0 : rtAssertFailed(#cond, __FILE__, __LINE__))
#else
#define TOLVO_ASSERTS 0
#define TOLVO_ASSERT(cond) ((void)sizeof(!(cond)))
#endif

[[noreturn]] void rtAssertFailed(const char *cond, const char *file, int line);
// True when the calling thread holds the mutex (for invariants about locks).
bool rtLockHeld(std::mutex &mu);
