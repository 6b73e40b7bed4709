// Maps past a few keys find keys through an index: every observable rule must hold exactly as
// for a scan, at every size, through growth, collections and maps built slot by slot.
#include <gtest/gtest.h>

#include <gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/listmap.h"
#include "core/invariant.h"
#include "testutil.h"

using tt::str;
using tt::text;

namespace {
// The map as the rules describe it: keys in insertion order, the first key record, the values.
struct Model {
  std::vector<std::string> order;
  std::map<std::string, int64_t> values;
  std::map<std::string, uintptr_t> firstRecord;  // also held by the map under test
};

std::string keyName(uint64_t i) {
  // Short and long keys, shared prefixes and suffixes, multi-byte letters, and the empty key.
  switch (i % 5) {
    case 0:
      return std::to_string(i);
    case 1:
      return "schlüssel_" + std::to_string(i);
    case 2:
      return std::string(i % 40, 'x') + std::to_string(i);
    case 3: {
      std::string k = std::to_string(i);
      for (uint64_t n = 0; n < 9 + i % 12; ++n) k += "ä";
      return k;
    }
    default:
      return i == 4 ? std::string() : "k" + std::to_string(i * 7919);
  }
}

// Checks the whole map against the model: length, order, key records, values, snapshots.
void expectSameAsModel(uintptr_t m, const Model &model) {
  ASSERT_EQ(tolvo_map_länge(m), static_cast<int64_t>(model.order.size()));
  const tolvoMapObj *r = mapObj(m);
  uintptr_t snap = tolvo_map_keys_snapshot(m);
  ASSERT_EQ(tolvo_list_länge(snap), r->len);
  for (size_t i = 0; i < model.order.size(); ++i) {
    const std::string &k = model.order[i];
    ASSERT_EQ(str(r->keys[i]), k) << "slot " << i;
    ASSERT_EQ(r->keys[i], model.firstRecord.at(k)) << "slot " << i;
    ASSERT_EQ(reinterpret_cast<const tolvoListObj *>(snap)->dataPtr[i], r->keys[i]);
    ASSERT_EQ(static_cast<int64_t>(r->values[i]), model.values.at(k));
  }
}

// Random sets, sets-if-absent and reads over a pool of keys, each given as a new record with
// the key's bytes (now and then the record first inserted, or the null key for the empty text).
void runAgainstModel(uint64_t pool, int ops, uint32_t seed) {
  std::mt19937_64 rng(seed);
  uintptr_t m = tolvo_map_create();
  Model model;
  for (int op = 0; op < ops; ++op) {
    std::string k = keyName(rng() % pool);
    auto first = model.firstRecord.find(k);
    uintptr_t keyH;
    if (k.empty() && rng() % 2 == 0) {
      keyH = 0;
    } else if (first != model.firstRecord.end() && rng() % 4 == 0) {
      keyH = first->second;
    } else {
      keyH = text(k);
    }
    int64_t v = static_cast<int64_t>(rng() % 1000);
    bool present = first != model.firstRecord.end();
    switch (rng() % 4) {
      case 0:
      case 1:
        tolvo_map_set_ganz(m, keyH, v);
        break;
      case 2:
        tolvo_map_set_if_absent_ganz(m, keyH, v);
        if (present) v = model.values[k];
        break;
      default: {
        int8_t has = 7;
        int64_t got = tolvo_map_get_ganz_optional(m, keyH, &has);
        ASSERT_EQ(has, present ? 1 : 0) << "key " << k;
        ASSERT_EQ(got, present ? model.values[k] : 0) << "key " << k;
        ASSERT_EQ(tolvo_map_get_ganz_or(m, keyH, -5), present ? model.values[k] : -5);
        continue;
      }
    }
    if (!present) {
      model.order.push_back(k);
      model.firstRecord[k] = mapObj(m)->keys[mapObj(m)->len - 1];
      ASSERT_EQ(str(model.firstRecord[k]), k);
      if (keyH != 0) {
        ASSERT_EQ(model.firstRecord[k], keyH);
      }
    }
    model.values[k] = v;
    if (op % 64 == 0 || op == ops - 1) expectSameAsModel(m, model);
    if (op % 500 == 0) GC_gcollect();
  }
  // Every key of the pool once more, by a new record: found exactly when the model has it.
  for (uint64_t i = 0; i < pool; ++i) {
    std::string k = keyName(i);
    int8_t has = 0;
    int64_t got = tolvo_map_get_ganz_optional(m, text(k), &has);
    auto it = model.values.find(k);
    ASSERT_EQ(has, it != model.values.end() ? 1 : 0) << "key " << k;
    if (has) {
      ASSERT_EQ(got, it->second);
    }
  }
}

// A map built the way some modules build one: key block of exactly n slots, written directly.
uintptr_t mapWrittenDirectly(const std::vector<std::string> &keys) {
  uintptr_t m = mapCreate();
  tolvoMapObj *o = mapObj(m);
  size_t n = keys.size();
  o->elemKind = listElemGanz;
  o->keys = static_cast<uint64_t *>(GC_MALLOC(n * 8));
  o->values = static_cast<uint64_t *>(GC_MALLOC_ATOMIC(n * 8));
  o->cap = static_cast<int64_t>(n);
  for (size_t i = 0; i < n; ++i) {
    o->keys[i] = text(keys[i]);
    o->values[i] = i;
    o->len = static_cast<int64_t>(i + 1);
  }
  return m;
}
}  // namespace

TEST(KarteIndex, RandomOperationsMatchTheModelAtEverySize) {
  struct Case {
    uint64_t pool;
    int ops;
  };
  // Pools below, at and just past the index threshold, and well beyond it.
  const Case cases[] = {{3, 200},  {8, 300},   {9, 300},    {10, 400},
                        {17, 600}, {64, 2000}, {1000, 6000}};
  uint32_t seed = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE("pool " + std::to_string(c.pool));
    int ops = tt::underStress ? c.ops / 4 : c.ops;
    runAgainstModel(c.pool, ops, seed++);
    if (HasFatalFailure()) return;
  }
}

TEST(KarteIndex, EveryByteOfAKeyCounts) {
  // Keys that differ in one byte at each position, at lengths around every read width of the
  // hash, are all different keys; the same bytes in another record are the same key.
  const std::string base = "abcdefghijklmnopqrstuvwxyzäöü0123456789ABCDEFGH";
  uintptr_t m = tolvo_map_create();
  std::vector<std::string> keys;
  for (size_t len = 0; len <= 40; ++len) {
    std::string k = base.substr(0, len);
    keys.push_back(k);
    for (size_t pos = 0; pos < len; ++pos) {
      std::string v = k;
      v[pos] = static_cast<char>(v[pos] ^ 0x20);
      keys.push_back(v);
    }
  }
  for (size_t i = 0; i < keys.size(); ++i)
    tolvo_map_set_if_absent_ganz(m, text(keys[i]), static_cast<int64_t>(i));
  std::map<std::string, int64_t> first;
  for (size_t i = 0; i < keys.size(); ++i) first.emplace(keys[i], static_cast<int64_t>(i));
  ASSERT_EQ(tolvo_map_länge(m), static_cast<int64_t>(first.size()));
  for (const auto &[k, v] : first) {
    EXPECT_EQ(mapKeyHash(k), mapKeyHash(std::string(k)));
    EXPECT_EQ(tolvo_map_get_ganz_or(m, text(k), -1), v) << k;
  }
  EXPECT_EQ(mapKeyHash(lookupString(0)), mapKeyHash(""));
  EXPECT_EQ(tolvo_map_get_ganz_or(m, 0, -1), 0);  // the null key is the empty key, inserted first
}

TEST(KarteIndex, LivesUnscannedWithTheKeyBlockAndSurvivesCollections) {
  uintptr_t m = tolvo_map_create();
  for (int i = 0; i < 100; ++i) tolvo_map_set_ganz(m, text("k" + std::to_string(i)), i);
  const tolvoMapObj *r = mapObj(m);
  ASSERT_EQ(r->cap, 128);
  auto *ix = reinterpret_cast<const MapIndex *>(r->keys[r->cap]);
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(ix->keys, r->keys);
  EXPECT_EQ(ix->count, 100);
  EXPECT_EQ(GC_get_kind_and_size(ix, nullptr), GC_I_PTRFREE);
  EXPECT_EQ(GC_get_kind_and_size(r->keys, nullptr), GC_I_NORMAL);
  // Only the key block's last word reaches the index: garbage and collections must not take it.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 2000; ++i) (void)text(std::string(64, 'g'));
    GC_gcollect();
  }
  for (int i = 99; i >= 0; --i)
    ASSERT_EQ(tolvo_map_get_ganz_or(m, text("k" + std::to_string(i)), -1), i);
  EXPECT_EQ(tolvo_map_get_ganz_or(m, text("k100"), -1), -1);
}

TEST(KarteIndex, GrowthCarriesTheIndexAcrossTheThreshold) {
  uintptr_t m = tolvo_map_create();
  for (int i = 0; i < 40; ++i) {
    tolvo_map_set_ganz(m, text("w" + std::to_string(i)), i);
    const tolvoMapObj *r = mapObj(m);
    auto *ix = reinterpret_cast<const MapIndex *>(r->keys[r->cap]);
    if (r->len > mapIndexMin) {
      ASSERT_NE(ix, nullptr) << i;
      EXPECT_EQ(ix->count, r->len);
    } else {
      EXPECT_EQ(ix, nullptr) << "a small map needs no index";
    }
    for (int j = 0; j <= i; ++j)
      ASSERT_EQ(tolvo_map_get_ganz_or(m, text("w" + std::to_string(j)), -1), j);
  }
}

TEST(KarteIndex, MapsWrittenSlotBySlotAreFoundAndKeepTheFirstOfRepeatedKeys) {
  std::vector<std::string> keys;
  for (int i = 0; i < 30; ++i) keys.push_back("e" + std::to_string(i % 20));  // e0..e9 twice
  uintptr_t m = mapWrittenDirectly(keys);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(tolvo_map_get_ganz_or(m, text("e" + std::to_string(i)), -1), i);
  // Slots appended behind the index's back, then a shortened map: both are seen.
  tolvoMapObj *o = mapObj(m);
  tolvo_map_set_ganz(m, text("e3"), 333);
  EXPECT_EQ(o->values[3], 333u);
  EXPECT_EQ(o->values[23], 23u);
  o->len = 12;
  EXPECT_EQ(tolvo_map_get_ganz_or(m, text("e15"), -1), -1);
  EXPECT_EQ(tolvo_map_get_ganz_or(m, text("e11"), -1), 11);
  tolvo_map_set_ganz(m, text("neu"), 7);
  EXPECT_EQ(tolvo_map_länge(m), 13);
  EXPECT_EQ(str(o->keys[12]), "neu");
  EXPECT_EQ(tolvo_map_get_ganz_or(m, text("neu"), -1), 7);
}

TEST(KarteIndex, RegisteredMapsAndPromotionsFindEveryKey) {
  std::vector<std::pair<std::string, TypedItem>> entries;
  for (int i = 0; i < 300; ++i)
    entries.push_back({keyName(static_cast<uint64_t>(i) + 5), TypedItem::ganz(i)});
  uintptr_t reg = registerMap(entries);
  uintptr_t boxed = tolvo_map_promote_ganz_to_any(reg);
  GC_gcollect();
  for (int i = 0; i < 300; ++i) {
    const std::string &k = entries[static_cast<size_t>(i)].first;
    ASSERT_EQ(mapFindSlotBytes(reg, k), i);
    ASSERT_EQ(mapFindSlot(boxed, text(k)), i);
  }
  EXPECT_EQ(mapFindSlotBytes(reg, "fehlt"), -1);
}

// An index that names more slots than its map holds is a broken invariant, not a wrong answer.
TEST(KarteIndex, AnIndexPastItsMapsLengthIsCaught) {
#if TOLVO_ASSERTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uintptr_t m = tolvo_map_create();
  for (int64_t i = 0; i < 20; ++i) tolvo_map_set_ganz(m, text("k" + std::to_string(i)), i);
  tolvoMapObj *o = mapObj(m);
  MapIndex *ix = mapIndexOf(o);
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(mapIndexFind(o, ix, 0, "k3", mapKeyHash("k3")), 3);
  EXPECT_DEATH(
      {
        o->len = ix->count - 1;
        mapIndexFind(o, ix, 0, "k3", mapKeyHash("k3"));
      },
      "invariant broken: ix->count <= m->len");
#else
  GTEST_SKIP() << "invariants are not checked in this build";
#endif
}
