// Printing and to-text of scalar values, and the shared text forms: the print, shortest and
// display forms of doubles, the quoted form of texts, and the byte-string and time forms.
#include <charconv>
#include <cmath>
#include <cstring>

#include <utf8proc.h>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fdio.h"
#include "core/init.h"
#include "core/kalender.h"
#include "core/records.h"
#include "core/utf8.h"
#include "tolvo/core.h"

namespace {
const char hexDigits[] = "0123456789abcdef";

// Integral with the bound excluded (print form) or included (display form).
bool kommaIsIntegral(double x, bool boundIncluded, int64_t *out) {
  // Below this bound the cast to int64_t is defined. The print form leaves 9.2e18 itself to the
  // shortest form ("9.2e+18"), while the display form includes it and writes
  // "9200000000000000000.0".
  const double bound = 9.2e18;
  bool inside = boundIncluded ? (x >= -bound && x <= bound) : (x > -bound && x < bound);
  if (!inside) return false;
  int64_t i = static_cast<int64_t>(x);
  // A cast that does not come back unchanged means a fraction: 2.5 casts to 2, and 2.0 != 2.5, so
  // the shortest form is used instead.
  if (static_cast<double>(i) != x) return false;
  *out = i;
  return true;
}

// Writes the print or display form into buf (at least 48 bytes); returns its length.
int kommaFormTo(char *buf, double x, bool boundIncluded) {
  if (std::isnan(x)) return static_cast<int>(std::strlen(std::strcpy(buf, "NaN")));
  // Only +Inf is greater than DBL_MAX, and only -Inf is below -DBL_MAX.
  if (x > __DBL_MAX__) return static_cast<int>(std::strlen(std::strcpy(buf, "+Inf")));
  if (x < -__DBL_MAX__) return static_cast<int>(std::strlen(std::strcpy(buf, "-Inf")));
  int64_t i;
  if (kommaIsIntegral(x, boundIncluded, &i)) {
    // Integral values get their integer digits and then ".0": 3.0 becomes "3.0", and -0.0 casts to
    // 0 and becomes "0.0". An int64 needs at most 20 bytes, so 24 is enough.
    char *e = std::to_chars(buf, buf + 24, i).ptr;
    e[0] = '.';
    e[1] = '0';
    return static_cast<int>(e + 2 - buf);
  }
  return formatKommaShortestTo(buf, x);
}

std::string kommaForm(double x, bool boundIncluded) {
  char buf[48];
  int n = kommaFormTo(buf, x, boundIncluded);
  return std::string(buf, static_cast<size_t>(n));
}

std::string antwortForm(uintptr_t h) {
  // A null handle gives this fixed placeholder and does no lookup.
  if (h == 0) return "antwort(?, ? bytes, ?ms)";
  const antwortPayload *a = lookupAntwort(h);
  // A response without a bytes handle counts as 0 bytes.
  int64_t n =
      a->bytesHandle == 0 ? 0 : reinterpret_cast<const tolvoBytesObj *>(a->bytesHandle)->len;
  return fmt::format("antwort({}, {} bytes, {}ms)", a->status, n, a->dauerMs);
}
}  // namespace

int formatKommaShortestTo(char *buf, double x) {
  if (std::isnan(x)) return static_cast<int>(std::strlen(std::strcpy(buf, "NaN")));
  if (std::isinf(x))
    return static_cast<int>(std::strlen(std::strcpy(buf, x > 0 ? "+Inf" : "-Inf")));
  // Shortest round-trip digits in scientific form, then laid out the way %g would.
  char sci[40];
  // Scientific to_chars without a precision gives the shortest digits that round-trip, for example
  // 1234.5 gives "1.2345e+03" and -0.0 gives "-0e+00".
  auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  *res.ptr = '\0';
  char *p = sci;
  char *o = buf;
  if (*p == '-') *o++ = *p++;
  char digits[24] = {};  // to_chars always gives a digit; this quiets a false warning
  int nd = 0;
  // The mantissa digits are gathered without the dot. A shortest double has at most 17 of them,
  // which fits in 24.
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  int e = std::atoi(p + 1);
  // Exponents from -4 to 5 are laid out in fixed form, as %g does with its default precision of 6.
  // For example 1234.5 (e=3) gives "1234" then ".5", and 1e5 is padded to "100000".
  if (e >= -4 && e <= 5) {
    if (e < 0) {
      *o++ = '0';
      *o++ = '.';
      // For 1.2e-04, -e-1 = 3 zeros follow "0.", which gives "0.00012".
      for (int k = 0; k < -e - 1; ++k) *o++ = '0';
      for (int k = 0; k < nd; ++k) *o++ = digits[k];
    } else {
      for (int k = 0; k <= e; ++k) *o++ = k < nd ? digits[k] : '0';
      if (nd > e + 1) {
        *o++ = '.';
        for (int k = e + 1; k < nd; ++k) *o++ = digits[k];
      }
    }
  } else {
    *o++ = digits[0];
    if (nd > 1) {
      *o++ = '.';
      for (int k = 1; k < nd; ++k) *o++ = digits[k];
    }
    *o++ = 'e';
    *o++ = e < 0 ? '-' : '+';
    int ae = e < 0 ? -e : e;
    // The exponent gets at least two digits: 1e6 gives "1e+06" and 1e-7 gives "1e-07". At most 3
    // digits (308) are written.
    if (ae < 10) *o++ = '0';
    o = std::to_chars(o, o + 4, ae).ptr;
  }
  *o = '\0';
  return static_cast<int>(o - buf);
}

std::string formatKommaShortest(double x) {
  char buf[48];
  int n = formatKommaShortestTo(buf, x);
  return std::string(buf, static_cast<size_t>(n));
}

// Print form: the ±9.2e18 bound is excluded. The display form below includes it.
std::string formatKommaElement(double x) { return kommaForm(x, false); }
std::string formatKommaForDisplay(double x) { return kommaForm(x, true); }

void appendQuoted(std::string &out, std::string_view s) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = utf8Decode(s, i);
    // An invalid byte is escaped as \xNN and only that one byte is skipped, so decoding picks up
    // again at the next byte.
    if (!c.valid) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out.push_back(hexDigits[b >> 4]);
      out.push_back(hexDigits[b & 15]);
      i += 1;
      continue;
    }
    int32_t cp = c.cp;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x07:
        out += "\\a";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0D:
        out += "\\r";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0B:
        out += "\\v";
        break;
      default: {
        // Visible ASCII other than space needs no category lookup. The quote and the backslash are
        // already handled by the cases above.
        if (cp > 0x20 && cp < 0x7F) {  // every visible ASCII character, without the Unicode data
          out.push_back(static_cast<char>(cp));
          break;
        }
        utf8proc_category_t cat = utf8proc_category(cp);
        // Printable here means space or utf8proc's letter, mark, number, punctuation and symbol
        // categories. Other separators, controls, format and private-use characters and unassigned
        // code points are escaped.
        bool printable = cp == ' ' || (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO);
        if (printable && cp != 0x7F) {
          // A printable character keeps its original UTF-8 bytes.
          out.append(s.data() + i, static_cast<size_t>(c.len));
        } else if (cp < 0x20 || cp == 0x7F) {
          out += fmt::format("\\x{:02x}", cp);
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", cp);
        } else {
          out += fmt::format("\\U{:08x}", cp);
        }
      }
    }
    i += static_cast<size_t>(c.len);
  }
  out.push_back('"');
}

std::string quoteText(std::string_view s) {
  std::string out;
  // Room for the two quotes only. Escapes can still grow the string past this.
  out.reserve(s.size() + 2);
  appendQuoted(out, s);
  return out;
}

std::string formatBytesForDisplay(std::string_view b) {
  std::string out = "bytes(";
  // At most the first 16 bytes are shown in hex. A 20-byte value gives 32 hex digits and then "…
  // 20 bytes", which is the full length.
  size_t shown = b.size() <= 16 ? b.size() : 16;
  for (size_t i = 0; i < shown; ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    out.push_back(hexDigits[c >> 4]);
    out.push_back(hexDigits[c & 15]);
  }
  if (b.size() > 16) out += fmt::format("… {} bytes", b.size());
  out.push_back(')');
  return out;
}

std::string formatZeit(uintptr_t h) {
  ZeitInstant t = lookupZeit(h);
  ZeitFelder f = zeitFelder(t);
  // A negative year is written as a minus sign and at least four digits: -44 gives "-0044".
  std::string out = f.year < 0 ? fmt::format("-{:04}", -f.year) : fmt::format("{:04}", f.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", f.month, f.day, f.hour, f.minute, f.second);
  // A UTC instant, or an offset of zero, is written with "Z".
  int32_t off = t.utc ? 0 : t.offsetSeconds;
  if (off == 0) {
    out.push_back('Z');
  } else {
    int32_t a = off < 0 ? -off : off;
    // The offset's seconds are dropped: -5400 s gives a=5400, hours 1 and minutes 90 % 60 = 30, so
    // "-01:30".
    out += fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', a / 3600, a / 60 % 60);
  }
  return out;
}

void writeAllFd(int fd, std::string_view s) { (void)fdWriteAll(fd, s); }

void printLine(std::string_view s) {
  char small[256];
  // A line shorter than 256 bytes is copied with its newline into the stack buffer, so that it
  // goes out as one write without allocating. An empty view may have a null data pointer, so
  // memcpy is skipped.
  if (s.size() < sizeof small) {
    if (!s.empty()) std::memcpy(small, s.data(), s.size());
    small[s.size()] = '\n';
    writeAllFd(1, {small, s.size() + 1});
    return;
  }
  // A longer line is built in a string so that it still goes out as one write.
  std::string line;
  line.reserve(s.size() + 1);
  line.append(s);
  line.push_back('\n');
  writeAllFd(1, line);
}

// ---- Exports ------------------------------------------------------------------------------

extern "C" int64_t tolvo_sag_int(int64_t x) {
  rtEnter();
  char buf[24];
  // The end is buf+23 so that the newline has room. A number takes at most 20 bytes.
  auto r = std::to_chars(buf, buf + 23, x);
  *r.ptr = '\n';
  writeAllFd(1, {buf, static_cast<size_t>(r.ptr - buf + 1)});
  return 0;
}

extern "C" void tolvo_sag_bool(int8_t b) {
  rtEnter();
  printLine(b ? "wahr" : "falsch");
}

extern "C" void tolvo_sag_komma(double x) {
  rtEnter();
  // 48 bytes for the form, plus 1 for the newline.
  char buf[49];
  int n = kommaFormTo(buf, x, false);
  buf[n] = '\n';
  writeAllFd(1, {buf, static_cast<size_t>(n + 1)});
}

extern "C" void tolvo_sag_text(uintptr_t h) {
  rtEnter();
  // Text is printed as it is, without quotes.
  printLine(lookupString(h));
}

extern "C" void tolvo_sag_bytes(uintptr_t h) {
  rtEnter();
  printLine(formatBytesForDisplay(lookupBytes(h)));
}

extern "C" void tolvo_sag_zeit(uintptr_t h) {
  rtEnter();
  printLine(formatZeit(h));
}

extern "C" void tolvo_sag_antwort(uintptr_t h) {
  rtEnter();
  printLine(antwortForm(h));
}

extern "C" void tolvo_sag_nichts(void) {
  rtEnter();
  printLine("nichts");
}

extern "C" uintptr_t tolvo_text_ganz(int64_t v) {
  rtEnter();
  char buf[24];
  auto r = std::to_chars(buf, buf + 24, v);
  return registerString({buf, static_cast<size_t>(r.ptr - buf)});
}

extern "C" uintptr_t tolvo_text_bool(int8_t v) {
  rtEnter();
  return registerString(v ? "wahr" : "falsch");
}

extern "C" uintptr_t tolvo_text_komma(double v) {
  rtEnter();
  char buf[48];
  // The same print form that tolvo_sag_komma writes, without the newline.
  int n = kommaFormTo(buf, v, false);
  return registerString({buf, static_cast<size_t>(n)});
}

extern "C" uintptr_t tolvo_text_bytes(uintptr_t h) {
  rtEnter();
  return registerString(formatBytesForDisplay(lookupBytes(h)));
}

extern "C" uintptr_t tolvo_text_zeit(uintptr_t h) {
  rtEnter();
  return registerString(formatZeit(h));
}
