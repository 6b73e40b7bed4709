// Loading images from files: reading the file, telling the format by its leading bytes, and
// turning the decoded pixels into a registered premultiplied image.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/rt.h"
#include "media/bild.h"
#include "tolvo/bild.h"

namespace {

bool bildStartsWith(const uint8_t *d, size_t n, const char *magic, size_t m) {
  return n >= m && std::memcmp(d, magic, m) == 0;
}

// Reads the whole file into malloc memory. On failure *err is "read PATH: reason".
uint8_t *bildReadAll(int fd, const std::string &path, size_t *len, std::string *err) {
  struct stat st;
  size_t cap = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                   ? static_cast<size_t>(st.st_size) + 1
                   : 65536;
  auto *buf = static_cast<uint8_t *>(std::malloc(cap));
  size_t n = 0;
  for (;;) {
    if (buf == nullptr) {
      *err = systemErrorText("read", path, ENOMEM);
      return nullptr;
    }
    if (n == cap) {
      uint8_t *bigger = cap > SIZE_MAX / 2 ? nullptr : static_cast<uint8_t *>(std::realloc(buf, cap * 2));
      if (bigger == nullptr) std::free(buf);
      buf = bigger;
      cap *= 2;
      continue;
    }
    ssize_t r = read(fd, buf + n, cap - n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *err = systemErrorText("read", path, errno);
      std::free(buf);
      return nullptr;
    }
    if (r == 0) break;
    n += static_cast<size_t>(r);
  }
  *len = n;
  return buf;
}

}  // namespace

int64_t bildDecodeMaxPixels = int64_t{1} << 28;

size_t bildDecodeByteCount(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > bildDecodeMaxPixels / height) return 0;
  return bildByteCount(width, height);
}

uint8_t *bildDecodeAlloc(int64_t width, int64_t height, std::string *err) {
  size_t n = bildDecodeByteCount(width, height);
  auto *p = n == 0 ? nullptr : static_cast<uint8_t *>(std::malloc(n));
  if (p == nullptr) *err = fmt::format("image too large ({}x{})", width, height);
  return p;
}

bool bildDecode(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  if (bildStartsWith(d, n, "\x89PNG\r\n\x1a\n", 8)) return bildDecodePng(d, n, out, err);
  if (bildStartsWith(d, n, "\xff\xd8", 2)) return bildDecodeJpeg(d, n, out, err);
  if (bildStartsWith(d, n, "GIF87a", 6) || bildStartsWith(d, n, "GIF89a", 6))
    return bildDecodeGif(d, n, out, err);
  if (bildStartsWith(d, n, "BM", 2)) return bildDecodeBmp(d, n, out, err);
  if (bildStartsWith(d, n, "II*\0", 4) || bildStartsWith(d, n, "MM\0*", 4))
    return bildDecodeTiff(d, n, out, err);
  if (n >= 15 && bildStartsWith(d, n, "RIFF", 4) && std::memcmp(d + 8, "WEBPVP8", 7) == 0)
    return bildDecodeWebp(d, n, out, err);
  if (bildStartsWith(d, n, "\0\0\1\0", 4)) return bildDecodeIco(d, n, out, err);
  *err = "unknown format";
  return false;
}

BildImage *bildToRGBA(BildDecoded *d) {
  auto *img = static_cast<BildImage *>(std::malloc(sizeof(BildImage)));
  if (img == nullptr) return nullptr;
  if (!d->premultiplied) {
    size_t n = static_cast<size_t>(d->width) * static_cast<size_t>(d->height);
    uint8_t *p = d->pix;
    for (size_t i = 0; i < n; ++i, p += 4) {
      uint32_t a = p[3];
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
  // A NUL would silently cut the path short.
  int fd = path.find('\0') != std::string::npos ? (errno = EINVAL, -1)
                                                  : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    raiseErrorf(line, col, "bild.lade: kann nicht geöffnet werden: {}", systemErrorText("open", path, errno));
    return 0;
  }
  std::string err;
  size_t n = 0;
  uint8_t *data = bildReadAll(fd, path, &n, &err);
  close(fd);
  BildDecoded dec;
  bool ok = data != nullptr && bildDecode(data, n, &dec, &err);
  std::free(data);
  BildImage *img = ok ? bildToRGBA(&dec) : nullptr;
  if (ok && img == nullptr) err = "out of memory";
  if (img == nullptr) {
    std::free(dec.pix);
    raiseErrorf(line, col, "bild.lade: unbekanntes oder beschädigtes Bildformat: {}", err);
    return 0;
  }
  return bildNew(img);
}
