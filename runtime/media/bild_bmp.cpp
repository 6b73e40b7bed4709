// BMP, our own: reading device-independent bitmaps (1, 4, 8, 16, 24 and 32 bits, plain or with
// bit masks, bottom-up or top-down; 4 and 8 bits also run-length encoded; also the bitmaps
// inside icons) and writing 24-bit files, or 32-bit ones with straight alpha when the image is
// not opaque.
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "media/bild.h"
#include "media/bild_dib.h"

namespace {

constexpr uint32_t bmpRGB = 0, bmpRLE8 = 1, bmpRLE4 = 2, bmpBitfields = 3, bmpAlphaBitfields = 6;

inline uint32_t le16(const uint8_t *p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t le32(const uint8_t *p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A channel given by a bit mask, scaled to 8 bits.
struct BmpMask {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit BmpMask(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint8_t get(uint32_t v) const {
    if (max == 0) return 0;
    return static_cast<uint8_t>(((v & mask) >> shift) * 255u / max);
  }
};

// Plays an RLE8 or RLE4 stream of s[0, n) onto pix (all transparent black on entry), rows from
// the bottom up. Returns nullptr when the stream is whole, else what is wrong with it. A stream
// that ends once every row is ended, without its end-of-bitmap mark, loses nothing and is kept.
// Some writers encode a row's padding too, so runs may reach the end of the padded row (room
// pixels); what lies beyond the width is dropped.
const char *bmpDecodeRle(const uint8_t *s, size_t n, uint32_t bpp, int64_t w, int64_t h,
                         int64_t room, const uint8_t *pal, size_t ncol, size_t palEntry,
                         uint8_t *pix) {
  const char *early = "RLE data ends early", *pastRow = "RLE run goes past the end of a row",
             *pastTop = "RLE run goes past the last row", *badIndex = "invalid palette index";
  size_t i = 0;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  // Sets the next pixel of the current row from palette index k; the caller checked the room.
  auto put = [&](uint32_t k) {
    if (k >= ncol) return false;
    if (x < w) {
      const uint8_t *c = pal + k * palEntry;
      uint8_t *o = pix + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
      o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
    }
    ++x;
    return true;
  };
  for (;;) {
    if (n - i < 2) return y >= h ? nullptr : early;
    uint32_t count = s[i], v = s[i + 1];
    i += 2;
    if (count > 0) {  // count pixels of one index, or of two alternating ones
      if (y >= h) return pastTop;
      if (count > room - x) return pastRow;
      for (uint32_t j = 0; j < count; ++j)
        if (!put(bpp == 8 ? v : j % 2 == 0 ? v >> 4 : v & 15)) return badIndex;
    } else if (v == 0) {  // end of line
      if (y >= h) return pastTop;
      x = 0, ++y;
    } else if (v == 1) {  // end of bitmap
      return nullptr;
    } else if (v == 2) {  // move right and up, leaving the pixels between untouched
      if (n - i < 2) return early;
      uint32_t dx = s[i], dy = s[i + 1];
      i += 2;
      if (dx > room - x) return pastRow;
      if (dy > h - y || (dy == h - y && dx > 0)) return pastTop;
      x += dx, y += dy;
    } else {  // v indices as they are, padded to a 16-bit boundary
      size_t bytes = bpp == 8 ? v : (v + 1) / 2;
      if (y >= h) return pastTop;
      if (v > room - x) return pastRow;
      if (n - i < bytes + bytes % 2) return early;
      for (uint32_t j = 0; j < v; ++j) {
        uint32_t b = bpp == 8 ? s[i + j] : s[i + j / 2];
        if (!put(bpp == 8 ? b : j % 2 == 0 ? b >> 4 : b & 15)) return badIndex;
      }
      i += bytes + bytes % 2;
    }
  }
}

void put16(uint8_t *&p, uint32_t v) {
  *p++ = static_cast<uint8_t>(v);
  *p++ = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *&p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p, v >> 16);
}

}  // namespace

bool bmpDecodeDib(const uint8_t *d, size_t n, size_t hdr, size_t pixOff, bool ico,
                  const char *fmtName, BildDecoded *out, std::string *err) {
  auto fail = [&](const std::string &m) {
    *err = std::string(fmtName) + ": " + m;
    return false;
  };
  if (hdr + 4 > n) return fail("unexpected end of file");
  uint32_t hsize = le32(d + hdr);
  int64_t w, h;
  uint32_t bpp, comp = bmpRGB, used = 0;
  size_t palEntry = 4;
  if (hsize == 12) {
    if (hdr + 12 > n) return fail("unexpected end of file");
    w = le16(d + hdr + 4);
    h = static_cast<int16_t>(le16(d + hdr + 6));
    bpp = le16(d + hdr + 10);
    palEntry = 3;
  } else if (hsize >= 40 && hsize <= 124) {
    if (hdr + hsize > n) return fail("unexpected end of file");
    w = static_cast<int32_t>(le32(d + hdr + 4));
    h = static_cast<int32_t>(le32(d + hdr + 8));
    bpp = le16(d + hdr + 14);
    comp = le32(d + hdr + 16);
    used = le32(d + hdr + 32);
  } else {
    return fail(fmt::format("unsupported header size {}", hsize));
  }
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (ico) h /= 2;  // the colour bitmap, then the AND mask
  if (w <= 0 || h <= 0) return fail(fmt::format("invalid image size ({}x{})", w, h));
  size_t after = hdr + hsize;  // masks, then the palette
  BmpMask mr, mg, mb, ma;
  if (comp == bmpBitfields || comp == bmpAlphaBitfields) {
    if (bpp != 16 && bpp != 32) return fail("bit masks need 16 or 32 bits per pixel");
    size_t k = comp == bmpAlphaBitfields ? 16 : 12;
    size_t at = hsize >= 52 ? hdr + 40 : after;  // newer headers carry the masks themselves
    if (at + k > n) return fail("unexpected end of file");
    mr = BmpMask(le32(d + at));
    mg = BmpMask(le32(d + at + 4));
    mb = BmpMask(le32(d + at + 8));
    if (comp == bmpAlphaBitfields || hsize >= 56) ma = BmpMask(le32(d + at + 12));
    if (hsize < 52) after += k;
  } else if ((comp == bmpRLE8 || comp == bmpRLE4) && !ico) {
    uint32_t want = comp == bmpRLE8 ? 8 : 4;
    if (bpp != want) return fail(fmt::format("RLE{} needs {} bits per pixel", want, want));
    if (topDown) return fail("an RLE bitmap cannot be top-down");
  } else if (comp != bmpRGB) {
    return fail(fmt::format("unsupported compression {}", comp));
  } else if (bpp == 16) {
    mr = BmpMask(0x7c00), mg = BmpMask(0x3e0), mb = BmpMask(0x1f);
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return fail(fmt::format("unsupported bit depth {}", bpp));
  const uint8_t *pal = d + after;
  size_t ncol = 0;
  if (bpp <= 8) {
    ncol = used != 0 && used <= (1u << bpp) ? used : (1u << bpp);
    if (after + ncol * palEntry > n) return fail("unexpected end of file");
  }
  if (pixOff == 0) pixOff = after + ncol * palEntry;
  size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
  bool rle = comp == bmpRLE8 || comp == bmpRLE4;
  if (pixOff > n || (!rle && (n - pixOff) / stride < static_cast<size_t>(h)))
    return fail("unexpected end of file");
  uint8_t *pix = bildDecodeAlloc(w, h, err);
  if (pix == nullptr) return false;
  if (rle) {
    std::memset(pix, 0, bildDecodeByteCount(w, h));
    auto room = static_cast<int64_t>(stride * 8 / bpp);
    if (const char *m =
            bmpDecodeRle(d + pixOff, n - pixOff, bpp, w, h, room, pal, ncol, palEntry, pix)) {
      std::free(pix);
      return fail(m);
    }
    out->width = w;
    out->height = h;
    out->pix = pix;
    out->premultiplied = false;
    return true;
  }
  bool anyAlpha = false;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t *row = d + pixOff + static_cast<size_t>(topDown ? y : h - 1 - y) * stride;
    uint8_t *o = pix + static_cast<size_t>(y) * w * 4;
    for (int64_t x = 0; x < w; ++x, o += 4) {
      if (bpp <= 8) {
        size_t bit = static_cast<size_t>(x) * bpp;
        uint32_t k = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (k >= ncol) {
          std::free(pix);
          return fail("invalid palette index");
        }
        const uint8_t *c = pal + k * palEntry;
        o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
      } else if (bpp == 24) {
        const uint8_t *c = row + x * 3;
        o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
      } else if (bpp == 32 && comp == bmpRGB) {
        const uint8_t *c = row + x * 4;
        o[0] = c[2], o[1] = c[1], o[2] = c[0];
        // Plain 32-bit files keep a spare byte; icons keep alpha there.
        o[3] = ico ? c[3] : 255;
        anyAlpha |= c[3] != 0;
      } else {
        uint32_t v = bpp == 16 ? le16(row + x * 2) : le32(row + x * 4);
        o[0] = mr.get(v), o[1] = mg.get(v), o[2] = mb.get(v);
        o[3] = ma.mask != 0 ? ma.get(v) : 255;
      }
    }
  }
  // Icons without alpha of their own take transparency from the AND mask after the colours.
  if (ico && !(bpp == 32 && anyAlpha)) {
    size_t mstride = (static_cast<size_t>(w) + 31) / 32 * 4;
    size_t mOff = pixOff + stride * static_cast<size_t>(h);
    if (mOff <= n && (n - mOff) / mstride >= static_cast<size_t>(h)) {
      for (int64_t y = 0; y < h; ++y) {
        const uint8_t *row = d + mOff + static_cast<size_t>(topDown ? y : h - 1 - y) * mstride;
        uint8_t *o = pix + static_cast<size_t>(y) * w * 4;
        for (int64_t x = 0; x < w; ++x, o += 4) o[3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    } else if (bpp == 32) {
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) pix[i * 4 + 3] = 255;
    }
  }
  out->width = w;
  out->height = h;
  out->pix = pix;
  out->premultiplied = false;
  return true;
}

bool bildDecodeBmp(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  if (n < 18) {
    *err = "bmp: unexpected end of file";
    return false;
  }
  return bmpDecodeDib(d, n, 14, le32(d + 10), false, "bmp", out, err);
}

bool bildEncodeBmp(const BildImage *img, BildSink *s, std::string *err) {
  bool opaque = bildIsOpaque(img);
  uint32_t bpp = opaque ? 24 : 32, hsize = opaque ? 40 : 108;
  uint64_t stride = (static_cast<uint64_t>(img->width) * bpp + 31) / 32 * 4;
  uint64_t dataSize = stride * static_cast<uint64_t>(img->height);
  uint64_t fileSize = 14 + hsize + dataSize;
  if (img->width > INT32_MAX || img->height > INT32_MAX || fileSize > UINT32_MAX) {
    *err = "bmp: image is too large to encode";
    return false;
  }
  uint8_t head[14 + 108] = {0};
  uint8_t *p = head;
  *p++ = 'B', *p++ = 'M';
  put32(p, static_cast<uint32_t>(fileSize));
  put32(p, 0);
  put32(p, 14 + hsize);
  put32(p, hsize);
  put32(p, static_cast<uint32_t>(img->width));
  put32(p, static_cast<uint32_t>(img->height));  // bottom-up
  put16(p, 1);
  put16(p, bpp);
  put32(p, opaque ? bmpRGB : bmpBitfields);
  put32(p, static_cast<uint32_t>(dataSize));
  put32(p, 2835);  // 72 dpi
  put32(p, 2835);
  put32(p, 0);
  put32(p, 0);
  if (!opaque) {
    put32(p, 0x00ff0000);
    put32(p, 0x0000ff00);
    put32(p, 0x000000ff);
    put32(p, 0xff000000);
    put32(p, 0x73524742);  // 'sRGB'; the end points and gamma stay 0
  }
  s->put(head, 14 + hsize);
  auto *row = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(stride), 1));
  if (row == nullptr) {
    *err = "bmp: out of memory";
    return false;
  }
  for (int64_t y = img->height - 1; y >= 0 && !s->failed(); --y) {
    const uint8_t *q = img->pix + static_cast<size_t>(y) * img->width * 4;
    uint8_t *o = row;
    for (int64_t x = 0; x < img->width; ++x, q += 4) {
      uint32_t a = q[3];
      if (opaque) {
        *o++ = q[2], *o++ = q[1], *o++ = q[0];
      } else {
        *o++ = bildUnpremul(q[2], a), *o++ = bildUnpremul(q[1], a), *o++ = bildUnpremul(q[0], a);
        *o++ = static_cast<uint8_t>(a);
      }
    }
    s->put(row, static_cast<size_t>(stride));
  }
  std::free(row);
  if (s->failed()) {
    *err = s->errorText();
    return false;
  }
  return true;
}
