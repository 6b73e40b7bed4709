// ICO, our own: the largest picture of an icon file, stored as PNG or as a bitmap with an AND
// mask.
#include <cstring>

#include "media/bild.h"
#include "media/bild_dib.h"

bool bildDecodeIco(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  if (n < 6) return *err = "ico: unexpected end of file", false;
  size_t count = d[4] | (size_t{d[5]} << 8);
  if (count == 0) return *err = "ico: no image", false;
  if (6 + count * 16 > n) return *err = "ico: unexpected end of file", false;
  // Largest area first, then the deeper colour; the first of equals wins.
  size_t best = 0;
  uint64_t bestKey = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = d + 6 + i * 16;
    uint64_t w = e[0] == 0 ? 256 : e[0], h = e[1] == 0 ? 256 : e[1];
    uint64_t key = (w * h << 16) | (e[6] | (uint64_t{e[7]} << 8));
    if (i == 0 || key > bestKey) best = i, bestKey = key;
  }
  const uint8_t *e = d + 6 + best * 16;
  size_t size = e[8] | (size_t{e[9]} << 8) | (size_t{e[10]} << 16) | (size_t{e[11]} << 24);
  size_t off = e[12] | (size_t{e[13]} << 8) | (size_t{e[14]} << 16) | (size_t{e[15]} << 24);
  if (off >= n || size > n - off) return *err = "ico: unexpected end of file", false;
  const uint8_t *img = d + off;
  if (size >= 8 && std::memcmp(img, "\x89PNG\r\n\x1a\n", 8) == 0)
    return bildDecodePng(img, size, out, err);
  return bmpDecodeDib(img, size, 0, 0, true, "ico", out, err);
}
