// Typed lists and maps through the exported interface: layout, growth, checked reads, the
// map families and printing.
// Covers core/list_builtin.cpp and core/karte.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include <gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include "core/listmap.h"
#include "testutil.h"

using tt::str;
using tt::text;

namespace {
// Captures stdout with gtest around a single printing call, so each print test compares the exact
// text, including its trailing newline.
std::string printed(void (*fn)(uintptr_t), uintptr_t h) {
  testing::internal::CaptureStdout();
  fn(h);
  return testing::internal::GetCapturedStdout();
}

// Returns the collector's kind for the block p points into; the tests compare it with GC_I_NORMAL
// (scanned for pointers) and GC_I_PTRFREE (not scanned).
int blockKind(const void *p) { return GC_get_kind_and_size(p, nullptr); }
}  // namespace

// Compiled code reads these records at fixed offsets, as the direct slot read below does, so their
// sizes and field offsets are pinned here.
TEST(Liste, RecordLayoutIsTheCompiledInterface) {
  EXPECT_EQ(sizeof(tolvoListObj), 32u);
  EXPECT_EQ(offsetof(tolvoListObj, elemKind), 4u);
  EXPECT_EQ(offsetof(tolvoListObj, len), 8u);
  EXPECT_EQ(offsetof(tolvoListObj, cap), 16u);
  EXPECT_EQ(offsetof(tolvoListObj, dataPtr), 24u);
  EXPECT_EQ(sizeof(tolvoMapObj), 40u);
  EXPECT_EQ(offsetof(tolvoMapObj, keys), 24u);
  EXPECT_EQ(offsetof(tolvoMapObj, values), 32u);

  uintptr_t l = tolvo_list_create();
  auto *r = reinterpret_cast<tolvoListObj *>(l);
  // A new list has tag 10, element kind 0 and no storage; the record is a scanned block, so its
  // dataPtr keeps the slot array alive.
  EXPECT_EQ(r->tag, 10u);
  EXPECT_EQ(r->elemKind, 0u);
  EXPECT_EQ(r->len, 0);
  EXPECT_EQ(r->cap, 0);
  EXPECT_EQ(r->dataPtr, nullptr);
  EXPECT_EQ(blockKind(r), GC_I_NORMAL);
  // Compiled code reads slots itself.
  tolvo_list_append_ganz(l, 41);
  tolvo_list_append_ganz(l, 42);
  // A ganz list stores raw int64 words at dataPtr, and slot 1 is read here without any runtime
  // call.
  EXPECT_EQ(reinterpret_cast<int64_t *>(r->dataPtr)[1], 42);
}

TEST(Liste, AppendsOfEachKindGrowByDoublingFromFour) {
  uintptr_t l = tolvo_list_create();
  std::vector<int64_t> caps;
  for (int i = 0; i < 5; ++i) {
    tolvo_list_append_ganz(l, i);
    caps.push_back(listObj(l)->cap);
  }
  // The first append allocates four slots, and the fifth doubles the capacity to eight.
  EXPECT_EQ(caps, (std::vector<int64_t>{4, 4, 4, 4, 8}));
  EXPECT_EQ(tolvo_list_länge(l), 5);
  // A null list handle has length 0.
  EXPECT_EQ(tolvo_list_länge(0), 0);

  uintptr_t b = tolvo_list_create();
  tolvo_list_append_bool(b, 7);
  tolvo_list_append_bool(b, 0);
  // Truth values are stored normalised, so 7 becomes 1.
  EXPECT_EQ(listObj(b)->dataPtr[0], 1u);
  EXPECT_EQ(tolvo_list_get_bool(b, 0, 1, 1), 1);
  EXPECT_EQ(tolvo_list_get_bool(b, 1, 1, 1), 0);

  uintptr_t k = tolvo_list_create();
  tolvo_list_append_komma(k, -2.5);
  EXPECT_EQ(listObj(k)->elemKind, uint32_t{listElemKomma});
  EXPECT_EQ(tolvo_list_get_komma(k, 0, 1, 1), -2.5);

  uintptr_t t = tolvo_list_create();
  uintptr_t a = text("a");
  tolvo_list_append_text(t, a);
  EXPECT_EQ(listObj(t)->elemKind, uint32_t{listElemHandle});
  EXPECT_EQ(tolvo_list_get_text(t, 0, 1, 1), a);

  // Appending to a null handle does nothing and raises no error, which the empty takeError result
  // confirms.
  tolvo_list_append_ganz(0, 1);  // ignored
  tolvo_list_append_text(0, a);
  EXPECT_EQ(tt::takeError(), "");
}

// ganz, truth and komma elements live in pointer-free blocks, while text handles live in scanned
// ones, so the collector sees the texts a list holds.
TEST(Liste, HandleSlotsAreScannedAndValueSlotsAreNot) {
  uintptr_t g = tolvo_liste_gefüllt_ganz(3, 1, 1, 1);
  uintptr_t b = tolvo_liste_gefüllt_bool(3, 1, 1, 1);
  uintptr_t k = tolvo_liste_gefüllt_komma(3, 1.0, 1, 1);
  uintptr_t t = tolvo_liste_gefüllt_text(3, text("x"), 1, 1);
  EXPECT_EQ(blockKind(listObj(g)->dataPtr), GC_I_PTRFREE);
  EXPECT_EQ(blockKind(listObj(b)->dataPtr), GC_I_PTRFREE);
  EXPECT_EQ(blockKind(listObj(k)->dataPtr), GC_I_PTRFREE);
  EXPECT_EQ(blockKind(listObj(t)->dataPtr), GC_I_NORMAL);

  uintptr_t grown = tolvo_list_create();
  for (int i = 0; i < 9; ++i) tolvo_list_append_text(grown, text("y"));
  // A text list grown by nine appends (capacity 4, 8, 16) still gets a scanned array after
  // reallocation.
  EXPECT_EQ(blockKind(listObj(grown)->dataPtr), GC_I_NORMAL);
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_ganz(m, text("a"), 1);
  uintptr_t mt = tolvo_map_create();
  tolvo_map_set_text(mt, text("a"), text("b"));
  // Key blocks of text handles are scanned. Value blocks follow the value kind: pointer-free for
  // ganz, scanned for text.
  EXPECT_EQ(blockKind(mapObj(m)->keys), GC_I_NORMAL);
  EXPECT_EQ(blockKind(mapObj(m)->values), GC_I_PTRFREE);
  EXPECT_EQ(blockKind(mapObj(mt)->values), GC_I_NORMAL);
}

TEST(Liste, AHandleNeverLandsInAnUnscannedArray) {
  // Compiled code never mixes kinds; the runtime keeps the collector's view sound anyway.
  uintptr_t g = tolvo_list_create();
  tolvo_list_append_ganz(g, 5);
  tolvo_list_append_text(g, text("x"));
  EXPECT_EQ(tolvo_list_länge(g), 2);
  // The mixed append still counts as an element, yet reading slot 1 as ganz gives 0 and not the
  // handle's word.
  EXPECT_EQ(tolvo_list_get_ganz(g, 1, 1, 1), 0);

  // A list registered from nothing items, then given a handle, moves to a scanned array.
  TypedItem none[2];
  // Default TypedItems register as a two-element list. Appending a handle moves the data into a
  // scanned array, keeps both old slots and puts the text at index 2.
  uintptr_t e = registerList(none, 2);
  EXPECT_EQ(lookupList(e).size(), 2u);
  listAppendSlot(e, listElemHandle, text("z"));
  EXPECT_EQ(blockKind(listObj(e)->dataPtr), GC_I_NORMAL);
  EXPECT_EQ(str(listObj(e)->dataPtr[2]), "z");
}

// Every getter gets the same cases: an index that is negative or equal to the length, and a null
// list that counts as length 0. Each returns the zero of its type and raises the same message,
// positioned at the line and column passed in (7, 3).
TEST(Liste, GettersRaiseTheIndexError) {
  struct Case {
    uintptr_t list;
    int64_t idx;
    const char *msg;
  };
  uintptr_t three = tolvo_liste_gefüllt_ganz(3, 9, 1, 1);
  Case cases[] = {
      {tolvo_list_create(), 0, "Index 0 außerhalb der Liste der Länge 0"},
      {three, -1, "Index -1 außerhalb der Liste der Länge 3"},
      {three, 3, "Index 3 außerhalb der Liste der Länge 3"},
      {0, 2, "Index 2 außerhalb der Liste der Länge 0"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_list_get_ganz(c.list, c.idx, 7, 3), 0);
    EXPECT_EQ(tt::takeError(), c.msg);
    EXPECT_EQ(tolvo_list_get_bool(c.list, c.idx, 7, 3), 0);
    EXPECT_EQ(tt::takeError(), c.msg);
    EXPECT_EQ(tolvo_list_get_komma(c.list, c.idx, 7, 3), 0.0);
    EXPECT_EQ(tt::takeError(), c.msg);
    EXPECT_EQ(tolvo_list_get_text(c.list, c.idx, 7, 3), 0u);
    ASSERT_TRUE(tolvo_thrown_active_load());
    uintptr_t err = tolvo_thrown_handle_load();
    EXPECT_EQ(tolvo_fehler_zeile(err), 7);
    EXPECT_EQ(tolvo_fehler_spalte(err), 3);
    // Each takeError call consumes the pending message, so the next getter in the loop is checked
    // on its own.
    EXPECT_EQ(tt::takeError(), c.msg);
  }
  // A valid index returns the fill value, 9, and raises nothing.
  EXPECT_EQ(tolvo_list_get_ganz(three, 2, 1, 1), 9);
  EXPECT_EQ(tt::takeError(), "");
}

TEST(Liste, PrintsEachElementForm) {
  uintptr_t t = tolvo_list_create();
  tolvo_list_append_text(t, text("a"));
  tolvo_list_append_text(t, text("b\"c"));
  tolvo_list_append_text(t, 0);
  // Elements are bracketed and separated by ", ". Texts are quoted with embedded quotes escaped,
  // and a null text prints as "".
  EXPECT_EQ(printed(tolvo_sag_list_text, t), "[\"a\", \"b\\\"c\", \"\"]\n");

  uintptr_t k = tolvo_list_create();
  tolvo_list_append_komma(k, 1);
  tolvo_list_append_komma(k, 2.5);
  tolvo_list_append_komma(k, NAN);
  tolvo_list_append_komma(k, 9.2e18);
  // Whole doubles keep ".0", NaN prints as NaN, large values switch to exponent form, and an empty
  // list prints [].
  EXPECT_EQ(printed(tolvo_sag_list_komma, k), "[1.0, 2.5, NaN, 9.2e+18]\n");
  EXPECT_EQ(printed(tolvo_sag_list_komma, tolvo_list_create()), "[]\n");

  uintptr_t g = tolvo_list_create();
  tolvo_list_append_ganz(g, -3);
  tolvo_list_append_ganz(g, INT64_MIN);
  // INT64_MIN prints in full, without overflowing on negation.
  EXPECT_EQ(printed(tolvo_sag_list_ganz, g), "[-3, -9223372036854775808]\n");

  uintptr_t b = tolvo_list_create();
  tolvo_list_append_bool(b, 1);
  tolvo_list_append_bool(b, 0);
  EXPECT_EQ(printed(tolvo_sag_list_bool, b), "[wahr, falsch]\n");
  // Truth values print as wahr and falsch, and a null list prints like an empty one.
  EXPECT_EQ(printed(tolvo_sag_list_ganz, 0), "[]\n");
}

TEST(Karte, InsertionOrderAndOverwriteInPlace) {
  uintptr_t m = tolvo_map_create();
  auto *r = reinterpret_cast<tolvoMapObj *>(m);
  // A new map has tag 20 and no storage until the first set.
  EXPECT_EQ(r->tag, 20u);
  EXPECT_EQ(r->cap, 0);
  uintptr_t a = text("a");
  tolvo_map_set_ganz(m, a, 1);
  tolvo_map_set_ganz(m, text("b"), 2);
  tolvo_map_set_ganz(m, text("a"), 3);
  EXPECT_EQ(tolvo_map_länge(m), 2);
  // Overwriting "a" keeps its slot and the first key record; only the value changes, so the order
  // stays a then b.
  EXPECT_EQ(r->keys[0], a);  // the key record given first
  EXPECT_EQ(printed(tolvo_sag_map_ganz, m), "{\"a\": 3, \"b\": 2}\n");
  // set_if_absent leaves the existing 3 in place and appends c as a new key.
  tolvo_map_set_if_absent_ganz(m, text("a"), 99);
  tolvo_map_set_if_absent_ganz(m, text("c"), 4);
  EXPECT_EQ(printed(tolvo_sag_map_ganz, m), "{\"a\": 3, \"b\": 2, \"c\": 4}\n");
  for (int i = 0; i < 6; ++i) tolvo_map_set_ganz(m, tolvo_text_ganz(i), i);
  // Nine keys in all: a, b, c and the texts 0 to 5.
  EXPECT_EQ(r->cap, 16);  // 4, 8, 16
  // The text made from the integer 5 matches the literal "5" by content.
  EXPECT_EQ(tolvo_map_get_ganz_unchecked(m, text("5")), 5);

  // A null key and the empty text are one key.
  tolvo_map_set_ganz(m, 0, 7);
  tolvo_map_set_ganz(m, text(""), 8);
  // The second set overwrites the 7 written under the null key, so the two count as one entry and
  // the length is 10.
  EXPECT_EQ(tolvo_map_get_ganz_unchecked(m, 0), 8);
  EXPECT_EQ(tolvo_map_länge(m), 10);
  tolvo_map_set_ganz(0, a, 1);  // ignored
  // A null map reads as length 0.
  EXPECT_EQ(tolvo_map_länge(0), 0);
}

// On a miss, each getter family gives zero for unchecked, the default for _or, and zero with has
// set to 0 for optional. A null map behaves as an empty one in every family.
TEST(Karte, EveryGetterVariant) {
  uintptr_t g = tolvo_map_create(), b = tolvo_map_create(), k = tolvo_map_create(),
            t = tolvo_map_create();
  uintptr_t key = text("k"), miss = text("fehlt"), v = text("v"), def = text("d");
  tolvo_map_set_ganz(g, key, -4);
  tolvo_map_set_bool(b, key, 5);
  tolvo_map_set_komma(k, key, 0.5);
  tolvo_map_set_text(t, key, v);
  int8_t has = 9;
  for (uintptr_t map : {g, b, k, t, uintptr_t{0}}) {
    EXPECT_EQ(tolvo_map_get_ganz_unchecked(map, miss), 0);
    EXPECT_EQ(tolvo_map_get_ganz_or(map, miss, 11), 11);
    EXPECT_EQ(tolvo_map_get_ganz_optional(map, miss, &has), 0);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(tolvo_map_get_bool_or(map, miss, 1), 1);
    EXPECT_EQ(tolvo_map_get_bool_or(map, miss, 7), 1);  // a truth result is 0 or 1
    EXPECT_EQ(tolvo_map_get_komma_or(map, miss, 2.5), 2.5);
    EXPECT_EQ(tolvo_map_get_text_or(map, miss, def), def);
    EXPECT_EQ(tolvo_map_get_text_unchecked(map, miss), 0u);
    has = 9;
    EXPECT_EQ(tolvo_map_get_text_optional(map, miss, &has), 0u);
    EXPECT_EQ(has, 0);
  }
  EXPECT_EQ(tolvo_map_get_ganz_unchecked(g, key), -4);
  EXPECT_EQ(tolvo_map_get_ganz_or(g, key, 0), -4);
  EXPECT_EQ(tolvo_map_get_ganz_optional(g, key, &has), -4);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(tolvo_map_get_bool_unchecked(b, key), 1);
  EXPECT_EQ(tolvo_map_get_bool_or(b, key, 0), 1);
  EXPECT_EQ(tolvo_map_get_bool_optional(b, key, &has), 1);
  EXPECT_EQ(tolvo_map_get_bool_unchecked(g, key), 1);  // any non-zero slot
  EXPECT_EQ(tolvo_map_get_komma_unchecked(k, key), 0.5);
  EXPECT_EQ(tolvo_map_get_komma_or(k, key, 0), 0.5);
  EXPECT_EQ(tolvo_map_get_komma_optional(k, key, &has), 0.5);
  EXPECT_EQ(tolvo_map_get_text_unchecked(t, key), v);
  EXPECT_EQ(tolvo_map_get_text_or(t, key, def), v);
  EXPECT_EQ(tolvo_map_get_text_optional(t, key, &has), v);
  EXPECT_EQ(has, 1);

  // A present key whose value is the null handle.
  tolvo_map_set_text(t, text("null"), 0);
  // has is preset to 0, so the written 1 shows that presence is reported apart from a null value.
  has = 0;
  EXPECT_EQ(tolvo_map_get_text_optional(t, text("null"), &has), 0u);
  EXPECT_EQ(has, 1);

  // Text set_if_absent on the existing key leaves v in place.
  tolvo_map_set_if_absent_bool(b, text("x"), 3);
  tolvo_map_set_if_absent_komma(k, text("x"), 1.5);
  tolvo_map_set_if_absent_text(t, text("x"), v);
  tolvo_map_set_if_absent_text(t, key, def);
  EXPECT_EQ(tolvo_map_get_bool_unchecked(b, text("x")), 1);
  // "x" is the map's second key, after "k", and its stored truth value was normalised from 3 to 1.
  EXPECT_EQ(mapObj(b)->values[1], 1u);
  EXPECT_EQ(tolvo_map_get_komma_unchecked(k, text("x")), 1.5);
  EXPECT_EQ(tolvo_map_get_text_unchecked(t, key), v);
}

// The snapshot copies the key records into a text list in map order, so the records first given
// are the ones returned.
TEST(Karte, KeySnapshotsHoldTheKeyRecords) {
  uintptr_t m = tolvo_map_create();
  uintptr_t a = text("a"), b = text("b");
  tolvo_map_set_komma(m, a, 1);
  tolvo_map_set_komma(m, b, 2);
  tolvo_map_set_komma(m, text("a"), 3);
  uintptr_t keys = tolvo_map_keys_snapshot(m);
  ASSERT_EQ(tolvo_list_länge(keys), 2);
  EXPECT_EQ(listObj(keys)->elemKind, uint32_t{listElemHandle});
  EXPECT_EQ(tolvo_list_get_text(keys, 0, 1, 1), a);
  EXPECT_EQ(tolvo_list_get_text(keys, 1, 1, 1), b);
  tolvo_map_set_komma(m, text("c"), 4);
  EXPECT_EQ(tolvo_list_länge(keys), 2);  // a snapshot, not a view

  for (uintptr_t empty : {tolvo_map_create(), uintptr_t{0}}) {
    uintptr_t e = tolvo_map_keys_snapshot(empty);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(tolvo_list_länge(e), 0);
    // Empty and null maps both yield a real, empty list whose kind is listElemEmpty.
    EXPECT_EQ(listObj(e)->elemKind, uint32_t{listElemEmpty});
  }
}

// Keys are quoted and escaped, with a newline shown as \n. Doubles keep ".0", truth values print
// as wahr and falsch, and a null text value prints as "".
TEST(Karte, PrintsEachValueForm) {
  uintptr_t k = tolvo_map_create(), b = tolvo_map_create(), t = tolvo_map_create();
  tolvo_map_set_komma(k, text("x"), 2);
  tolvo_map_set_komma(k, text("y\n"), -0.25);
  tolvo_map_set_bool(b, text("ja"), 1);
  tolvo_map_set_bool(b, text("nein"), 0);
  tolvo_map_set_text(t, text("s"), text("q\""));
  tolvo_map_set_text(t, text("n"), 0);
  EXPECT_EQ(printed(tolvo_sag_map_komma, k), "{\"x\": 2.0, \"y\\n\": -0.25}\n");
  EXPECT_EQ(printed(tolvo_sag_map_bool, b), "{\"ja\": wahr, \"nein\": falsch}\n");
  EXPECT_EQ(printed(tolvo_sag_map_text, t), "{\"s\": \"q\\\"\", \"n\": \"\"}\n");
  // A null map prints {} just as an empty one does.
  EXPECT_EQ(printed(tolvo_sag_map_ganz, 0), "{}\n");
  EXPECT_EQ(printed(tolvo_sag_map_text, tolvo_map_create()), "{}\n");
}
