// Failing allocations: the Nth operator new of the calling thread, and on the runtime's
// background threads the next n operator new calls made on threads other than the calling one;
// each throws std::bad_alloc.
#pragma once

#include <cstdint>

// The nth operator new of this thread from now on (1 is the next) fails.
void oomFailNew(int64_t nth);
// No further failures; true when the failing one was reached.
bool oomFailNewEnd();

void oomFailOffThread(int64_t n);
// How many have failed since oomFailOffThread.
int64_t oomFailedOffThread();
// No further failures.
void oomFailOffThreadEnd();
