// The compiled-pattern cache's table and entries (text/regex_cache.cpp says how they are used).
#pragma once

#include <re2/re2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "text/regex_cache.h"

struct RegexEntry {
  std::atomic<int64_t> refs{0};
  std::atomic<uint64_t> hash{0};
  std::atomic<uint64_t> lastUse{0};
  std::string pattern;
  RE2 *re = nullptr;
  int64_t bytes = 0;  // what it counts for while linked
  size_t slot = 0;    // the writers' own: where the entry is linked
};

constexpr size_t regexTableSize = 4096;
static_assert(regexCacheCapacity < regexTableSize / 2, "a rebuild must leave free slots");

struct RegexCache {
  std::atomic<RegexEntry *> table[regexTableSize] = {};
  std::atomic<uint64_t> clock{0};
  std::mutex mu;                    // writers: storing, evicting, rebuilding, the spare list
  std::vector<RegexEntry *> live;   // linked entries
  std::vector<RegexEntry *> spare;  // free entries for reuse
  size_t usedSlots = 0;             // live entries and tombstones
  int64_t bytes = 0;                // what the live entries count for
};

// The one cache of the process.
RegexCache &regexCache();
