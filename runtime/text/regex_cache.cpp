// The compiled-pattern cache: an open-addressed table of atomic entry pointers that readers
// probe without a lock, reference-counted entries, and least-recently-used eviction by the
// writer that stores a new pattern, bounded by count and by the memory the patterns may take.
//
// Invariants:
// - An entry's memory is never freed, so a reader may always look at an entry it loaded from
//   the table, even when it has been evicted and reused since. Its fields other than the
//   atomics are only read after a reference has been taken, and only written while the count
//   is 0 (the entry is free and no reader can take a reference).
// - A linked entry holds one reference for the table; every RegexRef holds one more. The
//   holder that drops the count to 0 frees the compiled pattern and returns the entry.
// - Table slots hold null (never used since the last rebuild), the tombstone (an evicted entry
//   stood there) or a linked entry. Probing stops at null, so at most half the slots are in use.
#include "text/regex_cache.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "text/regex_cache_table.h"

// Made on first use and never destroyed: patterns may be looked up until the process ends.
RegexCache &regexCache() {
  static RegexCache *c = new RegexCache;
  return *c;
}

namespace {
RegexEntry *const tombstone = reinterpret_cast<RegexEntry *>(alignof(RegexEntry));

uint64_t regexHash(std::string_view p) { return std::hash<std::string_view>{}(p); }

bool regexTryRef(RegexEntry *e) {
  int64_t r = e->refs.load(std::memory_order_relaxed);
  while (r > 0)
    if (e->refs.compare_exchange_weak(r, r + 1, std::memory_order_acquire,
                                      std::memory_order_relaxed))
      return true;
  return false;
}

// Drops one reference; the last one frees the compiled pattern and returns the entry.
void regexUnref(RegexEntry *e, bool locked) {
  if (e->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  delete e->re;
  e->re = nullptr;
  RegexCache &c = regexCache();
  if (locked) {
    c.spare.push_back(e);
    return;
  }
  std::lock_guard<std::mutex> lock(c.mu);
  c.spare.push_back(e);
}

void regexTouch(RegexEntry *e) {
  e->lastUse.store(regexCache().clock.fetch_add(1, std::memory_order_relaxed) + 1,
                   std::memory_order_relaxed);
}

// Puts a linked entry into the first free or tombstone slot of its probe chain.
void regexLink(RegexCache &c, RegexEntry *e) {
  for (size_t i = e->hash.load(std::memory_order_relaxed) & (regexTableSize - 1);;
       i = (i + 1) & (regexTableSize - 1)) {
    RegexEntry *cur = c.table[i].load(std::memory_order_relaxed);
    if (cur != nullptr && cur != tombstone) continue;
    if (cur == nullptr) ++c.usedSlots;
    e->slot = i;
    c.table[i].store(e, std::memory_order_release);
    return;
  }
}

void regexEvictLeastRecent(RegexCache &c) {
  size_t victim = 0;
  for (size_t k = 1; k < c.live.size(); ++k)
    if (c.live[k]->lastUse.load(std::memory_order_relaxed) <
        c.live[victim]->lastUse.load(std::memory_order_relaxed))
      victim = k;
  RegexEntry *e = c.live[victim];
  c.live[victim] = c.live.back();
  c.live.pop_back();
  c.bytes -= e->bytes;
  c.table[e->slot].store(tombstone, std::memory_order_release);
  regexUnref(e, true);
}

// Clears the tombstones by linking the live entries afresh. A reader probing meanwhile may
// miss its pattern and compile it again, which costs time only.
void regexRebuild(RegexCache &c) {
  for (auto &slot : c.table) slot.store(nullptr, std::memory_order_release);
  c.usedSlots = 0;
  for (RegexEntry *e : c.live) regexLink(c, e);
}
}  // namespace

int64_t regexMaxMemFor(int programSize) {
  // RE2 keeps 8 bytes per instruction; a matcher state takes a word per byte class and an int
  // per instruction, and a few hundred of them fit in 64 times the program (measured: a
  // pattern of Unicode letter classes matched 100 times slower in 64 KB than in 256 KB).
  constexpr int64_t least = int64_t{64} << 10, most = RE2::Options::kDefaultMaxMem;
  int64_t want = int64_t{programSize} * 8 * 64, room = least;
  while (room < want && room < most) room *= 2;
  return std::min(room, most);
}

RegexRef &RegexRef::operator=(RegexRef &&o) noexcept {
  if (this != &o) {
    if (e_ != nullptr) regexUnref(e_, false);
    e_ = o.e_;
    o.e_ = nullptr;
  }
  return *this;
}

RegexRef::~RegexRef() {
  if (e_ != nullptr) regexUnref(e_, false);
}

const RE2 &RegexRef::re() const { return *e_->re; }

RegexRef regexCacheFind(std::string_view pattern) {
  RegexCache &c = regexCache();
  uint64_t h = regexHash(pattern);
  for (size_t i = h & (regexTableSize - 1), probes = 0; probes < regexTableSize;
       i = (i + 1) & (regexTableSize - 1), ++probes) {
    RegexEntry *e = c.table[i].load(std::memory_order_acquire);
    if (e == nullptr) break;
    if (e == tombstone || e->hash.load(std::memory_order_relaxed) != h || !regexTryRef(e)) continue;
    // Held now: the entry cannot be reused under us, so its pattern can be compared.
    if (e->pattern == pattern) {
      regexTouch(e);
      return RegexRef(e);
    }
    regexUnref(e, false);
  }
  return RegexRef();
}

RegexRef regexCacheStore(std::string_view pattern, std::unique_ptr<RE2> re) {
  RegexCache &c = regexCache();
  std::lock_guard<std::mutex> lock(c.mu);
  // Entries found under the lock are linked, so dropping such a reference never frees one.
  if (RegexRef stored = regexCacheFind(pattern)) return stored;
  int64_t bytes = re->options().max_mem();
  while (!c.live.empty() &&
         (c.live.size() >= regexCacheCapacity || c.bytes + bytes > regexCacheMaxBytes))
    regexEvictLeastRecent(c);
  if (c.usedSlots >= regexTableSize / 2) regexRebuild(c);
  RegexEntry *e;
  if (c.spare.empty()) {
    e = new RegexEntry;
  } else {
    e = c.spare.back();
    c.spare.pop_back();
  }
  e->pattern.assign(pattern);
  e->re = re.release();
  e->bytes = bytes;
  c.bytes += bytes;
  e->hash.store(regexHash(pattern), std::memory_order_relaxed);
  regexTouch(e);
  e->refs.store(2, std::memory_order_release);  // the table's and the caller's
  c.live.push_back(e);
  regexLink(c, e);
  return RegexRef(e);
}
