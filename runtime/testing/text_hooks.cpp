/*
 * Reads the regex cache's entry count and byte total under the cache's mutex, for tests.
 */
#include <mutex>

#include "testing/hooks.h"
#include "text/regex_cache_table.h"

size_t regexCacheSize() {
  RegexCache &c = regexCache();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.live.size();
}

int64_t regexCacheBytes() {
  RegexCache &c = regexCache();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.bytes;
}
