// Reads and whole writes on file descriptors (core/fdio.cpp): the one place that retries
// interrupted calls and short writes, and that keeps the signals a failed write raises from
// ending the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

// Writes all of s; 0 or the errno of the first failure. A pipe whose reader has gone fails with
// EPIPE and a write past the file size limit with EFBIG, instead of ending the program with
// SIGPIPE or SIGXFSZ; those signals from anywhere else still do what they would.
int fdWriteAll(int fd, std::string_view s);
// The same at the file offset at (pwrite); the descriptor's own offset is left alone.
int fdWriteAllAt(int fd, std::string_view s, off_t at);
// A socket whose peer may go away while a library writes to it (the X connections): the SIGPIPE
// of such a write is dropped once the socket shows the hang-up, so that the library sees EPIPE
// and reports the loss itself. Up to four descriptors; a process's others are left alone.
void fdDropPipeSignalWhenBroken(int fd);
// One read of up to n bytes, retried while interrupted: the count, 0 at the end, -1 with errno.
ssize_t fdRead(int fd, void *buf, size_t n);
// The same at the file offset at (pread).
ssize_t fdReadAt(int fd, void *buf, size_t n, off_t at);
