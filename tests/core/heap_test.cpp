// The collected heap under load: small records taken in runs of blocks, a table of a million
// rows on a kernel that tracks the collector's writes by page protection, and the kernel's
// limit of memory mappings.
// Covers core/heap.cpp and core/gc_runs.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/reserve.h"
#include "testutil.h"
#include "tolvo/compiled.h"

namespace {
long mappings() {
  FILE *f = std::fopen("/proc/self/maps", "r");
  if (f == nullptr) return -1;
  long n = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
  std::fclose(f);
  return n;
}

long mapLimit() {
  long v = 0;
  if (FILE *f = std::fopen("/proc/sys/vm/max_map_count", "r")) {
    if (std::fscanf(f, "%ld", &v) != 1) v = 0;
    std::fclose(f);
  }
  return v;
}

// The first of the n bytes at p that is not `byte`, or n.
size_t firstOther(const void *p, size_t n, size_t byte) {
  auto *b = static_cast<const unsigned char *>(p);
  size_t i = 0;
  while (i < n && b[i] == byte) ++i;
  return i;
}

// Runs body in a child process under a time bound (and an address-space limit when `as` is not
// 0); the child's exit status, or 128 + the signal that ended it.
template <typename F>
int inChild(unsigned seconds, size_t as, F body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    if (as != 0) {
      rlimit cap{};
      cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(as);
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(90);
    }
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One row as a program reading a folder makes it: a map of four boxed values with new key texts.
uintptr_t tableRow(int64_t i) {
  char name[32];
  int len = std::snprintf(name, sizeof name, "datei_%lld.txt", static_cast<long long>(i));
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, tolvo_c_text("name"), tolvo_wert_text(tolvo_string_create(name, len)));
  tolvo_map_set_text(m, tolvo_c_text("ist_ordner"), tolvo_wert_bool(i % 7 == 0));
  tolvo_map_set_text(m, tolvo_c_text("größe"), tolvo_wert_ganz(i * 7));
  tolvo_map_set_text(m, tolvo_c_text("geändert_unix"), tolvo_wert_ganz(1700000000 + i));
  return m;
}

// 0 when row i of the list reads back as made.
int checkRow(uintptr_t list, int64_t i) {
  auto *l = reinterpret_cast<const tolvoListObj *>(list);
  auto m = static_cast<uintptr_t>(l->dataPtr[i]);
  char name[32];
  std::snprintf(name, sizeof name, "datei_%lld.txt", static_cast<long long>(i));
  if (tolvo_map_länge(m) != 4) return 1;
  if (tt::str(tolvo_wert_als_text(tolvo_map_get_text_unchecked(m, tt::text("name")), 1, 1)) != name)
    return 2;
  if (tolvo_wert_als_bool(tolvo_map_get_text_unchecked(m, tt::text("ist_ordner")), 1, 1) !=
      (i % 7 == 0))
    return 3;
  if (tolvo_wert_als_ganz(tolvo_map_get_text_unchecked(m, tt::text("größe")), 1, 1) != i * 7)
    return 4;
  if (tolvo_wert_als_ganz(tolvo_map_get_text_unchecked(m, tt::text("geändert_unix")), 1, 1) !=
      1700000000 + i)
    return 5;
  return tolvo_thrown_active_load() ? 6 : 0;
}
}  // namespace

TEST(Heap, SmallRecordsAreDistinctZeroFilledAndSurviveCollections) {
  // Records of every small size class, scanned and not, with garbage of the same sizes dropped
  // first so that reclaimed blocks are reused: each scanned one starts zero-filled, each is as
  // large as asked, and none shares bytes with another through collections.
  const int per = tt::underStress ? 20 : 1000;
  const size_t sizes[] = {0, 1, 8, 15, 16, 17, 31, 40, 72, 100, 255, 1000, 2046, 2047, 2048, 3000};
  for (size_t n : sizes) {
    for (int i = 0; i < per; ++i) {
      auto *junk = static_cast<unsigned char *>(gcAllocScanned(n + 1));
      ASSERT_NE(junk, nullptr);
      std::memset(junk, 0xA5, n + 1);
    }
  }
  GC_gcollect();
  constexpr int kinds = 2;
  auto *cells =
      static_cast<uintptr_t *>(gcAllocScanned(sizeof(uintptr_t) * per * kinds * std::size(sizes)));
  ASSERT_NE(cells, nullptr);
  size_t k = 0;
  for (size_t n : sizes) {
    for (int i = 0; i < per; ++i) {
      for (int scanned = 0; scanned < kinds; ++scanned, ++k) {
        void *p = scanned ? gcAllocScanned(n) : gcAllocAtomic(n);
        ASSERT_NE(p, nullptr);
        ASSERT_GE(GC_size(p), n);
        ASSERT_EQ(GC_base(p), p);
        if (scanned) {
          ASSERT_EQ(firstOther(p, n, 0), n) << "size " << n;
        }
        std::memset(p, static_cast<int>(k % 251), n);
        cells[k] = reinterpret_cast<uintptr_t>(p);
      }
      if (i % 500 == 0) GC_gcollect();
    }
  }
  GC_gcollect();
  k = 0;
  for (size_t n : sizes)
    for (int i = 0; i < per * kinds; ++i, ++k) {
      ASSERT_EQ(firstOther(reinterpret_cast<void *>(cells[k]), n, k % 251), n)
          << "size " << n << " record " << i;
    }
  keepReachable(reinterpret_cast<uintptr_t>(cells));
}

TEST(Heap, AMillionRowTableIsBuiltAndReadBack) {
  // A table of a million maps of four boxed values appended to a list, as compiled code builds
  // it (about 600 MB of records), then read back. Where writes are tracked by page protection,
  // blocks taken one at a time made a mapping of nearly every page, and the collector aborted
  // after some 700,000 rows. The mappings stay well under the kernel's limit.
  const int64_t rows = tt::underStress ? 200 : 1000000;
  const long limit = mapLimit();
  int status = inChild(240, size_t{6} << 30, [&] {
    uintptr_t list = tolvo_list_create();
    for (int64_t i = 0; i < rows; ++i) {
      tolvo_list_append_text(list, tableRow(i));
      if (tolvo_thrown_active_load()) return 10;
    }
    if (tolvo_list_länge(list) != rows) return 11;
    GC_gcollect();
    for (int64_t i = 0; i < rows; ++i)
      if (int bad = checkRow(list, i)) return 20 + bad;
    long now = mappings();
    if (limit > 0 && now > limit / 4) {
      std::fprintf(stderr, "%ld mappings of %ld\n", now, limit);
      return 30;
    }
    keepReachable(list);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

namespace {
// Takes mappings until four fifths of the limit are used: each protected page between two
// writable ones is two more. 0, or the child's status for what failed (40 or 41).
int takeFourFifthsOfMappings(long limit, char **area, size_t *pages) {
  long more = (limit / 5 * 4 - mappings()) / 2;
  if (more <= 0) return 40;
  *pages = 2 * static_cast<size_t>(more) + 1;
  *area = static_cast<char *>(mmap(nullptr, *pages * 4096, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  if (*area == MAP_FAILED) return 40;
  for (size_t q = 1; q < *pages; q += 2)
    if (mprotect(*area + q * 4096, 4096, PROT_READ) != 0) return 41;
  return 0;
}
}  // namespace

TEST(Heap, NearTheMappingLimitRecordsAreRefusedInsteadOfAnAbort) {
  // A process with most of its mappings taken already (every other page of a region protected)
  // builds a table: the collector's protection changes would soon fail and end the process;
  // instead record making returns null handles, and works again once the mappings are freed.
  if (tt::underStress)
    GTEST_SKIP() << "the mappings are only counted once the heap has grown "
                    "past 64 MB, too slow with a collection before every record";
  const long limit = mapLimit();
  if (limit <= 0 || limit > (1L << 21)) GTEST_SKIP() << "mapping limit " << limit;
  int status = inChild(240, 0, [&] {
    char *area = nullptr;
    size_t pages = 0;
    if (int failed = takeFourFifthsOfMappings(limit, &area, &pages)) return failed;
    uintptr_t list = tolvo_list_create();
    int64_t refused = 0;
    for (int64_t i = 0; i < 600000 && refused == 0; ++i) {
      uintptr_t row = tableRow(i);
      if (row == 0) ++refused;
      tolvo_list_append_text(list, row);
      if (tolvo_thrown_active_load()) return 42;
    }
    if (refused == 0) return 43;
    keepReachable(list);
    list = 0;
    munmap(area, pages * 4096);
    // Asked again a moment later, the collector has room.
    sleep(2);
    for (int tries = 0; tries < 3; ++tries)
      if (tableRow(tries) != 0) return 0;
    return 44;
  });
  EXPECT_EQ(status, 0);
}

TEST(Heap, RecordsMadeInABuildPauseCountTowardsTheMappingWatch) {
  // Near the limit as above, a build makes 96 MB of records without a reserve: whether they are
  // counted record by record or in bulk once the pause ends, the next record made is refused
  // instead of the collector's first collection after the build aborting the process.
  if (tt::underStress) GTEST_SKIP() << "a build pause does not hold the collector off there";
  const long limit = mapLimit();
  if (limit <= 0 || limit > (1L << 21)) GTEST_SKIP() << "mapping limit " << limit;
  int status = inChild(240, 0, [&] {
    char *area = nullptr;
    size_t pages = 0;
    if (int failed = takeFourFifthsOfMappings(limit, &area, &pages)) return failed;
    bool refused = false;
    {
      GcBuildPause pause;
      for (int i = 0; i < 96 && !refused; ++i) {
        try {
          (void)gcAllocAtomic(size_t{1} << 20);
        } catch (const std::bad_alloc &) {
          refused = true;
        }
      }
    }
    if (!refused && tolvo_string_create("x", 1) != 0) return 42;
    munmap(area, pages * 4096);
    sleep(2);
    return tolvo_string_create("x", 1) != 0 ? 0 : 43;
  });
  EXPECT_EQ(status, 0);
}

namespace {
// One record of a mix: its size, whether it is scanned, and whether the program keeps it.
struct MixRecord {
  size_t bytes;
  bool scanned, kept;
};

// Makes the records of `mix` over and over until they hold `keptBytes` of heap, as a program
// keeps some of what it makes. 0, or the child's status for what failed: 50 a null handle,
// 51 the mappings sampled past the watch's half of the limit, 52 past a quarter after a full
// collection (what the watch counts past half).
int keepMix(const std::vector<MixRecord> &mix, size_t keptBytes, long limit) {
  const size_t cellCount = keptBytes / 2000 + 1;
  auto *cells = static_cast<uintptr_t *>(gcAllocScanned(cellCount * sizeof(uintptr_t)));
  size_t held = 0, kept = 0;
  for (int64_t round = 0; held < keptBytes && kept < cellCount; ++round) {
    for (const MixRecord &r : mix) {
      void *p = nullptr;
      try {
        p = r.scanned ? gcAllocScanned(r.bytes) : gcAllocAtomic(r.bytes);
      } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "null handle with %zu MB held, %ld mappings\n", held >> 20,
                     mappings());
        return 50;
      }
      if (r.kept && kept < cellCount) {
        cells[kept++] = reinterpret_cast<uintptr_t>(p);
        held += GC_size(p);
      }
    }
    if (round % 1024 == 0) {
      if (long now = mappings(); now > limit / 2) {
        std::fprintf(stderr, "%ld mappings with %zu MB held\n", now, held >> 20);
        return 51;
      }
    }
  }
  GC_gcollect();
  if (long now = mappings(); now > limit / 4) {
    std::fprintf(stderr, "%ld mappings after a collection\n", now);
    return 52;
  }
  keepReachable(reinterpret_cast<uintptr_t>(cells));
  return 0;
}
}  // namespace

TEST(Heap, MixedRecordsAroundTheRunBoundsKeepFewMappings) {
  // 250 MB held in records just below and above the sizes where runs end and blocks begin,
  // scanned and unscanned made in turn, some kept and some dropped. Records of a block or a few
  // of their own, taken one by one, lay scanned and unscanned pages alternately, and the holes
  // that dropped ones leave were filled with the other kind: a program keeping a 2.1 KB text and
  // a 300-slot list in turn got null handles with 171 MB of heap.
  if (tt::underStress) GTEST_SKIP() << "hundreds of MB with a collection before every record";
  const long limit = mapLimit();
  if (limit <= 0 || limit > (1L << 21)) GTEST_SKIP() << "mapping limit " << limit;
  const size_t slots300 = 300 * 8, text2100 = 2100 + 16;
  const std::vector<std::vector<MixRecord>> mixes = {
      {{slots300, true, true}, {text2100, false, true}},
      {{2032, true, true}, {2100, false, true}},
      {{2047, false, true}, {2048, true, true}, {2049, false, true}, {2047, true, false}},
      {{4095, true, true}, {4096, false, true}, {4097, true, true}, {4080, false, true}},
      {{8191, true, true}, {8193, false, true}, {12000, true, true}, {16385, false, true}},
      {{65535, true, true}, {65537, false, true}, {30000, true, true}, {70000, false, true}},
      {{slots300, true, true}, {slots300, true, false}, {text2100, false, true}},
      {{text2100, false, true}, {text2100, false, false}, {slots300, true, true}},
      {{2100, false, true}, {2100, true, true}, {2100, false, false}, {2100, true, false}},
      {{8000, true, true}, {8000, false, true}, {8000, false, false}, {5000, true, false}},
  };
  for (size_t m = 0; m < mixes.size(); ++m) {
    int status =
        inChild(120, size_t{3} << 30, [&] { return keepMix(mixes[m], 250u << 20, limit); });
    EXPECT_EQ(status, 0) << "mix " << m;
  }
}

TEST(Heap, WithTheHeapFullRunsAndReservesGiveNothingInsteadOfAnAbort) {
  // The collector makes the free list of a kind of ours with memory of its own and aborts when
  // it has none ("Failed to allocate freelist for new kind"). Records of one size are made until
  // the next run of that size is the first to take room, the heap is capped and filled, and then
  // that run and a reserve are asked for: null handles, not an abort.
  if (tt::underStress) GTEST_SKIP() << "runs are taken on every size at that pace";
  int status = inChild(60, 0, [] {
    for (int i = 0; i < 96; ++i) (void)gcAllocAtomic(120);  // runs of one block, then of two
    GC_set_max_heap_size(GC_get_heap_size() + (size_t{4} << 20));
    void **chain = nullptr;
    for (;;) {
      auto **p = static_cast<void **>(GC_MALLOC(4096));
      if (p == nullptr) break;
      *p = chain;
      chain = p;
    }
    for (;;) {
      auto **p = static_cast<void **>(GC_MALLOC(64));
      if (p == nullptr) break;
      *p = chain;
      chain = reinterpret_cast<void **>(p);
    }
    int refused = 0;
    for (int i = 0; i < 4; ++i) {
      try {
        (void)gcAllocAtomic(120);
      } catch (const std::bad_alloc &) {
        ++refused;
      }
    }
    gcReserve(size_t{2} << 20);
    keepReachable(reinterpret_cast<uintptr_t>(chain));
    return refused > 0 ? 0 : 60;
  });
  EXPECT_EQ(status, 0);
}

TEST(Heap, AProgramKeepingTextsAndListsInTurnGetsNoNullHandle) {
  // As compiled code makes them: a 2.1 KB text and a list of 300 handles built by appends, both
  // kept, round after round, until some 250 MB of heap hold them. Before, null handles came from
  // about 20,000 rounds on, with a mapping for nearly every record.
  if (tt::underStress) GTEST_SKIP() << "hundreds of MB with a collection before every record";
  const long limit = mapLimit();
  if (limit <= 0 || limit > (1L << 21)) GTEST_SKIP() << "mapping limit " << limit;
  int status = inChild(120, size_t{3} << 30, [&] {
    const std::string text(2100, 't');
    uintptr_t kept = tolvo_list_create();
    uintptr_t small = tolvo_string_create("x", 1);
    for (int64_t round = 0; GC_get_heap_size() < (size_t{250} << 20); ++round) {
      uintptr_t t = tolvo_string_create(text.data(), static_cast<int64_t>(text.size()));
      uintptr_t l = tolvo_list_create();
      for (int k = 0; k < 300 && l != 0; ++k) tolvo_list_append_text(l, small);
      if (t == 0 || l == 0 || tolvo_list_länge(l) != 300 || tolvo_thrown_active_load()) {
        std::fprintf(stderr, "null handle in round %lld, %ld mappings\n",
                     static_cast<long long>(round), mappings());
        return 50;
      }
      tolvo_list_append_text(kept, t);
      tolvo_list_append_text(kept, l);
      if (round % 1024 == 0 && mappings() > limit / 2) return 51;
    }
    GC_gcollect();
    if (long now = mappings(); now > limit / 4) {
      std::fprintf(stderr, "%ld mappings after a collection\n", now);
      return 52;
    }
    keepReachable(kept);
    return 0;
  });
  EXPECT_EQ(status, 0);
}
