// gzip streams for the pack module. The member header is ours: zlib's own marks level 0 as
// "fastest" and names the system, where we write extra flags 0 and system 255. Reading leaves
// headers, checksums and lengths to zlib and goes on member after member. Byte strings are
// converted whole, files piece by piece.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/fdio.h"
#include "core/fehler.h"
#include "data/pack.h"

namespace {
// zlib counts in 32-bit units; larger inputs go in slices.
constexpr size_t zlibSlice = size_t{1} << 30;

void putLe32(char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

uint32_t crcOf(std::string_view data) {
  uLong crc = crc32_z(0, nullptr, 0);
  return static_cast<uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef *>(data.data()), data.size()));
}

std::string zlibText(const z_stream &z, int rc) {
  if (z.msg != nullptr) return std::string("gzip: ") + z.msg;
  if (rc == Z_MEM_ERROR) return "gzip: out of memory";
  return "gzip: error " + std::to_string(rc);
}

// Feeds the next slice of the input to z when it has run dry.
void refill(z_stream &z, std::string_view data, size_t *fed) {
  if (z.avail_in != 0 || *fed == data.size()) return;
  size_t n = std::min(zlibSlice, data.size() - *fed);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + *fed));
  z.avail_in = static_cast<uInt>(n);
  *fed += n;
}

constexpr char gzipHeader[8] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0};

// Extra flags and system, the last two bytes of the header.
char gzipExtraFlags(int level) { return static_cast<char>(level == 9 ? 2 : level == 1 ? 4 : 0); }
}  // namespace

std::string packGzipBytes(std::string_view data, int level, bool hasStufe, DateiBuffer *out) {
  if (!hasStufe) level = 6;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return zlibText(z, Z_MEM_ERROR);
  // Room for the worst case, but never for more than we would keep.
  size_t bound = deflateBound(&z, data.size()) + 18;
  size_t limit = static_cast<size_t>(packMaxBytes);
  if (!out->reserve(std::min(bound, limit))) {
    deflateEnd(&z);
    return "gzip: out of memory";
  }
  char *p = out->data;
  if (out->cap < 10) {
    deflateEnd(&z);
    return packTooLargeText();
  }
  std::memcpy(p, gzipHeader, sizeof gzipHeader);
  p[8] = gzipExtraFlags(level);
  p[9] = '\xff';
  out->len = 10;
  size_t fed = 0;
  int rc;
  do {
    refill(z, data, &fed);
    size_t room = std::min(zlibSlice, out->cap - out->len);
    z.next_out = reinterpret_cast<Bytef *>(p + out->len);
    z.avail_out = static_cast<uInt>(room);
    rc = deflate(&z, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    out->len += room - z.avail_out;
    if (rc == Z_BUF_ERROR || (rc == Z_OK && out->len == out->cap)) {
      // Only a result past the limit leaves deflate without room.
      deflateEnd(&z);
      return packTooLargeText();
    }
  } while (rc == Z_OK);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return zlibText(z, rc);
  if (out->cap - out->len < 8) return packTooLargeText();
  putLe32(p + out->len, crcOf(data));
  putLe32(p + out->len + 4, static_cast<uint32_t>(data.size()));
  out->len += 8;
  return {};
}

std::string packGunzipBytes(std::string_view data, DateiBuffer *out) {
  if (data.empty()) return "gzip: unexpected end of data";
  z_stream z{};
  // 16: a gzip wrapper only, checked by zlib.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return zlibText(z, Z_MEM_ERROR);
  size_t limit = static_cast<size_t>(packMaxBytes);
  size_t fed = 0;
  std::string err;
  for (;;) {
    refill(z, data, &fed);
    if (out->cap == out->len) {
      if (out->len >= limit) {
        err = packTooLargeText();
        break;
      }
      size_t want = std::min(limit, std::max<size_t>({out->cap * 2, data.size() * 4, 64 * 1024}));
      if (!out->reserve(want)) {
        err = "gzip: out of memory";
        break;
      }
    }
    size_t room = std::min(zlibSlice, out->cap - out->len);
    z.next_out = reinterpret_cast<Bytef *>(out->data + out->len);
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_NO_FLUSH);
    out->len += room - z.avail_out;
    if (rc == Z_STREAM_END) {
      // Another member follows when input is left.
      if (z.avail_in == 0 && fed == data.size()) break;
      inflateReset(&z);
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == data.size()) {
      err = "gzip: unexpected end of data";
      break;
    }
    if (rc == Z_BUF_ERROR) continue;  // output room ran out; the next round makes more
    err = zlibText(z, rc);
    break;
  }
  inflateEnd(&z);
  return err;
}

// ---- File to file -----------------------------------------------------------------------------

namespace {
// Pieces read from the source: a whole number of the largest stored blocks, so that level 0
// cuts its blocks where it does with the whole input at hand. The output piece holds what
// deflate makes of one input piece at any level, so each piece starts with the room it had.
constexpr size_t pieceIn = size_t{4} * 65535;
constexpr size_t pieceOut = size_t{512} << 10;

// The source a piece at a time, counted against packMaxBytes as a whole read would be. One
// byte is read ahead, so that the piece that ends the file is known to be the last.
class PackSourceReader {
 public:
  explicit PackSourceReader(const PackGzipFiles &f) : fd_(f.inFd), path_(f.inPath) {}

  // Up to cap bytes into buf, fewer only at the end; *last when nothing follows them.
  std::string fill(char *buf, size_t cap, size_t *got, bool *last) {
    *got = 0;
    if (held_) {
      buf[(*got)++] = ahead_;
      held_ = false;
    }
    while (*got < cap && !end_) {
      size_t n;
      if (std::string err = readSome(buf + *got, cap - *got, &n); !err.empty()) return err;
      *got += n;
    }
    if (!end_) {
      size_t n;
      if (std::string err = readSome(&ahead_, 1, &n); !err.empty()) return err;
      held_ = n == 1;
    }
    *last = end_ && !held_;
    return {};
  }

  // Reads the rest without keeping it: a failure of the read, or a source past the limit,
  // outranks a failure found in what was read before.
  std::string drain() {
    char scratch[64 * 1024];
    while (!end_) {
      size_t n;
      if (std::string err = readSome(scratch, sizeof scratch, &n); !err.empty()) return err;
    }
    return {};
  }

 private:
  std::string readSome(char *buf, size_t cap, size_t *got) {
    ssize_t n = fdRead(fd_, buf, cap);
    if (n < 0) return systemErrorText("read", path_, errno);
    *got = static_cast<size_t>(n);
    end_ = n == 0;
    total_ += *got;
    return total_ > static_cast<uint64_t>(packMaxBytes) ? packTooLargeText() : std::string();
  }

  int fd_;
  const std::string &path_;
  uint64_t total_ = 0;
  bool end_ = false, held_ = false;
  char ahead_ = 0;
};

void packSinkWrite(PackGzipFiles *f, const char *p, size_t n) {
  if (n == 0 || !f->outErr.empty()) return;
  if (int e = fdWriteAll(f->outFd, std::string_view(p, n)))
    f->outErr = systemErrorText("write", f->outPath, e);
}

struct DeflateEnds {
  z_stream *z;
  ~DeflateEnds() { deflateEnd(z); }
};
struct InflateEnds {
  z_stream *z;
  ~InflateEnds() { inflateEnd(z); }
};
}  // namespace

std::string packGzipFile(PackGzipFiles *f, int level, bool hasStufe) {
  if (!hasStufe) level = 6;
  auto in = std::make_unique<char[]>(pieceIn), out = std::make_unique<char[]>(pieceOut);
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return zlibText(z, Z_MEM_ERROR);
  DeflateEnds ends{&z};
  PackSourceReader src(*f);
  // The whole stream, header and trailer included, stays within the limit.
  const uint64_t limit = static_cast<uint64_t>(packMaxBytes);
  uint64_t made = 0;
  auto emit = [&](const char *p, size_t n) {
    if (made + n > limit) return false;
    made += n;
    packSinkWrite(f, p, n);
    return true;
  };
  char header[10];
  std::memcpy(header, gzipHeader, sizeof gzipHeader);
  header[8] = gzipExtraFlags(level);
  header[9] = '\xff';
  if (!emit(header, sizeof header)) return packTooLargeText();
  uLong crc = crc32_z(0, nullptr, 0);
  uint32_t isize = 0;
  for (bool last = false; !last;) {
    size_t got;
    if (std::string err = src.fill(in.get(), pieceIn, &got, &last); !err.empty()) return err;
    crc = crc32_z(crc, reinterpret_cast<const Bytef *>(in.get()), got);
    isize += static_cast<uint32_t>(got);
    z.next_in = reinterpret_cast<Bytef *>(in.get());
    z.avail_in = static_cast<uInt>(got);
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef *>(out.get());
      z.avail_out = static_cast<uInt>(pieceOut);
      rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return zlibText(z, rc);
      if (!emit(out.get(), pieceOut - z.avail_out)) {
        std::string err = src.drain();
        return err.empty() ? packTooLargeText() : err;
      }
    } while (z.avail_out == 0);
    if (last && rc != Z_STREAM_END) return zlibText(z, rc);
  }
  char trailer[8];
  putLe32(trailer, static_cast<uint32_t>(crc));
  putLe32(trailer + 4, isize);
  return emit(trailer, sizeof trailer) ? std::string() : packTooLargeText();
}

std::string packGunzipFile(PackGzipFiles *f) {
  auto in = std::make_unique<char[]>(pieceIn), out = std::make_unique<char[]>(pieceOut);
  PackSourceReader src(*f);
  size_t got;
  bool last;
  if (std::string err = src.fill(in.get(), pieceIn, &got, &last); !err.empty()) return err;
  if (got == 0) return "gzip: unexpected end of data";
  z_stream z{};
  // 16: a gzip wrapper only, checked by zlib.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return zlibText(z, Z_MEM_ERROR);
  InflateEnds ends{&z};
  z.next_in = reinterpret_cast<Bytef *>(in.get());
  z.avail_in = static_cast<uInt>(got);
  const uint64_t limit = static_cast<uint64_t>(packMaxBytes);
  uint64_t made = 0;
  std::string err;
  for (;;) {
    if (z.avail_in == 0 && !last) {
      if (err = src.fill(in.get(), pieceIn, &got, &last); !err.empty()) return err;
      z.next_in = reinterpret_cast<Bytef *>(in.get());
      z.avail_in = static_cast<uInt>(got);
    }
    if (made >= limit) {
      err = packTooLargeText();
      break;
    }
    size_t room = static_cast<size_t>(std::min<uint64_t>(pieceOut, limit - made));
    z.next_out = reinterpret_cast<Bytef *>(out.get());
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_NO_FLUSH);
    made += room - z.avail_out;
    packSinkWrite(f, out.get(), room - z.avail_out);
    if (rc == Z_STREAM_END) {
      // Another member follows when input is left.
      if (z.avail_in == 0 && last) break;
      inflateReset(&z);
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && last) {
      err = "gzip: unexpected end of data";
      break;
    }
    if (rc == Z_BUF_ERROR) continue;  // the next piece of input comes first
    err = zlibText(z, rc);
    break;
  }
  if (!err.empty())
    if (std::string more = src.drain(); !more.empty()) return more;
  return err;
}
