// The text module: measuring, searching, changing, cutting, splitting and joining texts by
// grapheme cluster. Searches compare NFC forms; replacing and splitting work on bytes.
#include <cstring>

#include "core/listmap.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/records.h"
#include "core/utf8.h"
#include "text/graphem.h"
#include "tolvo/text.h"

namespace {
std::string_view textOf(uintptr_t h) { return lookupString(h); }

// count copies of unit plus extra bytes, or -1 when that cannot be made.
int64_t textResultSize(int64_t count, size_t unit, size_t extra) {
  int64_t total;
  // Both steps are checked in int64_t, and the sum is also held to maxRecordBytes(), so a caller
  // needs only one test for "too large". Example: 3 copies of a 2-byte unit plus 4 extra bytes
  // give 3*2+4 = 10.
  if (__builtin_mul_overflow(count, static_cast<int64_t>(unit), &total) ||
      __builtin_add_overflow(total, static_cast<int64_t>(extra), &total) ||
      total > maxRecordBytes())
    return -1;
  return total;
}

// Shared by the padding and repeating functions; fn names the text function in the message.
void textRaiseTooLarge(const char *fn, int64_t line, int64_t col) {
  raiseErrorf(line, col, "text.{}: Ergebnis zu groß für den Speicher", fn);
}

size_t countOccurrences(std::string_view s, std::string_view sub) {
  // Counts matches that do not overlap: each search resumes at the end of the previous match, so
  // "aa" occurs twice in "aaaa", not three times. sub must not be empty, since the search would
  // then keep finding the same position; the one caller rejects an empty search text first.
  size_t n = 0;
  for (size_t at = s.find(sub); at != std::string_view::npos; at = s.find(sub, at + sub.size()))
    ++n;
  return n;
}

uintptr_t textReplace(const char *fn, uintptr_t sH, uintptr_t oldH, uintptr_t neuH, bool all,
                      int64_t line, int64_t col) {
  std::string_view s = textOf(sH), old = textOf(oldH), neu = textOf(neuH);
  // An empty search text would match at every position, so both replace variants treat it as an
  // error.
  if (old.empty()) {
    raiseErrorf(line, col, "text.{}: leerer Suchstring nicht erlaubt", fn);
    return 0;
  }
  std::string out;
  size_t from = 0;
  // from marks the byte after the previous match; the text between matches is copied, then neu.
  // Example: "a-b-c" with "-" replaced by "+" gives "a+b+c", or "a+b-c" when only the first is
  // replaced. Matching is on the raw bytes, not on NFC forms.
  for (size_t at = s.find(old); at != std::string_view::npos; at = s.find(old, from)) {
    out.append(s.substr(from, at - from));
    out.append(neu);
    from = at + old.size();
    if (!all) break;
  }
  // from stays 0 only when nothing matched, because old is not empty and every match moves it past
  // 0; the original text is then registered unchanged.
  if (from == 0) return registerString(s);
  out.append(s.substr(from));
  return registerString(out);
}

uintptr_t textTrim(uintptr_t strH, uintptr_t setH, int8_t argCount, bool left, bool right) {
  std::string_view s = textOf(strH);
  // With one argument setH is not read and white space is trimmed; otherwise each grapheme of the
  // set text is one character to strip, and each side is trimmed on its own.
  if (argCount == 1) return registerString(utf8TrimWhiteSpace(s, left, right));
  std::vector<std::string_view> set = textGraphemes(textOf(setH));
  if (left) s = trimGraphemesSide(s, set, true);
  if (right) s = trimGraphemesSide(s, set, false);
  return registerString(s);
}

uintptr_t textPad(uintptr_t sH, int64_t width, uintptr_t fillerH, bool left, int64_t line,
                  int64_t col, const char *fnName) {
  if (width < 0) {
    raiseErrorf(line, col, "text.{}: Breite muss ≥ 0 sein, bekam {}", fnName, width);
    return 0;
  }
  std::string_view filler = textOf(fillerH);
  // The filler is measured in graphemes, not bytes, so a multi-byte filler of one grapheme is
  // allowed while a two-letter filler is not.
  int64_t fillerCount = graphemeCount(filler);
  if (fillerCount != 1) {
    raiseErrorf(line, col, "text.{}: Füller muss genau 1 Grapheme breit sein, bekam {}", fnName,
                fillerCount);
    return 0;
  }
  std::string_view s = textOf(sH);
  int64_t have = graphemeCount(s);
  // A text already at or beyond the width is returned as it is and never cut.
  if (have >= width) return registerString(s);
  // Example: "ab" padded to width 5 with a 2-byte filler needs 3 copies, so total is 3*2+2 = 8
  // bytes.
  int64_t copies = width - have;
  int64_t total = textResultSize(copies, filler.size(), s.size());
  char *out = nullptr;
  // total < 0 skips registration, so h == 0 covers both a size beyond the limit and a failed
  // registration with one error.
  uintptr_t h = total < 0 ? 0 : registerStringUninit(total, &out);
  if (h == 0) {
    textRaiseTooLarge(fnName, line, col);
    return 0;
  }
  char *p = out;
  // Right padding writes the text first and the fillers after it; left padding writes the fillers
  // first and the text last, below.
  if (!left) p = static_cast<char *>(std::memcpy(p, s.data(), s.size())) + s.size();
  for (int64_t i = 0; i < copies; ++i)
    p = static_cast<char *>(std::memcpy(p, filler.data(), filler.size())) + filler.size();
  if (left && !s.empty()) std::memcpy(p, s.data(), s.size());
  return h;
}

std::string_view textSlot(const tolvoListObj *l, int64_t i) {
  return listSlotBytesOfTag(l, i, tolvoTagText);
}
}  // namespace

// ---- Measuring ------------------------------------------------------------------------------

extern "C" int64_t tolvo_text_länge(uintptr_t h) {
  // Length in graphemes; the next two functions give bytes and code points.
  rtEnter();
  return graphemeCount(textOf(h));
}

extern "C" int64_t tolvo_text_bytes_länge(uintptr_t h) {
  rtEnter();
  return static_cast<int64_t>(textOf(h).size());
}

extern "C" int64_t tolvo_text_zeichen_länge(uintptr_t h) {
  rtEnter();
  std::string_view s = textOf(h);
  int64_t n = 0;
  // ASCII bytes step one; other bytes step by the decoded sequence length. Example: "e" followed
  // by a combining acute accent is 3 bytes, 2 code points and 1 grapheme.
  for (size_t i = 0; i < s.size(); ++n)
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : static_cast<size_t>(utf8Decode(s, i).len);
  return n;
}

extern "C" int8_t tolvo_text_leer(uintptr_t h) {
  rtEnter();
  return textOf(h).empty() ? 1 : 0;
}

// ---- Searching ------------------------------------------------------------------------------

extern "C" int8_t tolvo_text_enthält(uintptr_t s, uintptr_t sub) {
  rtEnter();
  // An empty search text counts as contained in any text and returns before anything is
  // normalized.
  if (textOf(sub).empty()) return 1;
  // Both texts are brought into NFC first, so a precomposed and a decomposed spelling of the same
  // text match.
  NfcView a(textOf(s)), b(textOf(sub));
  return a.view().find(b.view()) != std::string_view::npos ? 1 : 0;
}

extern "C" int8_t tolvo_text_beginnt_mit(uintptr_t s, uintptr_t prefix) {
  rtEnter();
  NfcView a(textOf(s)), b(textOf(prefix));
  return a.view().starts_with(b.view()) ? 1 : 0;
}

extern "C" int8_t tolvo_text_endet_mit(uintptr_t s, uintptr_t suffix) {
  rtEnter();
  NfcView a(textOf(s)), b(textOf(suffix));
  return a.view().ends_with(b.view()) ? 1 : 0;
}

extern "C" int64_t tolvo_text_zähle(uintptr_t s, uintptr_t sub, int64_t line, int64_t col) {
  rtEnter();
  // Unlike tolvo_text_enthält, an empty search text is an error here rather than a match.
  if (textOf(sub).empty()) {
    raiseError("text.zähle: leerer Suchstring nicht erlaubt", line, col);
    return 0;
  }
  NfcView a(textOf(s)), b(textOf(sub));
  return static_cast<int64_t>(countOccurrences(a.view(), b.view()));
}

extern "C" int64_t tolvo_text_finde_index(uintptr_t s, uintptr_t sub, int8_t *outHas) {
  rtEnter();
  NfcView a(textOf(s)), b(textOf(sub));
  // The index is in graphemes of the normalized text. When nothing is found the result is 0, the
  // same as a match at the start, so callers can tell them apart only through outHas, which may be
  // null.
  size_t at = a.view().find(b.view());
  if (outHas != nullptr) *outHas = at == std::string_view::npos ? 0 : 1;
  if (at == std::string_view::npos) return 0;
  return textByteIndexToGraphemeIndex(a.view(), static_cast<int64_t>(at));
}

// ---- Changing -------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_text_großgeschrieben(uintptr_t h) {
  rtEnter();
  return registerString(utf8MapCase(textOf(h), true));
}

extern "C" uintptr_t tolvo_text_kleingeschrieben(uintptr_t h) {
  rtEnter();
  return registerString(utf8MapCase(textOf(h), false));
}

extern "C" uintptr_t tolvo_text_kapitalisiert(uintptr_t h) {
  rtEnter();
  std::string_view s = textOf(h);
  if (s.empty()) return registerString({});
  GraphemeCursor cur(s);
  // first is the byte end of the first grapheme: only that part is upper-cased and the rest is
  // copied as bytes, so "ärger" becomes "Ärger" and the tail keeps its case.
  size_t first = cur.next();
  std::string out = utf8MapCase(s.substr(0, first), true);
  out.append(s.substr(first));
  return registerString(out);
}

extern "C" uintptr_t tolvo_text_beschnitten(uintptr_t strH, uintptr_t setH, int8_t argCount) {
  rtEnter();
  // The three trim entries differ only in which sides textTrim strips.
  return textTrim(strH, setH, argCount, true, true);
}

extern "C" uintptr_t tolvo_text_links_beschnitten(uintptr_t strH, uintptr_t setH, int8_t argCount) {
  rtEnter();
  return textTrim(strH, setH, argCount, true, false);
}

extern "C" uintptr_t tolvo_text_rechts_beschnitten(uintptr_t strH, uintptr_t setH,
                                                   int8_t argCount) {
  rtEnter();
  return textTrim(strH, setH, argCount, false, true);
}

extern "C" uintptr_t tolvo_text_umgekehrt(uintptr_t h) {
  rtEnter();
  std::string_view s = textOf(h);
  // Each pair of neighbouring entries of b delimits one grapheme in bytes; the loop copies the
  // graphemes from last to first, so combining marks stay behind their base. The result has as
  // many bytes as s, since only the order changes.
  std::vector<size_t> b = textGraphemeBounds(s);
  char *out;
  uintptr_t r = registerStringUninit(static_cast<int64_t>(s.size()), &out);
  if (r == 0) return 0;
  size_t o = 0;
  for (size_t k = b.size() - 1; k > 0; --k) {
    std::memcpy(out + o, s.data() + b[k - 1], b[k] - b[k - 1]);
    o += b[k] - b[k - 1];
  }
  return r;
}

extern "C" uintptr_t tolvo_text_wiederholt(uintptr_t sH, int64_t n, int64_t line, int64_t col) {
  rtEnter();
  if (n < 0) {
    raiseErrorf(line, col, "text.wiederholt: n muss ≥ 0 sein, bekam {}", n);
    return 0;
  }
  std::string_view s = textOf(sH);
  // An empty text repeats to the empty text for any n, before the size check.
  if (s.empty()) return registerString({});
  // Example: "ab" three times needs 3*2 = 6 bytes; an n whose product overflows or exceeds the
  // record limit raises the too-large error.
  int64_t total = textResultSize(n, s.size(), 0);
  char *out = nullptr;
  uintptr_t h = total < 0 ? 0 : registerStringUninit(total, &out);
  if (h == 0) {
    textRaiseTooLarge("wiederholt", line, col);
    return 0;
  }
  for (int64_t i = 0; i < n; ++i)
    std::memcpy(out + static_cast<size_t>(i) * s.size(), s.data(), s.size());
  return h;
}

extern "C" uintptr_t tolvo_text_ersetzt(uintptr_t s, uintptr_t old, uintptr_t neu, int64_t line,
                                        int64_t col) {
  rtEnter();
  return textReplace("ersetzt", s, old, neu, true, line, col);
}

extern "C" uintptr_t tolvo_text_ersetzt_erstes(uintptr_t s, uintptr_t old, uintptr_t neu,
                                               int64_t line, int64_t col) {
  rtEnter();
  return textReplace("ersetzt_erstes", s, old, neu, false, line, col);
}

// ---- Cutting --------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_text_scheibe(uintptr_t h, int64_t startIdx, int64_t endIdx) {
  rtEnter();
  std::string_view s = textOf(h), out;
  int64_t n = graphemeCount(s);
  // Both indexes are inclusive and may count from the end. Example: with 5 graphemes, -2..-1
  // becomes 3..4, the last two. endIdx is clamped to the last grapheme and startIdx to 0, so a
  // start at or past the end, or an end before the start, gives the empty text.
  if (endIdx < 0) endIdx += n;
  if (endIdx >= n) endIdx = n - 1;
  if (startIdx < 0) startIdx += n;
  if (startIdx < 0) startIdx = 0;
  if (endIdx < startIdx) return registerString({});
  textGraphemeSlice(s, startIdx, endIdx, &out);
  return registerString(out);
}

extern "C" uintptr_t tolvo_text_zeichen_bei(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  std::string_view s = textOf(h), out;
  int64_t n = graphemeCount(s);
  // A negative index counts from the end once, so -1 is the last grapheme; the message reports the
  // index after that shift, so -4 on a 3-grapheme text reads as -1.
  if (idx < 0) idx += n;
  if (!textGraphemeAt(s, idx, &out)) {
    raiseErrorf(line, col, "text.zeichen_bei: Index {} außerhalb des Bereichs (Länge {})", idx, n);
    return 0;
  }
  return registerString(out);
}

extern "C" uintptr_t tolvo_text_erste_n(uintptr_t h, int64_t n, int64_t line, int64_t col) {
  rtEnter();
  if (n < 0) {
    raiseErrorf(line, col, "text.erste_n: n muss ≥ 0 sein, bekam {}", n);
    return 0;
  }
  std::string_view s = textOf(h), out;
  // n == 0 leaves out empty; otherwise graphemes 0..n-1 are taken.
  if (n > 0) textGraphemeSlice(s, 0, n - 1, &out);
  return registerString(out);
}

extern "C" uintptr_t tolvo_text_letzte_n(uintptr_t h, int64_t n, int64_t line, int64_t col) {
  rtEnter();
  if (n < 0) {
    raiseErrorf(line, col, "text.letzte_n: n muss ≥ 0 sein, bekam {}", n);
    return 0;
  }
  std::string_view s = textOf(h), out;
  int64_t count = graphemeCount(s);
  // k is n capped at the length. Example: 5 graphemes and n = 2 take graphemes 3 and 4.
  int64_t k = n < count ? n : count;
  if (k > 0) textGraphemeSlice(s, count - k, count - 1, &out);
  return registerString(out);
}

extern "C" uintptr_t tolvo_text_gefüllt_links(uintptr_t s, int64_t width, uintptr_t filler,
                                              int64_t line, int64_t col) {
  rtEnter();
  // The filler goes before the text here and after it in gefüllt_rechts.
  return textPad(s, width, filler, true, line, col, "gefüllt_links");
}

extern "C" uintptr_t tolvo_text_gefüllt_rechts(uintptr_t s, int64_t width, uintptr_t filler,
                                               int64_t line, int64_t col) {
  rtEnter();
  return textPad(s, width, filler, false, line, col, "gefüllt_rechts");
}

// ---- Splitting and joining ------------------------------------------------------------------

extern "C" uintptr_t tolvo_text_zerlegt(uintptr_t sH, uintptr_t sepH, int64_t line, int64_t col) {
  rtEnter();
  std::string_view s = textOf(sH), sep = textOf(sepH);
  if (sep.empty()) {
    raiseError(
        "text.zerlegt: leerer Trenner nicht erlaubt — nutze text.zeichen(t) für Grapheme-weise "
        "Aufteilung",
        line, col);
    return 0;
  }
  std::vector<std::string_view> pieces;
  size_t from = 0;
  // Splitting is on bytes, and there is always one more piece than separators found: "a,,b" split
  // on "," gives "a", "", "b", and the empty text gives one empty piece.
  for (size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, from)) {
    pieces.push_back(s.substr(from, at - from));
    from = at + sep.size();
  }
  pieces.push_back(s.substr(from));
  uintptr_t list = textBuildListOfViews(pieces);
  // The pieces are views into sH's bytes; sH is kept reachable until after the list has been built
  // from them.
  keepReachable(sH);
  return list;
}

extern "C" uintptr_t tolvo_text_zeilen(uintptr_t h) {
  rtEnter();
  std::string_view s = textOf(h);
  uintptr_t list = listCreate();
  if (list == 0) return 0;
  // The returned offset is where the text after the lines handled by textAppendEndedLines begins;
  // that rest is added as a last line only when it is not empty.
  std::string_view last = s.substr(textAppendEndedLines(list, s));
  if (!last.empty()) listAppendSlot(list, listElemHandle, registerString(last));
  keepReachable(h);
  return list;
}

extern "C" uintptr_t tolvo_text_wörter(uintptr_t h) {
  rtEnter();
  std::string_view s = textOf(h);
  std::vector<std::string_view> words;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // ASCII bytes are taken as they are; an invalid sequence is never white space, so it stays
    // inside a word.
    Utf8Char c = b < 0x80 ? Utf8Char{b, 1, true} : utf8Decode(s, i);
    bool white = c.valid && utf8IsWhiteSpace(c.cp);
    // start is npos between words: a word begins at the first code point that is not white space
    // and ends at the next white space, so runs of white space and leading or trailing space give
    // no empty words; "  a  b " gives "a" and "b".
    if (white && start != std::string_view::npos) {
      words.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = i;
    }
    i += static_cast<size_t>(c.len);
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  uintptr_t list = textBuildListOfViews(words);
  keepReachable(h);
  return list;
}

extern "C" uintptr_t tolvo_text_zeichen(uintptr_t h) {
  rtEnter();
  uintptr_t list = textBuildListOfViews(textGraphemes(textOf(h)));
  keepReachable(h);
  return list;
}

extern "C" uintptr_t tolvo_text_verkettet(uintptr_t listH, uintptr_t sepH) {
  rtEnter();
  std::string_view sep = textOf(sepH);
  // A null list or one with no elements joins to the empty text.
  if (listH == 0 || listObj(listH)->len <= 0) return registerString({});
  const tolvoListObj *l = listObj(listH);
  // total is the separators between the elements plus every element's bytes, and any overflow
  // turns it into -1. Example: "a" and "bc" joined with ", " give 1*2+1+2 = 5 bytes, "a, bc".
  int64_t total = textResultSize(l->len - 1, sep.size(), 0);
  for (int64_t i = 0; i < l->len && total >= 0; ++i)
    if (__builtin_add_overflow(total, static_cast<int64_t>(textSlot(l, i).size()), &total))
      total = -1;
  // Without a source position there is no error to raise: a result beyond memory is the null
  // handle, which reads as the empty text.
  if (total < 0 || total > maxRecordBytes()) return 0;
  char *out;
  uintptr_t r = registerStringUninit(total, &out);
  if (r == 0) return 0;
  size_t o = 0;
  for (int64_t i = 0; i < l->len; ++i) {
    // The separator goes before every element but the first.
    if (i > 0 && !sep.empty()) std::memcpy(out + o, sep.data(), sep.size()), o += sep.size();
    std::string_view t = textSlot(l, i);
    if (!t.empty()) std::memcpy(out + o, t.data(), t.size()), o += t.size();
  }
  return r;
}
