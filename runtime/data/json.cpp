// The json module: reading JSON text into boxed values, and the exports of reader and writer.
//
// Reading takes two passes. The first checks the whole text against the grammar (so a syntax
// error anywhere wins over a bad number earlier on) and notes where every container ends; the
// second converts, trusting the grammar, and visits object members in key order, so that of
// two members with bad numbers the one with the smaller key is reported, and a duplicate key's
// earlier values are never looked at.
#include "data/json.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <gc.h>

#include "core/dezimal_intern.h"
#include "core/listen.h"
#include "core/werte.h"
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

 private:
  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 0;
  std::string detail_;
  std::vector<Span> spans_;  // in order of opening, so sorted by `open`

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
      if (u.valid && (u.cp == 0xFEFF || textIsWhiteSpace(u.cp))) return fmt::format("U+{:04X}", u.cp);
      if (u.valid) return fmt::format("'{}'", s_.substr(i_, static_cast<size_t>(u.len)));
    }
    return fmt::format("'\\x{:02x}'", c);
  }

  bool fail(std::string_view where) {
    detail_ = atEnd() ? "unexpected EOF" : fmt::format("invalid character {} {}", charName(), where);
    return false;
  }

  bool value() {
    if (atEnd()) return fail("");
    switch (s_[i_]) {
      case '{': return container(true);
      case '[': return container(false);
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default:
        if (s_[i_] == '-' || jsonDigit(s_[i_])) return number();
        return fail("looking for beginning of value");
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
    if (s_[i_] == '-') ++i_;
    if (!atEnd() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (!atEnd() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (!atEnd() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!atEnd() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    return true;
  }

  bool string() {
    ++i_;  // the opening quote
    for (;;) {
      if (atEnd()) return fail("");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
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

  bool container(bool object) {
    if (++depth_ > jsonMaxDepth) {
      detail_ = "exceeded max depth";
      return false;
    }
    size_t slot = spans_.size();
    spans_.push_back({i_, 0});
    ++i_;
    blanks();
    char close = object ? '}' : ']';
    if (!atEnd() && s_[i_] == close) {
      spans_[slot].close = i_++;
      --depth_;
      return true;
    }
    for (;;) {
      if (object) {
        if (atEnd() || s_[i_] != '"') return fail("looking for beginning of object key string");
        if (!string()) return false;
        blanks();
        if (atEnd() || s_[i_] != ':') return fail("after object key");
        ++i_;
        blanks();
      }
      if (!value()) return false;
      blanks();
      if (!atEnd() && s_[i_] == ',') {
        ++i_;
        blanks();
        continue;
      }
      if (!atEnd() && s_[i_] == close) break;
      return fail(object ? "after object key:value pair" : "after array element");
    }
    spans_[slot].close = i_++;
    --depth_;
    return true;
  }
};

// ---- Pass 2: the boxed values ---------------------------------------------------------------

uintptr_t boxedDezimalText(uintptr_t t) {
  boxedValuePayload p{};
  p.inner = IVDezimal;
  p.dezimalHandle = t;
  return registerBoxedValue(p);
}

class JsonBuild {
 public:
  JsonBuild(std::string_view s, std::vector<Span> spans) : s_(s), spans_(std::move(spans)) {}

  // The boxed value at i; 0 with err() set on failure.
  uintptr_t value(size_t i) {
    i = skipBlanks(i);
    switch (s_[i]) {
      case '{': return object(i);
      case '[': return array(i);
      case '"': return text(i);
      case 't': return boxedBool(true);
      case 'f': return boxedBool(false);
      case 'n': return made(registerBoxedValue(boxedValuePayload{}));
      default: return number(i);
    }
  }
  const std::string &err() const { return err_; }

 private:
  std::string_view s_;
  std::vector<Span> spans_;
  std::string err_;
  std::string scratch_;

  size_t skipBlanks(size_t i) const {
    while (i < s_.size() && jsonBlank(s_[i])) ++i;
    return i;
  }

  uintptr_t fail(std::string msg) {
    err_ = std::move(msg);
    return 0;
  }
  uintptr_t made(uintptr_t h) { return h != 0 ? h : fail("json.geparst: Speicher erschöpft"); }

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
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': i = decodeEscape(i, out); break;
        default: out += e; break;  // " \ /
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

  uintptr_t text(size_t i) {
    // Most strings need no decoding: their bytes become the text as they stand.
    size_t j = i + 1;
    while (static_cast<unsigned char>(s_[j]) < 0x80 && s_[j] != '"' && s_[j] != '\\') ++j;
    uintptr_t t;
    if (s_[j] == '"') {
      t = registerString(s_.substr(i + 1, j - i - 1));
    } else {
      decodeString(i, scratch_);
      t = registerString(scratch_);
    }
    if (t == 0) return fail("json.geparst: Speicher erschöpft");
    return made(boxedText(t));
  }

  uintptr_t number(size_t i) {
    size_t j = skipValue(i);
    std::string_view lit = s_.substr(i, j - i);
    if (lit.find_first_of("eE") != std::string_view::npos) {
      std::string z(lit);
      double d = strtodC(z.c_str());
      if (std::isinf(d))
        return fail(fmt::format("json.geparst: ungültige komma-Zahl {}: value out of range", quoteText(lit)));
      return made(boxedKomma(d));
    }
    if (lit.find('.') != std::string_view::npos) return decimal(lit);
    bool neg = lit[0] == '-';
    uint64_t mag = 0, limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (size_t k = neg ? 1 : 0; k < lit.size(); ++k) {
      uint64_t dgt = static_cast<uint64_t>(lit[k] - '0');
      if (mag > (limit - dgt) / 10)
        return fail(fmt::format(
            "json.geparst: ganz-Zahl {} außerhalb int64-Bereich (Big-Int-Spill noch nicht im LLVM-Pfad)", lit));
      mag = mag * 10 + dgt;
    }
    return made(boxedGanz(neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag)));
  }

  uintptr_t decimal(std::string_view lit) {
    Dezimal d;
    dezimalInit(&d);
    DezimalParse r = dezimalParse(lit, &d);
    uintptr_t t = r == DezimalParse::ok ? dezimalTextRecord(&d) : 0;
    dezimalClear(&d);
    if (r != DezimalParse::ok)
      return fail(fmt::format("json.geparst: ungültige dezimal-Zahl {}: {}", quoteText(lit),
                              r == DezimalParse::outOfRange ? "too many digits or exponent out of range"
                                                            : "invalid syntax"));
    if (t == 0) return fail("json.geparst: Speicher erschöpft");
    return made(boxedDezimalText(t));
  }

  uintptr_t array(size_t i) {
    uintptr_t list = listCreate();
    if (list == 0) return fail("json.geparst: Speicher erschöpft");
    i = skipBlanks(i + 1);
    while (s_[i] != ']') {
      uintptr_t v = value(i);
      if (v == 0) return 0;
      // Straight into the scanned slots of the list, which this frame keeps reachable.
      listAppendSlot(list, listElemHandle, v);
      i = skipBlanks(skipValue(i));
      if (s_[i] == ',') i = skipBlanks(i + 1);
    }
    return made(boxedListe(list));
  }

  struct Member {
    std::string key;
    size_t at;  // where the value starts
  };

  uintptr_t object(size_t i) {
    std::vector<Member> members;
    i = skipBlanks(i + 1);
    while (s_[i] != '}') {
      Member m;
      i = skipBlanks(decodeString(i, m.key));
      m.at = i + 1;  // past the colon
      members.push_back(std::move(m));
      i = skipBlanks(skipValue(members.back().at));
      if (s_[i] == ',') i = skipBlanks(i + 1);
    }
    // Stable, so among equal keys the last member in the text comes last and is kept.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member &a, const Member &b) { return a.key < b.key; });
    std::vector<std::pair<std::string, TypedItem>> entries;
    entries.reserve(members.size());
    std::vector<size_t> at;
    for (size_t k = 0; k < members.size(); ++k) {
      if (k + 1 < members.size() && members[k + 1].key == members[k].key) continue;
      entries.emplace_back(std::move(members[k].key), TypedItem::handle(0));
      at.push_back(members[k].at);
    }
    uintptr_t map = entries.empty() ? mapCreate() : registerMap(entries);
    if (map == 0) return fail("json.geparst: Speicher erschöpft");
    // Each value goes straight into the scanned value slots of the map, which this frame keeps
    // reachable.
    for (size_t k = 0; k < at.size(); ++k) {
      uintptr_t v = value(at[k]);
      if (v == 0) return 0;
      mapObj(map)->values[k] = v;
    }
    return made(boxedKarte(map));
  }
};

}  // namespace

bool jsonParseToBoxed(std::string_view text, uintptr_t *out, std::string *err) {
  *out = 0;
  if (textTrimWhiteSpace(text, true, true).empty()) {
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
  JsonBuild build(text, check.takeSpans());
  // Everything made from here on is part of the result (but for the slot arrays that growing
  // lists leave behind), so a collection in between would find almost nothing to free, while
  // each one write-protects the pages the conversion is still filling. The stress build keeps
  // collecting, to show that every new record is reachable all the same.
#ifndef TOLVO_GC_STRESS
  gcInitOnce();
  GC_disable();
#endif
  uintptr_t v = build.value(0);
#ifndef TOLVO_GC_STRESS
  GC_enable();
#endif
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
uintptr_t jsonErzeugt(uintptr_t vH, bool pretty, std::string_view indent, int64_t line, int64_t col) {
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

extern "C" uintptr_t tolvo_json_erzeugt_schön(uintptr_t vH, uintptr_t indH, int8_t argCount, int64_t line,
                                               int64_t col) {
  rtEnter();
  std::string indent = argCount >= 2 ? std::string(lookupString(indH)) : std::string("  ");
  keepReachable(indH);
  return jsonErzeugt(vH, true, indent, line, col);
}
