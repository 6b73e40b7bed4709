// The json module: reading JSON text into boxed values, and the exports of reader and writer.
//
// Reading takes two passes. The first checks the whole text against the grammar (so a syntax
// error anywhere wins over a bad number earlier on) and notes where every container ends; the
// second converts, trusting the grammar, and visits object members in key order, so that of
// two members with bad numbers the one with the smaller key is reported, and a duplicate key's
// earlier values are never looked at. Neither pass recurses: the containers open on the way
// down are kept in the pass's own memory, so a program on a small stack (a thread, a host that
// gives 2 MB or less) reads the deepest nesting the limit lets through.
#include "data/json.h"

#include <algorithm>
#include <unordered_map>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/dezimal_intern.h"
#include "core/listmap.h"
#include "core/reserve.h"
#include "core/werte.h"
#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/konversion.h"
#include "core/utf8.h"
#include "text/graphem.h"
#include "tolvo/json.h"

namespace {

bool jsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool jsonDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- Pass 1: the grammar --------------------------------------------------------------------

// A container's byte span: where its bracket opens and closes.
struct Span {
  size_t open, close;
};

class JsonCheck {
 public:
  explicit JsonCheck(std::string_view s) : s_(s) {}

  // Reads one value and the blanks after it. False with detail() set on a syntax error.
  bool top() {
    blanks();
    if (!value()) return false;
    blanks();
    return true;
  }
  bool atEnd() const { return i_ >= s_.size(); }
  const std::string &detail() const { return detail_; }
  std::vector<Span> takeSpans() { return std::move(spans_); }
  // About the bytes of heap the converted value takes (member names counted as shared).
  size_t heapBytes() const { return heap_; }

 private:
  // A container being read: its place in spans_, its members so far, its kind.
  struct Open {
    size_t slot, n;
    bool object;
  };

  std::string_view s_;
  size_t i_ = 0;
  std::string detail_;
  std::vector<Span> spans_;  // in order of opening, so sorted by `open`
  std::vector<Open> open_;   // innermost last: the nesting costs no machine stack
  size_t heap_ = 0;

  // The collector's size of a block: whole granules of 16 bytes.
  static size_t block(size_t n) { return (n + 15) & ~size_t{15}; }
  static constexpr size_t boxedBytes = 80;

  void blanks() {
    while (i_ < s_.size() && jsonBlank(s_[i_])) ++i_;
  }

  // The character at i_ for messages: itself in single quotes, or its byte in hexadecimal.
  std::string charName() const {
    unsigned char c = static_cast<unsigned char>(s_[i_]);
    if (c == '\'') return "'\\''";
    if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
    if (c >= 0x80) {
      Utf8Char u = utf8Decode(s_, i_);
      // Invisible characters (a byte-order mark, spaces other than the blank) by their number.
      if (u.valid && (u.cp == 0xFEFF || utf8IsWhiteSpace(u.cp)))
        return fmt::format("U+{:04X}", u.cp);
      if (u.valid) return fmt::format("'{}'", s_.substr(i_, static_cast<size_t>(u.len)));
    }
    return fmt::format("'\\x{:02x}'", c);
  }

  bool fail(std::string_view where) {
    detail_ =
        atEnd() ? "unexpected EOF" : fmt::format("invalid character {} {}", charName(), where);
    return false;
  }

  // Reads one value, and with a container everything inside it.
  bool value() {
    for (;;) {
      if (atEnd()) return fail("");
      // Every value is boxed; texts, decimals and containers add their records below.
      heap_ += boxedBytes;
      bool ok;
      switch (s_[i_]) {
        case '{':
        case '[': {
          bool entered;
          if (!open(s_[i_] == '{', &entered)) return false;
          if (entered) {
            if (open_.back().object && !key()) return false;
            continue;  // to its first value
          }
          ok = true;
          break;
        }
        case '"':
          ok = string();
          break;
        case 't':
          ok = literal("true");
          break;
        case 'f':
          ok = literal("false");
          break;
        case 'n':
          ok = literal("null");
          break;
        default:
          ok = s_[i_] == '-' || jsonDigit(s_[i_]) ? number()
                                                  : fail("looking for beginning of value");
          break;
      }
      if (!ok) return false;
      bool more;
      if (!next(&more)) return false;
      if (!more) return true;
    }
  }

  bool literal(std::string_view word) {
    for (char want : word) {
      if (atEnd() || s_[i_] != want)
        return fail(fmt::format("in literal {} (expecting '{}')", word, want));
      ++i_;
    }
    return true;
  }

  bool digits() {
    if (atEnd() || !jsonDigit(s_[i_])) return fail("in numeric literal");
    while (i_ < s_.size() && jsonDigit(s_[i_])) ++i_;
    return true;
  }

  bool number() {
    size_t from = i_;
    if (s_[i_] == '-') ++i_;
    if (!atEnd() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    bool fraction = !atEnd() && s_[i_] == '.';
    if (fraction) {
      ++i_;
      if (!digits()) return false;
    }
    if (!atEnd() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!atEnd() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      return digits();
    }
    if (fraction) heap_ += block(16 + i_ - from);  // the decimal's text
    return true;
  }

  bool string() {
    size_t from = ++i_;  // past the opening quote
    for (;;) {
      if (atEnd()) return fail("");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        heap_ += block(16 + i_ - from);
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("in string literal");
      if (c != '\\') {
        ++i_;
        continue;
      }
      ++i_;
      if (atEnd()) return fail("");
      char e = s_[i_];
      if (e == 'u') {
        ++i_;
        for (int k = 0; k < 4; ++k, ++i_)
          if (atEnd() || hexValue(s_[i_]) < 0) return fail("in \\u hexadecimal character escape");
        continue;
      }
      if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
        return fail("in string escape code");
      ++i_;
    }
  }

  // Opens the container at i_; *entered unless it is empty and closed already.
  bool open(bool object, bool *entered) {
    if (open_.size() >= static_cast<size_t>(jsonMaxDepth)) {
      detail_ = "exceeded max depth";
      return false;
    }
    size_t slot = spans_.size();
    spans_.push_back({i_, 0});
    ++i_;
    blanks();
    *entered = atEnd() || s_[i_] != (object ? '}' : ']');
    if (*entered) open_.push_back({slot, 1, object});
    else spans_[slot].close = i_++;
    return true;
  }

  // An object member's name and colon, up to its value.
  bool key() {
    if (atEnd() || s_[i_] != '"') return fail("looking for beginning of object key string");
    size_t valuesOnly = heap_;
    if (!string()) return false;
    heap_ = valuesOnly;
    blanks();
    if (atEnd() || s_[i_] != ':') return fail("after object key");
    ++i_;
    blanks();
    return true;
  }

  // After a value: closes the containers that end there; *more when another value follows.
  bool next(bool *more) {
    while (!open_.empty()) {
      Open &o = open_.back();
      blanks();
      if (!atEnd() && s_[i_] == ',') {
        ++i_;
        blanks();
        ++o.n;
        *more = true;
        return !o.object || key();
      }
      if (atEnd() || s_[i_] != (o.object ? '}' : ']'))
        return fail(o.object ? "after object key:value pair" : "after array element");
      // The list or map record and its slot arrays; the boxed value is counted in value().
      size_t n = o.n;
      heap_ += o.object ? 48 + block(8 * n + 8) + block(8 * n) : 32 + block(8 * n);
      spans_[o.slot].close = i_++;
      open_.pop_back();
    }
    *more = false;
    return true;
  }
};

// ---- Pass 2: the boxed values ---------------------------------------------------------------

// Values are converted in batches of about this many bytes of text, or one container that is
// larger. The block of a batch's texts starts small (most documents are) and doubles.
// Collector stress takes tiny batches, so that its collections meet every boundary.
size_t jsonBatchBytes() { return gcStressOn ? 48 : size_t{1} << 20; }
size_t jsonFirstCells() { return gcStressOn ? 2 : 16; }

// Each batch is converted in two walks over its values in the same order: prepare() makes every
// record that holds no handle (texts of strings, keys and decimals; boxed numbers, truth values
// and nulls) and checks every number, build() then makes the boxed texts and decimals, lists and
// maps around them. Pointer-free and scanned blocks lie in the heap in
// the order they are made, and the collector's write protection takes one memory mapping per
// stretch of scanned blocks, of which the system allows only so many (65530 by default): made
// value by value, a document of a few ten megabytes would exceed it at the first collection.
// For the same reason lists and maps are made at their final size, leaving no outgrown slot
// arrays behind to be freed between live pages.
class JsonBuild {
 public:
  JsonBuild(std::string_view s, std::vector<Span> spans) : s_(s), spans_(std::move(spans)) {}

  // The boxed value at i; 0 with err() set on failure.
  uintptr_t value(size_t i) {
    i = skipBlanks(i);
    if (large(i)) return convertLarge(i);
    uintptr_t v = prepare(i) ? build(i) : 0;
    endBatch();
    keepReachable(reinterpret_cast<uintptr_t>(cells_), reinterpret_cast<uintptr_t>(names_));
    return v;
  }
  const std::string &err() const { return err_; }

 private:
  struct Member {
    std::string key;
    size_t at;  // where the value starts
  };

  std::string_view s_;
  std::vector<Span> spans_;
  std::string err_;
  std::string scratch_;
  // The batch: the records of the first walk in the order build() takes them, in a scanned
  // block this frame holds; per number whether it is a decimal, whose text waits among the
  // cells to be boxed; and per container the count and positions of what it holds.
  uint64_t *cells_ = nullptr;
  size_t cellCap_ = 0, cellsMade_ = 0, cellsTaken_ = 0;
  std::vector<bool> decimals_;
  size_t numbersTaken_ = 0;
  std::vector<size_t> plan_;
  size_t planTaken_ = 0;
  // One text record per distinct member name (texts never change, so maps can share them), up
  // to a bound: a scanned block this frame holds, and the names found by views of those records.
  uint64_t *names_ = nullptr;
  size_t nameCap_ = 0, nameCount_ = 0;
  std::unordered_map<std::string_view, size_t> nameIndex_;
  // The containers of the walks that are open, innermost last, so that nesting costs no
  // machine stack: in the first walk where their plan starts and how many of their values are
  // visited; in the second their records, which wait in their parent's slot (a scanned one)
  // until they are boxed into it, the outermost in a variable of the walk.
  struct Visit {
    size_t head, k;
  };
  struct Fill {
    uintptr_t c;
    uint64_t *slots;
    size_t at, n, k;
    bool object;
  };
  std::vector<Visit> visits_;
  std::vector<Fill> fills_;

  size_t skipBlanks(size_t i) const {
    while (i < s_.size() && jsonBlank(s_[i])) ++i;
    return i;
  }

  bool fail(std::string msg) {
    err_ = std::move(msg);
    return false;
  }
  bool outOfMemory() { return fail("json.geparst: Speicher erschöpft"); }
  uintptr_t made(uintptr_t h) { return h != 0 ? h : (outOfMemory(), 0); }

  // Index just past the closing bracket of the container opening at i.
  size_t containerEnd(size_t i) const {
    auto it = std::lower_bound(spans_.begin(), spans_.end(), i,
                               [](const Span &sp, size_t at) { return sp.open < at; });
    return it->close + 1;
  }

  // Index just past the value at i (blanks before it skipped).
  size_t skipValue(size_t i) const {
    i = skipBlanks(i);
    char c = s_[i];
    if (c == '{' || c == '[') return containerEnd(i);
    if (c == '"') {
      for (++i; s_[i] != '"'; ++i)
        if (s_[i] == '\\') ++i;
      return i + 1;
    }
    while (i < s_.size() && !jsonBlank(s_[i]) && s_[i] != ',' && s_[i] != ']' && s_[i] != '}') ++i;
    return i;
  }

  bool large(size_t i) const {
    return (s_[i] == '{' || s_[i] == '[') && containerEnd(i) - i > jsonBatchBytes();
  }

  // Decodes the string literal at i into out; returns the index past its closing quote.
  size_t decodeString(size_t i, std::string &out) const {
    out.clear();
    ++i;
    for (;;) {
      size_t run = i;
      while (static_cast<unsigned char>(s_[i]) < 0x80 && s_[i] != '"' && s_[i] != '\\') ++i;
      out.append(s_.data() + run, i - run);
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '"') return i + 1;
      if (c >= 0x80) {
        Utf8Char u = utf8Decode(s_, i);
        if (u.valid) out.append(s_.data() + i, static_cast<size_t>(u.len));
        else utf8Append(out, 0xFFFD);
        i += static_cast<size_t>(u.len);
        continue;
      }
      char e = s_[i + 1];
      i += 2;
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          i = decodeEscape(i, out);
          break;
        default:
          out += e;
          break;  // " \ /
      }
    }
  }

  int32_t hex4(size_t i) const {
    int32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v * 16 + hexValue(s_[i + static_cast<size_t>(k)]);
    return v;
  }

  // The \u escape whose digits start at i; a lone surrogate becomes U+FFFD.
  size_t decodeEscape(size_t i, std::string &out) const {
    int32_t cp = hex4(i);
    i += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= s_.size() && s_[i] == '\\' && s_[i + 1] == 'u') {
      int32_t lo = hex4(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        utf8Append(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
        return i + 6;
      }
    }
    utf8Append(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
    return i;
  }

  // The members of the object at i: keys decoded, sorted, each key once with its last value.
  std::vector<Member> members(size_t i) const {
    std::vector<Member> ms;
    i = skipBlanks(i + 1);
    while (s_[i] != '}') {
      Member m;
      i = skipBlanks(decodeString(i, m.key));
      m.at = skipBlanks(i + 1);  // past the colon
      ms.push_back(std::move(m));
      i = skipBlanks(skipValue(ms.back().at));
      if (s_[i] == ',') i = skipBlanks(i + 1);
    }
    // Stable, so among equal keys the last member in the text comes last and is kept.
    std::stable_sort(ms.begin(), ms.end(),
                     [](const Member &a, const Member &b) { return a.key < b.key; });
    size_t kept = 0;
    for (size_t k = 0; k < ms.size(); ++k) {
      if (k + 1 < ms.size() && ms[k + 1].key == ms[k].key) continue;
      if (kept != k) ms[kept] = std::move(ms[k]);
      ++kept;
    }
    ms.resize(kept);
    return ms;
  }

  // Where the elements of the array at i start.
  void elements(size_t i, std::vector<size_t> *at) const {
    i = skipBlanks(i + 1);
    while (s_[i] != ']') {
      at->push_back(i);
      i = skipBlanks(skipValue(i));
      if (s_[i] == ',') i = skipBlanks(i + 1);
    }
  }

  // ---- The first walk: texts and numbers

  static constexpr size_t maxSharedNames = 4096;

  // The text record of a member name: the one made for the same name before, or a new one.
  uintptr_t nameRecord(std::string_view key) {
    auto it = nameIndex_.find(key);
    if (it != nameIndex_.end()) return names_[it->second];
    uintptr_t h = registerString(key);
    if (h == 0 || nameCount_ == maxSharedNames) return h;
    if (nameCount_ == nameCap_) {
      size_t cap = std::max<size_t>(16, 2 * nameCap_);
      auto *grown = static_cast<uint64_t *>(gcAllocScanned(cap * 8));
      keepReachable(h);
      if (grown == nullptr) return h;
      if (nameCount_ > 0) std::memcpy(grown, names_, nameCount_ * 8);
      names_ = grown;
      nameCap_ = cap;
    }
    names_[nameCount_] = h;
    nameIndex_.emplace(lookupString(h), nameCount_++);
    return h;
  }

  bool keepCell(uintptr_t h) {
    if (h == 0) return outOfMemory();
    if (cellsMade_ == cellCap_) {
      size_t cap = std::max(jsonFirstCells(), 2 * cellCap_);
      auto *grown = static_cast<uint64_t *>(gcAllocScanned(cap * 8));
      if (grown == nullptr) return outOfMemory();
      if (cellsMade_ > 0) std::memcpy(grown, cells_, cellsMade_ * 8);
      cells_ = grown;
      cellCap_ = cap;
    }
    cells_[cellsMade_++] = h;
    return true;
  }

  // The first walk over the value at i and everything inside it, in order.
  bool prepare(size_t i) {
    size_t outer = visits_.size();
    for (;;) {
      if (!prepareOne(i)) {
        visits_.resize(outer);
        return false;
      }
      for (;;) {
        if (visits_.size() == outer) return true;
        Visit &v = visits_.back();
        if (v.k < plan_[v.head]) {
          i = plan_[v.head + 1 + v.k++];
          break;
        }
        visits_.pop_back();
      }
    }
  }

  // One value; a container only opened, its values visited by prepare().
  bool prepareOne(size_t i) {
    switch (s_[i]) {
      case '{':
        visits_.push_back({plan_.size(), 0});
        return prepareKeys(i);
      case '[':
        visits_.push_back({plan_.size(), 0});
        prepareArray(i);
        return true;
      case '"':
        return prepareText(i);
      case 't':
        return keepCell(boxedBool(true));
      case 'f':
        return keepCell(boxedBool(false));
      case 'n':
        return keepCell(registerBoxedValue(boxedValuePayload{}));
      default:
        return prepareNumber(i);
    }
  }

  bool prepareText(size_t i) {
    // Most strings need no decoding: their bytes become the text as they stand.
    size_t j = i + 1;
    while (static_cast<unsigned char>(s_[j]) < 0x80 && s_[j] != '"' && s_[j] != '\\') ++j;
    if (s_[j] == '"') return keepCell(registerString(s_.substr(i + 1, j - i - 1)));
    decodeString(i, scratch_);
    return keepCell(registerString(scratch_));
  }

  bool prepareNumber(size_t i) {
    size_t j = skipValue(i);
    std::string_view lit = s_.substr(i, j - i);
    if (lit.find_first_of("eE") != std::string_view::npos) {
      std::string z(lit);
      double d = strtodC(z.c_str());
      if (std::isinf(d))
        return fail(fmt::format("json.geparst: ungültige komma-Zahl {}: value out of range",
                                quoteText(lit)));
      decimals_.push_back(false);
      return keepCell(boxedKomma(d));
    }
    if (lit.find('.') != std::string_view::npos) return prepareDecimal(lit);
    bool neg = lit[0] == '-';
    uint64_t mag = 0, limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (size_t k = neg ? 1 : 0; k < lit.size(); ++k) {
      uint64_t dgt = static_cast<uint64_t>(lit[k] - '0');
      if (mag > (limit - dgt) / 10)
        return fail(fmt::format(
            "json.geparst: ganz-Zahl {} außerhalb int64-Bereich (Big-Int-Spill noch nicht im LLVM-Pfad)",
            lit));
      mag = mag * 10 + dgt;
    }
    decimals_.push_back(false);
    return keepCell(boxedGanz(static_cast<int64_t>(neg ? 0 - mag : mag)));
  }

  bool prepareDecimal(std::string_view lit) {
    Dezimal d;
    dezimalInit(&d);
    DezimalParse r = dezimalParse(lit, &d);
    uintptr_t t = r == DezimalParse::ok ? dezimalTextRecord(&d) : 0;
    dezimalClear(&d);
    if (r != DezimalParse::ok)
      return fail(fmt::format("json.geparst: ungültige dezimal-Zahl {}: {}", quoteText(lit),
                              r == DezimalParse::outOfRange
                                  ? "too many digits or exponent out of range"
                                  : "invalid syntax"));
    decimals_.push_back(true);
    return keepCell(t);
  }

  // The plan of a container: its count, then where each of its values starts.
  void prepareArray(size_t i) {
    size_t head = plan_.size();
    plan_.push_back(0);
    elements(i, &plan_);
    plan_[head] = plan_.size() - head - 1;
  }

  // The object's plan and its key texts (the decoded keys are gone before the values are
  // visited).
  bool prepareKeys(size_t i) {
    std::vector<Member> ms = members(i);
    plan_.push_back(ms.size());
    for (const Member &m : ms) plan_.push_back(m.at);
    for (const Member &m : ms)
      if (!keepCell(nameRecord(m.key))) return false;
    return true;
  }

  // ---- The second walk: boxed values, lists and maps

  // The second walk over the value at i, taking what the first made for it.
  uintptr_t build(size_t i) {
    size_t outer = fills_.size();
    uintptr_t top = 0, result = 0;
    for (;;) {
      char c = s_[i];
      if (c == '[' || c == '{') {
        if (!openFill(c == '{')) break;
        if (fills_.size() == outer + 1) {
          top = fills_.back().c;
        } else {
          Fill &p = fills_[fills_.size() - 2];
          p.slots[p.k] = fills_.back().c;
        }
      } else {
        uintptr_t v = buildScalar(c);
        if (v == 0) break;
        if (fills_.size() == outer) {
          result = v;
          break;
        }
        Fill &p = fills_.back();
        p.slots[p.k++] = v;
      }
      if (!nextFill(outer, &i, &result)) break;
    }
    fills_.resize(outer);
    keepReachable(top);
    return result;
  }

  // Boxes the innermost containers that are full into their parents' slots. False when the
  // walk is over, with *v the outermost boxed (0 when boxing failed); else *i is the next value.
  bool nextFill(size_t outer, size_t *i, uintptr_t *v) {
    for (;;) {
      Fill &f = fills_.back();
      if (f.k < f.n) {
        *i = plan_[f.at + f.k];
        return true;
      }
      *v = made(f.object ? boxedKarte(f.c) : boxedListe(f.c));
      fills_.pop_back();
      if (*v == 0 || fills_.size() == outer) return false;
      Fill &p = fills_.back();
      p.slots[p.k++] = *v;
    }
  }

  uintptr_t buildScalar(char c) {
    switch (c) {
      case '"':
        return made(boxedText(cells_[cellsTaken_++]));
      case 't':
      case 'f':
      case 'n':
        return cells_[cellsTaken_++];
      default:
        return buildNumber();
    }
  }

  uintptr_t buildNumber() {
    uintptr_t c = cells_[cellsTaken_++];
    return decimals_[numbersTaken_++] ? made(boxedDezimal(c)) : c;
  }

  // Makes the list or map of the next plan, with its slots to fill.
  bool openFill(bool object) {
    size_t n = plan_[planTaken_], at = planTaken_ + 1;
    planTaken_ = at + n;
    uintptr_t c;
    uint64_t *slots = nullptr;
    if (object) {
      if ((c = newMap(n)) == 0) return outOfMemory();
      tolvoMapObj *m = mapObj(c);
      if (n > 0) std::memcpy(m->keys, cells_ + cellsTaken_, n * 8);
      cellsTaken_ += n;
      slots = m->values;
    } else {
      tolvoListObj *l = nullptr;
      c = n == 0 ? listCreate() : allocTypedList(listElemHandle, static_cast<int64_t>(n), &l);
      if (c == 0) return outOfMemory();
      if (l != nullptr) slots = l->dataPtr;
    }
    fills_.push_back({c, slots, at, n, 0, object});
    return true;
  }

  // A map of n handle values, all of its key and value slots 0 for the caller to fill.
  static uintptr_t newMap(size_t n) {
    uintptr_t map = mapCreate();
    if (map == 0 || n == 0) return map;
    tolvoMapObj *m = mapObj(map);
    m->elemKind = listElemHandle;
    // A small map finds its keys by a scan and needs no room for an index.
    m->keys = n > mapIndexMin ? mapAllocKeys(static_cast<int64_t>(n))
                              : static_cast<uint64_t *>(gcAllocScanned(n * 8));
    if (m->keys == nullptr) return 0;
    if ((m->values = allocListData(listElemHandle, static_cast<int64_t>(n))) == nullptr) return 0;
    m->len = m->cap = static_cast<int64_t>(n);
    keepReachable(map);
    return map;
  }

  void endBatch() {
    cellsMade_ = cellsTaken_ = 0;
    decimals_.clear();
    numbersTaken_ = 0;
    plan_.clear();
    planTaken_ = 0;
  }

  // ---- Containers larger than a batch: made first, then filled batch by batch

  // A container larger than a batch, being filled: its record and slots, where its values
  // start, the next value to visit, the first one not built yet and the bytes of text of those
  // prepared since the last batch.
  struct Large {
    uintptr_t c;
    uint64_t *slots;
    std::vector<size_t> at;
    size_t k, from, bytes;
    bool object;
  };

  // Gives each container its values in order: the small ones in batches, each larger container
  // on its own. The open ones are kept innermost last, each record parked in its parent's slot
  // (the outermost in `top`) until it is boxed there.
  uintptr_t convertLarge(size_t i) {
    std::vector<Large> open;
    uint64_t top = 0;
    uintptr_t result = 0;
    if (openLarge(i, &open, &top)) {
      for (;;) {
        Large &f = open.back();
        if (f.k < f.at.size() && large(f.at[f.k])) {
          if (!buildBatch(f.slots, f.at, f.from, f.k)) break;
          if (!openLarge(f.at[f.k], &open, &f.slots[f.k])) break;
          continue;
        }
        if (f.k < f.at.size()) {
          size_t at = f.at[f.k++];
          if (!prepare(at)) break;
          f.bytes += skipValue(at) - at;
          if (f.bytes >= jsonBatchBytes()) {
            if (!buildBatch(f.slots, f.at, f.from, f.k)) break;
            f.from = f.k;
            f.bytes = 0;
          }
          continue;
        }
        if (!buildBatch(f.slots, f.at, f.from, f.k)) break;
        uintptr_t v = made(f.object ? boxedKarte(f.c) : boxedListe(f.c));
        open.pop_back();
        if (v == 0 || open.empty()) {
          result = v;
          break;
        }
        Large &p = open.back();
        p.slots[p.k++] = v;
        p.from = p.k;
      }
    }
    keepReachable(top);
    return result;
  }

  // Makes the record of the large container at i, parked at *park before anything else is made.
  bool openLarge(size_t i, std::vector<Large> *open, uint64_t *park) {
    Large f{0, nullptr, {}, 0, 0, 0, s_[i] == '{'};
    if (!f.object) {
      elements(i, &f.at);
      tolvoListObj *l;
      if ((f.c = allocTypedList(listElemHandle, static_cast<int64_t>(f.at.size()), &l)) == 0)
        return outOfMemory();
      *park = f.c;
      f.slots = l->dataPtr;
    } else {
      std::vector<Member> ms = members(i);
      if ((f.c = newMap(ms.size())) == 0) return outOfMemory();
      *park = f.c;
      tolvoMapObj *m = mapObj(f.c);
      for (size_t k = 0; k < ms.size(); ++k) {
        if ((m->keys[k] = nameRecord(ms[k].key)) == 0) return outOfMemory();
        f.at.push_back(ms[k].at);
      }
      f.slots = m->values;
    }
    open->push_back(std::move(f));
    return true;
  }

  bool buildBatch(uint64_t *slots, const std::vector<size_t> &at, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k)
      if ((slots[k] = build(at[k])) == 0) return false;
    endBatch();
    return true;
  }
};

}  // namespace

bool jsonParseToBoxed(std::string_view text, uintptr_t *out, std::string *err) {
  *out = 0;
  if (utf8TrimWhiteSpace(text, true, true).empty()) {
    *err = "json.geparst: leerer Input";
    return false;
  }
  JsonCheck check(text);
  if (!check.top()) {
    *err = "json.geparst: " + check.detail();
    return false;
  }
  if (!check.atEnd()) {
    *err = "json.geparst: ungültige Zeichen nach JSON-Wert";
    return false;
  }
  size_t heap = check.heapBytes();
  JsonBuild build(text, check.takeSpans());
  uintptr_t v;
  {
    // Everything made from here on is part of the result.
    GcBuildPause pause;
    gcReserve(heap);
    v = build.value(0);
  }
  if (v == 0) {
    *err = build.err();
    return false;
  }
  *out = v;
  return true;
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_json_geparst(uintptr_t tH, int64_t line, int64_t col) {
  rtEnter();
  uintptr_t v;
  std::string err;
  bool ok = jsonParseToBoxed(lookupString(tH), &v, &err);
  keepReachable(tH);
  if (!ok) {
    raiseError(err, line, col);
    return 0;
  }
  return v;
}

extern "C" uintptr_t tolvo_json_versucht_geparst(uintptr_t tH) {
  rtEnter();
  uintptr_t v;
  std::string err;
  bool ok = jsonParseToBoxed(lookupString(tH), &v, &err);
  keepReachable(tH);
  return ok ? v : nichtsBoxedValue();
}

namespace {
uintptr_t jsonErzeugt(uintptr_t vH, bool pretty, std::string_view indent, int64_t line,
                      int64_t col) {
  std::string out, err;
  if (!encodeBoxedJSON(vH, pretty, indent, &out, &err)) {
    raiseError(err, line, col);
    return 0;
  }
  char *dst;
  uintptr_t t = static_cast<int64_t>(out.size()) < maxRecordBytes()
                    ? registerStringUninit(static_cast<int64_t>(out.size()), &dst)
                    : 0;
  if (t == 0) {
    raiseError("json.erzeugt: Speicher erschöpft", line, col);
    return 0;
  }
  if (!out.empty()) std::memcpy(dst, out.data(), out.size());
  return t;
}
}  // namespace

extern "C" uintptr_t tolvo_json_erzeugt(uintptr_t vH, int64_t line, int64_t col) {
  rtEnter();
  return jsonErzeugt(vH, false, {}, line, col);
}

extern "C" uintptr_t tolvo_json_erzeugt_schön(uintptr_t vH, uintptr_t indH, int8_t argCount,
                                              int64_t line, int64_t col) {
  rtEnter();
  std::string indent = argCount >= 2 ? std::string(lookupString(indH)) : std::string("  ");
  keepReachable(indH);
  return jsonErzeugt(vH, true, indent, line, col);
}
