// The compiled-pattern cache: its bounds by count and by memory, least-recently-used eviction,
// patterns that stay usable while evicted, and lookups and evictions from several threads at
// once.
#include <gtest/gtest.h>

#include <gc.h>
#include <malloc.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "testing/hooks.h"
#include "text/regex_cache.h"
#include "tolvo/regex.h"

using tt::takeError;
using tt::text;

namespace {
// Fresh patterns, distinct from each other and from every other test's.
std::string pattern(const char *family, int i) {
  return std::string("^") + family + "-" + std::to_string(i) + "$";
}

void compileFamily(const char *family, int n) {
  for (int i = 0; i < n; ++i) ASSERT_EQ(tolvo_regex_gültig(text(pattern(family, i))), 1);
}

bool cached(const std::string &p) { return static_cast<bool>(regexCacheFind(p)); }
}  // namespace

TEST(RegexCache, BoundedAndLeastRecentlyUsedGoesFirst) {
  compileFamily("fill", static_cast<int>(regexCacheCapacity) + 500);
  EXPECT_EQ(regexCacheSize(), regexCacheCapacity);
  EXPECT_FALSE(cached(pattern("fill", 0)));
  EXPECT_TRUE(cached(pattern("fill", static_cast<int>(regexCacheCapacity) + 499)));

  // Now the cache holds only "lru" patterns; using the oldest makes "lru-1" the next to go.
  compileFamily("lru", static_cast<int>(regexCacheCapacity));
  EXPECT_EQ(tolvo_regex_passt(text(pattern("lru", 0)), text("lru-0"), 1, 1), 1);
  compileFamily("new", 1);
  EXPECT_TRUE(cached(pattern("lru", 0)));
  EXPECT_FALSE(cached(pattern("lru", 1)));
  EXPECT_TRUE(cached(pattern("lru", 2)));
  EXPECT_EQ(regexCacheSize(), regexCacheCapacity);

  // Evicted patterns still give the same results: they are compiled again.
  EXPECT_EQ(tolvo_regex_passt(text(pattern("fill", 0)), text("fill-0"), 1, 1), 1);
  EXPECT_EQ(tolvo_regex_passt(text(pattern("fill", 0)), text("fill-00"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
}

TEST(RegexCache, BoundedByMemory) {
  // 100 KB of letters compile to a program of 1.4 MB: the cache once kept a thousand of them.
  auto used = [] {
    struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
  };
  int64_t before = used();
  const int patterns = 64;
  std::string last;
  for (int i = 0; i < patterns; ++i) {
    std::string p = std::to_string(i) + "-";
    uint64_t x = 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(i + 1);
    while (p.size() < 100000) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      p.push_back(static_cast<char>('a' + x % 26));
    }
    ASSERT_EQ(tolvo_regex_gültig(text(p)), 1);
    last = p;
  }
  EXPECT_LE(regexCacheBytes(), regexCacheMaxBytes);
  EXPECT_LT(regexCacheSize(), static_cast<size_t>(patterns));
  EXPECT_LE(used() - before, regexCacheMaxBytes);
  EXPECT_TRUE(cached(last));
  EXPECT_EQ(tolvo_regex_passt(text(last), text("x" + last + "y"), 1, 1), 1);
  // Small patterns take little room: a thousand of them fill the cache by count.
  compileFamily("small", static_cast<int>(regexCacheCapacity));
  EXPECT_EQ(regexCacheSize(), regexCacheCapacity);
  EXPECT_LE(regexCacheBytes(), regexCacheMaxBytes);
  EXPECT_EQ(takeError(), "");
}

TEST(RegexCache, HeldPatternOutlivesItsEviction) {
  ASSERT_EQ(tolvo_regex_gültig(text("held-(\\d+)")), 1);
  RegexRef held = regexCacheFind("held-(\\d+)");
  ASSERT_TRUE(held);
  compileFamily("evict", static_cast<int>(regexCacheCapacity) * 2);
  EXPECT_FALSE(cached("held-(\\d+)"));
  std::string got;
  EXPECT_TRUE(RE2::FullMatch("held-42", held.re(), &got));
  EXPECT_EQ(got, "42");
  // The freed entry is reused without disturbing the held one's successor.
  held = RegexRef();
  compileFamily("after", 10);
  EXPECT_TRUE(cached(pattern("after", 9)));
}

TEST(RegexCache, HitsOfManyThreadsWhilePatternsAreEvicted) {
  // More patterns than the cache holds, so lookups, stores and evictions interleave.
  const int patterns = static_cast<int>(regexCacheCapacity) + 200, threads = 4, rounds = 3000;
  auto **texts = static_cast<uintptr_t **>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t *) * 3));
  for (int k = 0; k < 3; ++k)
    texts[k] = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t) * patterns));
  for (int i = 0; i < patterns; ++i) {
    texts[0][i] = text(pattern("mt", i));               // the pattern
    texts[1][i] = text("mt-" + std::to_string(i));      // a text it matches
    texts[2][i] = text("mt-" + std::to_string(i + 1));  // one it does not
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      uint64_t x = 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(t + 1);
      for (int r = 0; r < rounds; ++r) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Mostly a small hot set, sometimes any pattern.
        int i = static_cast<int>(x % 8 == 0 ? x % static_cast<uint64_t>(patterns) : x % 50);
        if (tolvo_regex_passt(texts[0][i], texts[1][i], 1, 1) != 1) ++wrong;
        if (tolvo_regex_passt(texts[0][i], texts[2][i], 1, 1) != 0) ++wrong;
      }
    });
  }
  for (std::thread &th : pool) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(regexCacheSize(), regexCacheCapacity);
  EXPECT_EQ(takeError(), "");
}
