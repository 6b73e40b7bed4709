// The CSV reader: a scanner that cuts the text into records of field spans, and the builders of
// boxed rows and header-keyed maps on top of it.
//
// The scanner works on the whole text at once and never copies a field that needs no decoding;
// only quoted fields with doubled quotes or CR LF inside are decoded, into one scratch buffer per
// batch of records. Each cell then costs its text record and its boxed value, made straight from
// its span, unless a short cell of the same bytes came before (see CsvCellCache); a batch's
// texts are made before its records (see makeTexts).
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/listmap.h"
#include "core/records.h"
#include "core/reserve.h"
#include "core/utf8.h"
#include "core/werte.h"
#include "data/csv.h"

namespace {

// The first byte in [p, end) equal to a, b or c; end when there is none.
const char *findAny3(const char *p, const char *end, char a, char b, char c) {
#ifdef __SSE2__
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  while (end - p >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                               _mm_cmpeq_epi8(x, vc));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b || *p == c) return p;
  return end;
}

// One field of a record: bytes of the text, or of the record's scratch when it was decoded.
struct CsvSpan {
  size_t off, len;
  bool scratch;
};

// Records cut from the text and not yet built: the fields of every record, in order.
struct CsvBatch {
  std::vector<CsvSpan> fields;
  std::vector<size_t> ends;  // per record, the index past its last field
  std::string scratch;
  int64_t line = 0;  // where the record being cut begins
  size_t first = 0;  // the index of its first field

  void clear() {
    fields.clear();
    ends.clear();
    scratch.clear();
  }
  std::string_view field(std::string_view text, size_t k) const {
    const CsvSpan &f = fields[k];
    return (f.scratch ? std::string_view(scratch) : text).substr(f.off, f.len);
  }
};

class CsvScanner {
 public:
  CsvScanner(std::string_view text, const CsvOpts &opts) : keepEmpty_(opts.behalteLeereZeilen) {
    // A CR at the very end of the input is dropped, whatever it would have ended.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    s_ = text.data();
    n_ = text.size();
    std::string sep, com;
    utf8Append(sep, opts.trenner);
    sepLen_ = sep.size();
    std::memcpy(sep_, sep.data(), sepLen_);
    if (opts.kommentar != 0) {
      utf8Append(com, opts.kommentar);
      comLen_ = com.size();
      std::memcpy(com_, com.data(), comLen_);
    }
  }

  // Adds the next record to *b: false at the end of the text or at a fault (then failed()).
  bool next(CsvBatch *b) {
    b->first = b->fields.size();
    Start start = skipToRecord(b);
    if (start == Start::none) return false;
    if (start == Start::emptyLine) return countFields(b);
    for (;;) {
      Step st = i_ < n_ && s_[i_] == '"' ? quoted(b) : unquoted(b);
      if (st == Step::fault) return false;
      if (st == Step::recordEnd) break;
    }
    return countFields(b);
  }

  bool failed() const { return !err_.empty(); }
  const std::string &err() const { return err_; }

 private:
  enum class Step { another, recordEnd, fault };
  enum class Start { none, emptyLine, fields };

  const char *s_;
  size_t n_;
  char sep_[4], com_[4];
  size_t sepLen_ = 0, comLen_ = 0;
  bool keepEmpty_;
  size_t i_ = 0;          // where scanning goes on
  int64_t line_ = 1;      // the line of i_
  size_t lineStart_ = 0;  // where that line begins
  int64_t want_ = -1;     // the field count the first record fixed
  std::string err_;

  bool at(size_t i, const char *what, size_t len) const {
    return len <= n_ - i && std::memcmp(s_ + i, what, len) == 0;
  }
  void newLine(size_t start) {
    ++line_;
    lineStart_ = start;
  }
  // The length of the line end at i (LF or CR LF), 0 when there is none.
  size_t lineEndAt(size_t i) const {
    if (i >= n_) return 0;
    if (s_[i] == '\n') return 1;
    return s_[i] == '\r' && i + 1 < n_ && s_[i + 1] == '\n' ? 2 : 0;
  }

  // Passes over empty and comment lines to where the next record begins. An empty line kept as
  // a record is that record, of one empty field, in *b.
  Start skipToRecord(CsvBatch *b) {
    for (;;) {
      if (i_ >= n_) return Start::none;
      if (size_t eol = lineEndAt(i_)) {
        b->line = line_;
        i_ += eol;
        newLine(i_);
        if (keepEmpty_) {
          b->fields.push_back({0, 0, false});
          return Start::emptyLine;
        }
        continue;
      }
      if (comLen_ > 0 && at(i_, com_, comLen_)) {
        const void *lf = std::memchr(s_ + i_, '\n', n_ - i_);
        if (lf == nullptr) {
          i_ = n_;
          return Start::none;
        }
        i_ = static_cast<size_t>(static_cast<const char *>(lf) - s_) + 1;
        newLine(i_);
        continue;
      }
      b->line = line_;
      return Start::fields;
    }
  }

  Step unquoted(CsvBatch *b) {
    size_t start = i_;
    const char *end = s_ + n_;
    const char *p = s_ + start;
    for (;;) {
      p = findAny3(p, end, sep_[0], '\n', '"');
      if (p < end && *p == sep_[0] && sepLen_ > 1 &&
          !at(static_cast<size_t>(p - s_), sep_, sepLen_)) {
        ++p;
        continue;
      }
      break;
    }
    size_t j = static_cast<size_t>(p - s_);
    if (j < n_ && s_[j] == '"') return fault(b, line_, j, "bare \" in non-quoted-field");
    if (j < n_ && s_[j] != '\n') {
      b->fields.push_back({start, j - start, false});
      i_ = j + sepLen_;
      return Step::another;
    }
    size_t e = j;
    if (j < n_ && e > start && s_[e - 1] == '\r') --e;  // CR LF ends the line
    b->fields.push_back({start, e - start, false});
    i_ = j < n_ ? j + 1 : n_;
    if (j < n_) newLine(i_);
    return Step::recordEnd;
  }

  Step quoted(CsvBatch *b) {
    size_t open = i_, k = open + 1;
    bool decode = false;
    for (;;) {
      size_t j = static_cast<size_t>(findAny3(s_ + k, s_ + n_, '"', '\n', '"') - s_);
      if (j >= n_) return faultAtEnd(b);
      if (s_[j] == '\n') {
        decode = decode || (j > open + 1 && s_[j - 1] == '\r');
        k = j + 1;
        newLine(k);
        continue;
      }
      if (j + 1 < n_ && s_[j + 1] == '"') {
        decode = true;
        k = j + 2;
        continue;
      }
      // The closing quote: the separator, a line end or the end of the text must follow.
      size_t after = j + 1;
      size_t eol = lineEndAt(after);
      bool sep = !eol && after < n_ && at(after, sep_, sepLen_);
      if (after < n_ && !eol && !sep)
        return fault(b, line_, j, "extraneous or missing \" in quoted-field");
      pushQuoted(b, open + 1, j, decode);
      if (sep) {
        i_ = after + sepLen_;
        return Step::another;
      }
      i_ = after + eol;
      if (eol) newLine(i_);
      return Step::recordEnd;
    }
  }

  // The content between the quotes, with doubled quotes made single and CR LF made LF.
  void pushQuoted(CsvBatch *b, size_t from, size_t to, bool decode) {
    if (!decode) {
      b->fields.push_back({from, to - from, false});
      return;
    }
    std::string &out = b->scratch;
    size_t off = out.size();
    const char *p = s_ + from, *end = s_ + to;
    while (p < end) {
      const char *q = findAny3(p, end, '"', '\r', '"');
      out.append(p, static_cast<size_t>(q - p));
      if (q == end) break;
      if (*q == '"') {
        out += '"';
        p = q + 2;
      } else {
        if (q[1] != '\n') out += '\r';  // q + 1 < end: the closing quote is still ahead
        p = q + 1;
      }
    }
    b->fields.push_back({off, out.size() - off, true});
  }

  bool countFields(CsvBatch *b) {
    int64_t n = static_cast<int64_t>(b->fields.size() - b->first);
    if (want_ < 0) want_ = n;
    if (n == want_) {
      b->ends.push_back(b->fields.size());
      return true;
    }
    err_ = fmt::format("record on line {}: wrong number of fields", b->line);
    return false;
  }

  // A fault at byte `at` of line `line` (columns count bytes from 1).
  Step fault(const CsvBatch *b, int64_t line, size_t at, std::string_view what) {
    faultAtColumn(b, line, static_cast<int64_t>(at - lineStart_) + 1, what);
    return Step::fault;
  }
  void faultAtColumn(const CsvBatch *b, int64_t line, int64_t col, std::string_view what) {
    if (b->line != line)
      err_ = fmt::format("record on line {}; parse error on line {}, column {}: {}", b->line, line,
                         col, what);
    else err_ = fmt::format("parse error on line {}, column {}: {}", line, col, what);
  }

  // A quoted field still open at the end of the text: the fault lies just past the last
  // character, on the line of that character (a final line end counts as one character).
  Step faultAtEnd(const CsvBatch *b) {
    int64_t line = line_;
    size_t start = lineStart_, len = n_ - lineStart_;
    if (n_ > 0 && s_[n_ - 1] == '\n') {
      --line;
      const void *lf = n_ >= 2 ? memrchr(s_, '\n', n_ - 1) : nullptr;
      start = lf == nullptr ? 0 : static_cast<size_t>(static_cast<const char *>(lf) - s_) + 1;
      len = n_ - start;
      if (len >= 2 && s_[n_ - 2] == '\r') --len;
    }
    faultAtColumn(b, line, static_cast<int64_t>(len) + 1,
                  "extraneous or missing \" in quoted-field");
    return Step::fault;
  }
};

bool delimitersOk(const CsvOpts &opts) {
  return csvValidDelim(opts.trenner) && (opts.kommentar == 0 || csvValidDelim(opts.kommentar)) &&
         opts.trenner != opts.kommentar;
}

bool outOfMemory(std::string *err) {
  *err = "Speicher erschöpft";
  return false;
}

// Records are cut in batches of about this many fields, then built. Collector stress takes
// small batches, so that its collections meet every boundary between them.
size_t csvBatchFields() { return gcStressOn ? 7 : 16384; }

// Short cells that come again (a colour, a flag, a date) are made once per read and held by
// every record that has them: texts and boxed values never change. Direct-mapped by the cell's
// bytes; a slot whose cell came again is kept against cells seen once (an id, an amount) until
// as many of those have asked for it, so that they do not push out a column of few values.
// Every handle here is also in a scanned
// block of the read (the batch's cells, or a record built from them), so the collector, which
// cannot see this table, never frees one while it is in use.
class CsvCellCache {
 public:
  static constexpr size_t maxLen = 24;
  // The boxed text of a cell with these bytes, or 0.
  uintptr_t find(std::string_view s) {
    if (s.size() > maxLen || slots_ == nullptr) return 0;
    uint64_t h = hashOf(s);
    Slot &e = slots_[h & (slotCount - 1)];
    if (e.hash != h || e.boxed == 0) return 0;
    const auto *v = reinterpret_cast<const boxedValuePayload *>(e.boxed);
    if (lookupString(v->textHandle) != s) return 0;
    if (e.uses < 255) ++e.uses;
    return e.boxed;
  }
  // The boxed text of the text record t: the one made for the same bytes before, else new.
  uintptr_t box(uintptr_t t) {
    std::string_view s = lookupString(t);
    if (uintptr_t known = find(s)) return known;
    uintptr_t boxed = boxedText(t);
    if (boxed == 0 || s.size() > maxLen) return boxed;
    if (slots_ == nullptr) slots_.reset(new (std::nothrow) Slot[slotCount]());
    if (slots_ != nullptr) {
      uint64_t h = hashOf(s);
      Slot &e = slots_[h & (slotCount - 1)];
      if (e.uses == 0) e = {h, boxed, 0};
      else --e.uses;
    }
    return boxed;
  }

 private:
  static constexpr size_t slotCount = 4096;
  struct Slot {
    uint64_t hash;
    uintptr_t boxed;
    uint32_t uses;  // finds since it was made, less the cells it turned away
  };
  static uint64_t hashOf(std::string_view s) {
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h | 1;  // never the empty slot's 0
  }
  std::unique_ptr<Slot[]> slots_;
};

// Room in *cells, a scanned block that the caller's frame holds, for every field of the batch:
// grown when the batch needs more, to the batch's size, so that a short text does not pay for a
// full batch.
bool cellRoom(const CsvBatch &b, uint64_t **cells, size_t *cap) {
  size_t n = b.fields.size();
  if (n <= *cap) return true;
  size_t grown = std::max(n, std::min(2 * *cap, csvBatchFields()));
  *cells = static_cast<uint64_t *>(gcAllocScanned(grown * 8));
  if (*cells == nullptr) return false;
  *cap = grown;
  return true;
}

// The boxed texts of the batch's cells that came before, 0 for the others.
void findKnownCells(std::string_view text, const CsvBatch &b, CsvCellCache &cache,
                    uint64_t *cells) {
  for (size_t k = 0; k < b.fields.size(); ++k) cells[k] = cache.find(b.field(text, k));
}

// The texts of the other fields of the batch, made in one run before the records that hold them.
// Pointer-free and scanned blocks lie in the heap in the order they are made, and the
// collector's write protection takes one memory mapping per stretch of scanned blocks, of which
// the system allows only so many (65530 by default): made cell by cell, a table of a few ten
// megabytes would exceed it at the first collection.
bool makeTexts(std::string_view text, const CsvBatch &b, uint64_t *cells) {
  for (size_t k = 0; k < b.fields.size(); ++k)
    if (cells[k] == 0 && (cells[k] = registerString(b.field(text, k))) == 0) return false;
  return true;
}

// A cell as its record holds it: a known one as it is, a new text boxed (and known from now on).
uintptr_t boxedCell(uint64_t cell, CsvCellCache &cache) {
  return recordTag(cell) == tolvoTagWert ? cell : cache.box(cell);
}

// Appends the boxed record to the result list; false when out of memory.
bool appendRecord(uintptr_t list, uintptr_t item) {
  if (item == 0) return false;
  int64_t before = listObj(list)->len;
  listAppendSlot(list, listElemHandle, item);
  return listObj(list)->len == before + 1;
}

// Each record of the batch as a boxed list of boxed texts, appended to rows.
bool buildRows(const CsvBatch &b, const uint64_t *cells, CsvCellCache &cache, uintptr_t rows) {
  size_t f = 0;
  for (size_t end : b.ends) {
    tolvoListObj *l;
    uintptr_t row = allocTypedList(listElemHandle, static_cast<int64_t>(end - f), &l);
    if (row == 0) return false;
    for (size_t k = 0; f < end; ++k, ++f) {
      // Straight into the scanned slots of the row, which this frame holds.
      if ((l->dataPtr[k] = boxedCell(cells[f], cache)) == 0) return false;
    }
    if (!appendRecord(rows, boxedListe(row))) return false;
  }
  return true;
}

// Each record of the batch as a boxed map under the header's key records (shared by every map:
// texts never change), appended to maps.
bool buildMaps(const CsvBatch &b, const uint64_t *cells, const uint64_t *keys, CsvCellCache &cache,
               uintptr_t maps) {
  size_t f = 0;
  for (size_t end : b.ends) {
    size_t n = end - f;
    uintptr_t map = mapCreate();
    if (map == 0) return false;
    tolvoMapObj *m = mapObj(map);
    m->elemKind = listElemHandle;
    m->keys = static_cast<uint64_t *>(gcAllocScanned(n * 8));
    if (m->keys == nullptr) return false;
    std::memcpy(m->keys, keys, n * 8);
    m->values = allocListData(listElemHandle, static_cast<int64_t>(n));
    if (m->values == nullptr) return false;
    m->len = m->cap = static_cast<int64_t>(n);
    for (size_t k = 0; f < end; ++k, ++f)
      if ((m->values[k] = boxedCell(cells[f], cache)) == 0) return false;
    if (!appendRecord(maps, boxedKarte(map))) return false;
  }
  return true;
}

// About the heap the records of the batch take: per new cell its text and boxed text, per record
// its list or map with slot arrays, its boxed value and its share of the result list.
size_t batchHeapBytes(const CsvBatch &b, const uint64_t *cells, bool maps) {
  auto block = [](size_t n) { return (n + 15) & ~size_t{15}; };
  size_t bytes = 0;
  for (size_t k = 0; k < b.fields.size(); ++k)
    if (cells[k] == 0) bytes += block(16 + b.fields[k].len) + 80;
  size_t perRecord = b.ends.empty() ? 0 : b.ends[0];
  size_t record = (maps ? 48 + 2 * block(8 * perRecord) : 32 + block(8 * perRecord)) + 80 + 16;
  return bytes + b.ends.size() * record;
}

// Cuts the rest of the text batch by batch and builds each: rows, or maps under keys.
bool readBatches(CsvScanner *scan, std::string_view text, const uint64_t *keys, uintptr_t into) {
  CsvBatch b;
  uint64_t *cells = nullptr;
  size_t cap = 0;
  GcReserveAhead reserve;
  CsvCellCache cache;
  const size_t batch = csvBatchFields();
  for (;;) {
    b.clear();
    while (b.fields.size() < batch && scan->next(&b)) {
    }
    if (scan->failed() || b.ends.empty()) break;
    if (!cellRoom(b, &cells, &cap)) return false;
    findKnownCells(text, b, cache, cells);
    reserve.need(batchHeapBytes(b, cells, keys != nullptr));
    if (!makeTexts(text, b, cells)) return false;
    if (!(keys == nullptr ? buildRows(b, cells, cache, into)
                          : buildMaps(b, cells, keys, cache, into)))
      return false;
  }
  keepReachable(reinterpret_cast<uintptr_t>(cells));
  return true;
}

}  // namespace

bool csvReadRows(std::string_view text, const CsvOpts &opts, uintptr_t *out, std::string *err) {
  *out = 0;
  if (!delimitersOk(opts)) {
    *err = csvInvalidDelimMsg;
    return false;
  }
  CsvScanner scan(text, opts);
  GcBuildPause pause;
  uintptr_t rows = listCreate();
  if (rows == 0 || !readBatches(&scan, text, nullptr, rows)) return outOfMemory(err);
  if (scan.failed()) {
    *err = scan.err();
    return false;
  }
  *out = boxedListe(rows);
  return *out != 0 || outOfMemory(err);
}

bool csvReadMaps(std::string_view text, const CsvOpts &opts, uintptr_t *out, std::string *err) {
  *out = 0;
  if (!delimitersOk(opts)) {
    *err = csvInvalidDelimMsg;
    return false;
  }
  CsvScanner scan(text, opts);
  CsvBatch header;
  if (!scan.next(&header)) {
    *err = scan.failed() ? scan.err() : "kann keine Karten ohne Header bauen — text ist leer";
    return false;
  }
  size_t n = header.fields.size();
  std::string duplicate;
  {
    std::unordered_set<std::string_view> seen;
    for (size_t k = 0; k < n && duplicate.empty(); ++k)
      if (!seen.insert(header.field(text, k)).second)
        duplicate = "doppelter Header-Spaltenname: " + quoteText(header.field(text, k));
  }
  if (!duplicate.empty()) {
    // A fault further on in the text is reported first: reading comes before the header.
    while (scan.next(&header)) header.clear();
    *err = scan.failed() ? scan.err() : duplicate;
    return false;
  }
  GcBuildPause pause;
  // The header's key records, in a scanned block this frame holds.
  auto *keys = static_cast<uint64_t *>(gcAllocScanned(n * 8));
  if (keys == nullptr) return outOfMemory(err);
  for (size_t k = 0; k < n; ++k)
    if ((keys[k] = registerString(header.field(text, k))) == 0) return outOfMemory(err);
  uintptr_t maps = listCreate();
  if (maps == 0 || !readBatches(&scan, text, keys, maps)) return outOfMemory(err);
  keepReachable(reinterpret_cast<uintptr_t>(keys));
  if (scan.failed()) {
    *err = scan.err();
    return false;
  }
  *out = boxedListe(maps);
  return *out != 0 || outOfMemory(err);
}
