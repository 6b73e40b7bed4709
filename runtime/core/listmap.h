// Internal list and map operations: how every module builds and reads lists and maps.
//
// A list or map under construction is reachable from the caller's stack (the main thread's
// stack is a collector root) and, while its slot arrays are allocated, from the pin cell.
// Never keep a fresh handle only in std containers.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo/records.h"

// One slot's value with its kind; listElemEmpty is "nothing" and stores 0.
struct TypedItem {
  uint32_t kind = listElemEmpty;
  uint64_t raw = 0;

  static TypedItem ganz(int64_t v) { return {listElemGanz, static_cast<uint64_t>(v)}; }
  static TypedItem wahr(bool v) { return {listElemBool, v ? 1u : 0u}; }
  static TypedItem komma(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return {listElemKomma, b};
  }
  static TypedItem handle(uintptr_t h) { return {listElemHandle, static_cast<uint64_t>(h)}; }

  int64_t asGanz() const { return static_cast<int64_t>(raw); }
  bool asBool() const { return raw != 0; }
  double asKomma() const {
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
  }
  uintptr_t asHandle() const { return static_cast<uintptr_t>(raw); }
};

inline tolvoListObj *listObj(uintptr_t h) { return reinterpret_cast<tolvoListObj *>(h); }
inline tolvoMapObj *mapObj(uintptr_t h) { return reinterpret_cast<tolvoMapObj *>(h); }

// ---- Lists ----------------------------------------------------------------------------------

// Slot array of n slots: scanned for handles, unscanned otherwise; null for n = 0.
uint64_t *allocListData(uint32_t kind, int64_t n);
// A new empty list (kind 0, no slots).
uintptr_t listCreate();
// A new list of `kind` with length and capacity n; the caller writes all n slots at once.
// Returns 0 (and *out null) when out of memory.
uintptr_t allocTypedList(uint32_t kind, int64_t n, tolvoListObj **out = nullptr);
// A new list of `kind` that takes over the slot array `data` of n slots (from allocListData of
// the same kind; null for n = 0: kind 0, no slots). The caller keeps `data` reachable until
// this returns. 0 when out of memory.
uintptr_t listAdoptSlots(uint32_t kind, uint64_t *data, int64_t n);
// Gives the list `data` of n slots of `kind` in place of its own (same handle); n = 0 leaves
// it empty with kind 0 and no slots. Null lists are ignored.
void listReplaceSlots(uintptr_t h, uint32_t kind, uint64_t *data, int64_t n);
// A new list of the items; its kind comes from the first item (0 for none).
uintptr_t registerList(const TypedItem *items, size_t n);
inline uintptr_t registerList(const std::vector<TypedItem> &items) {
  return registerList(items.data(), items.size());
}
// A new handle list of new texts, one per string (kind 0 when empty).
uintptr_t textBuildListOfStrings(const std::vector<std::string> &strings);
uintptr_t textBuildListOfViews(const std::vector<std::string_view> &strings);

// The items of a list typed by its kind; empty for a null handle.
std::vector<TypedItem> lookupList(uintptr_t h);
// Replaces the contents in place: kind from the first item, a new slot array.
void updateList(uintptr_t h, const TypedItem *items, size_t n);
inline void updateList(uintptr_t h, const std::vector<TypedItem> &items) {
  updateList(h, items.data(), items.size());
}

inline int64_t listLen(uintptr_t h) { return h == 0 ? 0 : listObj(h)->len; }
inline uint32_t listKind(uintptr_t h) {
  return h == 0 ? uint32_t{listElemEmpty} : listObj(h)->elemKind;
}

// Appends one raw slot; the first append fixes the kind. Null lists are ignored.
void listAppendSlot(uintptr_t h, uint32_t kind, uint64_t raw);
// Removes slot p (0 <= p < length) in place: the slots after it move down, the freed one is
// cleared (slots past the length keep nothing alive) and the capacity becomes the new length.
// The array is kept, and its room serves the appends that follow, unless under a quarter of
// it is left; the last slot removed leaves the list empty with kind 0 and no slots.
void listRemoveSlot(tolvoListObj *l, int64_t p);
// Appends a handle to a list of kind 0 or 4; false for a null list or another kind.
bool listTryAppendHandle(uintptr_t h, uintptr_t valueH);
// Slot i of a handle list read as a text or byte string: only a record of the tag counts;
// anything else (other kinds, other lists, null) reads as empty.
std::string_view listSlotBytesOfTag(const tolvoListObj *l, int64_t i, uint32_t tag);
// True when 0 <= idx < length; else raises the index error at the position.
bool boundsCheck(int64_t idx, int64_t length, int64_t line, int64_t col);

// ---- Maps -----------------------------------------------------------------------------------

// The runtime-side form of a map: keys in insertion order with their values.
struct MapSnapshot {
  std::vector<std::string_view> keys;  // views of the key records (valid while the map lives)
  std::vector<TypedItem> values;
};

uintptr_t mapCreate();
// A new map with a new text record per key, in order; kind from the first value.
uintptr_t registerMap(const std::vector<std::pair<std::string, TypedItem>> &entries);
std::optional<MapSnapshot> lookupMap(uintptr_t h);

inline int64_t mapLen(uintptr_t h) { return h == 0 ? 0 : mapObj(h)->len; }
// Index of the key (byte comparison, first match), or -1.
int64_t mapFindSlot(uintptr_t map, uintptr_t keyH);
int64_t mapFindSlotBytes(uintptr_t map, std::string_view key);
// Sets the key's value (overwrite in place, or append keeping the given key record).
void mapSet(uintptr_t h, uintptr_t keyH, uint32_t kind, uint64_t raw);
// Appends only when the key is absent.
void mapSetIfAbsent(uintptr_t h, uintptr_t keyH, uint32_t kind, uint64_t raw);

// ---- Key index of larger maps (karte_index.cpp) ---------------------------------------------

// Maps of more keys than this find keys through an index; smaller ones by a scan.
constexpr int64_t mapIndexMin = 8;

// A map's key index: an unscanned block reached from the word after the `cap` key slots.
struct MapIndex {
  const uint64_t *keys;  // the key block it indexes: a word that is not this block's never counts
  int64_t count;         // key slots 0 to count - 1 are entered
  uint64_t mask;         // places - 1 (a power of two, at least twice the key slots)
  uint64_t table[];      // 0 free, else (slot + 1) << 32 | hash
};

// The outcome of one key search, with the key's hash when it was taken.
struct MapProbe {
  int64_t slot = -1;
  uint32_t hash = 0;
  bool hashed = false;
};

// Hash of a key's bytes: equal bytes, equal hash (a null key is the empty text).
uint32_t mapKeyHash(std::string_view key);
// A scanned key block of cap slots and the index word after them (0); null when out of memory.
uint64_t *mapAllocKeys(int64_t cap);
// The map's index, made or brought up to date; null when its key block has no index word or
// memory runs out (the caller then scans).
MapIndex *mapIndexOf(tolvoMapObj *m);
// After growth: an index for the new key block, from the old block's index where there is one.
void mapIndexCarry(tolvoMapObj *m, const uint64_t *oldKeys, int64_t oldCap);
// Enters the key just appended at `slot` (len is already slot + 1).
void mapIndexNote(tolvoMapObj *m, int64_t slot, const MapProbe &probe);
// Slot of the key by the index, or -1; keyH is the key's record (or one no slot holds).
int64_t mapIndexFind(const tolvoMapObj *m, const MapIndex *ix, uintptr_t keyH, std::string_view key,
                     uint32_t hash);
