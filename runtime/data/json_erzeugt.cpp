// The JSON writer: boxed values, typed lists and maps into compact or indented JSON text.
//
// Nothing is allocated while writing, so the values need no care for the collector; the
// caller makes one text record of the finished buffer.
#include <charconv>
#include <cmath>
#include <vector>

#include "core/dezimal_intern.h"
#include "core/containers.h"
#include "core/werte.h"
#include "data/json.h"

namespace {

class JsonWriter {
 public:
  JsonWriter(bool pretty, std::string_view indent, std::string *out)
      : pretty_(pretty), indent_(indent), out_(*out) {}

  bool write(uintptr_t h) {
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
        return list(b->listHandle);
      case IVKarte:
        return map(b->mapHandle);
      case IVBytes:
        return fail("json.erzeugt: bytes kann nicht zu JSON serialisiert werden");
      default:
        return fail(fmt::format("json.erzeugt: unbekannter BoxedValue-InnerTag {}", b->inner));
    }
  }
  const std::string &err() const { return err_; }

 private:
  bool pretty_;
  std::string_view indent_;
  std::string &out_;
  std::string err_;
  std::vector<uintptr_t> seen_;  // the containers open on the path from the top
  int64_t depth_ = 0;

  bool put(std::string_view s) {
    out_.append(s);
    return true;
  }
  bool fail(std::string msg) {
    err_ = std::move(msg);
    return false;
  }

  bool ganz(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    return true;
  }

  // A whole decimal is written as its digits, which read back as a ganz; beyond the ganz range
  // they would not read back at all, so there the decimal keeps a point and reads as a decimal.
  bool dezimal(std::string_view s) {
    out_.append(s);
    if (s.find('.') != std::string_view::npos) return true;
    int64_t v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) out_.append(".0");
    return true;
  }

  bool komma(double x) {
    if (std::isnan(x))
      return fail(
          "json.erzeugt: NaN kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)");
    if (std::isinf(x))
      return fail(
          "json.erzeugt: Inf kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)");
    char buf[40];
    out_.append(buf, static_cast<size_t>(formatKommaShortestTo(buf, x)));
    return true;
  }

  void newline() {
    if (!pretty_) return;
    out_ += '\n';
    for (int64_t k = 0; k < depth_; ++k) out_.append(indent_);
  }

  bool onPath(uintptr_t h) const {
    for (uintptr_t s : seen_)
      if (s == h) return true;
    return false;
  }

  // Opens a container; false (with the circle message) when it is already open on the path.
  bool open(uintptr_t h, char bracket) {
    if (onPath(h)) return fail("json.erzeugt: zirkuläre Referenz erkannt");
    seen_.push_back(h);
    out_ += bracket;
    ++depth_;
    return true;
  }
  bool close(char bracket) {
    --depth_;
    newline();
    out_ += bracket;
    seen_.pop_back();
    return true;
  }

  bool list(uintptr_t h) {
    if (h != 0 && onPath(h)) return fail("json.erzeugt: zirkuläre Referenz erkannt");
    if (listLen(h) == 0) return put("[]");
    if (!open(h, '[')) return false;
    const tolvoListObj *l = listObj(h);
    for (int64_t i = 0; i < l->len; ++i) {
      if (i > 0) out_ += ',';
      newline();
      if (!slot(l->elemKind, l->dataPtr == nullptr ? 0 : l->dataPtr[i])) return false;
    }
    return close(']');
  }

  bool map(uintptr_t h) {
    if (h != 0 && onPath(h)) return fail("json.erzeugt: zirkuläre Referenz erkannt");
    if (mapLen(h) == 0) return put("{}");
    if (!open(h, '{')) return false;
    const tolvoMapObj *m = mapObj(h);
    for (int64_t i = 0; i < m->len; ++i) {
      if (i > 0) out_ += ',';
      newline();
      string(lookupString(m->keys[i]));
      out_ += ':';
      if (pretty_) out_ += ' ';
      if (!slot(m->elemKind, m->values[i])) return false;
    }
    return close('}');
  }

  // One element of a list or value of a map, by the container's element kind.
  bool slot(uint32_t kind, uint64_t raw) {
    TypedItem item{kind, raw};
    switch (kind) {
      case listElemGanz:
        return ganz(item.asGanz());
      case listElemKomma:
        return komma(item.asKomma());
      case listElemBool:
        return put(raw != 0 ? "true" : "false");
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
        return write(h);
      case tolvoTagText:
        return string(lookupString(h));
      case tolvoTagBytes:
        return fail("json.erzeugt: bytes kann nicht zu JSON serialisiert werden");
      case tolvoTagDezimal:
        return dezimal(dezimalRecordText(h));
      case tolvoTagListe:
        return list(h);
      case tolvoTagKarte:
        return map(h);
      case tolvoTagGeld:
        return fail(
            "json.erzeugt: Geld kann nicht direkt zu JSON serialisiert werden. Konvertiere vorher zu einer "
            "Karte: {\"betrag\": geld.betrag(g), \"währung\": geld.währung(g)} oder zu text mit als_text(g).");
      default:
        return fail("json.erzeugt: Wert kann nicht zu JSON serialisiert werden");
    }
  }

  bool string(std::string_view s) {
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
    return true;
  }
};

}  // namespace

bool encodeBoxedJSON(uintptr_t h, bool pretty, std::string_view indent, std::string *out,
                     std::string *err) {
  out->clear();
  JsonWriter w(pretty, indent, out);
  if (w.write(h)) return true;
  *err = w.err();
  return false;
}
