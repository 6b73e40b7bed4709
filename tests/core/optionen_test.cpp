// The options-map protocol as other modules use it (their own prefix and unknown-key tail) and
// the text-map converter with and without lower-cased names.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/optionen.h"
#include "testutil.h"

using tt::str;
using tt::text;

namespace {
// The options module under test: prefix "csv", the two allowed keys, and a tail that the
// unknown-key message appends as it stands, here " — erlaubt: [trenner kopf]".
const OptionenModul probe{
    "csv", {"trenner", "kopf"}, " — erlaubt: " + optionenKeyList({"trenner", "kopf"})};

// Keys the check was called with, in call order, so the test can compare them with the order the
// keys were set in.
struct Seen {
  std::vector<std::string> keys;
};

// The per-key callback: o is the Seen passed through optionenParse, fn the function name given
// there ("lies"). An empty string accepts the value; any other string becomes the parse error as
// it is.
std::string check(void *o, const char *fn, std::string_view key, const boxedValuePayload *v) {
  static_cast<Seen *>(o)->keys.emplace_back(key);
  if (key == "kopf" && v->inner != IVBool)
    return fmt::format("csv.{}: kopf muss wahrheit sein, bekam {}", fn, innerTagName(v->inner));
  return {};
}

// With argCount 1 the same bad map gives no error, so the options argument is read only when
// argCount reaches the 2 passed here. Seen keeps growing across calls.
std::string parse(uintptr_t m, int64_t argCount, Seen *seen) {
  std::string err;
  bool ok = optionenParse(probe, "lies", m, argCount, 2, seen, check, &err);
  // The bool result and the error text must agree: false exactly when a message was written.
  EXPECT_EQ(ok, err.empty());
  return err;
}
}  // namespace

TEST(Optionen, ProtocolOrderAndMessages) {
  Seen seen;
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("trenner"), text(";"));
  tolvo_map_set_text(m, text("kopf"), tolvo_wert_bool(1));
  EXPECT_EQ(parse(m, 2, &seen), "");
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"trenner", "kopf"}));

  // Raw typed values are boxed for the check.
  uintptr_t raw = tolvo_map_create();
  // Stored unboxed as a ganz, yet the check gets a boxed value whose inner tag is named "ganz".
  tolvo_map_set_ganz(raw, text("kopf"), 1);
  EXPECT_EQ(parse(raw, 2, &seen), "csv.lies: kopf muss wahrheit sein, bekam ganz");

  uintptr_t bad = tolvo_map_create();
  tolvo_map_set_text(bad, text("zeichen"), text("x"));
  tolvo_map_set_text(bad, text("kopf"), text("x"));
  // One message comes back, for the unknown "zeichen", though "kopf" holds a text too.
  EXPECT_EQ(parse(bad, 2, &seen),
            "csv.lies: unbekannte Option \"zeichen\" — erlaubt: [trenner kopf]");
  EXPECT_EQ(parse(bad, 1, &seen), "");
  // The null handle counts as no options at all.
  EXPECT_EQ(parse(0, 2, &seen), "");
  // A list handle where a map is expected is rejected before any key is looked at.
  EXPECT_EQ(parse(tt::ganze({1}), 2, &seen), "csv.lies: optionen-Karte-Handle ungültig");
  uintptr_t noBox = tolvo_map_create();
  // Unlike a null map, a null value is an error naming its key.
  tolvo_map_set_text(noBox, text("trenner"), 0);
  EXPECT_EQ(parse(noBox, 2, &seen), "csv.lies: Option \"trenner\" hat ungültigen Wert");
}

TEST(Optionen, TextMapConverter) {
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("PATH"), text("/bin"));
  tolvo_map_set_text(m, text("Home"), tolvo_wert_text(text("/h")));
  tolvo_map_set_text(m, text("path"), text("/usr/bin"));
  tolvo_map_set_text(m, text("LEER"), 0);
  const boxedValuePayload *v = lookupBoxedValue(tolvo_wert_karte(m));
  TextPairs out;
  std::string err;
  ASSERT_TRUE(boxedKarteAsTextMap("prozess", "starte", "umgebung", v, true, &out, &err));
  // Lower-casing folds "PATH" and "path" into one entry: the later value wins at the first one's
  // place. The boxed text is unboxed, and a null value reads as the empty text.
  EXPECT_EQ(out, (TextPairs{{"path", "/usr/bin"}, {"home", "/h"}, {"leer", ""}}));
  ASSERT_TRUE(boxedKarteAsTextMap("prozess", "starte", "umgebung", v, false, &out, &err));
  EXPECT_EQ(out, (TextPairs{{"PATH", "/bin"}, {"Home", "/h"}, {"path", "/usr/bin"}, {"LEER", ""}}));
  // The lookup is exact and case-sensitive; a miss gives nullptr.
  EXPECT_EQ(*textPairsFind(out, "Home"), "/h");
  EXPECT_EQ(textPairsFind(out, "home"), nullptr);

  // Set after v was taken, yet the next conversion sees it: v reads the map's current contents.
  tolvo_map_set_text(m, text("liste"), tt::ganze({1}));
  EXPECT_FALSE(boxedKarteAsTextMap("prozess", "starte", "umgebung", v, true, &out, &err));
  EXPECT_EQ(err, "prozess.starte: umgebung[\"liste\"] hat ungültigen Wert");
  EXPECT_FALSE(boxedKarteAsTextMap("prozess", "starte", "umgebung",
                                   lookupBoxedValue(tolvo_wert_karte(text("x"))), true, &out,
                                   &err));
  EXPECT_EQ(err, "prozess.starte: umgebung ist keine gültige Karte");
}
