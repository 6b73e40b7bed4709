// Internal list and map operations: allocation, growth, appends, snapshots, key search.
#include "core/listmap.h"

#include <algorithm>
#include <new>

#include <gc.h>

#include "core/fehler.h"
#include "core/gc_runs.h"
#include "core/heap.h"
#include "core/records.h"

namespace {
// A handle stored under a value kind would sit in an unscanned array where the collector
// cannot see it; such a slot (which compiled code never makes) is stored as 0 instead.
inline uint64_t slotRawForKind(uint32_t slotKind, uint32_t kind, uint64_t raw) {
  return kind == listElemHandle && slotKind != listElemHandle && slotKind != listElemEmpty ? 0
                                                                                           : raw;
}

int64_t grownCapacity(int64_t cap) { return cap * 2 < 4 ? 4 : cap * 2; }

// A list left with under a quarter of an array larger than this gets a fitted one, so that a
// list emptied out does not hold a large array.
constexpr int64_t listKeptRoom = 64;

// Slots the list's array has room for, the collector's last word not among them. A removal in
// place gives capacity back and keeps the array, so the room can exceed the capacity by far
// more than the collector's rounding.
int64_t listRoom(const tolvoListObj *l) {
  return l->dataPtr == nullptr ? 0 : static_cast<int64_t>(gcUsableBytes(GC_size(l->dataPtr)) / 8);
}

// The capacity doubles; the array is kept while it has room for that. A list that had given
// capacity back gets an array of its room plus its capacity: sized from the length alone, a
// list whose length creeps up between removals would get a new array at almost every new
// length. Room beyond what a record of the capacity gets from the runs (one slot more, or the
// rest of its last 4 KB block above 2 KB) can also be a size class's (inside a build pause, or
// off the main thread); adding the capacity, rather than doubling the room, keeps such an
// excess from growing with the list.
// `fresh`: the slots must move to a new array whatever its room (a scanned one, say).
bool listGrow(tolvoListObj *l, bool fresh) {
  int64_t cap = grownCapacity(l->cap);
  int64_t room = listRoom(l);
  if (!fresh && cap <= room) {
    l->cap = cap;
    return true;
  }
  bool gaveBack = !fresh && static_cast<size_t>(room) * 8 >
                                gcUsableBytes(gcRunRoom(static_cast<size_t>(l->cap) * 8));
  uint64_t *data = allocListData(l->elemKind, gaveBack ? std::max(cap, l->cap + room) : cap);
  if (data == nullptr) return false;
  if (l->len > 0) std::memcpy(data, l->dataPtr, static_cast<size_t>(l->len) * 8);
  l->dataPtr = data;
  l->cap = cap;
  return true;
}

bool mapGrow(tolvoMapObj *m) {
  int64_t cap = grownCapacity(m->cap);
  uint64_t *keys = mapAllocKeys(cap);
  if (keys == nullptr) return false;
  if (m->len > 0) std::memcpy(keys, m->keys, static_cast<size_t>(m->len) * 8);
  uint64_t *oldKeys = m->keys;
  int64_t oldCap = m->cap;
  m->keys = keys;  // the map is reachable, and now so are the new keys
  uint64_t *vals = allocListData(m->elemKind, cap);
  if (vals == nullptr) return false;
  if (m->len > 0) std::memcpy(vals, m->values, static_cast<size_t>(m->len) * 8);
  m->values = vals;
  m->cap = cap;
  // The new index is made from the old one's hashes, which this frame still holds.
  if (m->len >= mapIndexMin) mapIndexCarry(m, oldKeys, oldCap);
  keepReachable(reinterpret_cast<uintptr_t>(oldKeys));
  return true;
}

tolvoListObj *newListRecord(uint32_t kind) {
  auto *l = static_cast<tolvoListObj *>(gcAllocScanned(sizeof(tolvoListObj)));
  if (l == nullptr) return nullptr;
  l->tag = tolvoTagListe;
  l->elemKind = kind;
  return l;
}
}  // namespace

uint64_t *allocListData(uint32_t kind, int64_t n) {
  if (n <= 0) return nullptr;
  // 8·n must fit the address range; the collector refuses what it cannot supply.
  if (static_cast<uint64_t>(n) > (SIZE_MAX >> 4)) return nullptr;
  size_t bytes = static_cast<size_t>(n) * 8;
  return static_cast<uint64_t *>(kind == listElemHandle ? gcAllocScanned(bytes)
                                                        : gcAllocAtomic(bytes));
}

uintptr_t listCreate() { return reinterpret_cast<uintptr_t>(newListRecord(listElemEmpty)); }

uintptr_t allocTypedList(uint32_t kind, int64_t n, tolvoListObj **out) {
  if (out) *out = nullptr;
  tolvoListObj *l = newListRecord(kind);
  if (l == nullptr) return 0;
  if (n > 0) {
    {
      GcPinScope pin(reinterpret_cast<uintptr_t>(l));
      l->dataPtr = allocListData(kind, n);
    }
    if (l->dataPtr == nullptr) return 0;
    l->len = l->cap = n;
  }
  if (out) *out = l;
  return reinterpret_cast<uintptr_t>(l);
}

uintptr_t listAdoptSlots(uint32_t kind, uint64_t *data, int64_t n) {
  if (n <= 0) return listCreate();
  tolvoListObj *l = newListRecord(kind);
  keepReachable(reinterpret_cast<uintptr_t>(data));
  if (l == nullptr) return 0;
  l->dataPtr = data;
  l->len = l->cap = n;
  return reinterpret_cast<uintptr_t>(l);
}

void listReplaceSlots(uintptr_t h, uint32_t kind, uint64_t *data, int64_t n) {
  if (h == 0) return;
  tolvoListObj *l = listObj(h);
  if (n <= 0) {
    kind = listElemEmpty;
    data = nullptr;
    n = 0;
  }
  // Kind before the array, so the collector never sees handles in an unscanned array.
  l->elemKind = kind;
  l->dataPtr = data;
  l->len = l->cap = n;
}

uintptr_t registerList(const TypedItem *items, size_t n) {
  uint32_t kind = n > 0 ? items[0].kind : uint32_t{listElemEmpty};
  tolvoListObj *l;
  uintptr_t h = allocTypedList(kind, static_cast<int64_t>(n), &l);
  if (h == 0) return 0;
  for (size_t i = 0; i < n; ++i) l->dataPtr[i] = items[i].raw;
  return h;
}

namespace {
template <typename Seq>
uintptr_t buildTextList(const Seq &strings) {
  if (strings.empty()) return listCreate();
  tolvoListObj *l;
  uintptr_t h = allocTypedList(listElemHandle, static_cast<int64_t>(strings.size()), &l);
  if (h == 0) return 0;
  // Each new text goes straight into the scanned slot array of the reachable list.
  for (size_t i = 0; i < strings.size(); ++i) l->dataPtr[i] = registerString(strings[i]);
  return h;
}
}  // namespace

uintptr_t textBuildListOfStrings(const std::vector<std::string> &strings) {
  return buildTextList(strings);
}
uintptr_t textBuildListOfViews(const std::vector<std::string_view> &strings) {
  return buildTextList(strings);
}

std::vector<TypedItem> lookupList(uintptr_t h) {
  std::vector<TypedItem> items;
  if (h == 0) return items;
  const tolvoListObj *l = listObj(h);
  items.reserve(static_cast<size_t>(l->len));
  // Kind 0 with a length (a list registered from "nothing" items) reads as that many nothings.
  if (l->elemKind == listElemEmpty) {
    items.resize(static_cast<size_t>(l->len));
    return items;
  }
  for (int64_t i = 0; i < l->len; ++i) items.push_back({l->elemKind, l->dataPtr[i]});
  return items;
}

std::string_view listSlotBytesOfTag(const tolvoListObj *l, int64_t i, uint32_t tag) {
  if (l->elemKind != listElemHandle) return {};
  uintptr_t h = static_cast<uintptr_t>(l->dataPtr[i]);
  if (!gcIsRecordStart(h, sizeof(tolvoBytesObj)) || recordTag(h) != tag) return {};
  return lookupString(h);
}

void updateList(uintptr_t h, const TypedItem *items, size_t n) {
  if (h == 0) return;
  tolvoListObj *l = listObj(h);
  uint32_t kind = n > 0 ? items[0].kind : uint32_t{listElemEmpty};
  uint64_t *data = allocListData(kind, static_cast<int64_t>(n));
  if (n > 0 && data == nullptr) return;
  for (size_t i = 0; i < n; ++i) data[i] = items[i].raw;
  // Kind before the array, so the collector never sees handles in an unscanned array.
  l->elemKind = kind;
  l->dataPtr = data;
  l->len = l->cap = static_cast<int64_t>(n);
}

void listAppendSlot(uintptr_t h, uint32_t kind, uint64_t raw) {
  if (h == 0) return;
  tolvoListObj *l = listObj(h);
  bool rescan = false;
  if (l->elemKind == listElemEmpty) {
    l->elemKind = kind;
    // Slots made under kind 0 are unscanned; handles need a scanned array.
    rescan = kind == listElemHandle && l->dataPtr != nullptr;
  }
  raw = slotRawForKind(l->elemKind, kind, raw);
  if ((l->len == l->cap || rescan) && !listGrow(l, rescan)) return;
  l->dataPtr[l->len++] = raw;
}

void listRemoveSlot(tolvoListObj *l, int64_t p) {
  int64_t n = l->len - 1;
  if (n == 0) {
    listReplaceSlots(reinterpret_cast<uintptr_t>(l), listElemEmpty, nullptr, 0);
    return;
  }
  std::memmove(l->dataPtr + p, l->dataPtr + p + 1, static_cast<size_t>(n - p) * 8);
  l->dataPtr[n] = 0;
  l->len = l->cap = n;
  int64_t room = listRoom(l);
  if (n >= room / 4 || room <= listKeptRoom) return;
  // The removal is done; without memory for a fitted array the list keeps its own.
  uint64_t *fitted;
  try {
    fitted = allocListData(l->elemKind, n);
  } catch (const std::bad_alloc &) {
    return;
  }
  std::memcpy(fitted, l->dataPtr, static_cast<size_t>(n) * 8);
  l->dataPtr = fitted;
}

bool listTryAppendHandle(uintptr_t h, uintptr_t valueH) {
  if (h == 0) return false;
  uint32_t k = listObj(h)->elemKind;
  if (k != listElemEmpty && k != listElemHandle) return false;
  listAppendSlot(h, listElemHandle, valueH);
  return true;
}

bool boundsCheck(int64_t idx, int64_t length, int64_t line, int64_t col) {
  if (idx >= 0 && idx < length) return true;
  raiseErrorf(line, col, "Index {} außerhalb der Liste der Länge {}", idx, length);
  return false;
}

// ---- Maps -----------------------------------------------------------------------------------

uintptr_t mapCreate() {
  auto *m = static_cast<tolvoMapObj *>(gcAllocScanned(sizeof(tolvoMapObj)));
  if (m == nullptr) return 0;
  m->tag = tolvoTagKarte;
  return reinterpret_cast<uintptr_t>(m);
}

uintptr_t registerMap(const std::vector<std::pair<std::string, TypedItem>> &entries) {
  uintptr_t h = mapCreate();
  if (h == 0 || entries.empty()) return h;
  tolvoMapObj *m = mapObj(h);
  int64_t n = static_cast<int64_t>(entries.size());
  m->elemKind = entries[0].second.kind;
  GcPinScope pin(h);
  m->keys = mapAllocKeys(n);
  m->values = allocListData(m->elemKind, n);
  if (m->keys == nullptr || m->values == nullptr) return 0;
  m->cap = n;
  for (int64_t i = 0; i < n; ++i) {
    m->keys[i] = registerString(entries[static_cast<size_t>(i)].first);
    m->values[i] = entries[static_cast<size_t>(i)].second.raw;
    m->len = i + 1;
  }
  return h;
}

std::optional<MapSnapshot> lookupMap(uintptr_t h) {
  if (h == 0) return std::nullopt;
  const tolvoMapObj *m = mapObj(h);
  MapSnapshot s;
  s.keys.reserve(static_cast<size_t>(m->len));
  s.values.reserve(static_cast<size_t>(m->len));
  for (int64_t i = 0; i < m->len; ++i) {
    s.keys.push_back(lookupString(m->keys[i]));
    s.values.push_back({m->elemKind, m->values[i]});
  }
  return s;
}

namespace {
inline int64_t mapScan(const tolvoMapObj *m, std::string_view key) {
  for (int64_t i = 0; i < m->len; ++i) {
    std::string_view k = lookupString(m->keys[i]);
    if (k.size() == key.size() && (k.empty() || std::memcmp(k.data(), key.data(), k.size()) == 0))
      return i;
  }
  return -1;
}

// The first slot whose key has the key's bytes: by the index past mapIndexMin keys (keyH is
// the key's record, or a value no slot holds), else by a scan in slot order.
__attribute__((noinline)) MapProbe mapProbeIndexed(tolvoMapObj *m, uintptr_t keyH,
                                                   std::string_view key) {
  MapProbe p;
  if (const MapIndex *ix = mapIndexOf(m)) {
    p.hash = mapKeyHash(key);
    p.hashed = true;
    p.slot = mapIndexFind(m, ix, keyH, key, p.hash);
  } else {
    p.slot = mapScan(m, key);
  }
  return p;
}

inline MapProbe mapProbe(tolvoMapObj *m, uintptr_t keyH, std::string_view key) {
  if (m->len > mapIndexMin) return mapProbeIndexed(m, keyH, key);
  MapProbe p;
  p.slot = mapScan(m, key);
  return p;
}

// No slot holds this: key slots hold record addresses, which are aligned.
constexpr uintptr_t mapNoRecord = ~uintptr_t{0};

void mapAppend(tolvoMapObj *m, uintptr_t keyH, uint32_t kind, uint64_t raw, const MapProbe &probe) {
  bool rescan = false;
  if (m->elemKind == listElemEmpty) {
    m->elemKind = kind;
    rescan = kind == listElemHandle && m->values != nullptr;
  }
  raw = slotRawForKind(m->elemKind, kind, raw);
  if ((m->len == m->cap || rescan) && !mapGrow(m)) return;
  int64_t slot = m->len;
  m->keys[slot] = keyH;
  m->values[slot] = raw;
  m->len = slot + 1;
  if (m->len > mapIndexMin) mapIndexNote(m, slot, probe);
}
}  // namespace

int64_t mapFindSlotBytes(uintptr_t map, std::string_view key) {
  if (map == 0) return -1;
  return mapProbe(mapObj(map), mapNoRecord, key).slot;
}

int64_t mapFindSlot(uintptr_t map, uintptr_t keyH) {
  if (map == 0) return -1;
  return mapProbe(mapObj(map), keyH, lookupString(keyH)).slot;
}

void mapSet(uintptr_t h, uintptr_t keyH, uint32_t kind, uint64_t raw) {
  if (h == 0) return;
  tolvoMapObj *m = mapObj(h);
  MapProbe p = mapProbe(m, keyH, lookupString(keyH));
  if (p.slot >= 0) {
    m->values[p.slot] = slotRawForKind(m->elemKind, kind, raw);
    return;
  }
  mapAppend(m, keyH, kind, raw, p);
}

void mapSetIfAbsent(uintptr_t h, uintptr_t keyH, uint32_t kind, uint64_t raw) {
  if (h == 0) return;
  tolvoMapObj *m = mapObj(h);
  MapProbe p = mapProbe(m, keyH, lookupString(keyH));
  if (p.slot < 0) mapAppend(m, keyH, kind, raw, p);
}
