// Failing operator new, for the tests beside the allocation table (alloc_failure_test.cpp
// replaces it for the whole program).
#pragma once

#include <cstdint>

// Failing allocations on the runtime's background threads: the next n operator new calls made
// on threads other than the calling one throw std::bad_alloc.
void oomFailOffThread(int64_t n);
// How many have failed since oomFailOffThread.
int64_t oomFailedOffThread();
// No further failures.
void oomFailOffThreadEnd();

// The nth operator new of the calling thread from now on throws std::bad_alloc, and with
// lasting every one after it too.
void oomFailNew(int64_t n, bool lasting);
// No further failures; true when the failure was reached.
bool oomFailNewEnd();
