// Paletted forms of images for GIF: the exact colours of an image that has at most 256 of
// them, or else the Plan 9 palette reached by Floyd-Steinberg error diffusion.
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "media/bild.h"

namespace {

// Plan 9's rgbv map: a 4x4x4 cube of hues, each with four shades; grey where the hue is 0.
struct Plan9 {
  // 256 colours, filled so that the entry for hue (r, g, b) and shade v sits at 16*(4r + v) + ((v
  // - r + 4g + b) & 15).
  uint8_t c[256][3];
  Plan9() {
    for (int r = 0, i = 0; r < 4; ++r)
      for (int v = 0; v < 4; ++v, i += 16)
        for (int g = 0, j = v - r; g < 4; ++g)
          for (int b = 0; b < 4; ++b, ++j) {
            int den = r > g ? r : g;
            if (b > den) den = b;
            uint8_t *p = c[i + (j & 15)];
            if (den == 0) {
              p[0] = p[1] = p[2] = static_cast<uint8_t>(17 * v);
            } else {
              // Scales the largest channel to 17*(4*den + v). E.g. r = 3, g = b = 0, v = 3 gives
              // num = 255 and red 255; r = 1, v = 0 gives red 68.
              int num = 17 * (4 * den + v);
              p[0] = static_cast<uint8_t>(r * num / den);
              p[1] = static_cast<uint8_t>(g * num / den);
              p[2] = static_cast<uint8_t>(b * num / den);
            }
          }
  }
};

// Packs R, G, B and A into one key, so pixels compare equal only when alpha matches too.
inline uint32_t pixelKey(const uint8_t *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Keeps a sample plus its carried error within the 16-bit range.
inline int32_t clamp16(int32_t v) { return v < 0 ? 0 : v > 0xffff ? 0xffff : v; }

// Both inputs lie in 0..0xffff, so the square is at most 65535^2, which fits in 32 bits even
// through the unsigned wrap of a negative difference. The shift by 2 keeps the sum of four
// channels from overflowing.
inline uint32_t sqDiff(int32_t a, int32_t b) {
  uint32_t d = static_cast<uint32_t>(a - b);
  return (d * d) >> 2;
}

// Floyd-Steinberg in 16-bit channels: 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
bool bildDither(const BildImage *img, BildPaletted *out) {
  // Palette and pixels are compared in 16-bit units (x * 0x101 maps 255 to 0xffff). Every entry is
  // opaque, so alpha error is diffused too.
  const uint8_t(*pal)[3] = bildPlan9Palette();
  int32_t p16[256][4];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) p16[i][c] = pal[i][c] * 0x101;
    p16[i][3] = 0xffff;
    for (int c = 0; c < 3; ++c) out->palette[i][c] = pal[i][c];
    out->palette[i][3] = 255;
  }
  out->ncolors = 256;
  size_t w = static_cast<size_t>(img->width);
  // Two rows of w + 2 four-channel cells: cell x + 1 holds pixel x, so neighbours at x - 1 and x +
  // 1 need no bounds checks. Errors are stored times 16 and divided on use.
  auto *errs = static_cast<int32_t *>(std::calloc((w + 2) * 8, sizeof(int32_t)));
  if (errs == nullptr) return false;
  int32_t(*curr)[4] = reinterpret_cast<int32_t(*)[4]>(errs);
  int32_t(*next)[4] = curr + (w + 2);
  for (int64_t y = 0; y < img->height; ++y) {
    const uint8_t *s = img->pix + static_cast<size_t>(y) * w * 4;
    uint8_t *o = out->index + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x, s += 4) {
      int32_t e[4];
      for (int c = 0; c < 4; ++c) e[c] = clamp16(s[c] * 0x101 + curr[x + 1][c] / 16);
      int best = 0;
      uint32_t bestSum = UINT32_MAX;
      for (int i = 0; i < 256; ++i) {
        uint32_t sum = sqDiff(e[0], p16[i][0]) + sqDiff(e[1], p16[i][1]) + sqDiff(e[2], p16[i][2]) +
                       sqDiff(e[3], p16[i][3]);
        if (sum < bestSum) {
          best = i;
          bestSum = sum;
          // An exact match cannot be beaten.
          if (sum == 0) break;
        }
      }
      o[x] = static_cast<uint8_t>(best);
      // next[x] is below left, next[x + 1] below, next[x + 2] below right and curr[x + 2] the
      // pixel to the right.
      for (int c = 0; c < 4; ++c) {
        int32_t q = e[c] - p16[best][c];
        next[x][c] += q * 3;
        next[x + 1][c] += q * 5;
        next[x + 2][c] += q;
        curr[x + 2][c] += q * 7;
      }
    }
    // The row just filled becomes current, and the old one is cleared to take the following row.
    std::swap(curr, next);
    std::memset(next, 0, (w + 2) * sizeof *next);
  }
  std::free(errs);
  return true;
}

}  // namespace

// Built on the first call, thread-safely as a function-local static, and kept for the life of the
// process.
const uint8_t (*bildPlan9Palette())[3] {
  static const Plan9 *p = new Plan9();
  return p->c;
}

// Tries the exact palette first. Index order follows the first appearance of each colour, and
// palette entries keep the source RGBA, alpha included.
bool bildToPaletted(const BildImage *img, BildPaletted *out) {
  size_t n = static_cast<size_t>(img->width) * static_cast<size_t>(img->height);
  out->width = img->width;
  out->height = img->height;
  out->ncolors = 0;
  out->index = static_cast<uint8_t *>(std::malloc(n));
  if (out->index == nullptr) return false;
  std::unordered_map<uint32_t, uint8_t> seen;
  bool exact = true;
  for (size_t i = 0; i < n; ++i) {
    uint32_t k = pixelKey(img->pix + i * 4);
    auto it = seen.find(k);
    if (it != seen.end()) {
      out->index[i] = it->second;
      continue;
    }
    // A 257th distinct colour abandons the exact attempt; the dither then rewrites every index and
    // the whole palette.
    if (seen.size() == 256) {
      exact = false;
      break;
    }
    uint8_t idx = static_cast<uint8_t>(seen.size());
    seen.emplace(k, idx);
    std::memcpy(out->palette[idx], img->pix + i * 4, 4);
    out->index[i] = idx;
  }
  if (exact) {
    out->ncolors = static_cast<uint32_t>(seen.size());
    return true;
  }
  // On failure the index buffer is freed and nulled, so out owns nothing.
  if (bildDither(img, out)) return true;
  std::free(out->index);
  out->index = nullptr;
  return false;
}
