// The key index of larger maps: an open-addressing table of slot numbers by key hash, so that
// finding a key costs a hash and a probe or two instead of a comparison with every key.
//
// The index is an unscanned block (it holds slot numbers and hashes, never handles) reached
// from the word after the `cap` key slots. The map record keeps its layout, the index dies with
// the key block it belongs to, and a grown map starts a new index on its new key block. The
// index only ever speeds a search up: its entries are checked against the key slots, and a map
// whose key block has no room for the word (made by code that did not use mapAllocKeys) or for
// which no index could be made is searched by a scan, as small maps are. The index follows
// appends and shortening by itself; code that rewrites or reorders key slots in place must give
// the map a new key block (mapAllocKeys) instead, or keys would go unfound.
#include <gc.h>

#include "core/listmap.h"
#include "core/invariant.h"

namespace {
inline uint64_t load64(const unsigned char *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint64_t load32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The two halves of the 128-bit product folded together: every input bit reaches every
// output bit in one multiplication.
inline uint64_t mix(uint64_t a, uint64_t b) {
  unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

constexpr uint64_t hashK0 = 0xa0761d6478bd642fULL, hashK1 = 0xe7037ed1a0b428dbULL;

// An entry: (slot + 1) in the high half, the key's hash in the low half; 0 is a free place.
inline uint64_t entryOf(int64_t slot, uint32_t hash) {
  return (static_cast<uint64_t>(slot) + 1) << 32 | hash;
}

// Places in a table for a key block of cap slots: a power of two, at least twice cap, so that
// probes stay short and a free place always ends them.
uint64_t tableSizeFor(int64_t cap) {
  uint64_t n = 16;
  while (n < static_cast<uint64_t>(cap) * 2) n <<= 1;
  return n;
}

void enter(MapIndex *ix, uint32_t hash, int64_t slot) {
  uint64_t i = hash & ix->mask;
  while (ix->table[i] != 0) i = (i + 1) & ix->mask;
  ix->table[i] = entryOf(slot, hash);
}

// The index word of the key block, or null when the block has no room for it.
uint64_t *indexWord(const tolvoMapObj *m) {
  // Slot numbers go into 32 bits; no map comes near that, but a corrupt cap must not matter.
  if (m->keys == nullptr || m->cap <= 0 || m->cap >= (int64_t{1} << 31)) return nullptr;
  if (GC_size(m->keys) < static_cast<size_t>(m->cap + 1) * 8) return nullptr;
  return &m->keys[m->cap];
}

// A new index for the map's key block with the first `count` slots entered: from the hashes of
// `from` (an index of the same keys) where it covers them, by hashing the rest.
MapIndex *build(tolvoMapObj *m, uint64_t *word, const MapIndex *from) {
  uint64_t size = tableSizeFor(m->cap);
  auto *ix = static_cast<MapIndex *>(gcAllocAtomic(sizeof(MapIndex) + size * 8));
  if (ix == nullptr) return nullptr;
  std::memset(ix->table, 0, size * 8);
  ix->keys = m->keys;
  ix->mask = size - 1;
  ix->count = 0;
  if (from != nullptr && from->count <= m->len) {
    // From just after a free place on, no run of entries is cut at the table's end: each run
    // goes over in its own order, so a repeated key keeps its first slot in front.
    uint64_t start = 0;
    while (from->table[start] != 0) ++start;
    for (uint64_t k = 1; k <= from->mask + 1; ++k) {
      uint64_t e = from->table[(start + k) & from->mask];
      if (e != 0) enter(ix, static_cast<uint32_t>(e), static_cast<int64_t>(e >> 32) - 1);
    }
    ix->count = from->count;
  }
  for (; ix->count < m->len; ++ix->count)
    enter(ix, mapKeyHash(lookupString(m->keys[ix->count])), ix->count);
  keepReachable(reinterpret_cast<uintptr_t>(from));
  *word = reinterpret_cast<uint64_t>(ix);
  return ix;
}

// The index stored in the word when it is one of this key block's.
inline MapIndex *stored(const tolvoMapObj *m, const uint64_t *word) {
  auto *ix = reinterpret_cast<MapIndex *>(*word);
  return ix != nullptr && ix->keys == m->keys ? ix : nullptr;
}
}  // namespace

uint32_t mapKeyHash(std::string_view key) {
  const auto *p = reinterpret_cast<const unsigned char *>(key.data());
  size_t n = key.size();
  uint64_t seed = hashK0, a = 0, b = 0;
  if (n <= 16) {
    if (n >= 4) {
      size_t mid = (n >> 3) << 2;  // 0 below 8 bytes, else 4: the reads cover every byte
      a = load32(p) << 32 | load32(p + mid);
      b = load32(p + n - 4) << 32 | load32(p + n - 4 - mid);
    } else if (n > 0) {
      a = uint64_t{p[0]} << 16 | uint64_t{p[n >> 1]} << 8 | p[n - 1];
    }
  } else {
    size_t rest = n;
    for (; rest > 16; rest -= 16, p += 16) seed = mix(load64(p) ^ hashK1, load64(p + 8) ^ seed);
    a = load64(p + rest - 16);  // the last 16 bytes, overlapping what came before
    b = load64(p + rest - 8);
  }
  uint64_t h = mix(hashK1 ^ n, mix(a ^ hashK1, b ^ seed));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint64_t *mapAllocKeys(int64_t cap) {
  if (cap <= 0 || static_cast<uint64_t>(cap) >= (SIZE_MAX >> 4)) return nullptr;
  return static_cast<uint64_t *>(gcAllocScanned(static_cast<size_t>(cap + 1) * 8));
}

MapIndex *mapIndexOf(tolvoMapObj *m) {
  uint64_t *word = indexWord(m);
  if (word == nullptr) return nullptr;
  MapIndex *ix = stored(m, word);
  if (ix == nullptr || ix->count > m->len) return build(m, word, nullptr);
  // Keys appended by code that wrote the slots itself.
  for (; ix->count < m->len; ++ix->count)
    enter(ix, mapKeyHash(lookupString(m->keys[ix->count])), ix->count);
  return ix;
}

void mapIndexCarry(tolvoMapObj *m, const uint64_t *oldKeys, int64_t oldCap) {
  uint64_t *word = indexWord(m);
  if (word == nullptr) return;
  const MapIndex *old = nullptr;
  if (oldKeys != nullptr && GC_size(oldKeys) >= static_cast<size_t>(oldCap + 1) * 8) {
    old = reinterpret_cast<const MapIndex *>(oldKeys[oldCap]);
    if (old != nullptr && old->keys != oldKeys) old = nullptr;
  }
  build(m, word, old);
}

void mapIndexNote(tolvoMapObj *m, int64_t slot, const MapProbe &probe) {
  uint64_t *word = indexWord(m);
  if (word == nullptr) return;
  MapIndex *ix = stored(m, word);
  if (ix != nullptr && ix->count == slot) {
    TOLVO_ASSERT(slot < m->len);
    enter(ix, probe.hashed ? probe.hash : mapKeyHash(lookupString(m->keys[slot])), slot);
    ++ix->count;
    return;
  }
  mapIndexOf(m);
}

int64_t mapIndexFind(const tolvoMapObj *m, const MapIndex *ix, uintptr_t keyH, std::string_view key,
                     uint32_t hash) {
  // Every slot the index names is a key of the map (mapIndexOf brings it up to date).
  TOLVO_ASSERT(ix->count <= m->len);
  for (uint64_t i = hash & ix->mask;; i = (i + 1) & ix->mask) {
    uint64_t e = ix->table[i];
    if (e == 0) return -1;
    if (static_cast<uint32_t>(e) != hash) continue;
    int64_t slot = static_cast<int64_t>(e >> 32) - 1;
    uintptr_t k = static_cast<uintptr_t>(m->keys[slot]);
    if (k == keyH) return slot;  // the same record has the same bytes
    std::string_view ks = lookupString(k);
    if (ks.size() == key.size() &&
        (ks.empty() || std::memcmp(ks.data(), key.data(), ks.size()) == 0))
      return slot;
  }
}
