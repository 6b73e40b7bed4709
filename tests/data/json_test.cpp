// The json module: reading into boxed values (kinds, key order, numbers, strings, messages, the
// depth limit), writing compact and indented, and round trips checked by Python's own reader.
// Covers data/json.cpp and data/json_erzeugt.cpp.
#include <gtest/gtest.h>

// pthread_create registers the thread with the collector.
#define GC_THREADS
#include <gc.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include <pthread.h>

#include <fmt/format.h>

#include "core/fehler.h"
#include "core/werte.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
uintptr_t parse(std::string_view s) { return tolvo_json_geparst(text(s), 1, 1); }
std::string compact(uintptr_t v) { return str(tolvo_json_erzeugt(v, 1, 1)); }
std::string kind(uintptr_t v) { return str(tolvo_wert_typ(v)); }

// Compact JSON of what the text reads as, or the message.
std::string reread(std::string_view s) {
  uintptr_t v = parse(s);
  std::string err = takeError();
  if (!err.empty()) return err;
  return compact(v);
}

uintptr_t boxedList(std::initializer_list<uintptr_t> items) {
  uintptr_t l = tolvo_list_create();
  for (uintptr_t h : items) tolvo_list_append_text(l, h);
  return l;
}
}  // namespace

TEST(JsonRead, ValuesAndTheirKinds) {
  struct Case {
    const char *in, *kind, *out;
  } cases[] = {
      {"null", "nichts", "null"},
      {"true", "bool", "true"},
      {" false\n", "bool", "false"},
      {"12", "ganz", "12"},
      {"-0", "ganz", "0"},
      {"-9223372036854775808", "ganz", "-9223372036854775808"},
      {"9223372036854775807", "ganz", "9223372036854775807"},
      {"1.50", "dezimal", "1.5"},
      {"2.0", "dezimal", "2"},
      {"-0.0", "dezimal", "0"},
      {"0.000001", "dezimal", "0.000001"},
      {"1.5e0", "komma", "1.5"},
      {"1E6", "komma", "1e+06"},
      {"1e-400", "komma", "0"},
      {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "text", "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\""},
      {"\"\\u00fc\\u20AC\\ud83d\\ude00\"", "text", "\"ü€😀\""},
      {"\"\\ud800x\"", "text", "\"\xEF\xBF\xBDx\""},
      {"\"\\udc00\\ud800\"", "text", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\"a\xFF"
       "b\"",
       "text",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"[]", "liste", "[]"},
      {"{}", "karte", "{}"},
      {"[1, \"x\", [2.5, null], {\"k\": true}]", "liste", "[1,\"x\",[2.5,null],{\"k\":true}]"},
      {"{\"b\": 1, \"a\": 2, \"a\": 3}", "karte", "{\"a\":3,\"b\":1}"},
      {"{\"é\":1,\"z\":2,\"B\":3,\"\":4}", "karte", "{\"\":4,\"B\":3,\"z\":2,\"é\":1}"},
      {"[1]  \r\n\t", "liste", "[1]"},
  };
  for (const Case &c : cases) {
    uintptr_t v = parse(c.in);
    ASSERT_EQ(takeError(), "") << c.in;
    EXPECT_EQ(kind(v), c.kind) << c.in;
    EXPECT_EQ(compact(v), c.out) << c.in;
  }
}

TEST(JsonRead, ContainersAreBoxedListsAndSortedMaps) {
  uintptr_t v = parse("[1, [], {}]");
  const boxedValuePayload *b = lookupBoxedValue(v);
  ASSERT_NE(b, nullptr);
  const tolvoListObj *l = listObj(b->listHandle);
  EXPECT_EQ(l->elemKind, static_cast<uint32_t>(listElemHandle));
  ASSERT_EQ(l->len, 3);
  const boxedValuePayload *inner = lookupBoxedValue(l->dataPtr[1]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(listObj(inner->listHandle)->elemKind, static_cast<uint32_t>(listElemEmpty));
  EXPECT_EQ(listObj(inner->listHandle)->len, 0);

  const boxedValuePayload *m = lookupBoxedValue(parse("{\"b\": 1, \"a\": 2, \"a\": 3}"));
  ASSERT_NE(m, nullptr);
  const tolvoMapObj *map = mapObj(m->mapHandle);
  ASSERT_EQ(map->len, 2);
  EXPECT_EQ(str(map->keys[0]), "a");
  EXPECT_EQ(str(map->keys[1]), "b");
  EXPECT_EQ(tolvo_wert_als_ganz(map->values[0], 1, 1), 3);

  // A boxed dezimal holds the canonical text of the number.
  const boxedValuePayload *d = lookupBoxedValue(parse("1.50"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(recordTag(d->dezimalHandle), static_cast<uint32_t>(tolvoTagText));
  EXPECT_EQ(str(d->dezimalHandle), "1.5");

  // null is a new nichts each time, not the shared one.
  EXPECT_NE(parse("null"), nichtsBoxedValue());
}

TEST(JsonRead, Messages) {
  std::string deep(10001, '[');
  struct Case {
    std::string in, msg;
  } cases[] = {
      {"", "json.geparst: leerer Input"},
      {" \t\n\xC2\xA0\xE3\x80\x80 ", "json.geparst: leerer Input"},
      {"[1]]", "json.geparst: ungültige Zeichen nach JSON-Wert"},
      {"1 2", "json.geparst: ungültige Zeichen nach JSON-Wert"},
      {"01", "json.geparst: ungültige Zeichen nach JSON-Wert"},
      {"9223372036854775808",
       "json.geparst: ganz-Zahl 9223372036854775808 außerhalb int64-Bereich (Big-Int-Spill noch nicht im LLVM-Pfad)"},
      {"-9223372036854775809",
       "json.geparst: ganz-Zahl -9223372036854775809 außerhalb int64-Bereich (Big-Int-Spill noch nicht im LLVM-Pfad)"},
      {"[1e999]", "json.geparst: ungültige komma-Zahl \"1e999\": value out of range"},
      {"[1", "json.geparst: unexpected EOF"},
      {"{\"a\":", "json.geparst: unexpected EOF"},
      {"\"abc", "json.geparst: unexpected EOF"},
      {"-", "json.geparst: unexpected EOF"},
      {"x", "json.geparst: invalid character 'x' looking for beginning of value"},
      {"[1,]", "json.geparst: invalid character ']' looking for beginning of value"},
      {"[1 2]", "json.geparst: invalid character '2' after array element"},
      {"{1:2}", "json.geparst: invalid character '1' looking for beginning of object key string"},
      {"{\"a\" 2}", "json.geparst: invalid character '2' after object key"},
      {"{\"a\":2 \"b\"}", "json.geparst: invalid character '\"' after object key:value pair"},
      {"\"a\tb\"", "json.geparst: invalid character '\\x09' in string literal"},
      {"\"\\x\"", "json.geparst: invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "json.geparst: invalid character 'g' in \\u hexadecimal character escape"},
      {"-a", "json.geparst: invalid character 'a' in numeric literal"},
      {"1.", "json.geparst: unexpected EOF"},
      {"1.e5", "json.geparst: invalid character 'e' in numeric literal"},
      {"tru", "json.geparst: unexpected EOF"},
      {"nulL", "json.geparst: invalid character 'L' in literal null (expecting 'l')"},
      {"\xC3\xA4", "json.geparst: invalid character 'ä' looking for beginning of value"},
      {"\xEF\xBB\xBF{}", "json.geparst: invalid character U+FEFF looking for beginning of value"},
      {"\xC2\xA0[]", "json.geparst: invalid character U+00A0 looking for beginning of value"},
      {"\xFF", "json.geparst: invalid character '\\xff' looking for beginning of value"},
      {deep, "json.geparst: exceeded max depth"},
      // The grammar of the whole text is checked before any number is converted.
      {"[9223372036854775808, ]",
       "json.geparst: invalid character ']' looking for beginning of value"},
      // Members are converted in key order, and only a repeated key's last value counts.
      {"{\"b\": 1e999, \"a\": 99999999999999999999}",
       "json.geparst: ganz-Zahl 99999999999999999999 außerhalb int64-Bereich (Big-Int-Spill noch nicht im LLVM-Pfad)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parse(c.in), 0u) << c.in;
    EXPECT_EQ(takeError(), c.msg) << c.in;
  }
  EXPECT_EQ(reread("{\"a\": 1e999, \"a\": 1}"), "{\"a\":1}");
  EXPECT_EQ(reread("[[1]] \n"), "[[1]]");
}

TEST(JsonRead, DepthLimitIsTenThousand) {
  // Under collector stress every level costs collections of the whole nest: a shallower one.
  const int depth = tt::underStress ? 300 : 10000;
  std::string ok = std::string(depth, '[') + std::string(depth, ']');
  uintptr_t v = parse(ok);
  ASSERT_EQ(takeError(), "");
  std::string out = compact(v);
  EXPECT_EQ(out, ok);
  std::string objs;
  for (int i = 0; i < depth; ++i) objs += "{\"k\":";
  objs += "1" + std::string(depth, '}');
  EXPECT_EQ(reread(objs), objs);
}

TEST(JsonRead, TriedParseNeverRaises) {
  EXPECT_EQ(tolvo_json_versucht_geparst(text("[1,")), nichtsBoxedValue());
  EXPECT_EQ(tolvo_json_versucht_geparst(text("9223372036854775808")), nichtsBoxedValue());
  EXPECT_EQ(tolvo_json_versucht_geparst(0), nichtsBoxedValue());
  EXPECT_EQ(takeError(), "");
  uintptr_t v = tolvo_json_versucht_geparst(text("{\"a\":[1]}"));
  EXPECT_EQ(compact(v), "{\"a\":[1]}");
  EXPECT_EQ(parse(""), 0u);
  EXPECT_EQ(takeError(), "json.geparst: leerer Input");
}

TEST(JsonRead, EveryRecordSurvivesCollections) {
  // Values are built while their containers grow; each must be held by a scanned slot.
  std::string big = "[";
  for (int i = 0; i < 300; ++i)
    big += fmt::format("{}{{\"d\":{}.5,\"n{}\":\"t{}\"}}", i ? "," : "", i, i, i);
  big += "]";
  uintptr_t v = parse(big);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  for (int i = 0; i < 50; ++i) GC_MALLOC(64);
  GC_gcollect();
  EXPECT_EQ(compact(v), big);
}

TEST(JsonWrite, CompactAndPrettyForms) {
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("x"), tolvo_wert_ganz(1));
  tolvo_map_set_text(m, text("y"),
                     tolvo_wert_liste(boxedList({tolvo_wert_ganz(2), tolvo_wert_ganz(3)})));
  uintptr_t v = tolvo_wert_karte(m);
  EXPECT_EQ(compact(v), "{\"x\":1,\"y\":[2,3]}");
  EXPECT_EQ(str(tolvo_json_erzeugt_schön(v, 0, 1, 1, 1)),
            "{\n  \"x\": 1,\n  \"y\": [\n    2,\n    3\n  ]\n}");
  EXPECT_EQ(str(tolvo_json_erzeugt_schön(v, text("\t"), 2, 1, 1)),
            "{\n\t\"x\": 1,\n\t\"y\": [\n\t\t2,\n\t\t3\n\t]\n}");
  EXPECT_EQ(str(tolvo_json_erzeugt_schön(v, 0, 2, 1, 1)), "{\n\"x\": 1,\n\"y\": [\n2,\n3\n]\n}");
  // The indent text is ignored when the program did not pass it.
  EXPECT_EQ(str(tolvo_json_erzeugt_schön(v, text("\t"), 1, 1, 1)),
            str(tolvo_json_erzeugt_schön(v, 0, 1, 1, 1)));

  uintptr_t empty = tolvo_wert_liste(tolvo_list_create());
  EXPECT_EQ(compact(empty), "[]");
  EXPECT_EQ(str(tolvo_json_erzeugt_schön(empty, 0, 1, 1, 1)), "[]");
  uintptr_t withEmpty = tolvo_wert_liste(boxedList({empty, tolvo_wert_karte(tolvo_map_create())}));
  EXPECT_EQ(str(tolvo_json_erzeugt_schön(withEmpty, 0, 1, 1, 1)), "[\n  [],\n  {}\n]");
  EXPECT_EQ(takeError(), "");
}

TEST(JsonWrite, ScalarsAndStrings) {
  struct Case {
    uintptr_t v;
    const char *out;
  } cases[] = {
      {tolvo_wert_komma(2.0), "2"},
      {tolvo_wert_komma(1e6), "1e+06"},
      {tolvo_wert_komma(0.1), "0.1"},
      {tolvo_wert_komma(-0.0), "-0"},
      {tolvo_wert_ganz(INT64_MIN), "-9223372036854775808"},
      {tolvo_wert_bool(1), "true"},
      {tolvo_wert_nichts(), "null"},
      {tolvo_wert_dezimal(text("12.340")), "12.340"},
      {tolvo_wert_text(text("a\tb\x1f\xFFz")), "\"a\\tb\\u001f\xEF\xBF\xBDz\""},
      {tolvo_wert_text(text("\"\\/<>&\x7f\xE2\x80\xA8\b\f\n\r\x01")),
       "\"\\\"\\\\/<>&\x7f\xE2\x80\xA8\\b\\f\\n\\r\\u0001\""},
      {tolvo_wert_text(0), "\"\""},
      {tolvo_wert_liste(0), "[]"},
      {tolvo_wert_karte(0), "{}"},
      {0, "null"},
      {text("not boxed"), "null"},
  };
  for (const Case &c : cases) EXPECT_EQ(compact(c.v), c.out);
  EXPECT_EQ(takeError(), "");
}

TEST(JsonWrite, TypedSlotsAndRecordsInContainers) {
  EXPECT_EQ(compact(tolvo_wert_liste(tt::ganze({1, -2}))), "[1,-2]");
  EXPECT_EQ(compact(tolvo_wert_liste(tt::kommas({2.0, 0.5}))), "[2,0.5]");
  EXPECT_EQ(compact(tolvo_wert_liste(tt::bools({1, 0}))), "[true,false]");
  EXPECT_EQ(compact(tolvo_wert_liste(tt::texts({"a", "b\n"}))), "[\"a\",\"b\\n\"]");
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, 0);
  tolvo_list_append_text(l, tolvo_dezimal_from_text(text("1.50"), 1, 1));
  tolvo_list_append_text(l, tt::ganze({7}));
  uintptr_t inner = tolvo_map_create();
  tolvo_map_set_komma(inner, text("k"), 1.5);
  tolvo_list_append_text(l, inner);
  EXPECT_EQ(compact(tolvo_wert_liste(l)), "[null,1.5,[7],{\"k\":1.5}]");
  EXPECT_EQ(takeError(), "");
}

TEST(JsonWrite, Failures) {
  uintptr_t self = tolvo_list_create();
  tolvo_list_append_text(self, tolvo_wert_ganz(1));
  tolvo_list_append_text(self, tolvo_wert_liste(self));
  uintptr_t selfMap = tolvo_map_create();
  tolvo_map_set_text(selfMap, text("me"), selfMap);

  uintptr_t twice = tolvo_list_create();
  uintptr_t shared = tt::ganze({1});
  tolvo_list_append_text(twice, shared);
  tolvo_list_append_text(twice, shared);
  EXPECT_EQ(compact(tolvo_wert_liste(twice)), "[[1],[1]]");

  boxedValuePayload odd{};
  odd.inner = 9;
  uintptr_t foreign = tolvo_list_create();
  static uint64_t notInHeap[4];
  tolvo_list_append_text(foreign, reinterpret_cast<uintptr_t>(notInHeap));
  uintptr_t errRec = tolvo_list_create();
  tolvo_list_append_text(errRec, buildFehlerInstance("x", 1, 1));
  uintptr_t money = tolvo_list_create();
  uint64_t *geld = static_cast<uint64_t *>(GC_MALLOC(24));
  geld[0] = tolvoTagGeld;
  tolvo_list_append_text(money, reinterpret_cast<uintptr_t>(geld));
  uintptr_t bytesIn = tolvo_list_create();
  tolvo_list_append_text(bytesIn, tolvo_bytes_von_text(text("x")));

  struct Case {
    uintptr_t v;
    const char *msg;
  } cases[] = {
      {tolvo_wert_komma(NAN),
       "json.erzeugt: NaN kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)"},
      {tolvo_wert_komma(-INFINITY),
       "json.erzeugt: Inf kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)"},
      {tolvo_wert_liste(tt::kommas({1, INFINITY})),
       "json.erzeugt: Inf kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)"},
      {tolvo_wert_bytes(tolvo_bytes_von_text(text("x"))),
       "json.erzeugt: bytes kann nicht zu JSON serialisiert werden"},
      {tolvo_wert_liste(bytesIn), "json.erzeugt: bytes kann nicht zu JSON serialisiert werden"},
      {registerBoxedValue(odd), "json.erzeugt: unbekannter BoxedValue-InnerTag 9"},
      {tolvo_wert_liste(self), "json.erzeugt: zirkuläre Referenz erkannt"},
      {tolvo_wert_karte(selfMap), "json.erzeugt: zirkuläre Referenz erkannt"},
      {tolvo_wert_liste(foreign), "json.erzeugt: ungültiges Handle im Container"},
      {tolvo_wert_liste(errRec), "json.erzeugt: Wert kann nicht zu JSON serialisiert werden"},
      {tolvo_wert_liste(money),
       "json.erzeugt: Geld kann nicht direkt zu JSON serialisiert werden. Konvertiere vorher zu einer Karte: "
       "{\"betrag\": geld.betrag(g), \"währung\": geld.währung(g)} oder zu text mit als_text(g)."},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_json_erzeugt(c.v, 4, 5), 0u);
    uintptr_t e = tolvo_thrown_handle_load();
    EXPECT_EQ(tolvo_fehler_zeile(e), 4);
    EXPECT_EQ(takeError(), c.msg);
    EXPECT_EQ(tolvo_json_erzeugt_schön(c.v, 0, 1, 1, 1), 0u);
    EXPECT_EQ(takeError(), c.msg);
  }
}

namespace {
// A boxed list nested `depth` levels around an empty one ([[...[]...]] of depth + 1 lists). The
// collector-stress build holds the collector off meanwhile: it would collect the whole growing
// nest before each of the millions of allocations.
uintptr_t nestedLists(int64_t depth, uintptr_t innermost) {
  if (tt::underStress) GC_disable();
  uintptr_t l = innermost;
  for (int64_t i = 0; i < depth; ++i) l = boxedList({tolvo_wert_liste(l)});
  if (tt::underStress) GC_enable();
  return l;
}
}  // namespace

const char deepMessage[] =
    "json.erzeugt: Verschachtelung tiefer als 10000 Ebenen kann nicht zu JSON serialisiert werden";

TEST(JsonWrite, NestingBeyondTheReadersLimitIsRefused) {
  // Exactly as deep as the reader takes: written.
  uintptr_t atLimit = tolvo_wert_liste(nestedLists(9999, tolvo_list_create()));
  EXPECT_EQ(compact(atLimit), std::string(10000, '[') + std::string(10000, ']'));
  EXPECT_EQ(takeError(), "");
  // One level more, the empty list inside counting as the reader counts it: refused.
  uintptr_t inMap = tolvo_map_create();
  tolvo_map_set_text(inMap, text("k"), tolvo_wert_liste(nestedLists(10000, tolvo_list_create())));
  for (uintptr_t v :
       {tolvo_wert_liste(nestedLists(10000, tolvo_list_create())), tolvo_wert_karte(inMap)}) {
    EXPECT_EQ(tolvo_json_erzeugt(v, 2, 3), 0u);
    EXPECT_EQ(tolvo_fehler_zeile(tolvo_thrown_handle_load()), 2);
    EXPECT_EQ(takeError(), deepMessage);
    EXPECT_EQ(tolvo_json_erzeugt_schön(v, 0, 1, 2, 3), 0u);
    EXPECT_EQ(takeError(), deepMessage);
  }
  // A cycle far down, past where the path is kept in a hash set, is still a cycle.
  uintptr_t bottom = tolvo_list_create();
  uintptr_t top = nestedLists(5000, bottom);
  tolvo_list_append_text(bottom, tolvo_wert_liste(top));
  EXPECT_EQ(tolvo_json_erzeugt(tolvo_wert_liste(top), 1, 1), 0u);
  EXPECT_EQ(takeError(), "json.erzeugt: zirkuläre Referenz erkannt");
}

TEST(JsonWrite, AMillionLevelsAreRefusedNotACrash) {
  // The writer once recursed per level and ran off the stack near 26,000.
  uintptr_t v = tolvo_wert_liste(nestedLists(1000000, tolvo_list_create()));
  EXPECT_EQ(tolvo_json_erzeugt(v, 2, 3), 0u);
  EXPECT_EQ(takeError(), deepMessage);
  EXPECT_EQ(tolvo_json_erzeugt_schön(v, text("    "), 2, 2, 3), 0u);
  EXPECT_EQ(takeError(), deepMessage);
}

TEST(JsonRoundTrip, WholeDecimalsBeyondGanzReadBack) {
  // A whole decimal is written as its digits; beyond the ganz range those would not read back.
  struct Case {
    const char *json, *written, *kindBack;
  } cases[] = {
      {"[444444444444444444444444444444441.000]", "[444444444444444444444444444444441.0]",
       "dezimal"},
      {"9223372036854775808.0", "9223372036854775808.0", "dezimal"},
      {"-9223372036854775809.00", "-9223372036854775809.0", "dezimal"},
      {"9223372036854775807.0", "9223372036854775807", "ganz"},
      {"-9223372036854775808.0", "-9223372036854775808", "ganz"},
      {"2.0", "2", "ganz"},
      {"2.50", "2.5", "dezimal"},
  };
  for (const Case &c : cases) {
    std::string written = reread(c.json);
    EXPECT_EQ(written, c.written) << c.json;
    uintptr_t back = parse(written);
    ASSERT_EQ(takeError(), "") << written;
    uintptr_t top =
        written[0] == '[' ? listObj(lookupBoxedValue(back)->listHandle)->dataPtr[0] : back;
    EXPECT_EQ(kind(top), c.kindBack) << written;
    EXPECT_EQ(compact(back), written);
  }
  // A decimal record in a list takes the same way.
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, tolvo_dezimal_from_text(text("1e30"), 1, 1));
  std::string written = compact(tolvo_wert_liste(l));
  EXPECT_EQ(written, "[1000000000000000000000000000000.0]");
  EXPECT_EQ(reread(written), written);
}

namespace {
// Documents of the kinds programs meet: package manifests, API answers, geodata, logs.
const char *const corpus[] = {
    R"j({
  "name": "ravolin-tools", "version": "1.4.0", "private": true,
  "scripts": {"build": "make build", "test": "make test JOBS=3"},
  "dependencies": {"left-pad": "^1.3.0", "ümlaut": "~0.0.1"},
  "keywords": [], "engines": {"node": ">=18"}, "files": ["bin/", "lib/**/*.js"]
})j",
    R"j({"data": [{"id": 1, "type": "user", "attributes": {"name": "Zoë \"Z\" Müller", "age": 42,
  "score": 98.60, "ratio": 1.5e-3, "tags": ["a", "b\/c", "\u00e9\u4e2d\ud83c\udf89"], "deleted": null,
  "address": {"street": "Hauptstraße 1", "zip": "01067", "geo": {"lat": 51.0504, "lng": 13.7373}}}},
  {"id": 2, "type": "user", "attributes": {"name": "\t<script>alert(1)</script>", "age": -0,
  "score": 0.0, "ratio": 6.02214076E23, "tags": [], "deleted": false, "address": {}}}],
  "meta": {"total": 9007199254740993, "page": 1, "next": "https://example.invalid/?page=2&x=%20"}})j",
    R"j({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Polygon",
  "coordinates": [[[-122.4194, 37.7749], [-122.4184, 37.7759], [-122.4174, 37.7749], [-122.4194, 37.7749]]]},
  "properties": {"name": "Mission", "population": 60000, "area_km2": 5.9}}]})j",
    R"j([{"ts": "2026-12-16T00:00:00Z", "level": "info", "msg": "started", "pid": 4711},
  {"ts": "2026-12-16T00:00:01.123Z", "level": "warn", "msg": "line1\nline2\r\n\u0000end", "ms": 12.25e1},
  {"ts": "2026-12-16T00:00:02Z", "level": "error", "msg": "\u2028\u2029 and \\ and \"", "stack": [
  "at a (x.js:1:2)", "at b (y.js:3:4)"], "nested": [[[[[[[[[["deep"]]]]]]]]]]}])j",
};

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void spit(const std::string &path, std::string_view s) {
  std::ofstream f(path, std::ios::binary);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
}
int sh(const std::string &cmd) { return std::system(cmd.c_str()); }
}  // namespace

TEST(JsonRoundTrip, PythonReadsWhatWeWriteAsTheSameDocument) {
  std::string dir = std::string(TOLVO_TEST_BINARY_DIR) + "/json_corpus";
  ASSERT_EQ(sh("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"), 0);
  std::string pairs;
  int n = 0;
  for (const char *doc : corpus) {
    std::string base = dir + "/doc" + std::to_string(n++);
    spit(base + ".json", doc);
    uintptr_t v = parse(slurp(base + ".json"));
    ASSERT_EQ(takeError(), "") << doc;
    std::string c = compact(v);
    std::string p = str(tolvo_json_erzeugt_schön(v, 0, 1, 1, 1));
    spit(base + ".compact.json", c);
    spit(base + ".pretty.json", p);
    for (const char *form : {".compact.json", ".pretty.json"})
      pairs += " '" + base + ".json' '" + base + form + "'";
    // Reading our own output again gives the same text.
    EXPECT_EQ(compact(parse(c)), c);
    EXPECT_EQ(compact(parse(p)), c);
  }
  // Python's reader accepts every output and reads it as the same document as the original
  // (numbers compared as numbers); json.tool checks one of them the way a user would.
  EXPECT_EQ(sh("python3 -m json.tool '" + dir + "/doc1.pretty.json' > /dev/null"), 0);
  EXPECT_EQ(sh("python3 -c 'import json,sys\n"
               "a=sys.argv[1:]\n"
               "bad=[y for x,y in zip(a[::2],a[1::2]) if json.load(open(x))!=json.load(open(y))]\n"
               "print(bad)\n"
               "sys.exit(1 if bad else 0)'" +
               pairs),
            0);
}

namespace {
// Memory mappings of the process: the collector's write protection takes one per stretch of
// scanned heap pages, and the system allows only so many.
// A document of n objects in the style of an exported table, and what the writer makes of it:
// keys sorted, the repeated key's last value kept, numbers in their canonical forms.
struct Table {
  std::string doc, canonical;
};
Table table(int n) {
  Table t{"[", "["};
  for (int i = 0; i < n; ++i) {
    const char *sep = i > 0 ? ",\n" : "";
    t.doc += fmt::format(
        "{}{{\"name\": \"B{} \\u00e4\", \"id\": {}, \"d\": {}.50, \"f\": 2.5E0, \"tags\": [\"rot\", \"gr\\u00fcn\"], "
        "\"ok\": true, \"id\": {}, \"nested\": {{\"y\": null, \"x\": [ ]}}}}",
        sep, i, i, i, -i);
    t.canonical += fmt::format(
        "{}{{\"d\":{}.5,\"f\":2.5,\"id\":{},\"name\":\"B{} ä\",\"nested\":{{\"x\":[],\"y\":null}},\"ok\":true,"
        "\"tags\":[\"rot\",\"grün\"]}}",
        i > 0 ? "," : "", i, -i, i);
  }
  t.doc += "]";
  t.canonical += "]";
  return t;
}

// Large enough that the reader converts it in several batches (and the stress build in many).
int tableRows() { return tt::underStress ? 40 : 30000; }

uintptr_t *resultCell() {
  return static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
}
}  // namespace

TEST(JsonRead, LargeDocumentsKeepTheHeapInFewMappings) {
  // Made value by value, the result's texts and records alternated page by page, and each
  // stretch of scanned pages became a mapping of its own once the collector protected the heap
  // (about 1,500 per megabyte of this document): a few ten megabytes went past the system's
  // limit and the collector aborted.
  Table t = table(tableRows());
  uintptr_t *cell = resultCell();
  size_t before = tt::mappings();
  cell[0] = parse(t.doc);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  for (int i = 0; i < 10000; ++i) GC_MALLOC(64);
  size_t after = tt::mappings();
  EXPECT_LT(after, before + 100) << "document of " << t.doc.size() << " bytes";
  EXPECT_EQ(compact(cell[0]), t.canonical);
  GC_FREE(cell);
}

TEST(JsonRead, LargeContainersAcrossBatches) {
  // A large object of large and small members, a large object of many keys given in reverse,
  // and the whole kept only by the result while collections run.
  Table t = table(tableRows());
  int keys = tt::underStress ? 30 : 100000;
  std::string many = "{", manyCanonical = "{";
  for (int k = keys - 1; k >= 0; --k)
    many += fmt::format("{}\"k{:06}\": {}", k < keys - 1 ? ", " : "", k, k);
  for (int k = 0; k < keys; ++k)
    manyCanonical += fmt::format("{}\"k{:06}\":{}", k > 0 ? "," : "", k, k);
  many += "}";
  manyCanonical += "}";
  std::string doc =
      "{\"z\": " + t.doc + ", \"m\": \"x\", \"a\": " + many + ", \"b\": [" + t.doc + ", 1]}";
  std::string canonical = "{\"a\":" + manyCanonical + ",\"b\":[" + t.canonical +
                          ",1],\"m\":\"x\",\"z\":" + t.canonical + "}";
  uintptr_t *cell = resultCell();
  cell[0] = parse(doc);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  for (int i = 0; i < 1000; ++i) GC_MALLOC(64);
  GC_gcollect();
  EXPECT_EQ(compact(cell[0]), canonical);
  // Keys of a large map are found by lookup as in any other map.
  const boxedValuePayload *top = lookupBoxedValue(cell[0]);
  ASSERT_NE(top, nullptr);
  uintptr_t a = tolvo_map_get_boxed_or_nichts(top->mapHandle, text("a"));
  uintptr_t last = tolvo_map_get_boxed_or_nichts(lookupBoxedValue(a)->mapHandle,
                                                 text(fmt::format("k{:06}", keys - 1)));
  EXPECT_EQ(tolvo_wert_als_ganz(last, 1, 1), keys - 1);
  GC_FREE(cell);
}

TEST(JsonRead, DeepNestAroundALargeValue) {
  const int depth = tt::underStress ? 300 : 10000;
  const size_t payload = tt::underStress ? 100 : size_t{3} << 20;
  std::string big = "\"" + std::string(payload, 'x') + "\"";
  std::string lists = std::string(depth, '[') + big + std::string(depth, ']');
  std::string objs;
  for (int i = 0; i < depth; ++i) objs += "{\"k\":";
  objs += big + std::string(depth, '}');
  for (const std::string &doc : {lists, objs}) {
    uintptr_t *cell = resultCell();
    cell[0] = parse(doc);
    ASSERT_EQ(takeError(), "");
    GC_gcollect();
    EXPECT_EQ(compact(cell[0]), doc);
    GC_FREE(cell);
  }
}

namespace {
// Runs fn on a thread of its own with `stack` bytes of stack in a capped child process: a walk
// that recurses by depth ends the child by SIGSEGV there.
std::string onSmallStack(size_t stack, std::string (*fn)()) {
  struct Run {
    std::string (*fn)();
    std::string out;
  } run{fn, {}};
  return tt::inCappedChild(size_t{2} << 30, 120000, [&] {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    auto body = [](void *p) -> void * {
      auto *r = static_cast<Run *>(p);
      r->out = r->fn();
      return nullptr;
    };
    pthread_t t;
    if (pthread_create(&t, &attr, body, &run) != 0) return std::string("no thread");
    pthread_join(t, nullptr);
    return run.out;
  });
}

// Documents nested as deep as the reader takes, read, written back compact and indented and
// shown; "" when all of it gave what it should, else what did not.
std::string deepDocumentsRoundTrip() {
  // Under collector stress every allocation collects the whole nest: a shallower one.
  const int depth = tt::underStress ? 100 : 10000;
  // Past one batch, so that every level is a large container of its own.
  std::string big = "\"" + std::string(tt::underStress ? 100 : size_t{2} << 20, 'x') + "\"";
  std::string objs, mixed, closeMixed;
  for (int i = 0; i < depth; ++i) objs += "{\"k\":";
  for (int i = 0; i < depth / 2; ++i) mixed += "[{\"a\":1,\"k\":", closeMixed += "}]";
  const std::string docs[] = {
      std::string(depth, '[') + std::string(depth, ']'),
      objs + "1" + std::string(depth, '}'),
      mixed + "null" + closeMixed,
      std::string(depth, '[') + big + std::string(depth, ']'),
      objs + big + std::string(depth, '}'),
  };
  std::string out;
  for (const std::string &doc : docs) {
    std::string head = doc.substr(0, 12) + ": ";
    uintptr_t v = parse(doc);
    std::string err = takeError();
    if (!err.empty()) {
      out += head + err + "\n";
      continue;
    }
    if (compact(v) != doc) out += head + "written back differs\n";
    uintptr_t pretty = tolvo_json_erzeugt_schön(v, text(""), 2, 1, 1);
    if (takeError() != "" || compact(parse(str(pretty))) != doc) out += head + "indented differs\n";
    if (displayBoxedTop(v).size() < doc.size() / 2) out += head + "display short\n";
    if (tolvo_json_versucht_geparst(text(doc)) == nichtsBoxedValue())
      out += head + "tried parse failed\n";
  }
  if (!tt::underStress) {
    std::string over = std::string(depth + 1, '[') + std::string(depth + 1, ']');
    if (parse(over) != 0 || takeError() != "json.geparst: exceeded max depth")
      out += "one level more is not refused\n";
  }
  return out;
}
}  // namespace

TEST(JsonRead, DeepNestingNeedsLittleStack) {
  // Threads and some hosts have 2 MB of stack or less: the reader once recursed per level and
  // ran off a 2 MB stack at the depth it accepts.
  EXPECT_EQ(onSmallStack(size_t{256} << 10, deepDocumentsRoundTrip), "");
}

TEST(JsonRead, FailureInALaterBatchAndThePauseEnds) {
  std::string rows = table(tt::underStress ? 40 : 10000).doc;  // still past one batch
  std::string range =
      "json.geparst: ganz-Zahl 99999999999999999999 außerhalb int64-Bereich (Big-Int-Spill noch nicht im LLVM-Pfad)";
  struct Case {
    std::string in, msg;
  } cases[] = {
      {"[" + rows + ", 1e999]", "json.geparst: ungültige komma-Zahl \"1e999\": value out of range"},
      // Members in key order, across large containers and within a small one at the end.
      {"{\"b\": [" + rows + ", 1e999], \"a\": [" + rows + ", 99999999999999999999]}", range},
      {"[" + rows + ", {\"b\": 1e999, \"a\": 1.5, \"a\": 99999999999999999999}]", range},
      {"{\"a\": " + rows + ", \"b\": 99999999999999999999, \"c\": 1e999}", range},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parse(c.in), 0u);
    EXPECT_EQ(takeError(), c.msg);
    EXPECT_EQ(GC_is_disabled(), 0);
    EXPECT_EQ(tolvo_json_versucht_geparst(text(c.in)), nichtsBoxedValue());
  }
  EXPECT_NE(parse(rows), 0u);
  EXPECT_EQ(GC_is_disabled(), 0);
}

TEST(JsonRead, MemberNamesShareOneTextPerDocument) {
  // Every map of one document holds the same text record for the same member name, also past
  // the bound of shared names (beyond which names get records of their own) and across batches.
  const int distinct = tt::underStress ? 60 : 5000;
  std::string doc = "[{\"b\": {\"a\": 1}, \"a\": 2}, ";
  for (int i = 0; i < distinct; ++i) doc += fmt::format("{{\"n{}\": {}, \"a\": {}}}, ", i, i, i);
  doc += "{\"a\": 3, \"b\": [{\"a\": \"x\"}]}]";
  uintptr_t *cell = resultCell();
  cell[0] = parse(doc);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  const tolvoListObj *top = listObj(lookupBoxedValue(cell[0])->listHandle);
  ASSERT_EQ(top->len, distinct + 2);
  auto mapAt = [](uintptr_t boxed) { return mapObj(lookupBoxedValue(boxed)->mapHandle); };
  const tolvoMapObj *first = mapAt(top->dataPtr[0]), *last = mapAt(top->dataPtr[distinct + 1]);
  uintptr_t a = first->keys[0], b = first->keys[1];
  EXPECT_EQ(str(a), "a");
  EXPECT_EQ(str(b), "b");
  EXPECT_EQ(mapAt(first->values[1])->keys[0], a);
  EXPECT_EQ(last->keys[0], a);
  EXPECT_EQ(last->keys[1], b);
  const tolvoListObj *inner = listObj(lookupBoxedValue(last->values[1])->listHandle);
  EXPECT_EQ(mapAt(inner->dataPtr[0])->keys[0], a);
  for (int i = 0; i < distinct; ++i) {
    const tolvoMapObj *m = mapAt(top->dataPtr[i + 1]);
    ASSERT_EQ(m->len, 2);
    EXPECT_EQ(m->keys[0], a);
    EXPECT_EQ(str(m->keys[1]), fmt::format("n{}", i));
    uintptr_t v =
        tolvo_map_get_boxed_or_nichts(reinterpret_cast<uintptr_t>(m), text(fmt::format("n{}", i)));
    EXPECT_EQ(tolvo_wert_als_ganz(v, 1, 1), i);
  }
  // A name shared by several maps is still each map's own key: setting a value in one map
  // changes no other.
  uintptr_t firstMap = lookupBoxedValue(top->dataPtr[0])->mapHandle;
  tolvo_map_set_text(firstMap, text("a"), tolvo_wert_ganz(7));
  EXPECT_EQ(tolvo_wert_als_ganz(tolvo_map_get_boxed_or_nichts(firstMap, text("a")), 1, 1), 7);
  EXPECT_EQ(str(tolvo_wert_als_text(tolvo_map_get_boxed_or_nichts(
                                        lookupBoxedValue(inner->dataPtr[0])->mapHandle, text("a")),
                                    1, 1)),
            "x");
  GC_FREE(cell);
}
