// The date pattern language. Both directions walk the pattern by code points; at every
// position the first token of the table that matches wins, and the table lists longer tokens
// first, so "Monatsname" is never read as "Mo" + "natsname" and "MM" never as "M" + "M".
#include "zeit/muster.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/utf8.h"

namespace {
// Index 0 is empty, so that month 1 and ISO weekday 1 (Monday) are index 1.
constexpr std::array<std::string_view, 13> monatVoll = {
    "",     "Januar", "Februar",   "März",    "April",    "Mai",     "Juni",
    "Juli", "August", "September", "Oktober", "November", "Dezember"};
constexpr std::array<std::string_view, 13> monatKurz = {
    "", "Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
constexpr std::array<std::string_view, 8> wochentagVoll = {
    "", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
constexpr std::array<std::string_view, 8> wochentagKurz = {"",   "Mo", "Di", "Mi",
                                                           "Do", "Fr", "Sa", "So"};

// The ten tokens in table order: longest first (a stable sort by code point count leaves the
// listed order as it is). All are ASCII, so matching bytes is matching code points.
enum Token { tMonatsname, tWochentag, tJJJJ, tWo, tMo, tMM, tTT, thh, tmm, tss, tokenCount };
constexpr std::array<std::string_view, tokenCount> tokenText = {
    "Monatsname", "Wochentag", "JJJJ", "Wo", "Mo", "MM", "TT", "hh", "mm", "ss"};

constexpr size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The indexes 1..N-1 of a name table, longest name first, equal lengths in table order (the
// stable insertion sort of the candidates).
template <size_t N>
constexpr std::array<int, N - 1> longestFirst(const std::array<std::string_view, N> &names) {
  std::array<int, N - 1> order{};
  for (size_t i = 0; i + 1 < N; ++i) {
    int idx = static_cast<int>(i + 1);
    size_t j = i;
    while (j > 0 && runeCount(names[static_cast<size_t>(order[j - 1])]) <
                        runeCount(names[static_cast<size_t>(idx)])) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = idx;
  }
  return order;
}
constexpr auto monatVollOrder = longestFirst(monatVoll);
constexpr auto monatKurzOrder = longestFirst(monatKurz);
constexpr auto wochentagVollOrder = longestFirst(wochentagVoll);
constexpr auto wochentagKurzOrder = longestFirst(wochentagKurz);

// The token at the current position, or -1: at(k) is the code point k places on, left the
// number of code points there are. Within each first letter the table order decides.
template <class At>
int tokenMatch(const At &at, size_t left) {
  auto is = [&](int token) {
    std::string_view t = tokenText[static_cast<size_t>(token)];
    if (left < t.size()) return false;
    for (size_t k = 1; k < t.size(); ++k)
      if (at(k) != static_cast<char32_t>(t[k])) return false;
    return true;
  };
  switch (at(0)) {
    case U'M':
      return is(tMonatsname) ? tMonatsname : is(tMo) ? tMo : is(tMM) ? tMM : -1;
    case U'W':
      return is(tWochentag) ? tWochentag : is(tWo) ? tWo : -1;
    case U'J':
      return is(tJJJJ) ? tJJJJ : -1;
    case U'T':
      return is(tTT) ? tTT : -1;
    case U'h':
      return is(thh) ? thh : -1;
    case U'm':
      return is(tmm) ? tmm : -1;
    case U's':
      return is(tss) ? tss : -1;
    default:
      return -1;
  }
}

// Writes into a buffer the caller sized with zeitFormatCapacity.
struct ZeitWriter {
  char *p;
  void put(char c) { *p++ = c; }
  void put(std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void twoDigits(int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    p += 2;
  }
};

// Copies the code point at byte i (an invalid byte as U+FFFD); returns its byte length.
size_t copyRuneAt(std::string_view s, size_t i, ZeitWriter *w) {
  if (static_cast<unsigned char>(s[i]) < 0x80) {
    w->put(s[i]);
    return 1;
  }
  Utf8Char c = utf8Decode(s, i);
  w->put(c.valid ? s.substr(i, static_cast<size_t>(c.len)) : std::string_view("\xEF\xBF\xBD"));
  return static_cast<size_t>(c.len);
}

void renderToken(int token, const ZeitFelder &f, ZeitWriter *w) {
  switch (token) {
    case tMonatsname:
      w->put(monatVoll[static_cast<size_t>(f.month)]);
      break;
    case tWochentag:
      w->put(wochentagVoll[static_cast<size_t>(f.weekday)]);
      break;
    case tJJJJ:
      if (f.year >= 0 && f.year <= 9999) {
        w->twoDigits(static_cast<int>(f.year / 100));
        w->twoDigits(static_cast<int>(f.year % 100));
      } else {
        w->p = fmt::format_to(w->p, "{:04}", f.year);  // the sign counts towards the width
      }
      break;
    case tWo:
      w->put(wochentagKurz[static_cast<size_t>(f.weekday)]);
      break;
    case tMo:
      w->put(monatKurz[static_cast<size_t>(f.month)]);
      break;
    case tMM:
      w->twoDigits(f.month);
      break;
    case tTT:
      w->twoDigits(f.day);
      break;
    case thh:
      w->twoDigits(f.hour);
      break;
    case tmm:
      w->twoDigits(f.minute);
      break;
    case tss:
      w->twoDigits(f.second);
      break;
  }
}

size_t formatPattern(const ZeitInstant &t, std::string_view pattern, char *buf) {
  ZeitFelder f = zeitFelder(t);
  ZeitWriter w{buf};
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) {
        w.put('\\');
        break;
      }
      i += 1 + copyRuneAt(pattern, i + 1, &w);
      continue;
    }
    int token = tokenMatch(
        [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(pattern[i + k])); },
        pattern.size() - i);
    if (token >= 0) {
      renderToken(token, f, &w);
      i += tokenText[static_cast<size_t>(token)].size();
      continue;
    }
    i += copyRuneAt(pattern, i, &w);
  }
  return static_cast<size_t>(w.p - buf);
}

// ---- Parsing ----------------------------------------------------------------------------------

// A text as code points (invalid bytes as U+FFFD); short texts stay off the heap.
class Runes {
 public:
  explicit Runes(std::string_view s) {
    char32_t *dst = small_;
    if (s.size() > std::size(small_)) {
      big_.resize(s.size());
      dst = big_.data();
    }
    size_t i = 0;
    while (i < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b < 0x80) {
        dst[n_++] = b;
        ++i;
        continue;
      }
      Utf8Char c = utf8Decode(s, i);
      dst[n_++] = static_cast<char32_t>(c.cp);
      i += static_cast<size_t>(c.len);
    }
    p_ = dst;
  }
  Runes(const Runes &) = delete;
  Runes &operator=(const Runes &) = delete;
  size_t size() const { return n_; }
  char32_t operator[](size_t i) const { return p_[i]; }
  const char32_t *from(size_t i) const { return p_ + i; }

 private:
  char32_t small_[64];
  std::u32string big_;
  const char32_t *p_ = nullptr;
  size_t n_ = 0;
};

std::string runesText(const char32_t *p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) utf8Append(s, static_cast<int32_t>(p[i]));
  return s;
}

struct parseState {
  int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool yearSet = false, monthSet = false, daySet = false, hourSet = false, minuteSet = false,
       secondSet = false;
};

// The rest of the input at the handler's position.
struct Rest {
  const char32_t *p;
  size_t n;
};

// Number of code points consumed, or -1 with *err set.
using parseHandler = int64_t (*)(Rest in, parseState *st, std::string *err);

// The setters' range checks; each sets its field and flag.
bool setRange(int64_t v, int64_t lo, int64_t hi, const char *what, int64_t *field, bool *flag,
              std::string *err) {
  if (v < lo || v > hi) {
    *err = fmt::format("{} muss zwischen {} und {} sein, bekam {}", what, lo, hi, v);
    return false;
  }
  *field = v;
  *flag = true;
  return true;
}
bool setYear(parseState *st, int64_t v, std::string *) {
  st->year = v;
  st->yearSet = true;
  return true;
}
bool setMonth(parseState *st, int64_t v, std::string *err) {
  return setRange(v, 1, 12, "Monat", &st->month, &st->monthSet, err);
}
bool setDay(parseState *st, int64_t v, std::string *err) {
  return setRange(v, 1, 31, "Tag", &st->day, &st->daySet, err);
}
bool setHour(parseState *st, int64_t v, std::string *err) {
  return setRange(v, 0, 23, "Stunde", &st->hour, &st->hourSet, err);
}
bool setMinute(parseState *st, int64_t v, std::string *err) {
  return setRange(v, 0, 59, "Minute", &st->minute, &st->minuteSet, err);
}
bool setSecond(parseState *st, int64_t v, std::string *err) {
  return setRange(v, 0, 59, "Sekunde", &st->second, &st->secondSet, err);
}

// The handler of a fixed-width digit token.
template <int N, const char *Name, bool (*Set)(parseState *, int64_t, std::string *)>
int64_t parseDigits(Rest in, parseState *st, std::string *err) {
  if (in.n < static_cast<size_t>(N)) {
    *err = fmt::format("Eingabe zu kurz für {} (erwartete {} Ziffern)", Name, N);
    return -1;
  }
  int64_t v = 0;
  for (int k = 0; k < N; ++k) {
    char32_t c = in.p[k];
    if (c < U'0' || c > U'9') {
      *err = fmt::format("erwartete Ziffer für {} an Position {}, bekam {}", Name, k,
                         quoteText(runesText(&c, 1)));
      return -1;
    }
    v = v * 10 + (c - U'0');
  }
  return Set(st, v, err) ? N : -1;
}

// Code points of name when it is a prefix of the input, else 0.
size_t prefixLength(Rest in, std::string_view name) {
  size_t i = 0, k = 0;
  while (i < name.size()) {
    Utf8Char c = utf8Decode(name, i);
    if (k >= in.n || in.p[k] != static_cast<char32_t>(c.cp)) return 0;
    i += static_cast<size_t>(c.len);
    ++k;
  }
  return k;
}

// The first candidate, longest first, that begins the input; -1 with message 1 otherwise.
template <size_t N>
int64_t matchOneOf(Rest in, const std::array<std::string_view, N> &names,
                   const std::array<int, N - 1> &order, const char *label, int *idx,
                   std::string *err) {
  for (int i : order) {
    size_t n = prefixLength(in, names[static_cast<size_t>(i)]);
    if (n > 0) {
      *idx = i;
      return static_cast<int64_t>(n);
    }
  }
  *err = fmt::format("Eingabe passt nicht zu {}", label);
  return -1;
}

int64_t parseMonatsname(Rest in, parseState *st, std::string *err) {
  int idx;
  int64_t n = matchOneOf(in, monatVoll, monatVollOrder, "Monatsname", &idx, err);
  if (n > 0) st->month = idx, st->monthSet = true;
  return n;
}
int64_t parseMoKurz(Rest in, parseState *st, std::string *err) {
  int idx;
  int64_t n = matchOneOf(in, monatKurz, monatKurzOrder, "Monatsname-Kurzform", &idx, err);
  if (n > 0) st->month = idx, st->monthSet = true;
  return n;
}
// A weekday name is read and dropped: it is not checked against the date.
int64_t parseWochentag(Rest in, parseState *, std::string *err) {
  int idx;
  return matchOneOf(in, wochentagVoll, wochentagVollOrder, "Wochentag", &idx, err);
}
int64_t parseWoKurz(Rest in, parseState *, std::string *err) {
  int idx;
  return matchOneOf(in, wochentagKurz, wochentagKurzOrder, "Wochentag-Kurzform", &idx, err);
}

constexpr char labelJahr[] = "Jahr", labelMonat[] = "Monat", labelTag[] = "Tag",
               labelStunde[] = "Stunde", labelMinute[] = "Minute", labelSekunde[] = "Sekunde";

constexpr std::array<parseHandler, tokenCount> parseTokens = {
    parseMonatsname,
    parseWochentag,
    parseDigits<4, labelJahr, setYear>,
    parseWoKurz,
    parseMoKurz,
    parseDigits<2, labelMonat, setMonth>,
    parseDigits<2, labelTag, setDay>,
    parseDigits<2, labelStunde, setHour>,
    parseDigits<2, labelMinute, setMinute>,
    parseDigits<2, labelSekunde, setSecond>,
};

std::string mismatchAt(size_t j) {
  return fmt::format("Eingabe passt nicht zum Muster bei Position {}", j);
}

bool parsePattern(std::string_view inputText, std::string_view patternText, ZeitInstant *out,
                  std::string *err) {
  Runes in(inputText), pat(patternText);
  parseState st;
  size_t i = 0, j = 0;
  while (i < pat.size()) {
    if (pat[i] == U'\\') {
      if (i + 1 == pat.size()) {
        *err = "Muster endet auf einem einzelnen Backslash";
        return false;
      }
      if (j >= in.size() || in[j] != pat[i + 1]) {
        *err = mismatchAt(j);
        return false;
      }
      i += 2;
      j += 1;
      continue;
    }
    int token = tokenMatch([&](size_t k) { return pat[i + k]; }, pat.size() - i);
    if (token >= 0) {
      int64_t used =
          parseTokens[static_cast<size_t>(token)](Rest{in.from(j), in.size() - j}, &st, err);
      if (used < 0) return false;
      j += static_cast<size_t>(used);
      i += tokenText[static_cast<size_t>(token)].size();
      continue;
    }
    if (j >= in.size() || in[j] != pat[i]) {
      *err = mismatchAt(j);
      return false;
    }
    ++i;
    ++j;
  }
  if (j < in.size()) {
    *err = "Eingabe hat überflüssige Zeichen am Ende: " +
           quoteText(runesText(in.from(j), in.size() - j));
    return false;
  }
  // The setters leave only day 29 to 31 in a shorter month; a day without a month is in
  // January, a month without a day on its first.
  if (st.daySet && st.monthSet && st.day > zeitDaysInMonth(st.year, static_cast<int>(st.month))) {
    *err = fmt::format("Tag {} existiert nicht im Monat {}/{}", st.day, st.month, st.year);
    return false;
  }
  ZeitInstant t;
  t.seconds = zeitSecondsOfCivil(st.year, static_cast<int>(st.month), static_cast<int>(st.day),
                                 st.hour, st.minute, st.second);
  *out = t;
  return true;
}
}  // namespace

size_t zeitFormatPattern(const ZeitInstant &t, std::string_view pattern, char *out) {
  return formatPattern(t, pattern, out);
}

bool zeitParsePattern(std::string_view input, std::string_view pattern, ZeitInstant *out,
                      std::string *err) {
  return parsePattern(input, pattern, out, err);
}
