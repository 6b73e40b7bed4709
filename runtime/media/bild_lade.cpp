// Loading images from files: reading the file, telling the format by its leading bytes, and
// turning the decoded pixels into a registered premultiplied image.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/fehler.h"
#include "core/init.h"
#include "core/lazy.h"
#include "core/readfile.h"
#include "core/records.h"
#include "media/bild.h"
#include "tolvo/bild.h"

namespace {

// True when the data has at least m bytes and they equal magic; memcmp is used so that magic
// strings may hold zero bytes.
bool bildStartsWith(const uint8_t *d, size_t n, const char *magic, size_t m) {
  return n >= m && std::memcmp(d, magic, m) == 0;
}

}  // namespace

// Pixel limit for decoding: 2^28 = 268,435,456 pixels. E.g. 16384 x 16384 passes exactly, while
// 20000 x 20000 = 400,000,000 is refused.
int64_t bildDecodeMaxPixels = int64_t{1} << 28;

size_t bildDecodeByteCount(int64_t width, int64_t height) {
  // Dividing the limit by height rather than multiplying keeps the test free of overflow. 0 means
  // refused, so callers treat a zero count as too large.
  if (width <= 0 || height <= 0 || width > bildDecodeMaxPixels / height) return 0;
  return bildByteCount(width, height);
}

// Returns a buffer of the decode byte count, or null with the error set when the size is refused
// or malloc fails; the caller frees it.
uint8_t *bildDecodeAlloc(int64_t width, int64_t height, std::string *err) {
  size_t n = bildDecodeByteCount(width, height);
  auto *p = n == 0 ? nullptr : static_cast<uint8_t *>(std::malloc(n));
  if (p == nullptr) *err = fmt::format("image too large ({}x{})", width, height);
  return p;
}

// The format is chosen by its leading bytes alone, in this order, and each decoder checks the
// rest. ICO needs the reserved zero word followed by type 1.
bool bildDecode(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  if (bildStartsWith(d, n, "\x89PNG\r\n\x1a\n", 8)) return bildDecodePng(d, n, out, err);
  if (bildStartsWith(d, n, "\xff\xd8", 2)) return bildDecodeJpeg(d, n, out, err);
  if (bildStartsWith(d, n, "GIF87a", 6) || bildStartsWith(d, n, "GIF89a", 6))
    return bildDecodeGif(d, n, out, err);
  if (bildStartsWith(d, n, "BM", 2)) return bildDecodeBmp(d, n, out, err);
  if (bildStartsWith(d, n, "II*\0", 4) || bildStartsWith(d, n, "MM\0*", 4))
    return bildDecodeTiff(d, n, out, err);
  // n >= 15 guarantees that the 7 bytes at offset 8 exist before they are compared.
  if (n >= 15 && bildStartsWith(d, n, "RIFF", 4) && std::memcmp(d + 8, "WEBPVP8", 7) == 0)
    return bildDecodeWebp(d, n, out, err);
  if (bildStartsWith(d, n, "\0\0\1\0", 4)) return bildDecodeIco(d, n, out, err);
  *err = "unknown format";
  return false;
}

// Premultiplies in place unless the decoder already did, then moves the pixel buffer into a new
// image and clears d->pix, so the buffer has one owner. If the allocation fails, d still owns it.
BildImage *bildToRGBA(BildDecoded *d) {
  auto *img = static_cast<BildImage *>(std::malloc(sizeof(BildImage)));
  if (img == nullptr) return nullptr;
  if (!d->premultiplied) {
    size_t n = static_cast<size_t>(d->width) * static_cast<size_t>(d->height);
    uint8_t *p = d->pix;
    for (size_t i = 0; i < n; ++i, p += 4) {
      uint32_t a = p[3];
      // Opaque pixels are unchanged by premultiplying, so they are skipped.
      if (a == 255) continue;
      p[0] = bildPremul(p[0], a);
      p[1] = bildPremul(p[1], a);
      p[2] = bildPremul(p[2], a);
    }
  }
  *img = BildImage{d->width, d->height, d->pix};
  d->pix = nullptr;
  return img;
}

extern "C" int64_t tolvo_bild_lade(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::string path(lookupString(pathH));
  char *data = nullptr;
  size_t n = 0, cap = 0;
  const char *op;
  int e;
  std::string err;
  bool got = fileReadAll(path, &data, &n, &cap, &op, &e);
  // Only a failure to open gets its own message; read failures fall through and become the error
  // text of the unknown-format message.
  if (!got && std::strcmp(op, "open") == 0) {
    std::free(data);
    raiseErrorf(line, col, "bild.lade: kann nicht geöffnet werden: {}",
                systemErrorText("open", path, e));
    return 0;
  }
  if (!got) err = systemErrorText(op, path, e);
  BildDecoded dec;
  bool ok = got && bildDecode(reinterpret_cast<const uint8_t *>(data), n, &dec, &err);
  std::free(data);
  BildImage *img = ok ? bildToRGBA(&dec) : nullptr;
  if (ok && img == nullptr) err = "out of memory";
  // A decoder library that could not be loaded is reported as it is, not as a damaged file.
  if (img == nullptr && lazyIsLoadError(err)) {
    std::free(dec.pix);
    raiseErrorf(line, col, "bild.lade: {}", err);
    return 0;
  }
  if (img == nullptr) {
    std::free(dec.pix);
    raiseErrorf(line, col, "bild.lade: unbekanntes oder beschädigtes Bildformat: {}", err);
    return 0;
  }
  return bildNew(img);
}
