// Allocations of C libraries that do not check their own: libsndfile writes through the null
// pointer a failed calloc gave it (its chunk list), libvorbis and libogg go on with theirs.
//
// allocGuardInstall points a loaded library's slots for malloc, calloc, realloc and free at ours.
// Ours take from the C library as before; a request it refuses is served from a reserve of this
// file's own instead, so the library never sees a null pointer, and the calling thread's
// allocGuardFailed turns true: the work of that call is then given up as a want of memory,
// whatever the library made of it. The reserve comes back as the library frees what it took.
// Only when the reserve runs out too does the library see the null pointer. Where slots cannot
// be found (another architecture), the library is left as it is.
#pragma once

#include <cstddef>

// Once per library (its soname, already loaded); true when its slots now lead to ours. Not
// while another thread calls into the library.
bool allocGuardInstall(const char *soname) noexcept;
// Clears the calling thread's failure mark.
void allocGuardBegin() noexcept;
// Whether a guarded library's allocation on this thread was refused since allocGuardBegin.
bool allocGuardFailed() noexcept;

// The guarded allocation functions for a library that takes its allocator from its user (Dear
// ImGui), with a reserve of their own: never null while it lasts; free takes any block.
void *allocGuardMalloc(size_t n) noexcept;
void allocGuardFree(void *p) noexcept;
