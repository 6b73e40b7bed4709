// Our own UTF-8 decoding (one U+FFFD per invalid byte), grapheme clusters, simple case
// mapping via utf8proc, White_Space and ASCII trims.
#include <utf8proc.h>

#include <algorithm>

#include "core/utf8.h"

void utf8Append(std::string &out, int32_t cp) {
  char b[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, reinterpret_cast<utf8proc_uint8_t *>(b));
  out.append(b, static_cast<size_t>(n));
}

namespace {
// Inline: it is the hot path of every length and every cluster walk.
inline bool clusterBreak(int32_t prev, int32_t cp, int32_t *state) {
  if (prev < 0x80 && cp < 0x80) {
    // No ASCII character extends a cluster; only CR LF stays together. A reset state is the
    // same as the state the segmenter would keep after an ASCII character.
    *state = 0;
    return !(prev == '\r' && cp == '\n');
  }
  return utf8proc_grapheme_break_stateful(prev, cp, state);
}
}  // namespace

int64_t graphemeCount(std::string_view s) {
  int64_t count = 0;
  int32_t prev = -1, state = 0;
  for (size_t i = 0, n = s.size(); i < n;) {
    if (prev < 0x80 && static_cast<unsigned char>(s[i]) < 0x80) {
      // A run of ASCII after ASCII or the start: a cluster a byte, but for the LF of CR LF.
      for (; i < n && static_cast<unsigned char>(s[i]) < 0x80; ++i) {
        if (prev != '\r' || s[i] != '\n') ++count;
        prev = static_cast<unsigned char>(s[i]);
      }
      state = 0;
      continue;
    }
    Utf8Char c = utf8Decode(s, i);
    if (prev < 0 || clusterBreak(prev, c.cp, &state)) ++count;
    prev = c.cp;
    i += static_cast<size_t>(c.len);
  }
  return count;
}

size_t GraphemeCursor::next() {
  size_t n = s_.size();
  if (pos_ >= n) return n;
  if (prev_ < 0) {
    Utf8Char c = utf8Decode(s_, pos_);
    prev_ = c.cp;
    curLen_ = c.len;
  }
  size_t i = pos_ + static_cast<size_t>(curLen_);
  while (i < n) {
    Utf8Char c = utf8Decode(s_, i);
    bool brk = clusterBreak(prev_, c.cp, &state_);
    prev_ = c.cp;
    if (brk) {
      pos_ = i;
      curLen_ = c.len;
      return pos_;
    }
    i += static_cast<size_t>(c.len);
  }
  pos_ = n;
  return n;
}

std::string utf8MapCase(std::string_view s, bool upper, SharpS sharpS) {
  std::string out;
  out.resize(s.size() + 8);
  size_t o = 0;
  const unsigned char from = upper ? 'a' : 'A';
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      // An ASCII run keeps its length, so it always fits where its bytes were.
      size_t end = i;
      while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) ++end;
      if (out.size() - o < end - i + 4) out.resize(std::max(out.size() * 2, o + end - i + 4));
      for (; i < end; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        out[o++] = static_cast<char>(static_cast<unsigned char>(b - from) < 26 ? b ^ 0x20 : b);
      }
      continue;
    }
    if (out.size() - o < 4) out.resize(out.size() * 2);
    Utf8Char c = utf8Decode(s, i);
    // utf8proc maps ß to ẞ, which Unicode's simple upper-case mapping does not.
    bool keepSharpS = c.cp == 0xDF && sharpS == SharpS::keep;
    int32_t m = upper ? (keepSharpS ? 0xDF : utf8proc_toupper(c.cp)) : utf8proc_tolower(c.cp);
    o +=
        static_cast<size_t>(utf8proc_encode_char(m, reinterpret_cast<utf8proc_uint8_t *>(&out[o])));
    i += static_cast<size_t>(c.len);
  }
  out.resize(o);
  return out;
}

bool utf8IsWhiteSpace(int32_t cp) {
  // The White_Space property (PropList.txt), which utf8proc does not expose.
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  if (cp < 0x85) return false;
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view utf8TrimWhiteSpace(std::string_view s, bool left, bool right) {
  size_t from = 0, to = s.size();
  if (left) {
    while (from < to) {
      Utf8Char c = utf8Decode(s, from);
      if (!utf8IsWhiteSpace(c.cp) || !c.valid) break;
      from += static_cast<size_t>(c.len);
    }
  }
  if (right) {
    while (to > from) {
      // Step back to the start of the last code point: at most 3 continuation bytes.
      size_t start = to - 1;
      while (start > from && to - start < 4 &&
             (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
      Utf8Char c = utf8Decode(s, start);
      if (!c.valid || start + static_cast<size_t>(c.len) != to || !utf8IsWhiteSpace(c.cp)) break;
      to = start;
    }
  }
  return s.substr(from, to - from);
}

std::string_view asciiTrim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
