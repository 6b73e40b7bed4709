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

// What the header of a bitmap says, and where its palette and pixels lie.
struct BmpLayout {
  uint32_t hsize = 0, bpp = 0, comp = bmpRGB, used = 0;
  int64_t w = 0, h = 0;
  bool topDown = false, rle = false;
  size_t palEntry = 4;
  size_t after = 0;  // masks, then the palette
  BmpMask mr, mg, mb, ma;
  const uint8_t *pal = nullptr;
  size_t ncol = 0, pixOff = 0, stride = 0;
};

// The header at d[hdr]: its size, the image's size and depth, the compression. On failure sets
// *why and returns false.
bool bmpReadHeader(const uint8_t *d, size_t n, size_t hdr, bool ico, BmpLayout *b,
                   std::string *why) {
  if (hdr + 4 > n) return *why = "unexpected end of file", false;
  b->hsize = le32(d + hdr);
  if (b->hsize == 12) {
    if (hdr + 12 > n) return *why = "unexpected end of file", false;
    b->w = le16(d + hdr + 4);
    b->h = static_cast<int16_t>(le16(d + hdr + 6));
    b->bpp = le16(d + hdr + 10);
    b->palEntry = 3;
  } else if (b->hsize >= 40 && b->hsize <= 124) {
    if (hdr + b->hsize > n) return *why = "unexpected end of file", false;
    b->w = static_cast<int32_t>(le32(d + hdr + 4));
    b->h = static_cast<int32_t>(le32(d + hdr + 8));
    b->bpp = le16(d + hdr + 14);
    b->comp = le32(d + hdr + 16);
    b->used = le32(d + hdr + 32);
  } else {
    return *why = fmt::format("unsupported header size {}", b->hsize), false;
  }
  b->topDown = b->h < 0;
  if (b->topDown) b->h = -b->h;
  if (ico) b->h /= 2;  // the colour bitmap, then the AND mask
  if (b->w <= 0 || b->h <= 0)
    return *why = fmt::format("invalid image size ({}x{})", b->w, b->h), false;
  b->after = hdr + b->hsize;
  return true;
}

// The compression and the channels' bit masks, which follow older headers and are part of
// newer ones.
bool bmpReadMasks(const uint8_t *d, size_t n, size_t hdr, bool ico, BmpLayout *b,
                  std::string *why) {
  if (b->comp == bmpBitfields || b->comp == bmpAlphaBitfields) {
    if (b->bpp != 16 && b->bpp != 32) return *why = "bit masks need 16 or 32 bits per pixel", false;
    size_t k = b->comp == bmpAlphaBitfields ? 16 : 12;
    size_t at = b->hsize >= 52 ? hdr + 40 : b->after;  // newer headers carry the masks themselves
    if (at + k > n) return *why = "unexpected end of file", false;
    b->mr = BmpMask(le32(d + at));
    b->mg = BmpMask(le32(d + at + 4));
    b->mb = BmpMask(le32(d + at + 8));
    if (b->comp == bmpAlphaBitfields || b->hsize >= 56) b->ma = BmpMask(le32(d + at + 12));
    if (b->hsize < 52) b->after += k;
  } else if ((b->comp == bmpRLE8 || b->comp == bmpRLE4) && !ico) {
    uint32_t want = b->comp == bmpRLE8 ? 8 : 4;
    if (b->bpp != want)
      return *why = fmt::format("RLE{} needs {} bits per pixel", want, want), false;
    if (b->topDown) return *why = "an RLE bitmap cannot be top-down", false;
  } else if (b->comp != bmpRGB) {
    return *why = fmt::format("unsupported compression {}", b->comp), false;
  } else if (b->bpp == 16) {
    b->mr = BmpMask(0x7c00), b->mg = BmpMask(0x3e0), b->mb = BmpMask(0x1f);
  }
  return true;
}

// The palette after the masks, and the pixels at pixOff (0: right after the palette), all of
// them within d[0, n) unless run-length encoded.
bool bmpLocatePixels(const uint8_t *d, size_t n, size_t pixOff, BmpLayout *b, std::string *why) {
  uint32_t bpp = b->bpp;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return *why = fmt::format("unsupported bit depth {}", bpp), false;
  b->pal = d + b->after;
  if (bpp <= 8) {
    b->ncol = b->used != 0 && b->used <= (1u << bpp) ? b->used : (1u << bpp);
    if (b->after + b->ncol * b->palEntry > n) return *why = "unexpected end of file", false;
  }
  b->pixOff = pixOff != 0 ? pixOff : b->after + b->ncol * b->palEntry;
  b->stride = (static_cast<size_t>(b->w) * bpp + 31) / 32 * 4;
  b->rle = b->comp == bmpRLE8 || b->comp == bmpRLE4;
  if (b->pixOff > n || (!b->rle && (n - b->pixOff) / b->stride < static_cast<size_t>(b->h)))
    return *why = "unexpected end of file", false;
  return true;
}

// Unpacks the uncompressed rows into pix, top row first. Returns nullptr or what is wrong;
// *anyAlpha tells whether a 32-bit row had a non-zero spare byte.
const char *bmpDecodeRows(const uint8_t *d, const BmpLayout &b, bool ico, uint8_t *pix,
                          bool *anyAlpha) {
  uint32_t bpp = b.bpp;
  for (int64_t y = 0; y < b.h; ++y) {
    const uint8_t *row = d + b.pixOff + static_cast<size_t>(b.topDown ? y : b.h - 1 - y) * b.stride;
    uint8_t *o = pix + static_cast<size_t>(y) * b.w * 4;
    for (int64_t x = 0; x < b.w; ++x, o += 4) {
      if (bpp <= 8) {
        size_t bit = static_cast<size_t>(x) * bpp;
        uint32_t k = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (k >= b.ncol) return "invalid palette index";
        const uint8_t *c = b.pal + k * b.palEntry;
        o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
      } else if (bpp == 24) {
        const uint8_t *c = row + x * 3;
        o[0] = c[2], o[1] = c[1], o[2] = c[0], o[3] = 255;
      } else if (bpp == 32 && b.comp == bmpRGB) {
        const uint8_t *c = row + x * 4;
        o[0] = c[2], o[1] = c[1], o[2] = c[0];
        // Plain 32-bit files keep a spare byte; icons keep alpha there.
        o[3] = ico ? c[3] : 255;
        *anyAlpha |= c[3] != 0;
      } else {
        uint32_t v = bpp == 16 ? le16(row + x * 2) : le32(row + x * 4);
        o[0] = b.mr.get(v), o[1] = b.mg.get(v), o[2] = b.mb.get(v);
        o[3] = b.ma.mask != 0 ? b.ma.get(v) : 255;
      }
    }
  }
  return nullptr;
}

// An icon's transparency from the AND mask after the colours; without the mask, a 32-bit
// icon is opaque.
void bmpApplyIconMask(const uint8_t *d, size_t n, const BmpLayout &b, uint8_t *pix) {
  size_t mstride = (static_cast<size_t>(b.w) + 31) / 32 * 4;
  size_t mOff = b.pixOff + b.stride * static_cast<size_t>(b.h);
  if (mOff <= n && (n - mOff) / mstride >= static_cast<size_t>(b.h)) {
    for (int64_t y = 0; y < b.h; ++y) {
      const uint8_t *row = d + mOff + static_cast<size_t>(b.topDown ? y : b.h - 1 - y) * mstride;
      uint8_t *o = pix + static_cast<size_t>(y) * b.w * 4;
      for (int64_t x = 0; x < b.w; ++x, o += 4) o[3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  } else if (b.bpp == 32) {
    for (size_t i = 0; i < static_cast<size_t>(b.w) * b.h; ++i) pix[i * 4 + 3] = 255;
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
  BmpLayout b;
  std::string why;
  if (!bmpReadHeader(d, n, hdr, ico, &b, &why) || !bmpReadMasks(d, n, hdr, ico, &b, &why) ||
      !bmpLocatePixels(d, n, pixOff, &b, &why)) {
    *err = std::string(fmtName) + ": " + why;
    return false;
  }
  uint8_t *pix = bildDecodeAlloc(b.w, b.h, err);
  if (pix == nullptr) return false;
  const char *bad;
  if (b.rle) {
    std::memset(pix, 0, bildDecodeByteCount(b.w, b.h));
    auto room = static_cast<int64_t>(b.stride * 8 / b.bpp);
    bad = bmpDecodeRle(d + b.pixOff, n - b.pixOff, b.bpp, b.w, b.h, room, b.pal, b.ncol, b.palEntry,
                       pix);
  } else {
    bool anyAlpha = false;
    bad = bmpDecodeRows(d, b, ico, pix, &anyAlpha);
    // Icons without alpha of their own take transparency from the AND mask.
    if (bad == nullptr && ico && !(b.bpp == 32 && anyAlpha)) bmpApplyIconMask(d, n, b, pix);
  }
  if (bad != nullptr) {
    std::free(pix);
    *err = std::string(fmtName) + ": " + bad;
    return false;
  }
  out->width = b.w;
  out->height = b.h;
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
