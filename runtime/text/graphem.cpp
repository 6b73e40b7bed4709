// Grapheme clusters, NFC, UTF-8 validity and line splitting over plain strings.
#include "text/graphem.h"

#include "core/listmap.h"
#include "core/records.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <utf8proc.h>

// Starts with 0 and adds the end offset of each cluster the cursor passes, so "ab" gives {0, 1, 2}
// and "" gives {0}. Cluster k spans b[k]..b[k+1].
std::vector<size_t> textGraphemeBounds(std::string_view s) {
  std::vector<size_t> b;
  b.push_back(0);
  GraphemeCursor cur(s);
  while (!cur.done()) b.push_back(cur.next());
  return b;
}

// The views point into s, so they are valid only while the bytes behind s live.
std::vector<std::string_view> textGraphemes(std::string_view s) {
  std::vector<std::string_view> out;
  GraphemeCursor cur(s);
  while (!cur.done()) {
    size_t start = cur.pos();
    size_t end = cur.next();
    out.push_back(s.substr(start, end - start));
  }
  return out;
}

bool textGraphemeAt(std::string_view s, int64_t idx, std::string_view *out) {
  *out = {};
  if (idx < 0) return false;
  // Walks from the start on each call, so the cost grows with idx. An idx at or past the count
  // ends the walk, giving false and an empty out.
  GraphemeCursor cur(s);
  for (int64_t k = 0; !cur.done(); ++k) {
    size_t start = cur.pos();
    size_t end = cur.next();
    if (k == idx) {
      *out = s.substr(start, end - start);
      return true;
    }
  }
  return false;
}

bool textGraphemeSlice(std::string_view s, int64_t start, int64_t end, std::string_view *out) {
  *out = {};
  if (start < 0 || end < start) return false;
  GraphemeCursor cur(s);
  // from starts at s.size(), so a start past the last cluster leaves out empty while true is still
  // returned.
  size_t from = s.size();
  for (int64_t k = 0; !cur.done(); ++k) {
    size_t b = cur.pos();
    size_t e = cur.next();
    if (k == start) from = b;
    // end is inclusive, so out runs to the end of cluster end. For "abc", (0, 1) gives "ab", and
    // (1, 5) gives "bc" through the line after the loop.
    if (k == end) {
      *out = s.substr(from, e - from);
      return true;
    }
  }
  *out = s.substr(from);  // the clusters ran out before end
  return true;
}

int64_t textByteIndexToGraphemeIndex(std::string_view s, int64_t byteOffset) {
  if (byteOffset <= 0) return 0;
  // Over an ASCII prefix the clusters started before the offset are the prefix's own.
  std::string_view prefix = s.substr(0, static_cast<size_t>(byteOffset));
  // substr clamps the prefix to s's length. For an all-ASCII prefix the answer is its cluster
  // count, so a cluster begun inside the prefix counts: "\r\n" with offset 1 gives 1.
  if (std::all_of(prefix.begin(), prefix.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return graphemeCount(prefix);
  int64_t k = 0;
  GraphemeCursor cur(s);
  while (!cur.done()) {
    // next() returns the byte end of the cluster just passed, and counting stops at the first
    // cluster that reaches byteOffset. For "é" as two bytes followed by "x", offsets 1 and 2 give
    // 1 and offset 3 gives 2. Past the end, the full count comes back.
    size_t covered = cur.next();
    ++k;
    if (static_cast<int64_t>(covered) >= byteOffset) break;
  }
  return k;
}

// ---- NFC ------------------------------------------------------------------------------------

bool textNfcTrivially(std::string_view s) {
  // Every byte below 0xCC: only code points below U+0300, none of which decomposes or combines.
  // Blocks of 32 without an early exit inside, so that the compiler can vectorise the test.
  size_t i = 0, n = s.size();
  for (; i + 32 <= n; i += 32) {
    bool high = false;
    for (size_t k = 0; k < 32; ++k) high |= static_cast<unsigned char>(s[i + k]) >= 0xCC;
    if (high) return false;
  }
  // The last n % 32 bytes are checked one at a time.
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0xCC) return false;
  return true;
}

namespace {
void nfcAppendRun(std::string &out, std::string_view run) {
  if (run.empty()) return;
  // A run with no byte at or above 0xCC is copied unchanged without calling utf8proc.
  if (textNfcTrivially(run)) {
    out.append(run);
    return;
  }
  utf8proc_uint8_t *dst = nullptr;
  // UTF8PROC_STABLE with UTF8PROC_COMPOSE gives NFC. utf8proc_map allocates dst with malloc, which
  // is why std::free releases it after either branch.
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(run.data()),
                   static_cast<utf8proc_ssize_t>(run.size()), &dst,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) {
    out.append(run);  // cannot happen for a valid run; keep the bytes rather than lose them
  } else {
    out.append(reinterpret_cast<const char *>(dst), static_cast<size_t>(n));
  }
  std::free(dst);
}
}  // namespace

std::string textNfc(std::string_view s) {
  std::string out;
  // A trivially normal text is copied whole without being decoded.
  if (textNfcTrivially(s)) return std::string(s);
  out.reserve(s.size());
  size_t runStart = 0;
  // Splits s at each byte that utf8Decode rejects. The valid run before that byte is normalised,
  // the byte is copied as it is, and the next run begins after it.
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = utf8Decode(s, i);
    if (!c.valid) {
      nfcAppendRun(out, s.substr(runStart, i - runStart));
      out.push_back(s[i]);
      runStart = i + 1;
    }
    i += static_cast<size_t>(c.len);
  }
  // Normalises the run after the last rejected byte, which is all of s when no byte was rejected.
  nfcAppendRun(out, s.substr(runStart));
  return out;
}

// ---- Trims ----------------------------------------------------------------------------------

std::string_view trimGraphemesSide(std::string_view s, const std::vector<std::string_view> &set,
                                   bool fromLeft) {
  // An empty set or an empty s returns s unchanged.
  if (set.empty() || s.empty()) return s;
  std::vector<size_t> b = textGraphemeBounds(s);
  // b has one entry more than there are clusters, so hi starts at the cluster count.
  size_t lo = 0, hi = b.size() - 1;  // clusters lo..hi-1 remain
  // Matches by bytes only, so a cluster in another normal form than the set's entry is not
  // trimmed.
  auto inSet = [&](size_t k) {
    std::string_view g = s.substr(b[k], b[k + 1] - b[k]);
    for (std::string_view e : set)
      if (e == g) return true;
    return false;
  };
  // Only one end is trimmed per call: s = "xxab" with set {"x"} gives "ab" from the left. When
  // every cluster is in the set, the result is empty.
  if (fromLeft) {
    while (lo < hi && inSet(lo)) ++lo;
  } else {
    while (hi > lo && inSet(hi - 1)) --hi;
  }
  return s.substr(b[lo], b[hi] - b[lo]);
}

// ---- UTF-8 and lines ------------------------------------------------------------------------

bool textValidUtf8(std::string_view s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const unsigned char *e = p + s.size();
  constexpr uint64_t high = 0x8080808080808080ULL;
  while (p < e) {
    if (*p < 0x80) {
      // Plain ASCII goes 32 bytes a step: most text is mostly ASCII.
      while (e - p >= 32) {
        uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        std::memcpy(&c, p + 16, 8);
        std::memcpy(&d, p + 24, 8);
        // A byte of 0x80 or above in any of the four words ends the fast path, and the byte loop
        // below then finds it.
        if (((a | b | c | d) & high) != 0) break;
        p += 32;
      }
      while (p < e && *p < 0x80) ++p;
      continue;
    }
    // The same rules as utf8Decode: no overlong forms, no surrogates, nothing past U+10FFFF.
    unsigned c = *p;
    size_t left = static_cast<size_t>(e - p);
    // C0 and C1 never lead a sequence, since every two-byte form they start is overlong.
    if (c >= 0xC2 && c <= 0xDF) {
      if (left < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (left < 3) return false;
      unsigned b1 = p[1];
      // After E0 the second byte must be A0 or above, since lower values are overlong. After ED it
      // must be below A0, since A0 and above encode the surrogates U+D800..U+DFFF.
      if ((b1 & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (c == 0xE0 && b1 < 0xA0) ||
          (c == 0xED && b1 >= 0xA0))
        return false;
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (left < 4) return false;
      unsigned b1 = p[1];
      // After F0 the second byte must be 90 or above, and after F4 it must be below 90, so
      // U+10000..U+10FFFF pass and nothing above them does.
      if ((b1 & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80 ||
          (c == 0xF0 && b1 < 0x90) || (c == 0xF4 && b1 >= 0x90))
        return false;
      p += 4;
    } else {
      // Continuation bytes 80..BF in lead position, and the bytes F5..FF, are rejected here.
      return false;
    }
  }
  return true;
}

size_t textAppendEndedLines(uintptr_t list, std::string_view piece) {
  size_t start = 0;
  for (;;) {
    const void *hit = std::memchr(piece.data() + start, '\n', piece.size() - start);
    // Returns how many bytes ended in an LF. That is 0 when the piece holds no LF.
    if (hit == nullptr) return start;
    size_t lf = static_cast<size_t>(static_cast<const char *>(hit) - piece.data());
    // For "a\r\nb\nc" the lines "a" and "b" are appended and 5 is returned, leaving "c". An LF
    // right at start gives an empty line.
    size_t end = lf > start && piece[lf - 1] == '\r' ? lf - 1 : lf;  // CR LF reads as LF
    listAppendSlot(list, listElemHandle, registerString(piece.substr(start, end - start)));
    start = lf + 1;
  }
}
