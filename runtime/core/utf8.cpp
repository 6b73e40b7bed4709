// Our own UTF-8 decoding (one U+FFFD per invalid byte) and grapheme counting via utf8proc.
#include <utf8proc.h>

#include "core/rt.h"

Utf8Char utf8Decode(std::string_view s, size_t i) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) return {c, 1, true};
  int len;
  int32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1, false};
  }
  if (i + len > n) return {0xFFFD, 1, false};
  for (int k = 1; k < len; ++k) {
    unsigned char b = p[i + k];
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1, false};
  return {cp, len, true};
}

void utf8Append(std::string &out, int32_t cp) {
  char b[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, reinterpret_cast<utf8proc_uint8_t *>(b));
  out.append(b, static_cast<size_t>(n));
}

int64_t graphemeCount(std::string_view s) {
  int64_t count = 0;
  utf8proc_int32_t state = 0;
  int32_t prev = -1;
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = utf8Decode(s, i);
    if (prev < 0 || utf8proc_grapheme_break_stateful(prev, c.cp, &state)) ++count;
    prev = c.cp;
    i += static_cast<size_t>(c.len);
  }
  return count;
}
