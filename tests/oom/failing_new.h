// Failing allocations on the runtime's background threads: the next n operator new calls made
// on threads other than the calling one throw std::bad_alloc.
#pragma once

#include <cstdint>

void oomFailOffThread(int64_t n);
// How many have failed since oomFailOffThread.
int64_t oomFailedOffThread();
// No further failures.
void oomFailOffThreadEnd();
