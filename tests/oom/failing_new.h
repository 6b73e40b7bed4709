// Failing allocations: the Nth operator new of the calling thread, and on the runtime's
// background threads the next n operator new calls made on threads other than the calling one;
// each throws std::bad_alloc (alloc_failure_test.cpp replaces operator new for the whole
// program).
#pragma once

#include <cstdint>

// The nth operator new of the calling thread from now on (1 is the next) fails, and with
// lasting every one after it too.
void oomFailNew(int64_t nth, bool lasting);
// No further failures; true when the failure was reached.
bool oomFailNewEnd();

void oomFailOffThread(int64_t n);
// How many have failed since oomFailOffThread.
int64_t oomFailedOffThread();
// No further failures.
void oomFailOffThreadEnd();
