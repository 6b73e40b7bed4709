// The image module's registry and its pixel operations: making images, reading and writing
// pixels, blocks and whole buffers, and compositing one image over another.
#include "media/bild.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/listmap.h"
#include "core/rt.h"
#include "core/werte.h"
#include "tolvo/bild.h"

namespace {

// bildMu guards the registry only; pixels are used without a lock on the main thread.
std::mutex bildMu;
std::vector<BildImage *> *bildReg = nullptr;  // id i at index i - 1
int64_t bildNextID = 0;                       // last issued id

// bildInit creates the vector that bildNew and bildGet dereference without a null check, so it
// must run before either of them.
TOLVO_LOAD_INIT(bildInit) { bildReg = new std::vector<BildImage *>(); }

// Accepts 0 to 255 inclusive; 256 or -1 raises an error naming the export and the value, and the
// false return makes the caller stop and return 0.
bool bildByte(const char *fn, int64_t n, int64_t line, int64_t col) {
  if (n >= 0 && n <= 255) return true;
  raiseErrorf(line, col, "bild.{}: Farbwert {} außerhalb 0-255", fn, n);
  return false;
}

// The && chain stops at the first bad channel, so one call raises at most one error: with r = 300
// and g = -1 only r is reported.
bool bildColour(const char *fn, int64_t r, int64_t g, int64_t b, int64_t line, int64_t col) {
  return bildByte(fn, r, line, col) && bildByte(fn, g, line, col) && bildByte(fn, b, line, col);
}

// The negative checks matter: bildAt casts to size_t, so a negative x or y would wrap to a huge
// offset.
inline bool bildInBounds(const BildImage *img, int64_t x, int64_t y) {
  return x >= 0 && x < img->width && y >= 0 && y < img->height;
}

// Byte offset is (y * width + x) * 4: in a 10-pixel-wide image, (3, 2) starts at byte 92. The
// caller must already have checked bounds.
inline uint8_t *bildAt(const BildImage *img, int64_t x, int64_t y) {
  return img->pix +
         (static_cast<size_t>(y) * static_cast<size_t>(img->width) + static_cast<size_t>(x)) * 4;
}

// [lo, hi) of a span [p, p + n) clipped to [0, limit); empty when lo >= hi.
void bildClip(int64_t p, int64_t n, int64_t limit, int64_t *lo, int64_t *hi) {
  // 128-bit arithmetic keeps p + n from overflowing at int64 extremes. For example, p = -5, n =
  // 10, limit 3 gives [0, 3); p = 8, n = 2, limit 5 gives b = 5 < a = 8, so hi = lo = 8 and the
  // span is empty.
  __int128 a = p, b = static_cast<__int128>(p) + n;
  if (a < 0) a = 0;
  if (b > limit) b = limit;
  *lo = static_cast<int64_t>(a);
  *hi = b < a ? *lo : static_cast<int64_t>(b);
}

// "over" for one premultiplied pixel, in 16-bit precision.
inline void bildOver(uint8_t *d, const uint8_t *s) {
  // Alpha is widened from 8 to 16 bits (0xff becomes 0xffff), and a is the remaining coverage
  // times 0x101. So d * a / 0xffff is d in 16 bits scaled by (1 - alpha), and the largest product,
  // 255 * 0xffff * 0x101, still fits in uint32. With alpha 0 and colour 0, d = 200 gives 200 * 257
  // >> 8 = 200, unchanged.
  uint32_t sa = s[3] * 0x101u;
  uint32_t a = (0xffffu - sa) * 0x101u;
  for (int c = 0; c < 4; ++c)
    d[c] = static_cast<uint8_t>((d[c] * a / 0xffffu + s[c] * 0x101u) >> 8);
}

}  // namespace

// Overflow is checked on both multiplications: 2^31 x 2^31 pixels already overflows at the * 4
// step and yields 0. The PTRDIFF_MAX cap keeps every offset into the buffer representable as a
// pointer difference.
size_t bildByteCount(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  uint64_t n;
  if (__builtin_mul_overflow(static_cast<uint64_t>(width), static_cast<uint64_t>(height), &n) ||
      __builtin_mul_overflow(n, uint64_t{4}, &n) || n > static_cast<uint64_t>(PTRDIFF_MAX))
    return 0;
  return static_cast<size_t>(n);
}

BildImage *bildAlloc(int64_t width, int64_t height) {
  size_t n = bildByteCount(width, height);
  if (n == 0) return nullptr;
  // calloc zeroes the pixels, so a new image is transparent black. If the record allocation then
  // fails, the pixels are freed, so a failed call leaves nothing allocated.
  auto *pix = static_cast<uint8_t *>(std::calloc(n, 1));
  if (pix == nullptr) return nullptr;
  auto *img = static_cast<BildImage *>(std::malloc(sizeof(BildImage)));
  if (img == nullptr) {
    std::free(pix);
    return nullptr;
  }
  *img = BildImage{width, height, pix};
  return img;
}

// The push and the increment happen under one lock, so the image pushed always sits at index
// (returned id - 1), even with concurrent callers.
int64_t bildNew(BildImage *img) {
  std::lock_guard<std::mutex> lock(bildMu);
  bildReg->push_back(img);
  return ++bildNextID;
}

BildImage *bildGet(int64_t id) {
  std::lock_guard<std::mutex> lock(bildMu);
  // Ids 0 and below, and ids not yet issued, map to no image.
  if (id < 1 || id > bildNextID) return nullptr;
  return (*bildReg)[static_cast<size_t>(id - 1)];
}

// Callers still check the result for nullptr after the raise and return 0.
BildImage *bildResolve(const char *fn, int64_t id, int64_t line, int64_t col) {
  BildImage *img = bildGet(id);
  if (img == nullptr) raiseErrorf(line, col, "bild.{}: kein Bild mit Handle {}", fn, id);
  return img;
}

// A Ganz list slot holds the integer's raw bits. A handle slot counts only when it names a boxed
// value whose inner kind is IVGanz.
bool gifGanzOfItem(uint32_t elemKind, uint64_t raw, int64_t *out) {
  if (elemKind == listElemGanz) {
    *out = static_cast<int64_t>(raw);
    return true;
  }
  if (elemKind != listElemHandle) return false;
  const boxedValuePayload *b = lookupBoxedValue(static_cast<uintptr_t>(raw));
  if (b == nullptr || b->inner != IVGanz) return false;
  *out = b->ganzVal;
  return true;
}

// ---- Exports ----------------------------------------------------------------------------------

extern "C" int64_t tolvo_bild_neu(int64_t breite, int64_t höhe, int64_t line, int64_t col) {
  rtEnter();
  // An allocation failure returns 0 without an error. 0 is never a valid id, because ids start at
  // 1.
  if (breite <= 0 || höhe <= 0) {
    raiseErrorf(line, col, "bild.neu: Breite und Höhe müssen positiv sein, bekam {}x{}", breite,
                höhe);
    return 0;
  }
  // Too large to hold: no image, never a short one.
  BildImage *img = bildAlloc(breite, höhe);
  if (img == nullptr) return 0;
  return bildNew(img);
}

extern "C" int64_t tolvo_bild_breite(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("breite", id, line, col);
  return img == nullptr ? 0 : img->width;
}

extern "C" int64_t tolvo_bild_höhe(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("höhe", id, line, col);
  return img == nullptr ? 0 : img->height;
}

extern "C" int64_t tolvo_bild_setze_pixel(int64_t id, int64_t x, int64_t y, int64_t r, int64_t g,
                                          int64_t b, int64_t line, int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("setze_pixel", id, line, col);
  if (img == nullptr || !bildColour("setze_pixel", r, g, b, line, col)) return 0;
  // A point outside the image is ignored silently, unlike in hole_pixel, which raises. Alpha 255
  // makes the premultiplied colour equal the straight one.
  if (!bildInBounds(img, x, y)) return 0;
  uint8_t *p = bildAt(img, x, y);
  p[0] = static_cast<uint8_t>(r);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(b);
  p[3] = 255;
  return 0;
}

extern "C" int64_t tolvo_bild_setze_block(int64_t id, int64_t x, int64_t y, int64_t bw, int64_t bh,
                                          int64_t r, int64_t g, int64_t b, int64_t line,
                                          int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("setze_block", id, line, col);
  if (img == nullptr || !bildColour("setze_block", r, g, b, line, col)) return 0;
  // An empty block is ignored, and a block partly outside the image is clipped to it: x = -2 with
  // bw = 5 fills columns 0 to 2.
  if (bw <= 0 || bh <= 0) return 0;
  int64_t x0, x1, y0, y1;
  bildClip(x, bw, img->width, &x0, &x1);
  bildClip(y, bh, img->height, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return 0;
  const uint8_t px[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                         255};
  for (int64_t yy = y0; yy < y1; ++yy) {
    uint8_t *p = bildAt(img, x0, yy);
    for (int64_t xx = x0; xx < x1; ++xx, p += 4) std::memcpy(p, px, 4);
  }
  return 0;
}

extern "C" int64_t tolvo_bild_setze_puffer(int64_t id, uintptr_t listH, int64_t line, int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("setze_puffer", id, line, col);
  if (img == nullptr) return 0;
  // Read straight from the record: a buffer of a whole image is too big to copy item by item.
  int64_t n = listLen(listH);
  // The product cannot overflow, because bildByteCount already proved width * height * 4
  // representable.
  int64_t want = img->width * img->height;  // fits: the pixels exist
  if (n != want) {
    raiseErrorf(line, col,
                "bild.setze_puffer: die Liste hat {} Einträge, das Bild braucht {} ({}x{})", n,
                want, img->width, img->height);
    return 0;
  }
  const tolvoListObj *l = listObj(listH);
  for (int64_t i = 0; i < n; ++i) {
    int64_t v;
    if (!gifGanzOfItem(l->elemKind, l->dataPtr[i], &v)) {
      raiseErrorf(line, col, "bild.setze_puffer: Eintrag {} ist keine Ganz-Zahl", i);
      return 0;
    }
    uint8_t *p = img->pix + static_cast<size_t>(i) * 4;
    // Each item is read as 0xRRGGBB and bits above 24 are dropped: 0x12345678 gives r = 0x34, g =
    // 0x56, b = 0x78. Alpha is forced to 255.
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
    p[3] = 255;
  }
  return 0;
}

extern "C" uintptr_t tolvo_bild_hole_pixel(int64_t id, int64_t x, int64_t y, int64_t line,
                                           int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("hole_pixel", id, line, col);
  if (img == nullptr) return 0;
  if (!bildInBounds(img, x, y)) {
    raiseErrorf(line, col, "bild.hole_pixel: Punkt ({},{}) außerhalb {}x{}", x, y, img->width,
                img->height);
    return 0;
  }
  tolvoListObj *l;
  uintptr_t h = allocTypedList(listElemGanz, 4, &l);
  if (h == 0) return 0;
  const uint8_t *p = bildAt(img, x, y);
  // The four items are the stored premultiplied bytes r, g, b, a, not straight colour.
  for (int c = 0; c < 4; ++c) l->dataPtr[c] = p[c];
  return h;
}

extern "C" uintptr_t tolvo_bild_hole_puffer(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  BildImage *img = bildResolve("hole_puffer", id, line, col);
  if (img == nullptr) return 0;
  int64_t n = img->width * img->height;
  tolvoListObj *l;
  uintptr_t h = allocTypedList(listElemGanz, n, &l);
  if (h == 0) return 0;
  const uint8_t *p = img->pix;
  for (int64_t i = 0; i < n; ++i, p += 4)
    l->dataPtr[i] = (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
  return h;
}

extern "C" int64_t tolvo_bild_zeichne_auf(int64_t zielID, int64_t quelleID, int64_t x, int64_t y,
                                          int64_t line, int64_t col) {
  rtEnter();
  BildImage *dst = bildResolve("zeichne_auf", zielID, line, col);
  if (dst == nullptr) return 0;
  BildImage *src = bildResolve("zeichne_auf", quelleID, line, col);
  if (src == nullptr) return 0;
  int64_t x0, x1, y0, y1;
  // The source is placed at (x, y) and clipped to the destination. Because [x0, x1) lies within
  // [x, x + src width), the source coordinates xx - x and yy - y stay inside src.
  bildClip(x, src->width, dst->width, &x0, &x1);
  bildClip(y, src->height, dst->height, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return 0;
  // Drawing an image onto itself: walk away from the shift so that every source pixel is
  // read before it is overwritten.
  bool up = src == dst && y > 0, left = src == dst && y == 0 && x > 0;
  for (int64_t i = 0; i < y1 - y0; ++i) {
    int64_t yy = up ? y1 - 1 - i : y0 + i;
    for (int64_t j = 0; j < x1 - x0; ++j) {
      int64_t xx = left ? x1 - 1 - j : x0 + j;
      uint8_t *d = bildAt(dst, xx, yy);
      const uint8_t *s = bildAt(src, xx - x, yy - y);
      // An opaque source pixel is copied, with memmove because d and s are the same pixel when an
      // image is drawn onto itself at (0, 0). A pixel with all four bytes 0 is skipped, and every
      // other pixel is blended with bildOver.
      if (s[3] == 255) std::memmove(d, s, 4);
      else if (s[3] != 0 || (s[0] | s[1] | s[2]) != 0) bildOver(d, s);
    }
  }
  return 0;
}
