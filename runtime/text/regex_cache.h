// The process-wide cache of compiled patterns, keyed by the pattern's exact bytes.
//
// It holds at most regexCacheCapacity patterns, together counting for at most
// regexCacheMaxBytes, and evicts the least recently used ones to make room. A hit takes no lock:
// readers probe an array of atomic entry pointers and take a reference on the entry they find; only
// storing a new pattern takes the writers' mutex. An entry evicted while a caller still uses it
// lives on until that caller lets go, so results never depend on what the cache holds.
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
// A pattern counts for the memory RE2 lets it grow to, its max_mem: its programs and the caches
// of states its matchers build while they run.
constexpr int64_t regexCacheMaxBytes = int64_t{64} << 20;

// The max_mem to compile a pattern with, by the size of its program (RE2::ProgramSize): room for
// the program and a few hundred matcher states, so that matching keeps to RE2's fast automaton
// (with too little room it falls back to a far slower one), and not more, as that is what the
// pattern costs the cache. Never above RE2's default, so every pattern it takes still compiles.
int64_t regexMaxMemFor(int programSize);

// The cached pattern, or an empty reference.
RegexRef regexCacheFind(std::string_view pattern);
// Caches a compiled pattern, evicting the least recently used one when full. When another
// caller stored the same pattern meanwhile, that one is kept and returned.
RegexRef regexCacheStore(std::string_view pattern, std::unique_ptr<RE2> re);
