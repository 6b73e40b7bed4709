// Our own UTF-8 decoding (one U+FFFD per invalid byte), grapheme counting and simple case
// mapping via utf8proc.
#include <utf8proc.h>

#include "core/utf8.h"

void utf8Append(std::string &out, int32_t cp) {
  char b[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, reinterpret_cast<utf8proc_uint8_t *>(b));
  out.append(b, static_cast<size_t>(n));
}

int64_t graphemeCount(std::string_view s) {
  // This is the hot path of every length: ASCII pairs are decided without the segmenter. No
  // ASCII character extends a cluster; only CR LF stays together, and a reset state is the
  // same as the state the segmenter would keep after an ASCII character.
  int64_t count = 0;
  int32_t prev = -1, state = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  for (size_t i = 0, n = s.size(); i < n;) {
    if (p[i] < 0x80 && prev >= 0 && prev < 0x80) {
      count += !(prev == '\r' && p[i] == '\n');
      prev = p[i++];
      state = 0;
      continue;
    }
    Utf8Char c = utf8Decode(s, i);
    if (prev < 0 || utf8proc_grapheme_break_stateful(prev, c.cp, &state)) ++count;
    prev = c.cp;
    i += static_cast<size_t>(c.len);
  }
  return count;
}

std::string utf8MapCase(std::string_view s, bool upper) {
  std::string out;
  out.resize(s.size() + 8);
  size_t o = 0;
  for (size_t i = 0; i < s.size();) {
    if (out.size() - o < 4) out.resize(out.size() * 2);
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (upper && b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
      if (!upper && b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
      out[o++] = static_cast<char>(b);
      ++i;
      continue;
    }
    Utf8Char c = utf8Decode(s, i);
    // utf8proc maps ß to ẞ, which Unicode's simple upper-case mapping does not.
    int32_t m = upper ? (c.cp == 0xDF ? 0xDF : utf8proc_toupper(c.cp)) : utf8proc_tolower(c.cp);
    o +=
        static_cast<size_t>(utf8proc_encode_char(m, reinterpret_cast<utf8proc_uint8_t *>(&out[o])));
    i += static_cast<size_t>(c.len);
  }
  out.resize(o);
  return out;
}
