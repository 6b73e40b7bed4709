// The JSON writer: boxed values, typed lists and maps into compact or indented JSON text.
//
// Nothing is allocated while writing, so the values need no care for the collector; the
// caller makes one text record of the finished buffer. The walk over nested containers is the
// one display uses (core/walk.h): any depth costs no machine stack, and nesting deeper than the
// reader takes is refused.
#include <charconv>
#include <cmath>

#include "core/dezimal_intern.h"
#include "core/listmap.h"
#include "core/walk.h"
#include "core/werte.h"
#include "data/json.h"

namespace {

class JsonWriter {
 public:
  JsonWriter(bool pretty, std::string_view indent, std::string *out)
      : pretty_(pretty), indent_(indent), out_(*out) {}

  // A boxed value: written whole, or the list or map to walk into.
  WalkStep write(uintptr_t h, WalkInto *into) {
    const boxedValuePayload *b = lookupBoxedValue(h);
    if (b == nullptr) return put("null");
    switch (b->inner) {
      case IVNichts:
        return put("null");
      case IVGanz:
        return ganz(b->ganzVal);
      case IVKomma:
        return komma(b->kommaVal);
      case IVDezimal:
        return dezimal(lookupString(b->dezimalHandle));
      case IVBool:
        return put(b->boolVal != 0 ? "true" : "false");
      case IVText:
        return string(lookupString(b->textHandle));
      case IVListe:
        return walkInto(b->listHandle, false, into);
      case IVKarte:
        return walkInto(b->mapHandle, true, into);
      case IVBytes:
        return fail("json.erzeugt: bytes kann nicht zu JSON serialisiert werden");
      default:
        return fail(fmt::format("json.erzeugt: unbekannter BoxedValue-InnerTag {}", b->inner));
    }
  }

  // The walk's visitor: a container is opened here and its entries come one by one.
  WalkOpen open(const WalkInto &c, int64_t len, bool onPath, size_t depth) {
    if (onPath) return failOpen("json.erzeugt: zirkuläre Referenz erkannt");
    if (depth > static_cast<size_t>(jsonMaxDepth)) return failOpen(tooDeep());
    if (len == 0) {
      out_.append(c.isMap ? "{}" : "[]");
      return WalkOpen::done;
    }
    out_ += c.isMap ? '{' : '[';
    ++depth_;
    return WalkOpen::enter;
  }
  WalkStep entry(const WalkFrame &f, int64_t i, const TypedItem &item, WalkInto *into) {
    if (i > 0) out_ += ',';
    newline();
    if (f.isMap) {
      string(lookupString(mapObj(f.h)->keys[i]));
      out_ += ':';
      if (pretty_) out_ += ' ';
    }
    return slot(item, into);
  }
  void close(const WalkFrame &f) {
    --depth_;
    newline();
    out_ += f.isMap ? '}' : ']';
  }

  const std::string &err() const { return err_; }

 private:
  bool pretty_;
  std::string_view indent_;
  std::string &out_;
  std::string err_;
  int64_t depth_ = 0;  // containers open, for the indent

  WalkStep put(std::string_view s) {
    out_.append(s);
    return WalkStep::leaf;
  }
  WalkStep fail(std::string msg) {
    err_ = std::move(msg);
    return WalkStep::fail;
  }
  WalkOpen failOpen(std::string msg) {
    err_ = std::move(msg);
    return WalkOpen::fail;
  }
  static WalkStep walkInto(uintptr_t h, bool isMap, WalkInto *into) {
    *into = WalkInto{h, isMap, 0};
    return WalkStep::into;
  }
  // The reader refuses deeper nesting, so the writer makes none it could not read back.
  static std::string tooDeep() {
    return fmt::format(
        "json.erzeugt: Verschachtelung tiefer als {} Ebenen kann nicht zu JSON "
        "serialisiert werden",
        jsonMaxDepth);
  }

  WalkStep ganz(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    return WalkStep::leaf;
  }

  // A whole decimal is written as its digits, which read back as a ganz; beyond the ganz range
  // they would not read back at all, so there the decimal keeps a point and reads as a decimal.
  WalkStep dezimal(std::string_view s) {
    out_.append(s);
    if (s.find('.') != std::string_view::npos) return WalkStep::leaf;
    int64_t v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) out_.append(".0");
    return WalkStep::leaf;
  }

  WalkStep komma(double x) {
    if (std::isnan(x))
      return fail(
          "json.erzeugt: NaN kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)");
    if (std::isinf(x))
      return fail(
          "json.erzeugt: Inf kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)");
    char buf[40];
    out_.append(buf, static_cast<size_t>(formatKommaShortestTo(buf, x)));
    return WalkStep::leaf;
  }

  void newline() {
    if (!pretty_) return;
    out_ += '\n';
    for (int64_t k = 0; k < depth_; ++k) out_.append(indent_);
  }

  // One element of a list or value of a map, by the container's element kind.
  WalkStep slot(const TypedItem &item, WalkInto *into) {
    switch (item.kind) {
      case listElemGanz:
        return ganz(item.asGanz());
      case listElemKomma:
        return komma(item.asKomma());
      case listElemBool:
        return put(item.asBool() ? "true" : "false");
      case listElemHandle:
        break;
      default:
        return put("null");
    }
    uintptr_t h = item.asHandle();
    if (h == 0) return put("null");
    uint32_t tag;
    if (!tagOfHandle(h, &tag)) return fail("json.erzeugt: ungültiges Handle im Container");
    switch (tag) {
      case tolvoTagWert:
        return write(h, into);
      case tolvoTagText:
        return string(lookupString(h));
      case tolvoTagBytes:
        return fail("json.erzeugt: bytes kann nicht zu JSON serialisiert werden");
      case tolvoTagDezimal:
        return dezimal(dezimalRecordText(h));
      case tolvoTagListe:
        return walkInto(h, false, into);
      case tolvoTagKarte:
        return walkInto(h, true, into);
      case tolvoTagGeld:
        return fail(
            "json.erzeugt: Geld kann nicht direkt zu JSON serialisiert werden. Konvertiere vorher zu einer "
            "Karte: {\"betrag\": geld.betrag(g), \"währung\": geld.währung(g)} oder zu text mit als_text(g).");
      default:
        return fail("json.erzeugt: Wert kann nicht zu JSON serialisiert werden");
    }
  }

  WalkStep string(std::string_view s) {
    out_ += '"';
    size_t i = 0, n = s.size();
    while (i < n) {
      size_t run = i;
      while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
        ++i;
      }
      out_.append(s.data() + run, i - run);
      if (i == n) break;
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        Utf8Char u = utf8Decode(s, i);
        if (u.valid) out_.append(s.data() + i, static_cast<size_t>(u.len));
        else out_.append("\xEF\xBF\xBD");
        i += static_cast<size_t>(u.len);
        continue;
      }
      ++i;
      switch (c) {
        case '\b':
          out_ += "\\b";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        default:
          out_ += fmt::format("\\u{:04x}", c);
          break;
      }
    }
    out_ += '"';
    return WalkStep::leaf;
  }
};

}  // namespace

bool encodeBoxedJSON(uintptr_t h, bool pretty, std::string_view indent, std::string *out,
                     std::string *err) {
  out->clear();
  JsonWriter w(pretty, indent, out);
  WalkInto into;
  WalkStep step = w.write(h, &into);
  if (step == WalkStep::leaf || (step == WalkStep::into && walkContainer(w, into))) return true;
  *err = w.err();
  return false;
}
