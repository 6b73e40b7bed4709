// PNG through libpng: decoding from memory (every colour type and depth, gamma left alone)
// and encoding with the default compression, RGB when every pixel is opaque, else RGBA.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/lazy.h"
#include "media/bild.h"

namespace {

// Per-call state reached from libpng's callbacks. libpng leaves through longjmp, so the
// functions that call it own nothing with a destructor.
struct PngState {
  // Input cursor for decoding; len - pos is what remains.
  const uint8_t *data;
  size_t len, pos;
  // Output for encoding; null when decoding.
  BildSink *sink;
  // Text of the last libpng error; when it is empty, the failure is reported as out of memory.
  char msg[200];
};

// libpng requires the error handler not to return, so it records the text and jumps back to the
// setjmp in the caller.
void pngError(png_structp png, png_const_charp m) {
  auto *st = static_cast<PngState *>(png_get_error_ptr(png));
  std::snprintf(st->msg, sizeof st->msg, "%s", m);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// A read past the end raises a libpng error instead of returning short data.
void pngRead(png_structp png, png_bytep out, size_t n) {
  auto *st = static_cast<PngState *>(png_get_io_ptr(png));
  if (n > st->len - st->pos) png_error(png, "unexpected end of file");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

void pngWrite(png_structp png, png_bytep p, size_t n) {
  auto *st = static_cast<PngState *>(png_get_io_ptr(png));
  st->sink->put(p, n);
  // A sink failure becomes a libpng error, so the encode unwinds through setjmp.
  if (st->sink->failed()) png_error(png, "write failed");
}

// Output goes straight to the sink, so there is nothing to flush.
void pngFlush(png_structp) {}

// True when every chunk the file claims lies within it. libpng allocates a chunk's claimed
// length before it reads the chunk, so a few bytes claiming gigabytes must not reach it.
bool pngChunksFit(const uint8_t *d, size_t n) {
  // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, starting
  // after the 8-byte signature.
  size_t pos = 8;
  while (pos + 8 <= n) {
    size_t len = (size_t{d[pos]} << 24) | (size_t{d[pos + 1]} << 16) | (size_t{d[pos + 2]} << 8) |
                 d[pos + 3];
    // Refuses a chunk whose data or CRC would run past the end. E.g. n = 33 with an IHDR of length
    // 13 at 8 leaves 17 bytes, 13 for the data and 4 for the CRC, so it fits and pos moves to 33.
    // Bytes after IEND and a tail shorter than 8 bytes are not examined.
    if (len > n - pos - 8 || n - pos - 8 - len < 4) return false;
    if (std::memcmp(d + pos + 4, "IEND", 4) == 0) break;
    pos += 12 + len;
  }
  return true;
}

}  // namespace

bool bildDecodePng(const uint8_t *data, size_t n, BildDecoded *out, std::string *err) {
  if (!lazyLoad(lazyBildPng, err)) return false;
  if (!pngChunksFit(data, n)) {
    *err = "png: unexpected end of file";
    return false;
  }
  PngState st{data, n, 0, nullptr, {0}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, pngError, pngWarning);
  if (png == nullptr) {
    *err = "png: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // volatile keeps these pointers' latest values readable after the longjmp back into this frame.
  uint8_t *volatile pix = nullptr;
  uint8_t *volatile wide = nullptr;  // 16-bit samples before premultiplying
  png_bytep *volatile rows = nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(pix);
    std::free(wide);
    std::free(rows);
    *err = std::string("png: ") + (st.msg[0] ? st.msg : "out of memory");
    return false;
  }
  png_set_read_fn(png, &st, pngRead);
  // Text unpacked from a compressed chunk needs no more than the file or a few megabytes.
  png_set_chunk_malloc_max(png, std::max<size_t>(n, size_t{8} << 20));
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Checked before any pixel memory is allocated.
  if (bildDecodeByteCount(w, h) == 0) {
    std::snprintf(st.msg, sizeof st.msg, "image too large (%ux%u)", unsigned(w), unsigned(h));
    png_longjmp(png, 1);
  }
  int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  // These transformations turn every colour type into four channels of 8 or 16 bits. Palettes and
  // low depths expand, grey becomes RGB, tRNS becomes alpha, and an opaque filler is appended
  // where there is no alpha.
  png_set_expand(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, depth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
  // Lets png_read_image run all interlace passes into the row table.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t bpp = depth == 16 ? 8 : 4;
  size_t bytes = bildByteCount(w, h);
  pix = bytes == 0 ? nullptr : static_cast<uint8_t *>(std::malloc(bytes));
  if (pix == nullptr) {
    std::snprintf(st.msg, sizeof st.msg, "image too large (%ux%u)", unsigned(w), unsigned(h));
    png_longjmp(png, 1);
  }
  // Guards the buffers sized here against a transformation result other than four channels of the
  // expected depth.
  if (png_get_rowbytes(png, info) != w * bpp) png_error(png, "unexpected row layout");
  if (bpp == 8) {
    // 16-bit files are read into a separate buffer of 8 bytes a pixel and narrowed afterwards.
    wide = static_cast<uint8_t *>(std::malloc(bildByteCount(w, h) * 2));
    if (wide == nullptr) png_error(png, "out of memory");
  }
  rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * h));
  if (rows == nullptr) png_error(png, "out of memory");
  uint8_t *base = bpp == 8 ? wide : pix;
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = base + static_cast<size_t>(y) * w * bpp;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  out->width = w;
  out->height = h;
  // 8-bit pixels keep straight alpha for the caller to premultiply; the 16-bit path premultiplies
  // here.
  out->premultiplied = bpp == 8;
  if (bpp == 8) {
    // Premultiply at full depth, then keep the high byte.
    size_t count = static_cast<size_t>(w) * h;
    const uint8_t *s = wide;
    uint8_t *d = pix;
    for (size_t i = 0; i < count; ++i, s += 8, d += 4) {
      // Samples are big-endian. E.g. red 0xffff with alpha 0x8000 gives 0xffff * 0x8000 / 0xffff =
      // 0x8000, stored as 0x80, with alpha 0x80.
      uint32_t a = (uint32_t{s[6]} << 8) | s[7];
      for (int c = 0; c < 3; ++c)
        d[c] =
            static_cast<uint8_t>(((((uint32_t{s[2 * c]} << 8) | s[2 * c + 1]) * a / 0xffff) >> 8));
      d[3] = static_cast<uint8_t>(a >> 8);
    }
    std::free(wide);
  }
  out->pix = pix;
  return true;
}

bool bildEncodePng(const BildImage *img, BildSink *s, std::string *err) {
  if (!lazyLoad(lazyBildPng, err)) return false;
  // volatile so that the value read after a longjmp is the one computed here.
  const volatile bool opaque = bildIsOpaque(img);
  PngState st{nullptr, 0, 0, s, {0}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, pngError, pngWarning);
  if (png == nullptr) {
    *err = "png: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  uint8_t *volatile row = nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::free(row);
    *err = s->failed() ? s->errorText()
                       : std::string("png: ") + (st.msg[0] ? st.msg : "out of memory");
    return false;
  }
  // PNG dimensions are limited to 2^31 - 1.
  if (img->width > PNG_UINT_31_MAX || img->height > PNG_UINT_31_MAX)
    png_error(png, "image too large");
  png_set_write_fn(png, &st, pngWrite, pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img->width),
               static_cast<png_uint_32>(img->height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row of output, sized for four bytes a pixel even when only three are written.
  row = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(img->width) * 4));
  if (row == nullptr) png_error(png, "out of memory");
  for (int64_t y = 0; y < img->height; ++y) {
    const uint8_t *p = img->pix + static_cast<size_t>(y) * img->width * 4;
    uint8_t *o = row;
    for (int64_t x = 0; x < img->width; ++x, p += 4) {
      uint32_t a = p[3];
      // Stored pixels are premultiplied and PNG wants straight alpha, so colours are divided back
      // unless the pixel is opaque; opaque images drop the alpha byte.
      for (int c = 0; c < 3; ++c) *o++ = a == 255 ? p[c] : bildUnpremul(p[c], a);
      if (!opaque) *o++ = static_cast<uint8_t>(a);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::free(row);
  return true;
}
