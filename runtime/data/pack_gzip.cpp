// gzip streams for the pack module. The member header is ours: zlib's own marks level 0 as
// "fastest" and names the system, where we write extra flags 0 and system 255. Reading leaves
// headers, checksums and lengths to zlib and goes on member after member.
#include <zlib.h>

#include <algorithm>
#include <cstring>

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
  const char header[10] = {
      '\x1f', '\x8b', 8, 0, 0, 0, 0, 0, static_cast<char>(level == 9 ? 2 : level == 1 ? 4 : 0),
      '\xff'};
  std::memcpy(p, header, sizeof header);
  out->len = sizeof header;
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
