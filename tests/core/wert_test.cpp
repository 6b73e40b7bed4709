// Boxed values: constructors, casts, kind queries, boxing of slots, display and the test box.
// Covers core/wert.cpp and core/wert_darstellung.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gc.h>

#include "core/fehler.h"
#include "core/werte.h"
#include "testutil.h"
#include "testing/hooks.h"

using tt::str;
using tt::text;

namespace {
std::string printed(void (*fn)(uintptr_t), uintptr_t h) {
  testing::internal::CaptureStdout();
  fn(h);
  return testing::internal::GetCapturedStdout();
}
const boxedValuePayload *rec(uintptr_t h) { return reinterpret_cast<const boxedValuePayload *>(h); }
std::string shown(uintptr_t h) { return str(tolvo_text_boxed_value(h)); }
}  // namespace

TEST(Wert, RecordLayout) {
  EXPECT_EQ(offsetof(boxedValuePayload, inner), 4u);
  EXPECT_EQ(offsetof(boxedValuePayload, ganzVal), 8u);
  EXPECT_EQ(offsetof(boxedValuePayload, kommaVal), 16u);
  EXPECT_EQ(offsetof(boxedValuePayload, boolVal), 24u);
  EXPECT_EQ(offsetof(boxedValuePayload, textHandle), 32u);
  EXPECT_EQ(offsetof(boxedValuePayload, listHandle), 40u);
  EXPECT_EQ(offsetof(boxedValuePayload, mapHandle), 48u);
  EXPECT_EQ(offsetof(boxedValuePayload, bytesHandle), 56u);
  EXPECT_EQ(offsetof(boxedValuePayload, dezimalHandle), 64u);
}

TEST(Wert, ConstructorsFillOneFieldEach) {
  uintptr_t t = text("t"), l = tolvo_list_create(), m = tolvo_map_create();
  uintptr_t by = registerBytes("\x01");
  struct Case {
    uintptr_t h;
    InnerTag inner;
    const char *typ;
  };
  Case cases[] = {
      {tolvo_wert_nichts(), IVNichts, "nichts"},
      {tolvo_wert_ganz(-5), IVGanz, "ganz"},
      {tolvo_wert_komma(0.5), IVKomma, "komma"},
      {tolvo_wert_bool(9), IVBool, "bool"},
      {tolvo_wert_text(t), IVText, "text"},
      {tolvo_wert_dezimal(text("1.50")), IVDezimal, "dezimal"},
      {tolvo_wert_liste(l), IVListe, "liste"},
      {tolvo_wert_karte(m), IVKarte, "karte"},
      {tolvo_wert_bytes(by), IVBytes, "bytes"},
      {tolvo_test_box_liste(l), IVListe, "liste"},
  };
  for (const Case &c : cases) {
    ASSERT_NE(c.h, 0u);
    EXPECT_EQ(rec(c.h)->tag, 8u);
    EXPECT_EQ(rec(c.h)->inner, c.inner);
    EXPECT_EQ(str(tolvo_wert_typ(c.h)), c.typ);
    EXPECT_EQ(tolvo_wert_ist_nichts(c.h), c.inner == IVNichts ? 1 : 0);
  }
  EXPECT_EQ(rec(cases[1].h)->ganzVal, -5);
  EXPECT_EQ(rec(cases[3].h)->boolVal, 1);
  EXPECT_EQ(rec(cases[4].h)->textHandle, t);
  EXPECT_EQ(rec(cases[4].h)->ganzVal, 0);
  EXPECT_EQ(rec(cases[6].h)->listHandle, l);
  EXPECT_EQ(rec(cases[7].h)->mapHandle, m);
  EXPECT_EQ(rec(cases[8].h)->bytesHandle, by);
  EXPECT_NE(tolvo_wert_nichts(), tolvo_wert_nichts());  // a new record every call
}

TEST(Wert, CastsReturnTheFieldOrRaise) {
  uintptr_t t = text("hallo"), l = tolvo_list_create();
  EXPECT_EQ(tolvo_wert_als_ganz(tolvo_wert_ganz(42), 1, 1), 42);
  EXPECT_EQ(tolvo_wert_als_komma(tolvo_wert_komma(1.25), 1, 1), 1.25);
  EXPECT_EQ(tolvo_wert_als_bool(tolvo_wert_bool(3), 1, 1), 1);
  EXPECT_EQ(tolvo_wert_als_text(tolvo_wert_text(t), 1, 1), t);
  EXPECT_EQ(tolvo_wert_als_dezimal(tolvo_wert_dezimal(t), 1, 1), t);
  EXPECT_EQ(tolvo_wert_als_liste(tolvo_wert_liste(l), 1, 1), l);
  EXPECT_EQ(tolvo_wert_als_karte(tolvo_wert_karte(l), 1, 1), l);
  EXPECT_EQ(tolvo_wert_als_bytes(tolvo_wert_bytes(t), 1, 1), t);
  EXPECT_EQ(tt::takeError(), "");

  struct Case {
    uintptr_t h;
    const char *found;
  };
  boxedValuePayload odd{};
  odd.inner = 42;
  Case found[] = {{tolvo_wert_text(t), "text"},
                  {0, "?"},
                  {t, "?"},
                  {registerBoxedValue(odd), "?"},
                  {tolvo_wert_nichts(), "nichts"}};
  for (const Case &c : found) {
    EXPECT_EQ(tolvo_wert_als_ganz(c.h, 3, 4), 0);
    EXPECT_EQ(tt::takeError(), std::string("wert.als_ganz: erwartet ganz, gefunden ") + c.found);
  }
  uintptr_t g = tolvo_wert_ganz(1);
  EXPECT_EQ(tolvo_wert_als_komma(g, 1, 1), 0.0);
  EXPECT_EQ(tt::takeError(), "wert.als_komma: erwartet komma, gefunden ganz");
  EXPECT_EQ(tolvo_wert_als_dezimal(g, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "wert.als_dezimal: erwartet dezimal, gefunden ganz");
  EXPECT_EQ(tolvo_wert_als_text(g, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "wert.als_text: erwartet text, gefunden ganz");
  EXPECT_EQ(tolvo_wert_als_bool(g, 1, 1), 0);
  EXPECT_EQ(tt::takeError(), "wert.als_bool: erwartet bool, gefunden ganz");
  EXPECT_EQ(tolvo_wert_als_liste(g, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "wert.als_liste: erwartet liste, gefunden ganz");
  EXPECT_EQ(tolvo_wert_als_karte(g, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "wert.als_karte: erwartet karte, gefunden ganz");
  EXPECT_EQ(tolvo_wert_als_bytes(g, 1, 1), 0u);
  EXPECT_EQ(tt::takeError(), "wert.als_bytes: erwartet bytes, gefunden ganz");
}

TEST(Wert, KindQueriesOfThingsThatAreNotBoxed) {
  uintptr_t t = text("x");
  int64_t onStack = 0;
  for (uintptr_t h : {uintptr_t{0}, t, reinterpret_cast<uintptr_t>(&onStack)}) {
    EXPECT_EQ(str(tolvo_wert_typ(h)), "nichts");
    EXPECT_EQ(tolvo_wert_ist_nichts(h), 1);
    EXPECT_EQ(lookupBoxedValue(h), nullptr);
    EXPECT_EQ(shown(h), "nichts");
  }
  EXPECT_EQ(tolvo_wert_ist_nichts(tolvo_wert_ganz(0)), 0);
  boxedValuePayload odd{};
  odd.inner = 9;
  EXPECT_EQ(str(tolvo_wert_typ(registerBoxedValue(odd))), "?");
  EXPECT_STREQ(innerTagName(8), "bytes");
  EXPECT_STREQ(innerTagName(9), "?");

  uint32_t tag = 0;
  EXPECT_TRUE(tagOfHandle(t, &tag));
  EXPECT_EQ(tag, 1u);
  EXPECT_TRUE(boehmTag(tolvo_list_create(), &tag));
  EXPECT_EQ(tag, 10u);
  EXPECT_FALSE(tagOfHandle(0, &tag));
  EXPECT_FALSE(tagOfHandle(reinterpret_cast<uintptr_t>(&onStack), &tag));
  EXPECT_FALSE(tagOfHandle(t + 1, &tag));  // inside a record, not a handle
  EXPECT_EQ(shown(t + 3), "nichts");
}

TEST(Wert, TheSharedNichtsIsOneRecordForTheProcess) {
  uintptr_t n = nichtsBoxedValue();
  ASSERT_NE(n, 0u);
  EXPECT_EQ(rec(n)->inner, IVNichts);
  GC_gcollect();
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_ganz(m, text("a"), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tolvo_map_get_boxed_or_nichts(m, text("fehlt")), n);
    EXPECT_EQ(tolvo_map_get_boxed_or_nichts(0, text("a")), n);
    EXPECT_EQ(tolvo_liste_erste(tolvo_list_create()), n);
    EXPECT_EQ(tolvo_liste_letzte(0), n);
  }
  EXPECT_EQ(rec(n)->tag, 8u);  // still a live boxed nichts after collections
}

TEST(Wert, BoxingOfSlots) {
  uintptr_t t = text("t"), l = tolvo_list_create(), m = tolvo_map_create(), b = tolvo_wert_ganz(3);
  uintptr_t out;
  ASSERT_TRUE(boxSlotValueOk(TypedItem::ganz(7), &out));
  EXPECT_EQ(rec(out)->ganzVal, 7);
  ASSERT_TRUE(boxSlotValueOk(TypedItem::wahr(true), &out));
  EXPECT_EQ(rec(out)->inner, IVBool);
  ASSERT_TRUE(boxSlotValueOk(TypedItem::komma(0.5), &out));
  EXPECT_EQ(rec(out)->kommaVal, 0.5);
  ASSERT_TRUE(boxSlotValueOk(TypedItem::handle(t), &out));
  EXPECT_EQ(rec(out)->textHandle, t);
  ASSERT_TRUE(boxSlotValueOk(TypedItem::handle(b), &out));
  EXPECT_EQ(out, b);  // already boxed
  ASSERT_TRUE(boxSlotValueOk(TypedItem::handle(l), &out));
  EXPECT_EQ(rec(out)->listHandle, l);
  ASSERT_TRUE(boxSlotValueOk(TypedItem::handle(m), &out));
  EXPECT_EQ(rec(out)->mapHandle, m);
  int64_t onStack = 0;
  for (TypedItem bad : {TypedItem::handle(registerBytes("b")), TypedItem::handle(0), TypedItem{},
                        TypedItem::handle(reinterpret_cast<uintptr_t>(&onStack))}) {
    EXPECT_FALSE(boxSlotValueOk(bad, &out));
    EXPECT_EQ(boxSlotValue(bad), nichtsBoxedValue());
    EXPECT_EQ(boxedOfSlot(bad), nullptr);
  }
  EXPECT_EQ(boxedOfSlot(TypedItem::ganz(2))->ganzVal, 2);
  EXPECT_EQ(rec(boxMapSlot(5, listElemGanz))->ganzVal, 5);
  EXPECT_EQ(boxMapSlot(5, listElemEmpty), nichtsBoxedValue());
}

TEST(Wert, MapReadsBoxedByKind) {
  uintptr_t mt = tolvo_map_create(), v = text("wert");
  tolvo_map_set_text(mt, text("k"), v);
  uintptr_t got = tolvo_map_get_boxed_or_nichts(mt, text("k"));
  EXPECT_EQ(rec(got)->inner, IVText);
  EXPECT_EQ(rec(got)->textHandle, v);
  EXPECT_NE(tolvo_map_get_boxed_or_nichts(mt, text("k")), got);  // a new box each time
  uintptr_t mk = tolvo_map_create();
  tolvo_map_set_komma(mk, text("k"), 2.5);
  EXPECT_EQ(rec(tolvo_map_get_boxed_or_nichts(mk, text("k")))->kommaVal, 2.5);
  tolvo_map_set_text(mt, text("b"), registerBytes("x"));
  EXPECT_EQ(tolvo_map_get_boxed_or_nichts(mt, text("b")), nichtsBoxedValue());
}

TEST(Wert, DisplayForms) {
  struct Case {
    uintptr_t h;
    const char *top;
  };
  uintptr_t hello = tolvo_wert_text(text("hello"));
  uintptr_t inner = tolvo_list_create();
  tolvo_list_append_text(inner, hello);
  tolvo_list_append_text(inner, tolvo_wert_nichts());
  Case cases[] = {
      {hello, "hello"},
      {tolvo_wert_liste(inner), "[\"hello\", nichts]"},
      {tolvo_wert_komma(5.0), "5.0"},
      {tolvo_wert_komma(9.2e18), "9200000000000000000.0"},
      {tolvo_wert_komma(-9.2e18), "-9200000000000000000.0"},
      {tolvo_wert_komma(1e19), "1e+19"},
      {tolvo_wert_komma(NAN), "NaN"},
      {tolvo_wert_komma(-INFINITY), "-Inf"},
      {tolvo_wert_komma(0.1), "0.1"},
      {tolvo_wert_dezimal(text("1.50")), "1.50"},
      {tolvo_wert_ganz(-12), "-12"},
      {tolvo_wert_bool(1), "wahr"},
      {tolvo_wert_bool(0), "falsch"},
      {tolvo_wert_nichts(), "nichts"},
      {tolvo_wert_bytes(registerBytes(std::string_view("\x00\xff", 2))), "bytes(00ff)"},
      {tolvo_wert_liste(0), "[]"},
      {tolvo_wert_karte(0), "{}"},
  };
  for (const Case &c : cases) EXPECT_EQ(shown(c.h), c.top);
  EXPECT_EQ(printed(tolvo_sag_boxed_value, hello), "hello\n");
  EXPECT_EQ(printed(tolvo_sag_boxed_value, tolvo_wert_liste(inner)), "[\"hello\", nichts]\n");
  EXPECT_EQ(printed(tolvo_sag_boxed_value, 0), "nichts\n");
  EXPECT_EQ(displayBoxedNested(hello), "\"hello\"");

  // A boxed list shows "?" for elements that are not boxed values.
  uintptr_t mixed = tolvo_list_create();
  tolvo_list_append_text(mixed, text("roh"));
  tolvo_list_append_text(mixed, tolvo_wert_ganz(1));
  tolvo_list_append_text(mixed, 0);
  EXPECT_EQ(printed(tolvo_sag_list_any, mixed), "[?, 1, ?]\n");
  EXPECT_EQ(printed(tolvo_sag_list_any, tolvo_liste_gefüllt_ganz(2, 1, 1, 1)), "[?, ?]\n");
  EXPECT_EQ(printed(tolvo_sag_list_any, 0), "[]\n");
}

TEST(Wert, MapDisplayByValueKindAndTag) {
  uintptr_t m = tolvo_map_create();
  uintptr_t sub = tolvo_list_create();
  tolvo_list_append_text(sub, tolvo_wert_ganz(1));
  uintptr_t subMap = tolvo_map_create();
  tolvo_map_set_text(subMap, text("z"), tolvo_wert_bool(1));
  tolvo_map_set_text(m, text("box"), tolvo_wert_komma(3));
  tolvo_map_set_text(m, text("text"), text("t"));
  tolvo_map_set_text(m, text("bytes"), registerBytes("A"));
  tolvo_map_set_text(m, text("liste"), sub);
  tolvo_map_set_text(m, text("karte"), subMap);
  tolvo_map_set_text(m, text("null"), 0);
  tolvo_map_set_text(m, text("fehler"), buildFehlerInstance("x", 1, 1));
  EXPECT_EQ(printed(tolvo_sag_map_any, m),
            "{\"box\": 3.0, \"text\": \"t\", \"bytes\": bytes(41), \"liste\": [1], \"karte\": "
            "{\"z\": wahr}, \"null\": ?, \"fehler\": ?}\n");
  uintptr_t g = tolvo_map_create();
  tolvo_map_set_ganz(g, text("a"), 1);
  tolvo_map_set_ganz(g, text("b"), 2);
  EXPECT_EQ(printed(tolvo_sag_map_any, g), "{\"a\": 1, \"b\": 2}\n");
  uintptr_t k = tolvo_map_create();
  tolvo_map_set_komma(k, text("a"), 9.2e18);
  EXPECT_EQ(printed(tolvo_sag_map_any, k), "{\"a\": 9200000000000000000.0}\n");
  EXPECT_EQ(displayBoxedMapValue(TypedItem::wahr(false)), "falsch");
  EXPECT_EQ(printed(tolvo_sag_map_any, 0), "{}\n");
}

TEST(Wert, ListsOfTextListsMapsAndNestedTypedLists) {
  uintptr_t a = tolvo_list_create();
  tolvo_list_append_text(a, text("x"));
  tolvo_list_append_text(a, 0);
  uintptr_t outer = tolvo_list_create();
  tolvo_list_append_text(outer, a);
  tolvo_list_append_text(outer, 0);
  tolvo_list_append_text(outer, tolvo_liste_gefüllt_ganz(1, 5, 1, 1));
  EXPECT_EQ(printed(tolvo_sag_list_list_text, outer), "[[\"x\", \"\"], [], [?]]\n");
  EXPECT_EQ(printed(tolvo_sag_list_list_text, tolvo_liste_gefüllt_ganz(1, 5, 1, 1)), "[?]\n");
  EXPECT_EQ(printed(tolvo_sag_list_list_text, 0), "[]\n");

  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("k"), tolvo_wert_ganz(2));
  uintptr_t maps = tolvo_list_create();
  tolvo_list_append_text(maps, m);
  tolvo_list_append_text(maps, 0);
  EXPECT_EQ(printed(tolvo_sag_list_map_any, maps), "[{\"k\": 2}, {}]\n");

  uintptr_t nested = tolvo_list_create();
  uintptr_t inner = tolvo_list_create();
  tolvo_list_append_komma(inner, 9.2e18);
  tolvo_list_append_komma(inner, 2);
  tolvo_list_append_text(nested, inner);
  tolvo_list_append_text(nested, text("t"));
  tolvo_list_append_text(nested, tolvo_wert_ganz(1));  // a boxed value is "?" here
  tolvo_list_append_text(nested, registerBytes("\x01"));
  tolvo_list_append_text(nested, m);
  uintptr_t bools = tolvo_list_create();
  tolvo_list_append_bool(bools, 1);
  tolvo_list_append_text(nested, bools);
  EXPECT_EQ(printed(tolvo_sag_list_nested, nested),
            "[[9.2e+18, 2.0], \"t\", ?, bytes(01), {\"k\": 2}, [wahr]]\n");
  EXPECT_EQ(printed(tolvo_sag_list_nested, 0), "[]\n");
}

TEST(Wert, ContainersThatHoldThemselvesPrintOnce) {
  // A boxed list that holds a box of itself, two levels down too.
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, tolvo_wert_ganz(1));
  tolvo_list_append_text(l, tolvo_wert_liste(l));
  EXPECT_EQ(printed(tolvo_sag_list_any, l), "[1, [...]]\n");
  uintptr_t m = tolvo_map_create();
  uintptr_t inner = tolvo_list_create();
  tolvo_list_append_text(inner, tolvo_wert_karte(m));
  tolvo_map_set_text(m, text("l"), tolvo_wert_liste(inner));
  tolvo_map_set_text(m, text("selbst"), m);
  EXPECT_EQ(printed(tolvo_sag_map_any, m), "{\"l\": [{...}], \"selbst\": {...}}\n");
  EXPECT_EQ(shown(tolvo_wert_karte(m)), "{\"l\": [{...}], \"selbst\": {...}}");

  uintptr_t t = tolvo_list_create();
  tolvo_list_append_ganz(t, 0);
  uintptr_t n = tolvo_list_create();
  tolvo_list_append_text(n, t);
  tolvo_list_append_text(n, n);
  tolvo_list_append_text(n, t);  // the same list twice, not a cycle
  EXPECT_EQ(printed(tolvo_sag_list_nested, n), "[[0], [...], [0]]\n");
}

namespace {
// A container nested `depth` levels around an empty one, each level made by `wrap` from the one
// inside it. The collector-stress build holds the collector off meanwhile: it would collect the
// whole growing nest before each of the millions of allocations.
template <typename F>
uintptr_t nest(int64_t depth, uintptr_t innermost, F wrap) {
  if (tt::underStress) GC_disable();
  uintptr_t c = innermost;
  for (int64_t i = 0; i < depth; ++i) c = wrap(c);
  if (tt::underStress) GC_enable();
  return c;
}
uintptr_t inList(uintptr_t h) {
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, h);
  return l;
}
uintptr_t boxedInList(uintptr_t l) { return inList(tolvo_wert_liste(l)); }

std::string repeat(std::string_view s, int64_t n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) out += s;
  return out;
}

// A megabyte-long form is compared by its length and ends, then as a whole without printing it.
void expectLongForm(const std::string &got, const std::string &want) {
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(got.substr(0, 40), want.substr(0, 40));
  EXPECT_EQ(got.substr(got.size() - std::min<size_t>(got.size(), 40)),
            want.substr(want.size() - std::min<size_t>(want.size(), 40)));
  EXPECT_TRUE(got == want);
}
}  // namespace

// A million levels: the display once recursed per level and ran off the stack near 90,000.
constexpr int64_t deep = 1000000;

TEST(Wert, BoxedListsOfAnyDepthAreShownWhole) {
  uintptr_t l = nest(deep, tolvo_list_create(), boxedInList);
  const std::string brackets = repeat("[", deep + 1) + repeat("]", deep + 1);
  expectLongForm(printed(tolvo_sag_list_any, l), brackets + "\n");
  expectLongForm(shown(tolvo_wert_liste(l)), brackets);
}

TEST(Wert, BoxedMapsOfAnyDepthAreShownWhole) {
  uintptr_t key = text("k");
  uintptr_t m = nest(deep, tolvo_map_create(), [key](uintptr_t inner) {
    uintptr_t outer = tolvo_map_create();
    tolvo_map_set_text(outer, key, tolvo_wert_karte(inner));
    return outer;
  });
  expectLongForm(printed(tolvo_sag_map_any, m),
                 repeat("{\"k\": ", deep) + "{}" + repeat("}", deep) + "\n");
}

TEST(Wert, NestedTypedListsOfAnyDepthAreShownWhole) {
  uintptr_t typed = nest(deep, tolvo_list_create(), inList);
  expectLongForm(printed(tolvo_sag_list_nested, typed),
                 repeat("[", deep + 1) + repeat("]", deep + 1) + "\n");
}

TEST(Wert, ACycleFarDownIsShownOnce) {
  // The innermost list holds the outermost: met again a million levels down, it is "[...]".
  uintptr_t bottom = tolvo_list_create();
  uintptr_t top = nest(deep, bottom, boxedInList);
  tolvo_list_append_text(bottom, tolvo_wert_liste(top));
  expectLongForm(shown(tolvo_wert_liste(top)),
                 repeat("[", deep + 1) + "[...]" + repeat("]", deep + 1));
  // Beside the path a container is no cycle, however often it recurs: each level holds the
  // same small list after the next level, entered and left while the path is long.
  constexpr int64_t levels = 100000;
  uintptr_t shared = tt::ganze({7});
  uintptr_t chain = nest(levels, tolvo_list_create(), [&](uintptr_t inner) {
    uintptr_t l = tolvo_list_create();
    tolvo_list_append_text(l, inner);
    tolvo_list_append_text(l, shared);
    return l;
  });
  expectLongForm(printed(tolvo_sag_list_nested, chain),
                 repeat("[", levels + 1) + "]" + repeat(", [7]]", levels) + "\n");
}

TEST(Wert, MapPromotionsBoxEveryValue) {
  uintptr_t g = tolvo_map_create();
  uintptr_t a = text("a");
  tolvo_map_set_ganz(g, a, 1);
  tolvo_map_set_ganz(g, text("b"), -2);
  uintptr_t p = tolvo_map_promote_ganz_to_any(g);
  ASSERT_EQ(tolvo_map_länge(p), 2);
  EXPECT_EQ(mapObj(p)->elemKind, uint32_t{listElemHandle});
  EXPECT_NE(mapObj(p)->keys[0], a);  // new key texts
  EXPECT_EQ(printed(tolvo_sag_map_any, p), "{\"a\": 1, \"b\": -2}\n");
  // Another kind boxes as the neutral value of the named kind.
  EXPECT_EQ(printed(tolvo_sag_map_any, tolvo_map_promote_komma_to_any(g)),
            "{\"a\": 0.0, \"b\": 0.0}\n");
  EXPECT_EQ(printed(tolvo_sag_map_any, tolvo_map_promote_bool_to_any(g)),
            "{\"a\": falsch, \"b\": falsch}\n");
  EXPECT_EQ(printed(tolvo_sag_map_any, tolvo_map_promote_text_to_any(g)),
            "{\"a\": \"\", \"b\": \"\"}\n");

  uintptr_t b = tolvo_map_create();
  tolvo_map_set_bool(b, text("x"), 1);
  EXPECT_EQ(printed(tolvo_sag_map_any, tolvo_map_promote_bool_to_any(b)), "{\"x\": wahr}\n");
  uintptr_t k = tolvo_map_create();
  tolvo_map_set_komma(k, text("x"), 0.5);
  EXPECT_EQ(printed(tolvo_sag_map_any, tolvo_map_promote_komma_to_any(k)), "{\"x\": 0.5}\n");
  uintptr_t t = tolvo_map_create();
  uintptr_t lst = tolvo_list_create();
  tolvo_map_set_text(t, text("x"), lst);  // any handle is wrapped as a text
  uintptr_t pt = tolvo_map_promote_text_to_any(t);
  const auto *box = rec(mapObj(pt)->values[0]);
  EXPECT_EQ(box->inner, IVText);
  EXPECT_EQ(box->textHandle, lst);

  EXPECT_EQ(tolvo_map_promote_ganz_to_any(0), 0u);
  uintptr_t e = tolvo_map_promote_text_to_any(tolvo_map_create());
  ASSERT_NE(e, 0u);
  EXPECT_EQ(mapObj(e)->elemKind, uint32_t{listElemEmpty});
}

TEST(Wert, TestBoxMapFromPairs) {
  uintptr_t keys = tolvo_list_create(), vals = tolvo_list_create();
  for (const char *k : {"a", "b", "a"}) tolvo_list_append_text(keys, text(k));
  for (int v : {1, 2, 3}) tolvo_list_append_ganz(vals, v);
  uintptr_t box = tolvo_test_box_karte_aus_paaren(keys, vals, 1, 1);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(rec(box)->inner, IVKarte);
  EXPECT_EQ(printed(tolvo_sag_map_ganz, rec(box)->mapHandle), "{\"a\": 3, \"b\": 2}\n");

  uintptr_t shortVals = tolvo_list_create();
  tolvo_list_append_ganz(shortVals, 1);
  EXPECT_EQ(tolvo_test_box_karte_aus_paaren(keys, shortVals, 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "_test_box.karte_aus_paaren: schlüssel-anzahl 3 != werte-anzahl 1");
  uintptr_t intKeys = tolvo_list_create();
  tolvo_list_append_ganz(intKeys, 1);
  EXPECT_EQ(tolvo_test_box_karte_aus_paaren(intKeys, shortVals, 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "_test_box.karte_aus_paaren: schlüssel ist nicht text");
  uintptr_t empty = tolvo_test_box_karte_aus_paaren(0, 0, 1, 1);
  EXPECT_EQ(tolvo_map_länge(rec(empty)->mapHandle), 0);
}

TEST(Wert, TestBoxMapFromManyPairsKeepsFirstPlacesAndLastValues) {
  // Keys recur in any order, among them the empty text and a null key (which reads as it), and
  // keys that share long beginnings; the map holds each key once, where it first came, with the
  // value it last had.
  std::vector<std::string> names = {
      "", "a", "b", "ab", "ba", std::string(40, 'x') + "1", std::string(40, 'x') + "2"};
  for (int i = 0; i < 300; ++i) names.push_back("k" + std::to_string(i));
  uintptr_t keys = tolvo_list_create(), vals = tolvo_list_create();
  std::vector<std::pair<std::string, int64_t>> want;
  uint64_t x = 88172645463325252ULL;
  const int64_t pairs = tt::underStress ? 400 : 3000;  // each pair costs a collection there
  for (int64_t i = 0; i < pairs; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const std::string &k = names[x % names.size()];
    tolvo_list_append_text(keys, k.empty() && i % 2 == 0 ? 0 : text(k));
    tolvo_list_append_ganz(vals, i);
    auto it = std::find_if(want.begin(), want.end(), [&](auto &e) { return e.first == k; });
    if (it == want.end()) want.emplace_back(k, i);
    else it->second = i;
  }
  uintptr_t box = tolvo_test_box_karte_aus_paaren(keys, vals, 1, 1);
  ASSERT_NE(box, 0u);
  const tolvoMapObj *m = mapObj(rec(box)->mapHandle);
  ASSERT_EQ(m->len, static_cast<int64_t>(want.size()));
  EXPECT_EQ(m->elemKind, uint32_t{listElemGanz});
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(str(m->keys[i]), want[i].first) << i;
    EXPECT_EQ(static_cast<int64_t>(m->values[i]), want[i].second) << i;
  }
  EXPECT_EQ(tt::takeError(), "");
}

// Things that look like a boxed ganz (tag 8, kind ganz, value 42) but are not one: none may be
// read as a boxed value, and none is read past its end.
TEST(Wert, OnlyTheStartOfABoxedRecordIsABoxedValue) {
  boxedValuePayload look{};
  look.tag = tolvoTagWert;
  look.inner = IVGanz;
  look.ganzVal = 42;
  static boxedValuePayload inStaticData = look;
  auto *inMalloc = static_cast<boxedValuePayload *>(std::malloc(sizeof look));
  *inMalloc = look;
  // A record too small for a boxed value whose first word is 8.
  int8_t *payload = nullptr;
  uintptr_t small = tolvo_class_alloc(16, tolvoTagWert, &payload);
  std::memcpy(payload, &look.ganzVal, 8);
  // Inside a boxed value: its ganz field holds what a tag 8 and kind 1 read as.
  uintptr_t inner = tolvo_wert_ganz(int64_t{8} | (int64_t{1} << 32));
  uintptr_t next = tolvo_wert_ganz(1);
  for (uintptr_t h :
       {reinterpret_cast<uintptr_t>(&inStaticData), reinterpret_cast<uintptr_t>(inMalloc), small,
        inner + 8, inner + 16, inner + 80 - 16, next - 16}) {
    EXPECT_EQ(lookupBoxedValue(h), nullptr) << std::hex << h;
    EXPECT_EQ(tolvo_wert_als_ganz(h, 1, 1), 0);
    EXPECT_EQ(tt::takeError(), "wert.als_ganz: erwartet ganz, gefunden ?");
  }
  EXPECT_EQ(tolvo_wert_als_ganz(inner, 1, 1), int64_t{8} | (int64_t{1} << 32));
  EXPECT_EQ(tolvo_wert_als_ganz(next, 1, 1), 1);
  std::free(inMalloc);

  // A block the collector has taken back keeps its old bytes, but is no record any more.
  auto *freed = static_cast<boxedValuePayload *>(gcAllocScanned(64 * 1024));
  *freed = look;
  uintptr_t f = reinterpret_cast<uintptr_t>(freed);
  ASSERT_NE(lookupBoxedValue(f), nullptr);
  EXPECT_EQ(tolvo_wert_als_ganz(f, 1, 1), 42);
  gcFree(freed);
  EXPECT_EQ(lookupBoxedValue(f), nullptr);
  uint32_t tag;
  EXPECT_FALSE(tagOfHandle(f, &tag));
}

TEST(Wert, RecordStartsAreKnownAgainAfterCollections) {
  uintptr_t b = tolvo_wert_komma(2.5);
  uintptr_t t = text("x");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(tolvo_wert_als_komma(b, 1, 1), 2.5);
    uint32_t tag = 0;
    EXPECT_TRUE(tagOfHandle(t, &tag));
    EXPECT_EQ(tag, 1u);
    EXPECT_FALSE(tagOfHandle(t + 16, &tag));
    GC_gcollect();
  }
  EXPECT_EQ(tt::takeError(), "");
}

// Pages whose boxed values all died are taken back by a collection and handed out again for a
// record of another size. Old handles that now point inside the new record (whose every word
// reads as tag 8 and kind ganz) must not be read as boxed values, whichever thread had probed
// them before: what a thread knew about those pages is forgotten. (Another thread only probes:
// raising would make records on a thread the collector does not know.)
TEST(Wert, AThreadsFirstCacheKnowsNoHandle) {
  // Every thread starts on one shared empty cache, whose entries all name page 0: neither the
  // handles of that page nor real records may count as known there.
  uintptr_t boxed = tolvo_wert_ganz(5);
  std::thread([boxed] {
    for (uintptr_t h : {uintptr_t{0}, uintptr_t{16}, uintptr_t{32}, uintptr_t{4080}, boxed}) {
      EXPECT_FALSE(gcKnownRecordStart(h, sizeof(boxedValuePayload))) << h;
      EXPECT_FALSE(gcKnownRecordStart(h, 8)) << h;
    }
    // Nothing here may allocate: the collector does not know this thread.
    for (uintptr_t h : {uintptr_t{16}, uintptr_t{4080}})
      EXPECT_EQ(lookupBoxedValue(h), nullptr) << h;
    EXPECT_EQ(tolvo_wert_als_ganz(boxed, 1, 1), 5);
    EXPECT_TRUE(gcKnownRecordStart(boxed, sizeof(boxedValuePayload)));
  }).join();
  GC_reachable_here(boxed);
}

TEST(Wert, PagesReusedForOtherRecordsAreNotReadAsBoxed) {
  constexpr uint64_t looksBoxed = tolvoTagWert | uint64_t{IVGanz} << 32;
  constexpr uintptr_t hide = 0x5a5a5a5a5a5a5a5a;  // the test's copies must not keep them alive
  constexpr uintptr_t page = 4096;
  // Also with more pages probed than a cache tracks, so that a collection clears it whole.
  constexpr size_t spread = 2 * GcStartCache::tracked;
  auto *far = static_cast<uintptr_t *>(GC_MALLOC(spread * sizeof(uintptr_t)));
  for (size_t i = 0; i < spread; ++i) far[i] = reinterpret_cast<uintptr_t>(GC_MALLOC(page));
  for (int run = 0; run < 4; ++run) {
    bool otherThread = run % 2 == 1, manyPages = run >= 2;
    SCOPED_TRACE(otherThread ? "probed on another thread" : "probed on this thread");
    SCOPED_TRACE(manyPages ? "beside many other pages" : "alone");
    // Alive through a scanned array while they are probed, then only in hidden copies.
    constexpr size_t boxes = 4096;
    auto *alive = static_cast<uintptr_t *>(GC_MALLOC(boxes * sizeof(uintptr_t)));
    std::vector<uintptr_t> old(boxes);
    for (size_t i = 0; i < boxes; ++i) {
      alive[i] = tolvo_wert_ganz(7);
      old[i] = alive[i] ^ hide;
    }
    auto probeAll = [&old, far, manyPages] {
      for (size_t i = 0; manyPages && i < spread; ++i) EXPECT_TRUE(gcIsRecordStart(far[i], 8));
      for (uintptr_t h : old) EXPECT_NE(lookupBoxedValue(h ^ hide), nullptr);
    };
    if (otherThread) std::thread(probeAll).join();
    else probeAll();
    std::memset(alive, 0, boxes * sizeof(uintptr_t));
    GC_gcollect();
    GC_gcollect();
    std::vector<uintptr_t> pages;
    for (uintptr_t h : old)
      if (GC_base(reinterpret_cast<void *>(h ^ hide)) == nullptr)
        pages.push_back((h ^ hide) & ~(page - 1));
    std::sort(pages.begin(), pages.end());
    ASSERT_FALSE(pages.empty()) << "the collection kept every block";
    // One-page records until one lies on a page set free (the collector hands out other free
    // blocks first), held by a scanned array.
    constexpr size_t most = 16384;
    auto **held = static_cast<uint64_t **>(GC_MALLOC(most * sizeof(uint64_t *)));
    uintptr_t reused = 0;
    for (size_t i = 0; i < most && reused == 0; ++i) {
      held[i] = static_cast<uint64_t *>(GC_MALLOC(page - 64));
      for (size_t w = 0; w < (page - 64) / 8; ++w) held[i][w] = looksBoxed;
      auto r = reinterpret_cast<uintptr_t>(held[i]);
      if (std::binary_search(pages.begin(), pages.end(), r & ~(page - 1))) reused = r;
    }
    ASSERT_NE(reused, 0u) << "no page set free was handed out again";
    auto check = [&old, reused, otherThread] {
      size_t inside = 0;
      for (uintptr_t hidden : old) {
        uintptr_t h = hidden ^ hide;
        if (h <= reused || h >= reused + page - 64) continue;
        ++inside;
        EXPECT_EQ(lookupBoxedValue(h), nullptr);
        if (otherThread) continue;
        EXPECT_EQ(tolvo_wert_als_ganz(h, 1, 1), 0);
        EXPECT_EQ(tt::takeError(), "wert.als_ganz: erwartet ganz, gefunden ?");
      }
      EXPECT_GT(inside, 0u);
    };
    if (otherThread) std::thread(check).join();
    else check();
    GC_reachable_here(held);
  }
  GC_reachable_here(far);
}
