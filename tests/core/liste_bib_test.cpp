// The list library over boxed lists: promotion, search, editing, filled lists and parts.
// Covers core/liste_bib.cpp and core/liste_edit.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include <fmt/format.h>
#include <gc.h>

#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/liste_bib.h"
#include "testutil.h"

using tt::ganze;
using tt::str;
using tt::text;

namespace {
// Boxes an integer as a boxed value handle, the form handle lists hold.
uintptr_t G(int64_t v) { return tolvo_wert_ganz(v); }
// Boxes a text built from a C string, so tests can write element values inline.
uintptr_t T(const char *s) { return tolvo_wert_text(text(s)); }

// Builds a handle list from the given handles as they stand: each one, 0 included, goes into its
// own slot through the text append, so the list shares the very handles it was given.
uintptr_t boxed(std::initializer_list<uintptr_t> elems) {
  uintptr_t l = tolvo_list_create();
  for (uintptr_t e : elems) tolvo_list_append_text(l, e);
  return l;
}
// Renders through displayBoxedList, where a null handle shows as "?" and texts are quoted.
std::string show(uintptr_t l) { return displayBoxedList(l); }
// Reads the element kind, which tells value lists (ganz, bool, komma) from handle lists and the
// empty kind.
uint32_t kindOf(uintptr_t l) { return listObj(l)->elemKind; }
// The most the collector gives for n bytes: a granule more while records share a block, whole
// 4 KB blocks once a record is a block of its own.
size_t collectorRounding(size_t n) { return n + 1 <= 2032 ? n + 16 : (n + 1 + 4095) / 4096 * 4096; }
}  // namespace

// Each promotion reads the list as the kind it names and boxes every slot into a new handle list
// whose capacity equals the length, here 3 for three integers.
TEST(ListeBib, PromotionsBoxEverySlot) {
  uintptr_t g = ganze({1, -2, 3});
  uintptr_t p = tolvo_list_promote_ganz_to_any(g);
  EXPECT_EQ(show(p), "[1, -2, 3]");
  EXPECT_EQ(kindOf(p), uint32_t{listElemHandle});
  EXPECT_EQ(listObj(p)->cap, 3);

  uintptr_t b = tolvo_list_create();
  tolvo_list_append_bool(b, 1);
  tolvo_list_append_bool(b, 0);
  // Bools box back as wahr and falsch.
  EXPECT_EQ(show(tolvo_list_promote_bool_to_any(b)), "[wahr, falsch]");
  uintptr_t k = tolvo_list_create();
  tolvo_list_append_komma(k, 2);
  // NaN survives boxing and displays as NaN.
  tolvo_list_append_komma(k, NAN);
  EXPECT_EQ(show(tolvo_list_promote_komma_to_any(k)), "[2.0, NaN]");
  uintptr_t t = tolvo_list_create();
  tolvo_list_append_text(t, text("a"));
  // A null text handle in the source becomes an empty text, not a null.
  tolvo_list_append_text(t, 0);
  EXPECT_EQ(show(tolvo_list_promote_text_to_any(t)), "[\"a\", \"\"]");

  // A list of another kind gives the neutral value of the named kind.
  EXPECT_EQ(show(tolvo_list_promote_ganz_to_any(t)), "[0, 0]");
  EXPECT_EQ(show(tolvo_list_promote_bool_to_any(g)), "[falsch, falsch, falsch]");
  EXPECT_EQ(show(tolvo_list_promote_komma_to_any(g)), "[0.0, 0.0, 0.0]");
  EXPECT_EQ(show(tolvo_list_promote_text_to_any(g)), "[\"\", \"\", \"\"]");

  // A null list gives 0 back rather than an empty list.
  EXPECT_EQ(tolvo_list_promote_ganz_to_any(0), 0u);
  // An empty list still promotes to a real list of length 0 that can be grown in place.
  uintptr_t e = tolvo_list_promote_ganz_to_any(tolvo_liste_gefüllt_ganz(0, 0, 1, 1));
  ASSERT_NE(e, 0u);
  EXPECT_EQ(tolvo_liste_länge(e), 0);
  tolvo_liste_hänge_an(e, G(5));  // appends in place
  EXPECT_EQ(show(e), "[5]");
  // From no array at all, the first in-place append reserves four slots.
  EXPECT_EQ(listObj(e)->cap, 4);
}

TEST(ListeBib, LengthAndEmptiness) {
  // A null list counts as length 0 and as empty.
  EXPECT_EQ(tolvo_liste_länge(0), 0);
  EXPECT_EQ(tolvo_liste_leer(0), 1);
  EXPECT_EQ(tolvo_liste_leer(tolvo_list_create()), 1);
  EXPECT_EQ(tolvo_liste_länge(ganze({1, 2})), 2);
  EXPECT_EQ(tolvo_liste_leer(ganze({1})), 0);
}

TEST(ListeBib, ValueEquality) {
  uintptr_t l = tolvo_list_create(), m = tolvo_map_create();
  uintptr_t bl = tolvo_wert_liste(l);
  struct Case {
    uintptr_t a, b;
    bool eq;
  };
  // Numbers compare as doubles across kinds. 9007199254740993 and 9007199254740992 both round to
  // 2^53, so they are equal. NaN never equals itself, and 0.0 equals -0.0. Bools compare by truth,
  // so 1 and 5 match. Decimals compare by their text, so 1.5 and 1.50 differ. List and map boxes
  // compare by identity, and even two boxes of one map differ. A null and an empty text or bytes
  // are equal. Two handles that are not boxed values compare equal, but never equal a boxed one.
  Case cases[] = {
      {G(1), tolvo_wert_komma(1.0), true},
      {tolvo_wert_komma(NAN), tolvo_wert_komma(NAN), false},
      {tolvo_wert_komma(0.0), tolvo_wert_komma(-0.0), true},
      {G(9007199254740993), G(9007199254740992), true},  // same nearest double
      {G(1), G(2), false},
      {tolvo_wert_nichts(), nichtsBoxedValue(), true},
      {G(0), tolvo_wert_nichts(), false},
      {G(1), T("1"), false},
      {tolvo_wert_bool(1), tolvo_wert_bool(5), true},
      {tolvo_wert_bool(1), tolvo_wert_bool(0), false},
      {T("ä"), T("ä"), true},
      {tolvo_wert_text(0), T(""), true},
      {T("a\xcc\x88"), T("ä"), false},  // no normalisation
      {tolvo_wert_dezimal(text("1.50")), tolvo_wert_dezimal(text("1.50")), true},
      {tolvo_wert_dezimal(text("1.5")), tolvo_wert_dezimal(text("1.50")), false},
      {tolvo_wert_bytes(registerBytes("x")), tolvo_wert_bytes(registerBytes("x")), true},
      {tolvo_wert_bytes(0), tolvo_wert_bytes(registerBytes("")), true},
      {bl, bl, true},
      {bl, tolvo_wert_liste(l), false},  // identity of the boxes
      {tolvo_wert_karte(m), tolvo_wert_karte(m), false},
      {0, 0, true},
      {0, text("a"), true},  // neither is a boxed value
      {0, G(0), false},
      {text("a"), T("a"), false},
  };
  // Every case runs in both orders, so the equality must be symmetric.
  for (const Case &c : cases) {
    EXPECT_EQ(boxedValuesEqual(c.a, c.b), c.eq)
        << displayBoxedNested(c.a) << " ~ " << displayBoxedNested(c.b);
    EXPECT_EQ(boxedValuesEqual(c.b, c.a), c.eq);
  }
}

TEST(ListeBib, Search) {
  // The search uses the same equality: an integer 1 is found by a komma 1.0, and a NaN is never
  // found.
  EXPECT_EQ(tolvo_liste_enthält(boxed({G(1)}), tolvo_wert_komma(1.0)), 1);
  EXPECT_EQ(tolvo_liste_enthält(boxed({tolvo_wert_komma(NAN)}), tolvo_wert_komma(NAN)), 0);
  uintptr_t inner = ganze({1});
  // Two separate boxes of equal lists do not match, because list boxes compare by identity.
  EXPECT_EQ(tolvo_liste_enthält(boxed({tolvo_wert_liste(inner)}), tolvo_wert_liste(ganze({1}))), 0);
  EXPECT_EQ(tolvo_liste_enthält(boxed({0}), 0), 1);
  EXPECT_EQ(tolvo_liste_enthält(ganze({5}), 0), 1);  // value slots read as null handles
  // A null list contains nothing, not even a null.
  EXPECT_EQ(tolvo_liste_enthält(0, 0), 0);

  uintptr_t l = boxed({T("a"), G(2), T("a"), G(2), G(2)});
  // The flag starts at 9 so the test can see that finde_index writes it on a hit and on a miss.
  int8_t has = 9;
  // The first match wins: 2 sits at 1, 3 and 4, and the result is 1.
  EXPECT_EQ(tolvo_liste_finde_index(l, G(2), &has), 1);
  EXPECT_EQ(has, 1);
  // A miss also returns 0, so only the flag tells it apart from a match at index 0.
  EXPECT_EQ(tolvo_liste_finde_index(l, G(3), &has), 0);
  EXPECT_EQ(has, 0);
  // The count uses value equality: komma 2.0 matches each of the three boxed integers 2.
  EXPECT_EQ(tolvo_liste_zähle(l, tolvo_wert_komma(2.0)), 3);
  EXPECT_EQ(tolvo_liste_zähle(l, T("a")), 2);
  EXPECT_EQ(tolvo_liste_zähle(0, T("a")), 0);
}

TEST(ListeBib, AppendAndPrepend) {
  uintptr_t a = G(1), b = G(2), v = G(9);
  uintptr_t l = boxed({a, b});
  // The copying forms return a new list and leave the input as it was.
  uintptr_t c = tolvo_liste_angehängt(l, v);
  EXPECT_EQ(show(c), "[1, 2, 9]");
  EXPECT_EQ(listObj(c)->dataPtr[0], a);  // elements are shared, not copied
  EXPECT_EQ(show(l), "[1, 2]");
  EXPECT_EQ(show(tolvo_liste_vorangestellt(l, v)), "[9, 1, 2]");
  // A null list is taken as empty.
  EXPECT_EQ(show(tolvo_liste_angehängt(0, v)), "[9]");

  // The raw record is kept so the test can watch whether the slot array moves.
  tolvoListObj *r = listObj(l);
  uint64_t *before = r->dataPtr;
  tolvo_liste_hänge_an(l, v);  // room after the two appends: stays in its array
  EXPECT_EQ(r->dataPtr, before);
  EXPECT_EQ(show(l), "[1, 2, 9]");
  // The in-place prepend shifts every element up by one inside the same record.
  tolvo_liste_stelle_voran(l, b);
  EXPECT_EQ(show(l), "[2, 1, 2, 9]");
  EXPECT_EQ(r->cap, 4);  // the in-place forms fit the array to the length

  // A filled list of length 0 is an empty integer value list, not a handle list.
  uintptr_t g = tolvo_liste_gefüllt_ganz(0, 7, 1, 1);
  tolvo_liste_hänge_an(g, v);  // a value list is rebuilt as a handle list
  EXPECT_EQ(kindOf(g), uint32_t{listElemHandle});
  EXPECT_EQ(show(g), "[9]");
  // The two integer values are not carried into the rebuilt handle list, which ends with three
  // slots.
  uintptr_t g2 = ganze({4, 5});
  tolvo_liste_hänge_an(g2, v);
  EXPECT_EQ(show(g2), "[?, ?, 9]");  // former values are null handles
  // On a null list both in-place forms do nothing and raise no error.
  tolvo_liste_hänge_an(0, v);
  tolvo_liste_stelle_voran(0, v);
  EXPECT_EQ(tt::takeError(), "");
}

// For length 2 the insert positions run from -2 to 2. A negative index i stands for len + i, so -1
// inserts before "b" and -2 before "a", while 2 appends at the end.
TEST(ListeBib, InsertByPosition) {
  uintptr_t a = T("a"), b = T("b"), v = T("v");
  struct Case {
    int64_t idx;
    const char *result;
  };
  Case ok[] = {{2, "[\"a\", \"b\", \"v\"]"},
               {-1, "[\"a\", \"v\", \"b\"]"},
               {0, "[\"v\", \"a\", \"b\"]"},
               {-2, "[\"v\", \"a\", \"b\"]"}};
  for (const Case &c : ok) {
    uintptr_t l = boxed({a, b});
    // The copying insert leaves the input untouched, and the in-place insert must give the same
    // result.
    EXPECT_EQ(show(tolvo_liste_eingefügt(l, c.idx, v, 1, 1)), c.result);
    EXPECT_EQ(show(l), "[\"a\", \"b\"]");
    tolvo_liste_füge_ein(l, c.idx, v, 1, 1);
    EXPECT_EQ(show(l), c.result);
  }
  // Every index outside -2..2 is rejected, down to INT64_MIN and up to INT64_MAX. The error names
  // the operation, the index and the length, and the list stays unchanged.
  for (int64_t idx : {int64_t{3}, int64_t{-3}, INT64_MIN, INT64_MAX}) {
    uintptr_t l = boxed({a, b});
    EXPECT_EQ(tolvo_liste_eingefügt(l, idx, v, 4, 5), 0u);
    EXPECT_EQ(tt::takeError(),
              fmt::format("liste.eingefügt: Index {} außerhalb des Bereichs (Länge 2)", idx));
    tolvo_liste_füge_ein(l, idx, v, 4, 5);
    EXPECT_EQ(tt::takeError(),
              fmt::format("liste.füge_ein: Index {} außerhalb des Bereichs (Länge 2)", idx));
    EXPECT_EQ(show(l), "[\"a\", \"b\"]");
  }
  // A null list counts as length 0, so index 0 is valid for the copying insert.
  EXPECT_EQ(show(tolvo_liste_eingefügt(0, 0, v, 1, 1)), "[\"v\"]");
  tolvo_liste_füge_ein(0, 5, v, 1, 1);  // null: nothing, no error
  EXPECT_EQ(tt::takeError(), "");
}

TEST(ListeBib, RemoveByPosition) {
  uintptr_t l = boxed({G(1), G(2), G(3)});
  // Removal indices run from -len to len-1: 1 drops the middle, and -3 on length 3 drops the
  // first.
  EXPECT_EQ(show(tolvo_liste_entfernt(l, 1, 1, 1)), "[1, 3]");
  EXPECT_EQ(show(tolvo_liste_entfernt(l, -3, 1, 1)), "[2, 3]");
  tolvo_liste_entferne(l, -1, 1, 1);
  EXPECT_EQ(show(l), "[1, 2]");
  // Index 2 on length 2 is past the end, so the copy returns 0 and reports an error.
  EXPECT_EQ(tolvo_liste_entfernt(l, 2, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "liste.entfernt: Index 2 außerhalb des Bereichs (Länge 2)");
  tolvo_liste_entferne(l, -3, 1, 1);
  EXPECT_EQ(tt::takeError(), "liste.entferne: Index -3 außerhalb des Bereichs (Länge 2)");
  EXPECT_EQ(show(l), "[1, 2]");

  uintptr_t empty = tolvo_list_create();
  // On an empty list every index is out of range, 0 included.
  for (int64_t idx : {0, -1, 1}) {
    tolvo_liste_entferne(empty, idx, 1, 1);
    EXPECT_EQ(tt::takeError(),
              fmt::format("liste.entferne: Index {} außerhalb des Bereichs (Länge 0)", idx));
  }
  // A null list is reported as length 0 in the error.
  EXPECT_EQ(tolvo_liste_entfernt(0, 0, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "liste.entfernt: Index 0 außerhalb des Bereichs (Länge 0)");

  // Removing the last element resets the record to the empty kind with no array.
  uintptr_t one = boxed({G(1)});
  tolvoListObj *r = listObj(one);
  tolvo_liste_entferne(one, 0, 1, 1);
  EXPECT_EQ(r->len, 0);
  EXPECT_EQ(r->elemKind, uint32_t{listElemEmpty});
  EXPECT_EQ(r->dataPtr, nullptr);
  EXPECT_EQ(r->tag, 10u);
}

TEST(ListeBib, RemoveByValueReverseUniqueFlatten) {
  uintptr_t l = boxed({G(1), G(2), G(1)});
  // Only the first equal element is removed: [1, 2, 1] without 1 gives [2, 1].
  EXPECT_EQ(show(tolvo_liste_entfernt_wert(l, G(1))), "[2, 1]");
  // Even when nothing matches, the result is a new list and not the input.
  uintptr_t same = tolvo_liste_entfernt_wert(l, G(7));
  EXPECT_NE(same, l);
  EXPECT_EQ(show(same), "[1, 2, 1]");
  // The in-place form matches komma 2 against the boxed integer 2.
  tolvo_liste_entferne_wert(l, tolvo_wert_komma(2));
  EXPECT_EQ(show(l), "[1, 1]");

  uintptr_t r = boxed({G(1), G(2), G(3), G(4)});
  EXPECT_EQ(show(tolvo_liste_umgekehrt(r)), "[4, 3, 2, 1]");
  tolvo_liste_kehre_um(r);
  EXPECT_EQ(show(r), "[4, 3, 2, 1]");
  EXPECT_EQ(show(tolvo_liste_umgekehrt(0)), "[]");

  // The first of each equal group stays. 1.0 equals 1 and is dropped, the second "1" goes, and the
  // two nulls become one. The in-place form fits the capacity to the three survivors.
  uintptr_t u = boxed({G(1), tolvo_wert_komma(1.0), T("1"), T("1"), 0, 0});
  EXPECT_EQ(show(tolvo_liste_einzigartig(u)), "[1, \"1\", ?]");
  tolvo_liste_entferne_duplikate(u);
  EXPECT_EQ(show(u), "[1, \"1\", ?]");
  EXPECT_EQ(listObj(u)->cap, 3);

  uintptr_t two = boxed({G(2)});
  // Flattening goes one level deep: the inner list's elements are spliced in, the nested [2] stays
  // whole, and plain elements and nulls are kept.
  uintptr_t inner = boxed({G(1), tolvo_wert_liste(two)});
  uintptr_t f = boxed({tolvo_wert_liste(inner), G(3), 0});
  EXPECT_EQ(show(tolvo_liste_geflacht(f)), "[1, [2], 3, ?]");
  uintptr_t withValues = boxed({tolvo_wert_liste(ganze({5, 6}))});
  EXPECT_EQ(show(tolvo_liste_geflacht(withValues)), "[?, ?]");  // value slots become nulls
  tolvo_liste_flache(f);
  EXPECT_EQ(show(f), "[1, [2], 3, ?]");
  // Both in-place forms accept a null list.
  tolvo_liste_flache(0);
  tolvo_liste_kehre_um(0);
}

TEST(ListeBib, FilledLists) {
  // Integer, bool and komma fills build value lists of that kind with capacity n, while the text
  // fill builds a handle list that repeats the one text handle in each slot.
  uintptr_t g = tolvo_liste_gefüllt_ganz(3, -7, 1, 1);
  EXPECT_EQ(kindOf(g), uint32_t{listElemGanz});
  EXPECT_EQ(listObj(g)->cap, 3);
  EXPECT_EQ(tolvo_list_get_ganz(g, 2, 1, 1), -7);
  // Any nonzero bool fill is stored as 1.
  uintptr_t b = tolvo_liste_gefüllt_bool(2, 9, 1, 1);
  EXPECT_EQ(kindOf(b), uint32_t{listElemBool});
  EXPECT_EQ(listObj(b)->dataPtr[1], 1u);
  // The sign of -0.0 is kept in every slot.
  uintptr_t k = tolvo_liste_gefüllt_komma(2, -0.0, 1, 1);
  EXPECT_EQ(kindOf(k), uint32_t{listElemKomma});
  EXPECT_TRUE(std::signbit(tolvo_list_get_komma(k, 1, 1, 1)));
  uintptr_t s = text("s");
  uintptr_t t = tolvo_liste_gefüllt_text(2, s, 1, 1);
  EXPECT_EQ(kindOf(t), uint32_t{listElemHandle});
  EXPECT_EQ(tolvo_list_get_text(t, 1, 1, 1), s);

  uintptr_t e = tolvo_liste_gefüllt_ganz(0, 7, 1, 1);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(kindOf(e), uint32_t{listElemGanz});
  EXPECT_EQ(tolvo_liste_länge(e), 0);

  // A negative n returns 0 and reports n in the error.
  EXPECT_EQ(tolvo_liste_gefüllt_ganz(-1, 0, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "liste.gefüllt: n muss ≥ 0 sein, bekam -1");
  EXPECT_EQ(tolvo_liste_gefüllt_text(-5, s, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "liste.gefüllt: n muss ≥ 0 sein, bekam -5");
  // Sizes no memory can hold return 0 with an error instead of a list, for each element kind.
  EXPECT_EQ(tolvo_liste_gefüllt_komma(INT64_MAX / 4, 1.0, 2, 2), 0u);
  EXPECT_EQ(tt::takeError(), "liste.gefüllt: Speicher erschöpft");
  EXPECT_EQ(tolvo_liste_gefüllt_ganz(int64_t{1} << 50, 0, 2, 2), 0u);  // 8 PiB
  EXPECT_EQ(tt::takeError(), "liste.gefüllt: Speicher erschöpft");
  EXPECT_EQ(tolvo_liste_gefüllt_bool(INT64_MAX, 1, 2, 2), 0u);
  EXPECT_EQ(tt::takeError(), "liste.gefüllt: Speicher erschöpft");
}

TEST(ListeBib, SlicesFirstAndLast) {
  uintptr_t l = boxed({T("a"), T("b"), T("c"), T("d")});
  struct Case {
    int64_t s, e;
    const char *result;
  };
  // Both ends are inclusive, and negative ends count from the back, clamped to the list. For
  // length 4, -2..-1 maps to 2..3, giving "c" and "d". -5 maps past the front, so 0..-5 is empty,
  // and a start after the end gives [].
  Case cases[] = {{1, 100, "[\"b\", \"c\", \"d\"]"},
                  {-2, -1, "[\"c\", \"d\"]"},
                  {2, 1, "[]"},
                  {-10, 0, "[\"a\"]"},
                  {0, -5, "[]"},
                  {INT64_MIN, INT64_MAX, "[\"a\", \"b\", \"c\", \"d\"]"}};
  for (const Case &c : cases)
    EXPECT_EQ(show(tolvo_liste_scheibe(l, c.s, c.e)), c.result) << c.s << " " << c.e;
  // A null list slices to a real empty list.
  uintptr_t n = tolvo_liste_scheibe(0, 0, 3);
  ASSERT_NE(n, 0u);
  EXPECT_EQ(tolvo_liste_länge(n), 0);

  EXPECT_EQ(displayBoxedNested(tolvo_liste_erste(l)), "\"a\"");
  EXPECT_EQ(displayBoxedNested(tolvo_liste_letzte(l)), "\"d\"");
  EXPECT_EQ(tolvo_liste_erste(ganze({4})), 0u);  // a value slot reads as null
  // An empty list and a null list both yield the same nichts value for erste and letzte.
  uintptr_t nichts = tolvo_liste_erste(tolvo_list_create());
  EXPECT_EQ(nichts, tolvo_liste_erste(0));
  EXPECT_EQ(nichts, tolvo_liste_letzte(tolvo_list_create()));
  EXPECT_EQ(tolvo_wert_ist_nichts(nichts), 1);

  // n is clamped to the length, 0 gives an empty list, and a negative n returns 0 with an error.
  EXPECT_EQ(show(tolvo_liste_erste_n(l, 2, 1, 1)), "[\"a\", \"b\"]");
  EXPECT_EQ(show(tolvo_liste_erste_n(l, 9, 1, 1)), "[\"a\", \"b\", \"c\", \"d\"]");
  EXPECT_EQ(show(tolvo_liste_erste_n(l, 0, 1, 1)), "[]");
  EXPECT_EQ(show(tolvo_liste_letzte_n(l, 2, 1, 1)), "[\"c\", \"d\"]");
  EXPECT_EQ(show(tolvo_liste_letzte_n(l, 5, 1, 1)), "[\"a\", \"b\", \"c\", \"d\"]");
  EXPECT_EQ(show(tolvo_liste_letzte_n(0, 5, 1, 1)), "[]");
  EXPECT_EQ(tolvo_liste_erste_n(l, -1, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "liste.erste_n: n muss ≥ 0 sein, bekam -1");
  EXPECT_EQ(tolvo_liste_letzte_n(l, -2, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "liste.letzte_n: n muss ≥ 0 sein, bekam -2");
}

TEST(ListeBib, JoinAndZip) {
  uintptr_t a = boxed({G(1), G(2), G(3)}), b = boxed({T("x"), T("y")});
  // The join appends b's elements after a's, and a null side counts as empty.
  EXPECT_EQ(show(tolvo_liste_verbunden(a, b)), "[1, 2, 3, \"x\", \"y\"]");
  EXPECT_EQ(show(tolvo_liste_verbunden(0, b)), "[\"x\", \"y\"]");
  uintptr_t e = tolvo_liste_verbunden(0, 0);
  ASSERT_NE(e, 0u);
  // Two nulls still give a real list, of the empty kind.
  EXPECT_EQ(kindOf(e), uint32_t{listElemEmpty});

  // Zipping stops at the shorter list, so 3 and 2 elements give 2 pairs. Each pair is a boxed list
  // that shares the original element handles.
  uintptr_t z = tolvo_liste_gezippt(a, b);
  EXPECT_EQ(show(z), "[[1, \"x\"], [2, \"y\"]]");
  const auto *pair = lookupBoxedValue(listObj(z)->dataPtr[0]);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->inner, IVListe);
  EXPECT_EQ(listObj(pair->listHandle)->dataPtr[0], listObj(a)->dataPtr[0]);
  // Zipping with a null list gives no pairs.
  EXPECT_EQ(tolvo_liste_länge(tolvo_liste_gezippt(a, 0)), 0);
  // Slots of a value list are read as null handles.
  EXPECT_EQ(show(tolvo_liste_gezippt(ganze({1}), b)), "[[?, \"x\"]]");
}

TEST(ListeBib, RemoveFromHandleListLeavesCapacityAtTheNewLength) {
  uintptr_t l = boxed({G(1), G(2), G(3), G(4), G(5)});
  tolvoListObj *r = listObj(l);
  uint64_t *slots = r->dataPtr;
  // Removal from a handle list keeps the array, fits the capacity to the new length and zeroes the
  // freed slot.
  tolvo_liste_entferne(l, 1, 1, 1);
  EXPECT_EQ(show(l), "[1, 3, 4, 5]");
  EXPECT_EQ(r->len, 4);
  EXPECT_EQ(r->cap, 4);
  EXPECT_EQ(r->elemKind, uint32_t{listElemHandle});
  ASSERT_EQ(r->dataPtr, slots);
  EXPECT_EQ(slots[4], 0u);        // the freed slot keeps nothing alive
  tolvo_liste_hänge_an(l, G(6));  // the capacity doubles into the array's own room
  // Length 5 against capacity 4 doubles the capacity to 8.
  EXPECT_EQ(r->cap, 8);
  tolvo_liste_hänge_an(l, G(7));
  EXPECT_EQ(r->dataPtr, slots);
  EXPECT_EQ(r->cap, 8);
  EXPECT_EQ(show(l), "[1, 3, 4, 5, 6, 7]");
  tolvo_liste_entferne(l, -1, 1, 1);
  for (int64_t idx : {-1, 0}) tolvo_liste_entferne(l, idx, 1, 1);
  EXPECT_EQ(show(l), "[3, 4, 5]");
  // Three more removals leave capacity 3, equal to the length.
  EXPECT_EQ(r->cap, 3);

  // Slots past the length stay zero; under a quarter of the array left, the list gets a fitted one.
  uintptr_t big = tolvo_list_create();
  // Doubling from 4 gives capacity 256 after 200 appends.
  for (int64_t i = 0; i < 200; ++i) tolvo_list_append_text(big, G(i));
  tolvoListObj *b = listObj(big);
  ASSERT_EQ(b->cap, 256);
  uint64_t *bigSlots = b->dataPtr;
  // The array's room: its 256 slots, or the whole block that a record above 2 KB is, but for
  // the collector's last word.
  const auto room = static_cast<int64_t>(gcUsableBytes(GC_size(bigSlots)) / 8);
  ASSERT_GE(room, 256);
  // Removing from the middle while the length stays above a quarter of the room keeps the same
  // array, and every slot from the length up to the room stays zero.
  while (b->len > room / 4) {
    tolvo_liste_entferne(big, b->len / 2, 1, 1);
    ASSERT_EQ(b->cap, b->len);
    ASSERT_EQ(b->dataPtr, bigSlots);
    for (int64_t i = b->len; i < room; ++i) ASSERT_EQ(b->dataPtr[i], 0u) << i;
  }
  // With room 256 the loop stops at length 64, and the next removal leaves 63, under a quarter.
  // That removal moves the elements to a fitted array of at most 63 * 8 + 16 bytes.
  const int64_t left = room / 4 - 1;
  tolvo_liste_entferne(big, 0, 1, 1);
  EXPECT_EQ(b->len, left);
  EXPECT_EQ(b->cap, left);
  EXPECT_NE(b->dataPtr, bigSlots);
  EXPECT_LE(GC_size(b->dataPtr), static_cast<size_t>(left * 8 + 16));
  // Removals took the middle and the front, so the last element is still 199.
  EXPECT_EQ(tolvo_wert_als_ganz(b->dataPtr[left - 1], 1, 1), 199);

  // Without memory for the fitted array the removal still happens, and nothing is raised.
  uintptr_t again = tolvo_list_create();
  for (int64_t i = 0; i < 256; ++i) tolvo_list_append_text(again, G(i));
  tolvoListObj *a = listObj(again);
  ASSERT_EQ(static_cast<int64_t>(gcUsableBytes(GC_size(a->dataPtr)) / 8), room);
  while (a->len > room / 4) tolvo_liste_entferne(again, 0, 1, 1);
  uint64_t *kept = a->dataPtr;
  // The next allocation is made to fail, and a false result from gcTestFailureAhead afterwards
  // shows the removal used it up.
  gcTestFailAllocation(1);
  tolvo_liste_entferne(again, 0, 1, 1);
  bool failed = !gcTestFailureAhead();
  gcTestFailAllocation(0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(tt::takeError(), "");
  EXPECT_EQ(a->len, left);
  EXPECT_EQ(a->cap, left);
  EXPECT_EQ(a->dataPtr, kept);
  // Every removal took the front, so with left 63 the first survivor is 256 - 63 = 193.
  EXPECT_EQ(tolvo_wert_als_ganz(a->dataPtr[0], 1, 1), 256 - left);

  uintptr_t g = ganze({1, 2, 3});  // a value list is still rebuilt as a handle list
  tolvo_liste_entferne(g, 0, 1, 1);
  EXPECT_EQ(kindOf(g), uint32_t{listElemHandle});
  EXPECT_EQ(listObj(g)->len, 2);
  // The rebuilt handle list keeps no value from its integer slots, so the first slot is null.
  EXPECT_EQ(listObj(g)->dataPtr[0], 0u);
}

// Each removal gives the capacity back, yet appends stay amortised: a list whose length creeps
// up between removals, as a game's entity lists do, gets a new array only as its length grows by
// half, and a list that only grows has an array no larger than its capacity and the collector's
// rounding.
TEST(ListeBib, ListsGrowingBetweenRemovalsGetFewNewArrays) {
  uintptr_t l = tolvo_list_create();
  for (int64_t i = 0; i < 300; ++i) tolvo_liste_hänge_an(l, G(i));
  tolvoListObj *r = listObj(l);
  int newArrays = 0;
  for (int64_t step = 0; step < 2000; ++step) {
    // step % len keeps the index in range while it walks through the list.
    tolvo_liste_entferne(l, step % r->len, 1, 1);
    ASSERT_EQ(r->cap, r->len);
    uint64_t *before = r->dataPtr;
    tolvo_liste_hänge_an(l, G(step));
    tolvo_liste_hänge_an(l, G(-step));
    // Counts the rounds whose two appends moved the list to a new array.
    if (r->dataPtr != before) ++newArrays;
  }
  // 300 appends plus one net append in each of 2000 rounds give 2300.
  EXPECT_EQ(r->len, 2300);
  EXPECT_LE(newArrays, 8);
  EXPECT_EQ(tolvo_wert_als_ganz(r->dataPtr[r->len - 1], 1, 1), -1999);

  uintptr_t grown = tolvo_list_create();
  tolvoListObj *g = listObj(grown);
  for (int64_t i = 0; i < 5000; ++i) {
    tolvo_list_append_ganz(grown, i);
    // After every append the array's size must stay within the collector's rounding of capacity *
    // 8 bytes.
    ASSERT_LE(GC_size(g->dataPtr), collectorRounding(static_cast<size_t>(g->cap) * 8)) << i;
  }

  // Inside a build pause the collector rounds small arrays up to its size classes, by up to a
  // half; that excess must not grow with the list.
  uintptr_t built = tolvo_list_create();
  tolvoListObj *p = listObj(built);
  {
    // The pause lasts only for this scope.
    GcBuildPause pause;
    for (int64_t i = 0; i < 40000; ++i) tolvo_list_append_ganz(built, i);
  }
  // Doubling from 4 reaches 65536 as the first capacity that holds 40000.
  EXPECT_EQ(p->cap, 65536);
  // The array may exceed 65536 slots by under 2048, a thirty-second of the capacity.
  EXPECT_LT(GC_size(p->dataPtr), static_cast<size_t>(p->cap + p->cap / 32) * 8);
}
