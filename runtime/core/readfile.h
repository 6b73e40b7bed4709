// Whole-file reads into plain memory (core/readfile.cpp).
#pragma once

#include <cstddef>
#include <string>

// Reads a whole file into plain malloc memory, never collector memory (with incremental
// collection a read() into a scanned block fails): appended at *data + *len, the block grown
// with realloc and its size kept in *cap; the caller frees it. A path holding a NUL byte names
// no file and fails to open with EINVAL. False with the failing step ("open" or "read") in *op
// and its errno in *err; the bytes read so far stay in the block.
bool fileReadAll(const std::string &path, char **data, size_t *len, size_t *cap, const char **op,
                 int *err);
