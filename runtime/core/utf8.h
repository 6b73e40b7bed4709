// UTF-8 decoding and encoding, grapheme counting and case mapping (core/utf8.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes one code point at s[i]; an invalid byte gives U+FFFD with length 1.
struct Utf8Char {
  int32_t cp;
  int len;
  bool valid;
};
// Inline: it is the inner step of every text loop.
inline Utf8Char utf8Decode(std::string_view s, size_t i) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) return {c, 1, true};
  if (c >= 0xC2 && c <= 0xDF) {
    if (i + 1 < n && (p[i + 1] & 0xC0) == 0x80)
      return {((c & 0x1F) << 6) | (p[i + 1] & 0x3F), 2, true};
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (i + 2 < n) {
      unsigned char b1 = p[i + 1], b2 = p[i + 2];
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && !(c == 0xE0 && b1 < 0xA0) &&
          !(c == 0xED && b1 >= 0xA0))
        return {((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F), 3, true};
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (i + 3 < n) {
      unsigned char b1 = p[i + 1], b2 = p[i + 2], b3 = p[i + 3];
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80 &&
          !(c == 0xF0 && b1 < 0x90) && !(c == 0xF4 && b1 >= 0x90))
        return {((c & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F), 4,
                true};
    }
  }
  return {0xFFFD, 1, false};
}
void utf8Append(std::string &out, int32_t cp);
// Number of extended grapheme clusters.
int64_t graphemeCount(std::string_view s);
// Simple one-to-one case mapping of every code point; invalid bytes become U+FFFD.
std::string utf8MapCase(std::string_view s, bool upper);
