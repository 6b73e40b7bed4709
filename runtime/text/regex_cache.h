// The process-wide cache of compiled patterns, keyed by the pattern's exact bytes.
//
// It holds at most regexCacheCapacity patterns and evicts the least recently used one to make
// room. A hit takes no lock: readers probe an array of atomic entry pointers and take a
// reference on the entry they find; only storing a new pattern takes the writers' mutex. An
// entry evicted while a caller still uses it lives on until that caller lets go, so results
// never depend on what the cache holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include <re2/re2.h>

struct RegexEntry;

// A compiled pattern held for the length of one call. Moves, never copies.
class RegexRef {
 public:
  RegexRef() = default;
  explicit RegexRef(RegexEntry *e) : e_(e) {}
  RegexRef(RegexRef &&o) noexcept : e_(o.e_) { o.e_ = nullptr; }
  RegexRef &operator=(RegexRef &&o) noexcept;
  RegexRef(const RegexRef &) = delete;
  RegexRef &operator=(const RegexRef &) = delete;
  ~RegexRef();

  explicit operator bool() const { return e_ != nullptr; }
  const RE2 &re() const;

 private:
  RegexEntry *e_ = nullptr;
};

constexpr size_t regexCacheCapacity = 1000;

// The cached pattern, or an empty reference.
RegexRef regexCacheFind(std::string_view pattern);
// Caches a compiled pattern, evicting the least recently used one when full. When another
// caller stored the same pattern meanwhile, that one is kept and returned.
RegexRef regexCacheStore(std::string_view pattern, std::unique_ptr<RE2> re);
// Number of cached patterns.
size_t regexCacheSize();
