// Hexadecimal and base64 encoders and decoders over plain buffers, and the sized result
// records the bytes and hash modules fill with them.
#include "text/kodierung.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/records.h"
#include "core/utf8.h"

namespace {
constexpr char hexDigits[] = "0123456789abcdef";
constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any value with a bit set in 0xF0 marks a bad digit, so hexDecode can test both digits of a pair
// with one OR.
constexpr uint8_t hexBad = 0xFF;
// Base64 symbol values 0..63; the rest mark what the slow path must look at.
constexpr uint8_t b64Pad = 64, b64Break = 65, b64Bad = 66;

// Maps each digit of either letter case to its value and every other byte to hexBad.
constexpr std::array<uint8_t, 256> hexTable = [] {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = hexBad;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) t['a' + i] = t['A' + i] = static_cast<uint8_t>(10 + i);
  return t;
}();

// Maps each symbol to 0..63, '=' to b64Pad, and CR and LF to b64Break. Every other byte, spaces
// included, maps to b64Bad. Every marker is 64 or above, so a single test against 64 finds any of
// them.
constexpr std::array<uint8_t, 256> base64Table = [] {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = b64Bad;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(base64Alphabet[i])] = static_cast<uint8_t>(i);
  t['='] = b64Pad;
  t['\r'] = t['\n'] = b64Break;
  return t;
}();

inline uint8_t b64(std::string_view in, size_t i) {
  return base64Table[static_cast<unsigned char>(in[i])];
}

// CR and LF each count one, so CR LF counts two. The memchr scans skip the counting loop for input
// without breaks.
int64_t countLineBreaks(std::string_view in) {
  if (in.empty() || (std::memchr(in.data(), '\n', in.size()) == nullptr &&
                     std::memchr(in.data(), '\r', in.size()) == nullptr))
    return 0;
  int64_t n = 0;
  for (char c : in) n += c == '\n' || c == '\r';
  return n;
}
}  // namespace

uintptr_t kodierungAlloc(uint32_t tag, int64_t n, char **out, const char *fn, int64_t line,
                         int64_t col) {
  uintptr_t h = 0;
  *out = nullptr;
  // Negative sizes, which callers pass for lengths that overflowed, and sizes above
  // maxRecordBytes() make nothing. Those sizes and a failed registration all raise out of memory
  // with fn's name, and *out then stays null.
  if (n >= 0 && n <= maxRecordBytes())
    h = tag == tolvoTagText ? registerStringUninit(n, out) : registerBytesUninit(n, out);
  if (h == 0) raiseErrorf(line, col, "{}: Speicher erschöpft", fn);
  return h;
}

uintptr_t kodierungCopy(uint32_t tag, std::string_view s, const char *fn, int64_t line,
                        int64_t col) {
  char *out;
  uintptr_t h = kodierungAlloc(tag, static_cast<int64_t>(s.size()), &out, fn, line, col);
  // An empty s makes an empty record and copies nothing, so its data pointer is never used.
  if (h != 0 && !s.empty()) std::memcpy(out, s.data(), s.size());
  return h;
}

uintptr_t kodierungAlsHex(uintptr_t h, const char *fn) {
  std::string_view in = lookupBytes(h);
  char *out;
  // The size is twice the input length, or -1 when doubling would overflow, and kodierungAlloc
  // refuses -1.
  int64_t n =
      in.size() <= static_cast<size_t>(INT64_MAX / 2) ? static_cast<int64_t>(in.size()) * 2 : -1;
  uintptr_t r = kodierungAlloc(tolvoTagText, n, &out, fn, 0, 0);
  if (r == 0) return 0;
  hexEncode(in, out);
  // Keeps the input record reachable until in has been read.
  keepReachable(h);
  return r;
}

uintptr_t kodierungAlsBase64(uintptr_t h, const char *fn) {
  std::string_view in = lookupBytes(h);
  char *out;
  uintptr_t r = kodierungAlloc(tolvoTagText, base64EncodedSize(static_cast<int64_t>(in.size())),
                               &out, fn, 0, 0);
  if (r == 0) return 0;
  base64Encode(in, out);
  keepReachable(h);
  return r;
}

uintptr_t kodierungAusHex(uint32_t tag, uintptr_t h, const char *fn, int64_t line, int64_t col) {
  std::string_view in = lookupString(h);
  // An odd length raises before anything is made, so hexDecode never meets a lone last digit.
  if (in.size() % 2 != 0) {
    raiseErrorf(line, col, "{}: Hex-Eingabe muss gerade Länge haben, bekam {} Zeichen", fn,
                in.size());
    return 0;
  }
  char *out;
  uintptr_t r = kodierungAlloc(tag, static_cast<int64_t>(in.size() / 2), &out, fn, line, col);
  if (r == 0) return 0;
  int64_t bad = hexDecode(in, out);
  keepReachable(h);
  // On a bad digit the record just made is dropped, and 0 is returned after raising with the
  // digit's position: "4g" reports position 1.
  if (bad < 0) return r;
  raiseErrorf(line, col, "{}: ungültiges Hex: {}", fn, kodierungFault(in, bad));
  return 0;
}

uintptr_t kodierungAusBase64(uint32_t tag, uintptr_t h, const char *fn, int64_t line, int64_t col) {
  std::string_view in = lookupString(h);
  // The size leaves out line breaks and trailing padding, and base64Decode is held to it through
  // cap.
  int64_t size = base64DecodedSize(in);
  char *out;
  uintptr_t r = kodierungAlloc(tag, size, &out, fn, line, col);
  if (r == 0) return 0;
  int64_t bad = base64Decode(in, out, size);
  keepReachable(h);
  if (bad < 0) return r;
  raiseErrorf(line, col, "{}: ungültiges Base64: {}", fn, kodierungFault(in, bad));
  return 0;
}

// ---- Hexadecimal ----------------------------------------------------------------------------

void hexEncode(std::string_view in, char *out) {
  // Each byte becomes two lowercase digits, high nibble first, so 0xA7 gives "a7". out must hold 2
  // * in.size() bytes.
  for (unsigned char c : in) {
    *out++ = hexDigits[c >> 4];
    *out++ = hexDigits[c & 15];
  }
}

int64_t hexDecode(std::string_view in, char *out) {
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    uint8_t hi = hexTable[static_cast<unsigned char>(in[i])];
    uint8_t lo = hexTable[static_cast<unsigned char>(in[i + 1])];
    // Returns the offset of the first bad digit of the pair: "4g" gives 1 and "g4" gives 0.
    // Otherwise both values are below 16 and combine into one byte.
    if ((hi | lo) & 0xF0) return static_cast<int64_t>(hi == hexBad ? i : i + 1);
    *out++ = static_cast<char>(hi << 4 | lo);
  }
  return -1;
}

// ---- Base64 ---------------------------------------------------------------------------------

int64_t base64EncodedSize(int64_t n) {
  // Refuses negative sizes and sizes whose encoded length would overflow.
  if (n < 0 || n / 3 >= INT64_MAX / 4 - 1) return -1;
  // Every started group of three bytes takes four symbols: 0 gives 0, 3 gives 4 and 4 gives 8.
  return (n + 2) / 3 * 4;
}

void base64Encode(std::string_view in, char *out) {
  const auto *p = reinterpret_cast<const unsigned char *>(in.data());
  size_t n = in.size(), i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    out[0] = base64Alphabet[v >> 18];
    out[1] = base64Alphabet[(v >> 12) & 63];
    out[2] = base64Alphabet[(v >> 6) & 63];
    out[3] = base64Alphabet[v & 63];
    out += 4;
  }
  // One byte left gives two symbols and "==", and two bytes left give three symbols and "=": "M"
  // encodes as "TQ==" and "Ma" as "TWE=".
  if (i < n) {
    uint32_t v = uint32_t{p[i]} << 16 | (i + 1 < n ? uint32_t{p[i + 1]} << 8 : 0);
    out[0] = base64Alphabet[v >> 18];
    out[1] = base64Alphabet[(v >> 12) & 63];
    out[2] = i + 1 < n ? base64Alphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

int64_t base64DecodedSize(std::string_view in) {
  // For "QUJD\nRA==" there are 9 bytes and one break, giving 8 symbols and 6 bytes before padding.
  // Two pads then leave 4.
  int64_t symbols = static_cast<int64_t>(in.size()) - countLineBreaks(in);
  int64_t size = symbols / 4 * 3;
  // When the symbol count is not a multiple of four, only the whole groups' size is returned, and
  // the decoder reports the input as ending incomplete unless it meets a bad byte first.
  if (symbols == 0 || symbols % 4 != 0) return size;
  // Padding can only stand in the last two symbols.
  int pads = 0;
  // Walks back from the end over line breaks, counting at most two pads and stopping at the first
  // other symbol.
  for (size_t i = in.size(); i > 0 && pads < 2;) {
    uint8_t t = b64(in, --i);
    if (t == b64Break) continue;
    if (t != b64Pad) break;
    ++pads;
  }
  return size - pads;
}

int64_t base64Decode(std::string_view in, char *out, int64_t cap) {
  size_t n = in.size(), i = 0;
  int64_t o = 0;
  for (;;) {
    // Groups of four plain symbols, the common case.
    while (i + 4 <= n && o + 3 <= cap) {
      uint32_t a = b64(in, i), b = b64(in, i + 1), c = b64(in, i + 2), d = b64(in, i + 3);
      if ((a | b | c | d) >= 64) break;
      uint32_t v = a << 18 | b << 12 | c << 6 | d;
      out[o] = static_cast<char>(v >> 16);
      out[o + 1] = static_cast<char>(v >> 8);
      out[o + 2] = static_cast<char>(v);
      o += 3;
      i += 4;
    }
    // One group gathered across line breaks, with padding and faults.
    uint8_t q[4];
    size_t at[4];
    int k = 0;
    // Gathers the next four symbols, skipping line breaks and keeping each symbol's offset for
    // fault reports. A bad byte returns its offset at once.
    while (k < 4 && i < n) {
      uint8_t t = b64(in, i);
      if (t == b64Bad) return static_cast<int64_t>(i);
      if (t != b64Break) {
        q[k] = t;
        at[k++] = i;
      }
      ++i;
    }
    // When no symbols are left, all input has been used, and -1 signals success.
    if (k == 0) return -1;
    // Padding in the first two places is wrong whatever follows, also in a group cut short.
    for (int j = 0; j < std::min(k, 2); ++j)
      if (q[j] == b64Pad) return static_cast<int64_t>(at[j]);
    // A group cut short by the end of input returns n, which kodierungFault reports as input that
    // ends incomplete.
    if (k < 4) return static_cast<int64_t>(n);
    // Padding in the third place needs padding in the fourth, so "QQ=A" fails at the A.
    if (q[2] == b64Pad && q[3] != b64Pad) return static_cast<int64_t>(at[3]);
    // Two pads give one byte, one pad gives two, and none gives three. "TQ==" takes 19 and 16, and
    // v >> 16 gives 0x4D.
    int bytes = q[2] == b64Pad ? 1 : q[3] == b64Pad ? 2 : 3;
    // Keeps the writes within the cap the record was made with, and reports a group that would
    // pass it at the group's first symbol.
    if (o + bytes > cap) return static_cast<int64_t>(at[0]);
    uint32_t v = uint32_t{q[0]} << 18 | uint32_t{q[1]} << 12 |
                 uint32_t{bytes > 1 ? q[2] : 0u} << 6 | (bytes > 2 ? q[3] : 0u);
    for (int j = 0; j < bytes; ++j) out[o++] = static_cast<char>(v >> (16 - 8 * j));
    if (bytes < 3) {
      // Padding ends the data: only line breaks may follow.
      for (; i < n; ++i)
        if (b64(in, i) != b64Break) return static_cast<int64_t>(i);
      return -1;
    }
  }
}

// An offset outside the input, such as the n that base64Decode returns for a group cut short,
// reports the input as ending at its length. Otherwise the whole UTF-8 character at the offset is
// quoted.
std::string kodierungFault(std::string_view in, int64_t at) {
  if (at < 0 || static_cast<size_t>(at) >= in.size())
    return fmt::format("Eingabe endet unvollständig an Stelle {}", in.size());
  size_t i = static_cast<size_t>(at);
  return fmt::format("unerwartetes Zeichen {} an Stelle {}",
                     quoteText(in.substr(i, utf8Decode(in, i).len)), at);
}
