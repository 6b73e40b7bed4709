// WebP through libwebp: still pictures, lossy or lossless, with or without alpha.
#include <webp/decode.h>

#include <cstdlib>
#include <cstring>

#include "core/rt.h"
#include "media/bild.h"

bool bildDecodeWebp(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  WebPBitstreamFeatures f;
  VP8StatusCode st = WebPGetFeatures(d, n, &f);
  if (st != VP8_STATUS_OK) return *err = fmt::format("webp: invalid data (status {})", static_cast<int>(st)), false;
  if (f.has_animation) return *err = "webp: animated files are not supported", false;
  if (f.width <= 0 || f.height <= 0) return *err = fmt::format("webp: invalid image size ({}x{})", f.width, f.height), false;
  uint8_t *pix = bildDecodeAlloc(f.width, f.height, err);
  if (pix == nullptr) return false;
  size_t bytes = bildByteCount(f.width, f.height);
  if (WebPDecodeRGBAInto(d, n, pix, bytes, f.width * 4) == nullptr) {
    std::free(pix);
    return *err = "webp: invalid or truncated data", false;
  }
  out->width = f.width;
  out->height = f.height;
  out->pix = pix;
  out->premultiplied = false;
  return true;
}
