// Failing C allocations: the Nth malloc, calloc, realloc, posix_memalign, aligned_alloc or
// memalign of the calling thread fails (returns null, errno ENOMEM), once or from the Nth on.
// failing_malloc.cpp defines these functions in the test program itself, which puts them before
// the C library's for every library the program loads (libsndfile, zlib, libpng, FreeType,
// SQLite, the C library's own posix_spawn actions), so a library is swept without hooks of its
// own; each forwards to the C library's allocator when nothing is armed. The operator new of
// alloc_failure_test.cpp takes its memory from malloc and so fails with it.
#pragma once

#include <cstdint>

// The nth C allocation of the calling thread from now on (1 is the next) fails, and with
// lasting every one after it too. Other threads are never failed.
void oomFailMalloc(int64_t nth, bool lasting);
// No further failures; true when the failure was reached.
bool oomFailMallocEnd();
// How many allocations failed since oomFailMalloc.
int64_t oomMallocFailed();
