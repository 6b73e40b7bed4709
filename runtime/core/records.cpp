// Text, byte-string, time, response and class-instance records, and the text exports.
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "core/heap.h"
#include "core/init.h"
#include "core/kalender.h"
#include "core/records.h"
#include "core/utf8.h"
#include "tolvo/core.h"

namespace {
uintptr_t registerBlob(uint32_t tag, std::string_view bytes) {
  // 16 bytes ahead of the content hold the tag and the length; the block is unscanned because
  // bytes hold no handles.
  auto *r = static_cast<tolvoBytesObj *>(gcAllocAtomic(16 + bytes.size()));
  if (r == nullptr) return 0;
  r->tag = tag;
  r->len = static_cast<int64_t>(bytes.size());
  if (!bytes.empty()) std::memcpy(r->bytes, bytes.data(), bytes.size());
  return reinterpret_cast<uintptr_t>(r);
}

// Writes the low n bytes of v, most significant first: v 0x0102 with n 2 gives 01 02.
void putBE(unsigned char *p, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}
// The inverse of putBE.
uint64_t getBE(const unsigned char *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

uintptr_t registerString(std::string_view bytes) { return registerBlob(tolvoTagText, bytes); }
uintptr_t registerBytes(std::string_view bytes) { return registerBlob(tolvoTagBytes, bytes); }

namespace {
uintptr_t registerBlobUninit(uint32_t tag, int64_t n, char **out) {
  // The content is left as the allocator gives it, not zero-filled, so the caller must write all n
  // bytes.
  auto *r = static_cast<tolvoBytesObj *>(gcAllocAtomic(16 + static_cast<size_t>(n)));
  if (r == nullptr) {
    *out = nullptr;
    return 0;
  }
  r->tag = tag;
  r->len = n;
  *out = reinterpret_cast<char *>(r->bytes);
  return reinterpret_cast<uintptr_t>(r);
}
}  // namespace

uintptr_t registerStringUninit(int64_t n, char **out) {
  return registerBlobUninit(tolvoTagText, n, out);
}
uintptr_t registerBytesUninit(int64_t n, char **out) {
  return registerBlobUninit(tolvoTagBytes, n, out);
}

int64_t maxRecordBytes() {
  // Worked out once, on the first call: physical pages times page size, or 1 TiB when the system
  // cannot tell.
  static const int64_t limit = [] {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return int64_t{1} << 40;
    return static_cast<int64_t>(pages) * size;
  }();
  return limit;
}

uintptr_t registerAntwort(const antwortPayload &payload) {
  auto *r = static_cast<antwortPayload *>(gcAllocScanned(sizeof(antwortPayload)));
  if (r == nullptr) return 0;
  *r = payload;
  r->tag = tolvoTagAntwort;
  r->reserved = 0;
  return reinterpret_cast<uintptr_t>(r);
}

uintptr_t registerZeit(const ZeitInstant &t) {
  unsigned char p[16];
  int n = 0;
  int32_t minutes = t.utc ? -1 : t.offsetSeconds / 60;
  // C++ % keeps the sign of the dividend: -3630 s gives minutes -60 and rest -30, which add back
  // to -3630.
  int32_t rest = t.utc ? 0 : t.offsetSeconds % 60;
  // -1 minute is the UTC marker, so a real offset of exactly that cannot be written.
  bool writable = t.utc || (t.offsetSeconds != -60 && minutes >= -32767 && minutes <= 32767);
  if (writable) {
    p[0] = rest != 0 ? 2 : 1;
    putBE(p + 1, static_cast<uint64_t>(t.seconds), 8);
    putBE(p + 9, static_cast<uint32_t>(t.nanos), 4);
    putBE(p + 13, static_cast<uint16_t>(static_cast<int16_t>(minutes)), 2);
    // Layout: byte 0 the format (1, or 2 when leftover seconds follow), 1–8 seconds, 9–12 nanos,
    // 13–14 minutes, byte 15 the rest.
    n = 15;
    if (rest != 0) p[n++] = static_cast<unsigned char>(static_cast<int8_t>(rest));
  }
  // An offset that cannot be written leaves n at 0, an empty record that lookupZeit reads as the
  // zero instant.
  auto *r = static_cast<tolvoBytesObj *>(gcAllocAtomic(16 + n));
  if (r == nullptr) return 0;
  r->tag = tolvoTagZeit;
  r->len = n;
  std::memcpy(r->bytes, p, n);
  return reinterpret_cast<uintptr_t>(r);
}

ZeitInstant lookupZeit(uintptr_t h) {
  ZeitInstant zero;
  if (h == 0) return zero;
  auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
  const unsigned char *p = r->bytes;
  // Any other length or format byte reads as the default instant: 0 seconds, UTC.
  if (!((r->len == 15 && p[0] == 1) || (r->len == 16 && p[0] == 2))) return zero;
  ZeitInstant t;
  t.seconds = static_cast<int64_t>(getBE(p + 1, 8));
  t.nanos = static_cast<int32_t>(getBE(p + 9, 4));
  if (t.nanos < 0 || t.nanos > 999999999) return zero;
  int16_t minutes = static_cast<int16_t>(getBE(p + 13, 2));
  // int8_t sign-extends the leftover seconds, so a format-2 record of -60 minutes and -30 gives
  // -3630.
  int32_t offset = minutes * 60 + (r->len == 16 ? static_cast<int8_t>(p[15]) : 0);
  t.utc = offset == -60;  // -1 minute is the UTC marker
  t.offsetSeconds = t.utc ? 0 : offset;
  return t;
}

extern "C" uintptr_t tolvo_string_create(const char *bytes, int64_t length) {
  rtEnter();
  int32_t n = static_cast<int32_t>(length);
  // A length of zero or less, or null bytes, gives an empty text record.
  if (n <= 0 || bytes == nullptr) return registerString({});
  return registerString({bytes, static_cast<size_t>(n)});
}

extern "C" uintptr_t tolvo_string_concat(uintptr_t a, uintptr_t b) {
  rtEnter();
  std::string_view x = lookupString(a), y = lookupString(b);
  char *out;
  uintptr_t h = registerStringUninit(static_cast<int64_t>(x.size() + y.size()), &out);
  // 0 when the collector has no memory, before any byte is copied.
  if (h == 0) return 0;
  if (!x.empty()) std::memcpy(out, x.data(), x.size());
  if (!y.empty()) std::memcpy(out + x.size(), y.data(), y.size());
  return h;
}

extern "C" int8_t tolvo_string_equal(uintptr_t a, uintptr_t b) {
  rtEnter();
  return lookupString(a) == lookupString(b) ? 1 : 0;
}

extern "C" int64_t tolvo_string_compare(uintptr_t a, uintptr_t b) {
  rtEnter();
  // string_view compares as char_traits<char>, which orders bytes as unsigned char.
  int c = lookupString(a).compare(lookupString(b));
  // Whatever compare returns is folded to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

extern "C" int64_t tolvo_string_länge(uintptr_t h) {
  rtEnter();
  // Counts grapheme clusters, not bytes: "e" followed by a combining acute is 3 bytes but 1
  // cluster.
  return graphemeCount(lookupString(h));
}

extern "C" int64_t tolvo_bytes_länge(uintptr_t h) {
  rtEnter();
  return h == 0 ? 0 : reinterpret_cast<const tolvoBytesObj *>(h)->len;
}

extern "C" uintptr_t tolvo_class_alloc(int64_t sizeBytes, uint32_t classTag, int8_t **outPayload) {
  rtEnter();
  size_t payload = sizeBytes > 0 ? static_cast<size_t>(sizeBytes) : 0;
  // An 8-byte header holds classTag in its first 4 bytes; the scanned, zero-filled block lets the
  // payload hold handles.
  auto *r = static_cast<unsigned char *>(gcAllocScanned(payload + 8));
  if (r == nullptr) {
    if (outPayload) *outPayload = nullptr;
    return 0;
  }
  *reinterpret_cast<uint32_t *>(r) = classTag;
  // A size of 0 or less still makes a record, but its payload pointer is null.
  if (outPayload) *outPayload = payload > 0 ? reinterpret_cast<int8_t *>(r + 8) : nullptr;
  return reinterpret_cast<uintptr_t>(r);
}

extern "C" void *tolvo_class_payload(uintptr_t h) {
  rtEnter();
  // The payload always starts 8 bytes into the record; the tag is not read.
  return h == 0 ? nullptr : reinterpret_cast<void *>(h + 8);
}
