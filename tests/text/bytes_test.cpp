// The bytes module: conversions, hexadecimal and base64 with their faults, reading, cutting,
// searching, comparing, joining, and the size checks before a result is made.
// Covers text/bytes.cpp and text/kodierung.cpp.
#include <gtest/gtest.h>

#include <gc.h>

#include <functional>

#include "core/listmap.h"
#include "testutil.h"
#include "tolvo/bytes.h"
#include "tolvo/liste.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
uintptr_t bytes(std::string_view s) { return tolvo_bytes_von_text(text(s)); }

// Builds the list with registerList over typed items rather than by appends.
uintptr_t ganzList(std::initializer_list<int64_t> vs) {
  std::vector<TypedItem> items;
  for (int64_t v : vs) items.push_back(TypedItem::ganz(v));
  return registerList(items);
}

// A record whose length word claims n bytes it does not have: only code that checks sizes
// before touching the bytes survives it.
uintptr_t fakeRecord(uint32_t tag, int64_t n) {
  // Atomic allocation with only 8 bytes past the header while len claims n; a call that reads the
  // claimed bytes before checking the size runs past the record.
  auto *r = static_cast<tolvoBytesObj *>(GC_MALLOC_ATOMIC(sizeof(tolvoBytesObj) + 8));
  r->tag = tag;
  r->len = n;
  return reinterpret_cast<uintptr_t>(r);
}

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}
}  // namespace

// "Grüße" is 7 bytes in UTF-8: G, r and e take one each, ü and ß two each.
TEST(BytesText, ConversionsAndTheUtf8Check) {
  uintptr_t t = text("Grüße");
  uintptr_t b = tolvo_bytes_von_text(t);
  EXPECT_EQ(recordTag(b), static_cast<uint32_t>(tolvoTagBytes));
  EXPECT_EQ(str(b), "Grüße");
  EXPECT_EQ(tolvo_bytes_länge(b), 7);
  uintptr_t back = tolvo_bytes_als_text(b, 1, 1);
  EXPECT_EQ(recordTag(back), static_cast<uint32_t>(tolvoTagText));
  EXPECT_EQ(str(back), "Grüße");
  EXPECT_EQ(takeError(), "");

  // A null text gives an empty bytes record, not null, and converting null back gives "".
  uintptr_t empty = tolvo_bytes_von_text(0);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(tolvo_bytes_länge(empty), 0);
  EXPECT_EQ(str(tolvo_bytes_als_text(0, 1, 1)), "");

  // A byte 0xFF is never valid UTF-8, so the result is 0 and the error waits to be taken.
  EXPECT_EQ(tolvo_bytes_als_text(bytes("a\xFF"), 3, 4), 0u);
  EXPECT_EQ(
      takeError(),
      "bytes.als_text: dekodierte Bytes sind kein gültiges UTF-8 — nutze als_text_oder oder bleib bei Bytes");
  // A lead byte with no continuation is rejected as well.
  EXPECT_EQ(tolvo_bytes_als_text(bytes("\xC3"), 3, 4), 0u);  // cut-off sequence
  EXPECT_NE(takeError(), "");
}

// The default is copied: the result is a different handle from def even when it holds the same
// text, and a null default gives an empty text.
TEST(BytesText, TextOrDefaultIsAlwaysANewRecord) {
  uintptr_t def = text("ersatz");
  uintptr_t got = tolvo_bytes_als_text_oder(bytes("\xFE"), def);
  EXPECT_NE(got, def);
  EXPECT_EQ(str(got), "ersatz");
  EXPECT_EQ(str(tolvo_bytes_als_text_oder(bytes("gut"), def)), "gut");
  uintptr_t none = tolvo_bytes_als_text_oder(bytes("\xFE"), 0);
  ASSERT_NE(none, 0u);
  EXPECT_EQ(str(none), "");
  EXPECT_EQ(takeError(), "");
}

TEST(BytesList, FromIntegersChecksEveryElementFirst) {
  uintptr_t b = tolvo_bytes_von_ganzen(ganzList({0, 255, 65}), 1, 1);
  // The explicit length of 3 keeps the leading NUL byte.
  EXPECT_EQ(str(b), std::string("\0\xFF"
                                "A",
                                3));
  // An empty list and a null list both give empty bytes.
  EXPECT_EQ(tolvo_bytes_länge(tolvo_bytes_von_ganzen(registerList(nullptr, 0), 1, 1)), 0);
  EXPECT_EQ(tolvo_bytes_länge(tolvo_bytes_von_ganzen(0, 1, 1)), 0);

  struct Case {
    uintptr_t list;
    const char *message;
  } cases[] = {
      {ganzList({256}), "bytes.von_ganzen: Wert 256 ist außerhalb des Bereichs 0-255"},
      {ganzList({-1}), "bytes.von_ganzen: Wert -1 ist außerhalb des Bereichs 0-255"},
      {ganzList({1, 300, -5}), "bytes.von_ganzen: Wert 300 ist außerhalb des Bereichs 0-255"},
      {ganzList({INT64_MIN}),
       "bytes.von_ganzen: Wert -9223372036854775808 ist außerhalb des Bereichs 0-255"},
      {registerList({TypedItem::komma(1.0)}), "bytes.von_ganzen: Element 0 ist nicht ganz"},
      {registerList({TypedItem::wahr(true)}), "bytes.von_ganzen: Element 0 ist nicht ganz"},
      {registerList({TypedItem::handle(text("a"))}), "bytes.von_ganzen: Element 0 ist nicht ganz"},
  };
  // Only the first bad element is named: {1, 300, -5} reports 300, never -5, and a non-integer
  // reports its index.
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_bytes_von_ganzen(c.list, 5, 6), 0u);
    EXPECT_EQ(takeError(), c.message);
  }
}

// All 256 byte values come back as integers in order; an empty result has kind listElemEmpty, not
// listElemGanz.
TEST(BytesList, ToIntegers) {
  uintptr_t l = tolvo_bytes_als_ganze(bytes(allBytes()));
  ASSERT_EQ(listLen(l), 256);
  EXPECT_EQ(listKind(l), static_cast<uint32_t>(listElemGanz));
  for (int64_t i = 0; i < 256; ++i) EXPECT_EQ(listObj(l)->dataPtr[i], static_cast<uint64_t>(i));
  uintptr_t empty = tolvo_bytes_als_ganze(0);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(listLen(empty), 0);
  EXPECT_EQ(listKind(empty), static_cast<uint32_t>(listElemEmpty));
  // And back again.
  EXPECT_EQ(str(tolvo_bytes_von_ganzen(l, 1, 1)), allBytes());
}

// Hex output is lowercase, and decoding takes both cases.
TEST(BytesHex, EncodesLowercaseAndDecodesBothCases) {
  EXPECT_EQ(str(tolvo_bytes_als_hex(bytes(std::string("\x00\x01\xAB\xFF", 4)))), "0001abff");
  EXPECT_EQ(str(tolvo_bytes_als_hex(0)), "");
  EXPECT_EQ(str(tolvo_bytes_aus_hex(text("ABcd"), 1, 1)), "\xAB\xCD");
  EXPECT_EQ(str(tolvo_bytes_aus_hex(text(""), 1, 1)), "");
  uintptr_t all = tolvo_bytes_als_hex(bytes(allBytes()));
  EXPECT_EQ(str(tolvo_bytes_aus_hex(all, 1, 1)), allBytes());
  EXPECT_EQ(takeError(), "");
}

// Lengths and positions count bytes: "äb" is 3 bytes since ä takes two, and a byte that is not
// UTF-8 is shown as a \xff escape.
TEST(BytesHex, Faults) {
  struct Case {
    const char *in, *message;
  } cases[] = {
      {"abc", "bytes.aus_hex: Hex-Eingabe muss gerade Länge haben, bekam 3 Zeichen"},
      {"äb", "bytes.aus_hex: Hex-Eingabe muss gerade Länge haben, bekam 3 Zeichen"},  // bytes, not
                                                                                      // characters
      {"zz", "bytes.aus_hex: ungültiges Hex: unerwartetes Zeichen \"z\" an Stelle 0"},
      {"0g", "bytes.aus_hex: ungültiges Hex: unerwartetes Zeichen \"g\" an Stelle 1"},
      {"00 1", "bytes.aus_hex: ungültiges Hex: unerwartetes Zeichen \" \" an Stelle 2"},
      {"00ä", "bytes.aus_hex: ungültiges Hex: unerwartetes Zeichen \"ä\" an Stelle 2"},
      {"0\xFF", "bytes.aus_hex: ungültiges Hex: unerwartetes Zeichen \"\\xff\" an Stelle 1"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_bytes_aus_hex(text(c.in), 2, 3), 0u) << c.in;
    EXPECT_EQ(takeError(), c.message);
  }
}

// Each missing byte of the last group becomes one '=': "f" gives "Zg==", "fo" gives "Zm8=".
TEST(BytesBase64, Rfc4648Vectors) {
  struct Case {
    const char *plain, *coded;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"hi", "aGk="}};
  for (const Case &c : cases) {
    EXPECT_EQ(str(tolvo_bytes_als_base64(bytes(c.plain))), c.coded);
    EXPECT_EQ(str(tolvo_bytes_aus_base64(text(c.coded), 1, 1)), c.plain);
  }
  // Every byte value and every tail length survives the round trip.
  for (size_t n = 0; n <= 256; n += 1) {
    std::string part = allBytes().substr(256 - n);
    EXPECT_EQ(str(tolvo_bytes_aus_base64(tolvo_bytes_als_base64(bytes(part)), 1, 1)), part) << n;
  }
  // 0xFB 0xFF splits into the 6-bit groups 62, 63 and 60, which the alphabet writes as '+', '/'
  // and '8', padded with one '='.
  EXPECT_EQ(str(tolvo_bytes_als_base64(bytes("\xFB\xFF"))), "+/8=");
  EXPECT_EQ(takeError(), "");
}

// CR and LF are skipped anywhere, even inside a group and after the padding.
TEST(BytesBase64, LineBreaksAreSkippedAnywhere) {
  for (const char *in : {"aG\r\nk=", "\naGk=", "aGk=\r\n", "a\rG\nk\r\n=", "aGk=\n\n\n"})
    EXPECT_EQ(str(tolvo_bytes_aus_base64(text(in), 1, 1)), "hi") << in;
  // Lines of 76 characters, as mail writes them.
  std::string plain(300, 'x'), coded = str(tolvo_bytes_als_base64(bytes(plain))), wrapped;
  // 300 bytes code to 400 characters, wrapped into five lines of 76 and one of 20, each ending in
  // CRLF.
  for (size_t i = 0; i < coded.size(); i += 76) wrapped += coded.substr(i, 76) + "\r\n";
  EXPECT_EQ(str(tolvo_bytes_aus_base64(text(wrapped), 1, 1)), plain);
  EXPECT_EQ(str(tolvo_bytes_aus_base64(text("\r\n"), 1, 1)), "");
  // A null input to either decoder gives an empty record, not 0.
  uintptr_t none = tolvo_bytes_aus_base64(0, 1, 1);
  ASSERT_NE(none, 0u);
  EXPECT_EQ(tolvo_bytes_länge(none), 0);
  EXPECT_EQ(tolvo_bytes_länge(tolvo_bytes_aus_hex(0, 1, 1)), 0);
  EXPECT_EQ(takeError(), "");
}

// Offsets count input bytes, line breaks included: "Zm9v\nYg=" ends incomplete at 8, and the '='
// after "\r\n" in "Zm9vYg==\r\n=" is at 10.
TEST(BytesBase64, FaultsNameTheFirstBadOffset) {
  struct Case {
    const char *in, *why;
  } cases[] = {
      {"aGk", "Eingabe endet unvollständig an Stelle 3"},
      {"aGk=a", "unerwartetes Zeichen \"a\" an Stelle 4"},  // data after the padding
      {"aGk=aGk=", "unerwartetes Zeichen \"a\" an Stelle 4"},
      {"a===", "unerwartetes Zeichen \"=\" an Stelle 1"},
      {"=aaa", "unerwartetes Zeichen \"=\" an Stelle 0"},
      {"aG=k", "unerwartetes Zeichen \"k\" an Stelle 3"},
      {"aGk*", "unerwartetes Zeichen \"*\" an Stelle 3"},
      {"aG k=", "unerwartetes Zeichen \" \" an Stelle 2"},
      {"Zm9v\nYg=", "Eingabe endet unvollständig an Stelle 8"},
      {"Zm9vä===", "unerwartetes Zeichen \"ä\" an Stelle 4"},
      {"Zm9vYg==\r\n=", "unerwartetes Zeichen \"=\" an Stelle 10"},
      // A group cut short by the end still names a misplaced padding first.
      {"=", "unerwartetes Zeichen \"=\" an Stelle 0"},
      {"==", "unerwartetes Zeichen \"=\" an Stelle 0"},
      {"a=", "unerwartetes Zeichen \"=\" an Stelle 1"},
      {"Zm9v\r\n=", "unerwartetes Zeichen \"=\" an Stelle 6"},
      {"Zm9va\n=", "unerwartetes Zeichen \"=\" an Stelle 6"},
      {"ab=", "Eingabe endet unvollständig an Stelle 3"},
      {"a", "Eingabe endet unvollständig an Stelle 1"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_bytes_aus_base64(text(c.in), 7, 8), 0u) << c.in;
    EXPECT_EQ(takeError(), std::string("bytes.aus_base64: ungültiges Base64: ") + c.why);
  }
}

// Negative indexes count from the end: -1 is the last byte (255) and -3 the first.
TEST(BytesRead, ByteAtCountsFromEitherEnd) {
  uintptr_t b = bytes("\x01\x02\xFF");
  EXPECT_EQ(tolvo_bytes_byte_bei(b, 0, 1, 1), 1);
  EXPECT_EQ(tolvo_bytes_byte_bei(b, -1, 1, 1), 255);
  EXPECT_EQ(tolvo_bytes_byte_bei(b, -3, 1, 1), 1);
  EXPECT_EQ(takeError(), "");
  struct Case {
    uintptr_t b;
    int64_t idx;
    const char *message;
  } cases[] = {
      {b, 3, "bytes.byte_bei: Index 3 außerhalb der Bytes der Länge 3"},
      {b, -4, "bytes.byte_bei: Index -4 außerhalb der Bytes der Länge 3"},
      {b, INT64_MIN, "bytes.byte_bei: Index -9223372036854775808 außerhalb der Bytes der Länge 3"},
      {bytes(""), 0, "bytes.byte_bei: Index 0 außerhalb leerer Bytes"},
      {0, -1, "bytes.byte_bei: Index -1 außerhalb leerer Bytes"},
  };
  // INT64_MIN does not wrap around, and empty and null bytes get their own message.
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_bytes_byte_bei(c.b, c.idx, 9, 2), 0);
    EXPECT_EQ(takeError(), c.message);
  }
}

// Positions are clamped and negative ones count from the end: on "abcdef", -2..99 becomes 4..6,
// giving "ef", and 0..-1 becomes 0..5, giving "abcde".
TEST(BytesRead, SliceEndIsExclusive) {
  uintptr_t b = bytes("abcdef");
  struct Case {
    int64_t start, end;
    const char *want;
  } cases[] = {{1, 3, "bc"},   {-2, 99, "ef"}, {2, 2, ""},      {0, -1, "abcde"},
               {-99, 2, "ab"}, {6, 6, ""},     {0, 6, "abcdef"}};
  for (const Case &c : cases) {
    uintptr_t got = tolvo_bytes_scheibe(b, c.start, c.end, 1, 1);
    EXPECT_EQ(str(got), c.want) << c.start << ".." << c.end;
    EXPECT_EQ(recordTag(got), static_cast<uint32_t>(tolvoTagBytes));
  }
  // Even the whole range gives a new record.
  EXPECT_NE(tolvo_bytes_scheibe(b, 0, 6, 1, 1), b);  // a copy, also of the whole
  EXPECT_EQ(takeError(), "");
  // The messages show the given numbers, yet 7..9 fails though 7 < 9, so the check compares
  // positions after clamping.
  struct Bad {
    int64_t start, end;
    const char *message;
  } bad[] = {{4, 2, "bytes.scheibe: start 4 > ende 2"},
             {7, 9, "bytes.scheibe: start 7 > ende 9"},
             {0, -10, "bytes.scheibe: start 0 > ende -10"}};
  for (const Bad &c : bad) {
    EXPECT_EQ(tolvo_bytes_scheibe(b, c.start, c.end, 4, 4), 0u);
    EXPECT_EQ(takeError(), c.message);
  }
}

// NUL bytes take part in the search, an empty needle is always contained, and null reads as empty
// on either side.
TEST(BytesRead, ContainsAndEquals) {
  uintptr_t b = bytes(std::string("a\0b\xFF", 4));
  EXPECT_EQ(tolvo_bytes_enthält(b, bytes(std::string("\0b", 2))), 1);
  EXPECT_EQ(tolvo_bytes_enthält(b, bytes("ba")), 0);
  EXPECT_EQ(tolvo_bytes_enthält(b, bytes("")), 1);
  EXPECT_EQ(tolvo_bytes_enthält(0, 0), 1);
  EXPECT_EQ(tolvo_bytes_enthält(0, bytes("a")), 0);
  EXPECT_EQ(tolvo_bytes_ist_gleich(0, bytes("")), 1);
  EXPECT_EQ(tolvo_bytes_ist_gleich(b, bytes(std::string("a\0b\xFF", 4))), 1);
  EXPECT_EQ(tolvo_bytes_ist_gleich(b, bytes(std::string("a\0b", 3))), 0);
  EXPECT_EQ(tolvo_bytes_ist_gleich(bytes("ab"), bytes("ac")), 0);
}

// The null element adds nothing, and the result is tagged as bytes.
TEST(BytesJoin, ConcatenatesInOrder) {
  uintptr_t l = registerList({TypedItem::handle(bytes("ab")), TypedItem::handle(0),
                              TypedItem::handle(bytes("\xFF")), TypedItem::handle(bytes("c"))});
  uintptr_t got = tolvo_bytes_verkettet(l);
  EXPECT_EQ(str(got),
            "ab\xFF"
            "c");
  EXPECT_EQ(recordTag(got), static_cast<uint32_t>(tolvoTagBytes));
  EXPECT_EQ(tolvo_bytes_länge(tolvo_bytes_verkettet(0)), 0);
  EXPECT_EQ(tolvo_bytes_länge(tolvo_bytes_verkettet(registerList(nullptr, 0))), 0);
  // Outside the contract, read as empty: other record kinds and lists of values.
  uintptr_t mixed = registerList({TypedItem::handle(bytes("x")), TypedItem::handle(text("text")),
                                  TypedItem::handle(ganzList({1}))});
  EXPECT_EQ(str(tolvo_bytes_verkettet(mixed)), "x");
  EXPECT_EQ(str(tolvo_bytes_verkettet(ganzList({104, 105}))), "");
  EXPECT_EQ(takeError(), "");
}

// Each claimed size overflows or outgrows memory before any byte is touched. With huge = 2^62 + 1,
// hex needs 2^63 + 2 characters, beyond INT64_MAX; 2^60 integers of 8 bytes make 2^63 bytes; two
// parts of INT64_MAX / 2 + 1 = 2^62 add up to 2^63.
TEST(BytesSize, ResultsBeyondMemoryRaiseBeforeAnythingIsRead) {
  int64_t huge = (int64_t{1} << 62) + 1;
  auto fake = [](int64_t n) { return fakeRecord(tolvoTagBytes, n); };
  struct Case {
    std::function<uintptr_t()> call;
    const char *message;
  } cases[] = {
      {[&] { return tolvo_bytes_als_hex(fake(huge)); }, "bytes.als_hex: Speicher erschöpft"},
      {[&] { return tolvo_bytes_als_hex(fake(INT64_MAX)); }, "bytes.als_hex: Speicher erschöpft"},
      {[&] { return tolvo_bytes_als_base64(fake(huge)); }, "bytes.als_base64: Speicher erschöpft"},
      {[&] { return tolvo_bytes_als_base64(fake(INT64_MAX)); },
       "bytes.als_base64: Speicher erschöpft"},
      {[&] { return tolvo_bytes_aus_hex(fakeRecord(tolvoTagText, int64_t{1} << 61), 1, 1); },
       "bytes.aus_hex: Speicher erschöpft"},
      {[&] { return tolvo_bytes_als_ganze(fake(int64_t{1} << 60)); },
       "bytes.als_ganze: Speicher erschöpft"},
      {[&] {
         return tolvo_bytes_verkettet(registerList({TypedItem::handle(fake(INT64_MAX / 2 + 1)),
                                                    TypedItem::handle(fake(INT64_MAX / 2 + 1))}));
       },
       "bytes.verkettet: Speicher erschöpft"},
      {[&] { return tolvo_bytes_scheibe(fake(int64_t{1} << 61), 0, -1, 1, 1); },
       "bytes.scheibe: Speicher erschöpft"},
  };
  for (const Case &c : cases) {
    // Every call must return 0 with its own message, which shows the size check came before any
    // read of the missing bytes.
    EXPECT_EQ(c.call(), 0u) << c.message;
    EXPECT_EQ(takeError(), c.message);
  }
}
