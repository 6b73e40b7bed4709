// What every harness shares: turning fuzz bytes into runtime values, splitting one input into
// several parts, and failing loudly when a property does not hold. Included once per harness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/records.h"
#include "core/utf8.h"
#include "tolvo/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Boehm's collector and AddressSanitizer share the process: the collector finds roots on the
// real stack (so no fake stack frames), and its incremental mode write-protects pages and
// catches the faults itself (so the sanitizer must let it own SIGSEGV and SIGBUS). The
// quarantine is kept small so that the RSS limit measures the reader, not freed memory. No
// allocation stacks are kept: the sanitizer stores every distinct one for good, and a reader
// fed new inputs makes new ones without end (50 MB a million runs for regex and paths). To see
// where a finding's memory came from, replay it with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char *__asan_default_options() {
  return "detect_stack_use_after_return=0:allow_user_segv_handler=1:handle_segv=0:"
         "handle_sigbus=0:quarantine_size_mb=16:malloc_context_size=0:detect_leaks=1";
}
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace fuzz {

// Writes a value with its control bytes, NULs and quotes escaped, so a report shows every byte.
inline void show(const char *label, std::string_view s) {
  std::fprintf(stderr, "  %s: \"", label);
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') std::fprintf(stderr, "\\x%02x", c);
    else std::fputc(c, stderr);
  }
  std::fputs("\"\n", stderr);
}

// Reports a broken property with the values involved and aborts, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, std::string_view a = {}, std::string_view b = {}) {
  std::fprintf(stderr, "property failed: %s\n", what);
  show("a", a);
  show("b", b);
  std::abort();
}

inline void check(bool ok, const char *what, std::string_view a = {}, std::string_view b = {}) {
  if (!ok) fail(what, a, b);
}

inline uintptr_t text(std::string_view s) { return registerString(s); }
inline uintptr_t bytes(std::string_view s) { return registerBytes(s); }
inline std::string_view view(uintptr_t h) { return h == 0 ? std::string_view() : lookupString(h); }

// True (and clears it) when the last call left an error pending.
inline bool raised() {
  if (!tolvo_thrown_active_load()) return false;
  tolvo_thrown_clear();
  return true;
}

inline bool utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = utf8Decode(s, i);
    if (!c.valid) return false;
    i += static_cast<size_t>(c.len);
  }
  return true;
}

// Reads an input as consecutive parts: single bytes for choices, and texts that end at the
// next NUL byte (or the end), so that seeds stay readable: "pattern\0input".
struct Input {
  const uint8_t *p;
  size_t n;
  Input(const uint8_t *data, size_t size) : p(data), n(size) {}
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string_view part() {
    const void *z = std::memchr(p, 0, n);
    size_t k = z == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t *>(z) - p);
    std::string_view s(reinterpret_cast<const char *>(p), k);
    size_t used = z == nullptr ? k : k + 1;
    p += used;
    n -= used;
    return s;
  }
  std::string_view rest() {
    std::string_view s(reinterpret_cast<const char *>(p), n);
    p += n;
    n = 0;
    return s;
  }
};

inline std::string_view whole(const uint8_t *data, size_t size) {
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

}  // namespace fuzz
