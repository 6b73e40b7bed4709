// The CSV writer: boxed rows or boxed maps checked cell by cell and written into one text.
//
// Conversion and writing are one walk over the values, made twice: the first checks and counts,
// the second writes into the text record; a failure stops the first, so nothing is returned in
// part. The result is the one record made, so the values need no care for the collector beyond
// the caller keeping the argument.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/listmap.h"
#include "core/utf8.h"
#include "core/werte.h"
#include "data/csv.h"
#include "text/graphem.h"

namespace {

bool slotHoldsHandle(uint32_t kind) {
  return kind != listElemGanz && kind != listElemKomma && kind != listElemBool;
}
uintptr_t slotHandle(uint32_t kind, uint64_t raw) {
  return kind == listElemHandle ? static_cast<uintptr_t>(raw) : 0;
}

// The kind name of a value that should have been a boxed one of another kind; what is no boxed
// value at all (a raw list, 0) is named as nothing.
const char *foundKindName(const boxedValuePayload *b) {
  return b == nullptr ? "nichts" : innerTagName(b->inner);
}

// "[a b c]"
std::string nameList(const std::vector<std::string_view> &names) {
  std::string s = "[";
  for (size_t k = 0; k < names.size(); ++k) {
    if (k > 0) s += ' ';
    s += names[k];
  }
  return s + "]";
}

// The text of a cell (boxedCellAsText); views into the value's own text or into *buf.
bool boxedCellAsText(uintptr_t h, std::string *buf, std::string_view *out, std::string *err) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (b == nullptr) {
    *err = "Zelle ist ungültig (kein BoxedValue)";
    return false;
  }
  switch (b->inner) {
    case IVGanz: {
      char digits[24];
      auto r = std::to_chars(digits, digits + sizeof digits, b->ganzVal);
      buf->assign(digits, r.ptr);
      *out = *buf;
      return true;
    }
    case IVKomma:
      *buf = formatKommaForDisplay(b->kommaVal);
      *out = *buf;
      return true;
    case IVDezimal:
      *out = lookupString(b->dezimalHandle);
      return true;
    case IVBool:
      *out = b->boolVal != 0 ? "wahr" : "falsch";
      return true;
    case IVText:
      *out = lookupString(b->textHandle);
      return true;
    default:
      *err = fmt::format("{} kann nicht in CSV-Zelle konvertiert werden", innerTagName(b->inner));
      return false;
  }
}

// Where the written bytes go: first only counted, then into the text record of that size.
struct CsvCount {
  size_t n = 0;
  void put(std::string_view s) { n += s.size(); }
  void put(char) { ++n; }
};
struct CsvFill {
  char *p;
  void put(std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void put(char c) { *p++ = c; }
};

// Writes records field by field.
template <class Sink>
class CsvWriter {
 public:
  CsvWriter(const CsvOpts &opts, Sink *out) : out_(*out), crlf_(opts.crlfZeilenumbrüche) {
    utf8Append(sep_, opts.trenner);
    for (unsigned char c : {static_cast<unsigned char>(sep_[0]), static_cast<unsigned char>('"'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('\n')})
      special_[c] = true;
  }

  void field(size_t k, std::string_view f) {
    if (k > 0) out_.put(sep_);
    if (!needsQuotes(f)) {
      out_.put(f);
      return;
    }
    out_.put('"');
    size_t run = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      char c = f[i];
      if (c != '"' && c != '\r' && c != '\n') continue;
      out_.put(f.substr(run, i - run));
      run = i + 1;
      if (c == '"') {
        out_.put("\"\"");
      } else if (crlf_ && (c == '\n' || (c == '\r' && i + 1 < f.size() && f[i + 1] == '\n'))) {
        // The field's own CR LF is written once, so readers that keep a quoted field's bytes
        // read it back as it was.
        if (c == '\r') run = ++i + 1;
        out_.put("\r\n");
      } else {
        // A lone CR stays: the reader keeps one that is not right before an LF.
        out_.put(c);
      }
    }
    out_.put(f.substr(run));
    out_.put('"');
  }

  // Ends a record of n fields; a lone empty field is written quoted, so the line reads back.
  void endRecord(size_t n, bool lastEmpty) {
    if (n == 1 && lastEmpty) out_.put("\"\"");
    out_.put(crlf_ ? "\r\n" : "\n");
  }

 private:
  Sink &out_;
  std::string sep_;
  bool crlf_;
  bool special_[256] = {};

  bool needsQuotes(std::string_view f) const {
    if (f.empty()) return false;
    if (f == "\\.") return true;
    for (size_t i = 0; i < f.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(f[i]);
      if (special_[c] && (c != static_cast<unsigned char>(sep_[0]) || sep_.size() == 1 ||
                          f.compare(i, sep_.size(), sep_) == 0))
        return true;
    }
    unsigned char first = static_cast<unsigned char>(f[0]);
    if (first < 0x80) return first == ' ' || (first >= '\t' && first <= '\r');
    Utf8Char u = utf8Decode(f, 0);
    return u.valid && utf8IsWhiteSpace(u.cp);
  }
};

// The writer's own check, after every record is converted.
bool writable(const CsvOpts &opts, std::string *err) {
  if (csvValidDelim(opts.trenner)) return true;
  *err = csvInvalidDelimMsg;
  return false;
}

bool fail(std::string *err, std::string msg) {
  *err = std::move(msg);
  return false;
}

}  // namespace

namespace {

template <class Sink>
bool writeRows(uintptr_t vH, const CsvOpts &opts, Sink *out, std::string *err) {
  const boxedValuePayload *top = lookupBoxedValue(vH);
  if (top == nullptr || top->inner != IVListe)
    return fail(err, fmt::format("Argument muss liste sein (BoxedValue IVListe), bekam {}",
                                 foundKindName(top)));
  CsvWriter<Sink> w(opts, out);
  std::string buf;
  uintptr_t rowsH = top->listHandle;
  for (int64_t i = 0; i < listLen(rowsH); ++i) {
    const tolvoListObj *rows = listObj(rowsH);
    if (!slotHoldsHandle(rows->elemKind))
      return fail(err, fmt::format("Zeile {} muss liste sein, bekam Non-Handle {}", i,
                                   rawSlotTypeName(rows->elemKind)));
    const boxedValuePayload *row = lookupBoxedValue(slotHandle(rows->elemKind, rows->dataPtr[i]));
    if (row == nullptr || row->inner != IVListe)
      return fail(err, fmt::format("Zeile {} muss liste sein, bekam {}", i, foundKindName(row)));
    uintptr_t cellsH = row->listHandle;
    int64_t n = listLen(cellsH);
    std::string_view cell;
    for (int64_t j = 0; j < n; ++j) {
      const tolvoListObj *cells = listObj(cellsH);
      if (!slotHoldsHandle(cells->elemKind))
        return fail(err, fmt::format("Zeile {}, Spalte {}: Non-Handle {}", i, j,
                                     rawSlotTypeName(cells->elemKind)));
      std::string cellErr;
      if (!boxedCellAsText(slotHandle(cells->elemKind, cells->dataPtr[j]), &buf, &cell, &cellErr))
        return fail(err, fmt::format("Zeile {}, Spalte {}: {}", i, j, cellErr));
      w.field(static_cast<size_t>(j), cell);
    }
    w.endRecord(static_cast<size_t>(n), cell.empty());
  }
  return writable(opts, err);
}

// The message for an entry whose key count differs from the header's: the first header key it
// lacks, or the counts.
std::string csvKeyMismatchMsg(int64_t i, const tolvoMapObj *m,
                              const std::vector<std::string_view> &header) {
  std::unordered_map<std::string_view, bool> has;
  for (int64_t k = 0; k < m->len; ++k) has[lookupString(m->keys[k])] = true;
  for (std::string_view name : header)
    if (has.find(name) == has.end())
      return fmt::format("Eintrag {} fehlt der Schlüssel {}", i, quoteText(name));
  return fmt::format("Eintrag {} hat {} Schlüssel, erwartet {} (Header: {})", i, m->len,
                     header.size(), nameList(header));
}

// The entry's map, or null with the message; `what` names the entry in the messages.
const tolvoMapObj *entryMap(const tolvoListObj *list, int64_t i, bool first, std::string *err) {
  std::string what = first ? "erstes Element" : fmt::format("Eintrag {}", i);
  if (!slotHoldsHandle(list->elemKind)) {
    *err = fmt::format("{} muss karte sein, bekam Non-Handle {}", what,
                       rawSlotTypeName(list->elemKind));
    return nullptr;
  }
  const boxedValuePayload *b = lookupBoxedValue(slotHandle(list->elemKind, list->dataPtr[i]));
  if (b == nullptr || b->inner != IVKarte) {
    *err = fmt::format("{} muss karte sein, bekam {}", what, foundKindName(b));
    return nullptr;
  }
  uint32_t tag;
  if (!tagOfHandle(b->mapHandle, &tag) || tag != tolvoTagKarte) {
    *err = what + ": Karte-Handle ungültig";
    return nullptr;
  }
  return mapObj(b->mapHandle);
}

template <class Sink>
bool writeMaps(uintptr_t vH, const CsvOpts &opts, Sink *out, std::string *err) {
  const boxedValuePayload *top = lookupBoxedValue(vH);
  if (top == nullptr || top->inner != IVListe)
    return fail(err, fmt::format("Argument muss liste sein, bekam {}", foundKindName(top)));
  uintptr_t listH = top->listHandle;
  if (listLen(listH) == 0) return true;
  const tolvoListObj *list = listObj(listH);
  const tolvoMapObj *first = entryMap(list, 0, true, err);
  if (first == nullptr) return false;

  std::vector<std::string_view> header;
  std::unordered_map<std::string_view, size_t> column;
  for (int64_t k = 0; k < first->len; ++k) {
    header.push_back(lookupString(first->keys[k]));
    column.emplace(header.back(), header.size() - 1);
  }
  size_t n = header.size();
  CsvWriter<Sink> w(opts, out);
  for (size_t k = 0; k < n; ++k) w.field(k, header[k]);
  w.endRecord(n, n > 0 && header.back().empty());

  std::vector<int64_t> slotOf(n);  // header column -> the entry's slot
  std::string buf;
  for (int64_t i = 0; i < list->len; ++i) {
    const tolvoMapObj *m = entryMap(list, i, false, err);
    if (m == nullptr) return false;
    if (static_cast<size_t>(m->len) != n) return fail(err, csvKeyMismatchMsg(i, m, header));
    std::fill(slotOf.begin(), slotOf.end(), -1);
    for (int64_t k = 0; k < m->len; ++k) {
      std::string_view key = lookupString(m->keys[k]);
      size_t c = static_cast<size_t>(k);
      if (header[c] != key) {
        auto it = column.find(key);
        if (it == column.end())
          return fail(err, fmt::format("Eintrag {} hat zusätzlichen Schlüssel {} (Header hat: {})",
                                       i, quoteText(key), nameList(header)));
        c = it->second;
      }
      slotOf[c] = k;
    }
    // A map holding one key twice (never made by map operations) lacks a header key.
    if (std::find(slotOf.begin(), slotOf.end(), -1) != slotOf.end())
      return fail(err, csvKeyMismatchMsg(i, m, header));
    std::string_view cell;
    for (size_t c = 0; c < n; ++c) {
      if (!slotHoldsHandle(m->elemKind))
        return fail(err, fmt::format("Eintrag {}, Spalte {}: Non-Handle {}", i,
                                     quoteText(header[c]), rawSlotTypeName(m->elemKind)));
      std::string cellErr;
      if (!boxedCellAsText(slotHandle(m->elemKind, m->values[slotOf[c]]), &buf, &cell, &cellErr))
        return fail(err,
                    fmt::format("Eintrag {}, Spalte {}: {}", i, quoteText(header[c]), cellErr));
      w.field(c, cell);
    }
    w.endRecord(n, cell.empty());
  }
  return writable(opts, err);
}

// Walks the values twice: once to check them and count the bytes, once to write into a text
// record of exactly that size. Nothing runs in between that could change them, and the one
// allocation keeps a large table from being copied through growing buffers.
template <class Walk>
bool writeTwice(Walk walk, uintptr_t *out, std::string *err) {
  *out = 0;
  CsvCount count;
  if (!walk(&count, err)) return false;
  char *dst = nullptr;
  if (static_cast<int64_t>(count.n) < maxRecordBytes())
    *out = registerStringUninit(static_cast<int64_t>(count.n), &dst);
  if (*out == 0) return fail(err, "Speicher erschöpft");
  CsvFill fill{dst};
  walk(&fill, err);
  return true;
}

}  // namespace

bool csvWriteRows(uintptr_t vH, const CsvOpts &opts, uintptr_t *out, std::string *err) {
  return writeTwice([&](auto *sink, std::string *e) { return writeRows(vH, opts, sink, e); }, out,
                    err);
}

bool csvWriteMaps(uintptr_t vH, const CsvOpts &opts, uintptr_t *out, std::string *err) {
  return writeTwice([&](auto *sink, std::string *e) { return writeMaps(vH, opts, sink, e); }, out,
                    err);
}
