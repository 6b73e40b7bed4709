// What the image reader harnesses share: a reader either refuses the bytes with a message, or
// gives a raster of sane size whose every pixel is there.
#pragma once

#include <cstdlib>
#include <string>

#include "fuzz.h"
#include "media/bild.h"

namespace fuzz {

using BildDecoder = bool (*)(const uint8_t *, size_t, BildDecoded *, std::string *);

inline int bildReader(BildDecoder decode, const uint8_t *data, size_t size) {
  // A million pixels: larger rasters only repeat the same loops, and zeroing them took most of
  // each execution. At up to 12 bytes a pixel while decoding, this is far inside the 256 MB bound,
  // so a reader that takes many times its raster still shows up.
  bildDecodeMaxPixels = int64_t{1} << 20;
  BildDecoded d;
  std::string err;
  if (!decode(data, size, &d, &err)) {
    check(!err.empty() && d.pix == nullptr, "a refused image says why and keeps no pixels");
    return 0;
  }
  check(d.pix != nullptr && d.width > 0 && d.height > 0, "a read image has pixels");
  size_t n = bildDecodeByteCount(d.width, d.height);
  check(n != 0, "a read image stays within the decoders' pixel bound");
  // Reads every byte, so a raster shorter than its size shows up under the sanitizer.
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += d.pix[i];
  asm volatile("" : : "r"(sum));
  std::free(d.pix);
  return 0;
}

}  // namespace fuzz
