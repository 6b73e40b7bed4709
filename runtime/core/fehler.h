// Raising errors and the texts of failed system calls (core/fehler.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

// 0 when the collector has no memory for it.
uintptr_t buildFehlerInstance(std::string_view message, int64_t line, int64_t col);
void setThrown(uintptr_t handle);
// The raising convention: build the error instance at the position and make it pending. Without
// memory for it, the error is raised all the same from the record made ahead of time.
void raiseError(std::string_view message, int64_t line, int64_t col);
// Raises from the record made ahead of time (the message cut to its room of 256 bytes), so
// that it needs no memory; made again right after. Only when none could be made does it try
// the ordinary way, and only when that fails too is the error raised without a handle.
void raiseErrorFromSpare(std::string_view message, int64_t line, int64_t col) noexcept;
// Makes the record ahead of time if there is none; at the collector's start and after each use.
void fehlerReadySpare() noexcept;
template <typename... Args>
void raiseErrorf(int64_t line, int64_t col, fmt::format_string<Args...> f, Args &&...args) {
  raiseError(fmt::format(f, std::forward<Args>(args)...), line, col);
}
// True when h is an error instance (non-null, in the heap, tag 100).
bool isFehlerInstance(uintptr_t h);

// "op path: reason" of a failed system call, reason lower-cased from strerrordesc_np.
std::string systemErrorText(std::string_view op, std::string_view path, int err);
std::string systemReason(int err);
