// Text, byte-string, class and time records: layouts and the text exports.
// Covers core/records.cpp, core/gc_pause.cpp and core/utf8.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <chrono>
#include <thread>

#include <gc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/listmap.h"
#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/kalender.h"
#include "core/records.h"
#include "core/reserve.h"
#include "testutil.h"

using tt::str;
using tt::text;

TEST(Records, TextLayoutAndEmptyTexts) {
  uintptr_t h = text("abc");
  auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
  EXPECT_EQ(r->tag, 1u);
  EXPECT_EQ(r->len, 3);
  EXPECT_EQ(std::memcmp(r->bytes, "abc", 3), 0);
  for (int64_t n : {0, -5}) {
    uintptr_t e = tolvo_string_create("xyz", n);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(reinterpret_cast<const tolvoBytesObj *>(e)->len, 0);
  }
  // Lengths are 32-bit counts: 2^32 + 2 reads as 2.
  EXPECT_EQ(str(tolvo_string_create("xyz", (int64_t{1} << 32) + 2)), "xy");
}

TEST(Records, ConcatEqualCompare) {
  uintptr_t e = tolvo_string_concat(0, 0);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(str(e), "");
  EXPECT_EQ(str(tolvo_string_concat(text("ab"), text("cd"))), "abcd");
  EXPECT_EQ(tolvo_string_equal(0, text("")), 1);
  EXPECT_EQ(tolvo_string_equal(text("a"), text("b")), 0);
  struct {
    const char *a, *b;
    int64_t want;
  } cases[] = {{"a", "ab", -1}, {"b", "ab", 1}, {"\xC3\xA9", "z", 1}, {"x", "x", 0}, {"", "a", -1}};
  for (auto &c : cases)
    EXPECT_EQ(tolvo_string_compare(text(c.a), text(c.b)), c.want) << c.a << " " << c.b;
}

TEST(Records, GraphemeCount) {
  struct {
    const char *s;
    int64_t n;
  } cases[] = {
      {"e\xCC\x81", 1},                                         // e + combining acute
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},                  // flag DE
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9", 2},  // flag + lone indicator
      {"abc", 3},
      {"\xFF\xFE", 2},  // one U+FFFD per invalid byte
      {"\xE2\x82", 2},  // truncated sequence
      {"a\r\nb", 3},
      {"", 0},
  };
  for (auto &c : cases) EXPECT_EQ(tolvo_string_länge(text(c.s)), c.n) << c.s;
  EXPECT_EQ(tolvo_string_länge(0), 0);
  EXPECT_EQ(tolvo_bytes_länge(text("e\xCC\x81")), 3);
  EXPECT_EQ(tolvo_bytes_länge(0), 0);
}

TEST(Records, ClassInstances) {
  int8_t *payload = reinterpret_cast<int8_t *>(1);
  uintptr_t h = tolvo_class_alloc(0, 1000, &payload);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(*reinterpret_cast<uint32_t *>(h), 1000u);
  EXPECT_EQ(payload, nullptr);
  h = tolvo_class_alloc(24, 1234, &payload);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(payload), h + 8);
  EXPECT_EQ(tolvo_class_payload(h), reinterpret_cast<void *>(h + 8));
  EXPECT_EQ(tolvo_class_payload(0), nullptr);
  // Scanned and zero-filled: the payload starts cleared.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(payload[i], 0);
}

TEST(Records, TimeEncodingRoundTrips) {
  struct {
    ZeitInstant t;
    const char *form;
    int64_t payloadLen;
  } cases[] = {
      {{0, 0, 0, true}, "0001-01-01T00:00:00Z", 15},
      {{zeitUnixEpochSeconds, 5, 3600, false}, "1970-01-01T01:00:00+01:00", 15},
      {{zeitUnixEpochSeconds + 1700000000, 0, -(5 * 3600 + 30 * 60), false},
       "2023-11-14T16:43:20-05:30",
       15},
      {{zeitUnixEpochSeconds, 0, 30, false}, "1970-01-01T00:00:30+00:00", 16},  // 30 s: version 2
  };
  for (auto &c : cases) {
    uintptr_t h = registerZeit(c.t);
    auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
    EXPECT_EQ(r->tag, 6u);
    EXPECT_EQ(r->len, c.payloadLen);
    ZeitInstant back = lookupZeit(h);
    EXPECT_EQ(back.seconds, c.t.seconds);
    EXPECT_EQ(back.nanos, c.t.nanos);
    EXPECT_EQ(back.utc, c.t.utc);
    EXPECT_EQ(back.offsetSeconds, c.t.offsetSeconds);
    EXPECT_EQ(str(tolvo_text_zeit(h)), c.form);
  }
  // -1 minute collides with the UTC marker; such an instant is stored empty.
  uintptr_t h = registerZeit({zeitUnixEpochSeconds, 0, -60, false});
  EXPECT_EQ(reinterpret_cast<const tolvoBytesObj *>(h)->len, 0);
  EXPECT_EQ(str(tolvo_text_zeit(h)), "0001-01-01T00:00:00Z");
  EXPECT_EQ(str(tolvo_text_zeit(0)), "0001-01-01T00:00:00Z");
}

TEST(Records, PinCellKeepsRecordReachable) {
  // A list being built is parked in the pin cell while its slots are allocated.
  auto *slots = static_cast<uintptr_t *>(gcAllocScanned(8 * 64));
  gcPin(reinterpret_cast<uintptr_t>(slots));
  for (int i = 0; i < 64; ++i) slots[i] = text(std::to_string(i));
  gcUnpin();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(str(slots[i]), std::to_string(i));
}

TEST(Records, BuildPauseHoldsTheCollectorForItsScope) {
  // The stress build never pauses: its collections show that every record is reachable.
  const int paused = tt::underStress ? 0 : 1;
  {
    GcBuildPause outer;
    EXPECT_EQ(GC_is_disabled(), paused);
    {
      GcBuildPause inner;
      GcBuildPause notAsked(false);
      EXPECT_EQ(GC_is_disabled(), paused);
    }
    EXPECT_EQ(GC_is_disabled(), paused);
  }
  EXPECT_EQ(GC_is_disabled(), 0);
  {
    GcBuildPause notAsked(false);
    EXPECT_EQ(GC_is_disabled(), 0);
  }
  EXPECT_EQ(GC_is_disabled(), 0);
}

TEST(Records, TimeFormsAtTheEdges) {
  struct {
    ZeitInstant t;
    const char *form;
  } cases[] = {
      {{-86400LL * 366, 0, 0, true}, "0000-01-01T00:00:00Z"},  // year 0 is a leap year
      {{-86400LL * (366 + 365), 0, 0, true}, "-0001-01-01T00:00:00Z"},
      {{zeitUnixEpochSeconds, 0, -90, false}, "1969-12-31T23:58:30-00:01"},
      {{zeitUnixEpochSeconds + 253402300799LL, 0, 0, true}, "9999-12-31T23:59:59Z"},
      {{zeitUnixEpochSeconds + 253402300800LL, 0, 0, true}, "10000-01-01T00:00:00Z"},
  };
  for (auto &c : cases) EXPECT_EQ(str(tolvo_text_zeit(registerZeit(c.t))), c.form);
  // Instants at the ends of the 64-bit range print without overflowing.
  EXPECT_FALSE(str(tolvo_text_zeit(registerZeit({INT64_MIN + 5, 0, 3600, false}))).empty());
  EXPECT_FALSE(str(tolvo_text_zeit(registerZeit({INT64_MAX - 5, 0, -3600, false}))).empty());
}

TEST(Records, UndecodableTimePayloadsReadAsZero) {
  auto make = [](std::vector<unsigned char> payload) {
    auto *r = static_cast<tolvoBytesObj *>(gcAllocAtomic(16 + payload.size()));
    r->tag = tolvoTagZeit;
    r->len = static_cast<int64_t>(payload.size());
    std::memcpy(r->bytes, payload.data(), payload.size());
    return reinterpret_cast<uintptr_t>(r);
  };
  std::vector<unsigned char> good = {1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 60};
  EXPECT_EQ(lookupZeit(make(good)).seconds, 100);
  auto badVersion = good;
  badVersion[0] = 3;
  auto badNanos = good;
  badNanos[9] = 0x3B, badNanos[10] = 0x9A, badNanos[11] = 0xCA, badNanos[12] = 0x00;  // 10^9
  auto shortPayload = good;
  shortPayload.pop_back();
  for (auto &p : {badVersion, badNanos, shortPayload}) {
    ZeitInstant t = lookupZeit(make(p));
    EXPECT_EQ(t.seconds, 0);
    EXPECT_TRUE(t.utc);
  }
  // Version 2 with -1 minute and no extra seconds is the UTC marker too.
  std::vector<unsigned char> v2utc = {2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0xFF, 0xFF, 0};
  EXPECT_TRUE(lookupZeit(make(v2utc)).utc);
}

TEST(Records, ReserveReadiesFreeHeapAndGivesItBack) {
  // The heap grows at most once by what it lacks, the reserved blocks go back to the free heap,
  // the collector runs again afterwards, and records made next are sound.
  const size_t want = size_t{48} << 20;
  GC_gcollect();
  size_t heap = GC_get_heap_size(), free = GC_get_free_bytes();
  gcReserve(want);
  EXPECT_EQ(GC_is_disabled(), 0);
  EXPECT_GE(GC_get_free_bytes(), want);
  EXPECT_LE(GC_get_heap_size(), heap + (want > free ? want - free : 0) + (size_t{64} << 20));
  // Below the step nothing happens.
  size_t before = GC_get_heap_size();
  gcReserve(4096);
  EXPECT_LT(GC_get_heap_size(), before + (size_t{1} << 20));
  auto *cells = static_cast<uintptr_t *>(gcAllocScanned(1000 * sizeof(uintptr_t)));
  for (int i = 0; i < 1000; ++i) cells[i] = text(std::to_string(i));
  GC_gcollect();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(str(cells[i]), std::to_string(i));
  keepReachable(reinterpret_cast<uintptr_t>(cells));
}

TEST(Records, RecordsMadeInReservedRoomStartEmpty) {
  // The reserve's own blocks are never cleared; the records made in their room must still come
  // zero-filled. Room full of words that look like handles is given back, reserved again, then
  // filled with handle lists, which a collection then follows.
  const size_t bytes = size_t{24} << 20;
  auto *junk = static_cast<uintptr_t *>(gcAllocAtomic(bytes));
  ASSERT_NE(junk, nullptr);
  uintptr_t bait = text("köder");
  for (size_t i = 0; i < bytes / 8; ++i) junk[i] = bait;
  gcFree(junk);
  gcReserve(bytes);
  const int n = tt::underStress ? 200 : 20000;
  auto *lists = static_cast<uintptr_t *>(gcAllocScanned(n * sizeof(uintptr_t)));
  for (int i = 0; i < n; ++i) {
    tolvoListObj *l;
    lists[i] = allocTypedList(listElemHandle, 5, &l);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(l->dataPtr[k], 0u) << i;
    l->dataPtr[i % 5] = text(std::to_string(i));
  }
  GC_gcollect();
  for (int i = 0; i < n; ++i) ASSERT_EQ(str(listObj(lists[i])->dataPtr[i % 5]), std::to_string(i));
  keepReachable(reinterpret_cast<uintptr_t>(lists), bait);
}

TEST(Records, ReserveAheadReservesNothingForSmallResults) {
  GcReserveAhead ahead;
  GC_gcollect();
  size_t heap = GC_get_heap_size();
  for (int i = 0; i < 10; ++i) ahead.need(10000);
  EXPECT_LT(GC_get_heap_size(), heap + (size_t{1} << 20));
  ahead.need(size_t{40} << 20);
  EXPECT_GE(GC_get_free_bytes(), size_t{40} << 20);
  EXPECT_EQ(GC_is_disabled(), 0);
}

namespace {
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A thread just joined can stay listed for a moment on a loaded machine. The count once it is
// the same twice 20 ms apart:
int settledThreadCount() {
  int n = threadCount();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int m = threadCount();
    if (m == n) break;
    n = m;
  }
  return n;
}

// and the count once it is `want`, or after two seconds.
int threadCountReaching(int want) {
  int n = threadCount();
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
       n != want && std::chrono::steady_clock::now() < end; n = threadCount())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return n;
}

// Whether this kernel makes pages present on request (without it there is nothing to help with).
bool kernelPopulates() {
#ifdef MADV_POPULATE_WRITE
  void *p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool ok = p != MAP_FAILED && madvise(p, 4096, MADV_POPULATE_WRITE) == 0;
  if (p != MAP_FAILED) munmap(p, 4096);
  return ok;
#else
  return false;
#endif
}
}  // namespace

TEST(Records, PagesReadiedByHelpersDuringABuildEndWithItsPause) {
  // Inside a build pause the reserve's pages are readied by helper threads while records are
  // made in them; the pause's end stops and joins them before collections resume, also when
  // much of their work is still waiting, and what was built meanwhile is intact.
  const bool helps =
      !tt::underStress && std::thread::hardware_concurrency() > 1 && kernelPopulates();
  GC_gcollect();
  // A thread made and ended first: a checker's own thread, which starts with the first thread
  // the process makes, is then counted on both sides.
  std::thread([] {}).join();
  const int before = settledThreadCount();
  const int n = tt::underStress ? 200 : 100000;
  auto *cells = static_cast<uintptr_t *>(gcAllocScanned(n * sizeof(uintptr_t)));
  {
    GcBuildPause pause;
    {
      GcBuildPause inner;
      gcReserve(size_t{256} << 20);
    }
    // An inner pause's end leaves them running.
    if (helps) {
      EXPECT_GT(threadCount(), before);
    }
    for (int i = 0; i < n; ++i) cells[i] = text("zeile " + std::to_string(i));
  }
  EXPECT_EQ(threadCountReaching(before), before);
  EXPECT_EQ(GC_is_disabled(), 0);
  GC_gcollect();
  for (int i = 0; i < n; ++i) ASSERT_EQ(str(cells[i]), "zeile " + std::to_string(i));
  keepReachable(reinterpret_cast<uintptr_t>(cells));
  // Outside a pause the reserve readies its pages itself.
  gcReserve(size_t{16} << 20);
  EXPECT_EQ(threadCountReaching(before), before);
}

TEST(Records, ABuildWhoseHelpersCannotStartReadiesItsPagesItself) {
  // Under an address-space limit that leaves no room for a thread's stack, a reserve inside a
  // build pause readies its room without helpers, and the build goes on. In a child process of
  // its own, so that the limit ends with it.
  if (tt::underStress || std::thread::hardware_concurrency() < 2 || !kernelPopulates())
    GTEST_SKIP() << "no helpers here";
  GC_gcollect();
  gcReserve(size_t{64} << 20);  // room enough, so that the reserve below needs no growth
  std::string got = tt::inCappedChild(size_t{4} << 20, 0, [] {
    const int before = settledThreadCount();
    auto *cells = static_cast<uintptr_t *>(gcAllocScanned(1000 * sizeof(uintptr_t)));
    {
      GcBuildPause pause;
      gcReserve(size_t{32} << 20);
      if (threadCount() != before) return std::string("helpers started");
      for (int i = 0; i < 1000; ++i) cells[i] = text(std::to_string(i));
    }
    for (int i = 0; i < 1000; ++i)
      if (str(cells[i]) != std::to_string(i)) return "cell " + std::to_string(i) + " lost";
    keepReachable(reinterpret_cast<uintptr_t>(cells));
    return std::string("ok");
  });
  EXPECT_EQ(got, "ok");
}
