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
// Walks the extended grapheme clusters of a string; next() returns the byte offset where the
// next cluster starts (s.size() after the last one).
class GraphemeCursor {
 public:
  explicit GraphemeCursor(std::string_view s) : s_(s) {}
  bool done() const { return pos_ >= s_.size(); }
  size_t pos() const { return pos_; }
  size_t next();

 private:
  std::string_view s_;
  size_t pos_ = 0;
  int32_t prev_ = -1;  // code point at pos_ once read, -1 before the first
  int32_t state_ = 0;  // the segmenter's state
  int curLen_ = 0;     // byte length of the code point at pos_
};
// What ß becomes in upper case: the text functions keep it (Unicode's simple mapping has
// none), while shortcut keys take the capital sharp s.
enum class SharpS { keep, capital };
// Simple one-to-one case mapping of every code point; invalid bytes become U+FFFD.
std::string utf8MapCase(std::string_view s, bool upper, SharpS sharpS = SharpS::keep);
// The White_Space property.
bool utf8IsWhiteSpace(int32_t cp);
// Drops White_Space code points from the chosen ends; invalid bytes are no white space.
std::string_view utf8TrimWhiteSpace(std::string_view s, bool left = true, bool right = true);
// Drops ASCII white space (blank, tab, LF, VT, FF, CR) from both ends.
std::string_view asciiTrim(std::string_view s);
