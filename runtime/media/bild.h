// Internal interface of the image module: the image record, its registry, and what the
// codecs and the canvas share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// An RGBA raster, 8 bits a channel, premultiplied by alpha, rows top to bottom without
// padding. The pixels live in malloc memory (never collector memory) and never move: the
// canvas keeps the pointer and shows the current pixels at each rebuild.
struct BildImage {
  int64_t width;
  int64_t height;
  uint8_t *pix;
};

// A new transparent image (all bytes 0), or nullptr when the byte count overflows or the
// memory cannot be had. Not registered.
BildImage *bildAlloc(int64_t width, int64_t height);
// Registers an image under the next id (the first is 1) and returns that id.
int64_t bildNew(BildImage *img);
// The image of an id, or nullptr. Images are never removed.
BildImage *bildGet(int64_t id);
// bildGet, or raises "bild.%s: kein Bild mit Handle %d".
BildImage *bildResolve(const char *fn, int64_t id, int64_t line, int64_t col);

// Bytes of a w x h RGBA raster, or 0 when that is not representable.
size_t bildByteCount(int64_t width, int64_t height);

// The stored integer of a list item that counts as a Ganz: a raw slot of a Ganz list, or a
// boxed value holding a Ganz. False for anything else.
bool gifGanzOfItem(uint32_t elemKind, uint64_t raw, int64_t *out);

// ---- Decoding -------------------------------------------------------------------------------

// What a decoder hands back: 8-bit RGBA rows in malloc memory, straight or premultiplied.
struct BildDecoded {
  int64_t width = 0;
  int64_t height = 0;
  uint8_t *pix = nullptr;  // owned by the caller once decoding succeeded
  bool premultiplied = false;
};

// Decodes a whole file's bytes by their leading bytes. On failure returns false with the
// codec's text in *err and no pixels.
bool bildDecode(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
// The decoded pixels as a registered-ready image (premultiplied in place; takes the pixels).
BildImage *bildToRGBA(BildDecoded *d);
// Decoders refuse a raster of more pixels than this before they allocate it: a file of a few
// bytes can claim a raster of gigabytes, and a compressed one can fill it. 2^28 pixels (1 GiB
// of RGBA, 16384 x 16384) loads every real photo and scan; the fuzz harnesses lower it to fit
// their memory bound. Set it only before the first decode.
extern int64_t bildDecodeMaxPixels;
// Bytes of a w x h raster a decoder may make, or 0 when it is empty or too large.
size_t bildDecodeByteCount(int64_t width, int64_t height);
// Pixel buffer for a decoder: w x h x 4 bytes, or nullptr with *err set when too large.
uint8_t *bildDecodeAlloc(int64_t width, int64_t height, std::string *err);

bool bildDecodePng(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
bool bildDecodeJpeg(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
bool bildDecodeGif(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
bool bildDecodeBmp(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
bool bildDecodeTiff(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
bool bildDecodeWebp(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);
bool bildDecodeIco(const uint8_t *data, size_t n, BildDecoded *out, std::string *err);

// ---- Colour ---------------------------------------------------------------------------------

// Straight to premultiplied and back, 8 bits a channel, rounding like a 16-bit pipeline.
inline uint8_t bildPremul(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>(((c * 0x101u) * (a * 0x101u) / 0xffffu) >> 8);
}
inline uint8_t bildUnpremul(uint32_t c, uint32_t a) {
  if (a == 0) return 0;
  uint32_t v = (c * 0x101u) * 0xffffu / (a * 0x101u);
  if (v > 0xffff) v = 0xffff;
  return static_cast<uint8_t>(v >> 8);
}

// True when every pixel has alpha 255.
inline bool bildIsOpaque(const BildImage *img) {
  size_t n = static_cast<size_t>(img->width) * static_cast<size_t>(img->height);
  for (size_t i = 0; i < n; ++i)
    if (img->pix[i * 4 + 3] != 255) return false;
  return true;
}

// ---- Palettes -------------------------------------------------------------------------------

// An 8-bit paletted raster: colours are stored RGBA bytes (premultiplied), indices row order.
struct BildPaletted {
  int64_t width = 0;
  int64_t height = 0;
  uint32_t ncolors = 0;
  uint8_t palette[256][4] = {};
  uint8_t *index = nullptr;  // malloc memory, width x height
};

// The image's own colours when it has at most 256 (in order of first appearance), otherwise
// the Plan 9 palette with Floyd-Steinberg error diffusion. False when memory is short.
bool bildToPaletted(const BildImage *img, BildPaletted *out);
// The 256 colours of the Plan 9 palette, opaque.
const uint8_t (*bildPlan9Palette())[3];

// ---- Encoding -------------------------------------------------------------------------------

// Buffered writer over a file descriptor. The first failed write is kept: later writes do
// nothing and `failed` tells the encoder to stop.
struct BildSink {
  int fd;
  std::string_view path;
  int err = 0;
  size_t used = 0;
  unsigned char buf[65536];
  bool failed() const { return err != 0; }
  void put(const void *p, size_t n);
  void flush();
  std::string errorText() const;  // "write PATH: reason"
};

// One frame of a GIF: its paletted raster and its delay in hundredths of a second.
// Owns its index array, which goes on every way out: a write may end by an exception.
struct GifFrame {
  BildPaletted pal;
  int64_t delay = 0;
  GifFrame() = default;
  GifFrame(const GifFrame &) = delete;
  GifFrame &operator=(const GifFrame &) = delete;
  ~GifFrame() { std::free(pal.index); }
};

// Encoders: true on success, else false with the encoder's text in *err.
bool bildEncodePng(const BildImage *img, BildSink *s, std::string *err);
bool bildEncodeJpeg(const BildImage *img, int quality, BildSink *s, std::string *err);
bool bildEncodeBmp(const BildImage *img, BildSink *s, std::string *err);
bool bildEncodeTiff(const BildImage *img, BildSink *s, std::string *err);
// Single frame (animated = false) or an endlessly looping animation with disposal 2.
bool bildEncodeGif(const GifFrame *frames, size_t n, bool animated, BildSink *s, std::string *err);
