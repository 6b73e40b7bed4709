// JPEG through libjpeg-turbo: decoding from memory (grey, colour and CMYK files) and encoding
// at a given quality. A file cut short is an error, not a picture padded with grey.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "core/lazy.h"
#include "media/bild.h"

namespace {

// libjpeg leaves through longjmp from its error handler; the callers own nothing with a
// destructor between setjmp and the end of the library calls.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char msg[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr c) {
  auto *e = reinterpret_cast<JpegError *>(c->err);
  (*c->err->format_message)(c, e->msg);
  longjmp(e->jump, 1);
}

// Warnings stay quiet, except those that mean the data ran out: those end the decoding.
void jpegEmit(j_common_ptr c, int level) {
  if (level >= 0) return;
  int code = c->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) jpegErrorExit(c);
}

// Each scan of a progressive file walks the coefficients of the whole image again, so a small
// file of many tiny scans costs seconds (a 62 KB file of 4096 x 4096 with 883 scans: 6 s).
// Encoders write about ten scans (libjpeg's scripts: 10 for colour, 6 for grey) and elaborate
// optimisers a few dozen; beyond a hundred, refused, a decode costs no more than about ten times
// that of a real photo of the same size.
constexpr int jpegMaxScans = 100;

struct JpegProgress {
  jpeg_progress_mgr mgr;
  JpegError *err;
};

// Called between rows of every scan the decoder takes in.
void jpegCountScans(j_common_ptr c) {
  auto *d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number <= jpegMaxScans) return;
  JpegError *e = reinterpret_cast<JpegProgress *>(c->progress)->err;
  std::snprintf(e->msg, sizeof e->msg, "progressive image with more than %d scans", jpegMaxScans);
  longjmp(e->jump, 1);
}

struct JpegDest {
  jpeg_destination_mgr mgr;
  BildSink *sink;
  JOCTET buf[16384];
};

void jpegInitDest(j_compress_ptr c) {
  auto *d = reinterpret_cast<JpegDest *>(c->dest);
  d->mgr.next_output_byte = d->buf;
  d->mgr.free_in_buffer = sizeof d->buf;
}

boolean jpegEmptyBuffer(j_compress_ptr c) {
  auto *d = reinterpret_cast<JpegDest *>(c->dest);
  d->sink->put(d->buf, sizeof d->buf);
  if (d->sink->failed()) ERREXIT(c, JERR_FILE_WRITE);
  jpegInitDest(c);
  return TRUE;
}

void jpegTermDest(j_compress_ptr c) {
  auto *d = reinterpret_cast<JpegDest *>(c->dest);
  d->sink->put(d->buf, sizeof d->buf - d->mgr.free_in_buffer);
  if (d->sink->failed()) ERREXIT(c, JERR_FILE_WRITE);
}

}  // namespace

bool bildDecodeJpeg(const uint8_t *data, size_t n, BildDecoded *out, std::string *err) {
  if (!lazyLoad(lazyBildJpeg, err)) return false;
  jpeg_decompress_struct c;
  JpegError e;
  c.err = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = jpegErrorExit;
  e.mgr.emit_message = jpegEmit;
  e.msg[0] = 0;
  JpegProgress progress{};
  progress.mgr.progress_monitor = jpegCountScans;
  progress.err = &e;
  uint8_t *volatile pix = nullptr;
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&c);
    std::free(pix);
    *err = std::string("jpeg: ") + e.msg;
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data, static_cast<unsigned long>(n));
  c.progress = &progress.mgr;
  jpeg_read_header(&c, TRUE);
  // Before starting: a progressive file makes its whole coefficient buffer there.
  if (bildDecodeByteCount(c.image_width, c.image_height) == 0) {
    std::snprintf(e.msg, sizeof e.msg, "image too large (%ux%u)", unsigned(c.image_width),
                  unsigned(c.image_height));
    longjmp(e.jump, 1);
  }
  bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&c);
  JDIMENSION w = c.output_width, h = c.output_height;
  size_t bytes = bildByteCount(w, h);
  pix = bytes == 0 ? nullptr : static_cast<uint8_t *>(std::malloc(bytes));
  if (pix == nullptr) {
    std::snprintf(e.msg, sizeof e.msg, "image too large (%ux%u)", unsigned(w), unsigned(h));
    longjmp(e.jump, 1);
  }
  while (c.output_scanline < h) {
    JSAMPROW r = pix + static_cast<size_t>(c.output_scanline) * w * 4;
    jpeg_read_scanlines(&c, &r, 1);
  }
  jpeg_finish_decompress(&c);
  // Adobe's CMYK files store inverted inks, so the decoded values already read as "how much
  // light": multiplying by K gives RGB.
  if (cmyk) {
    uint8_t *p = pix;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i, p += 4) {
      uint32_t k = p[3];
      for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>((p[ch] * k + 127) / 255);
      p[3] = 255;
    }
  }
  jpeg_destroy_decompress(&c);
  out->width = w;
  out->height = h;
  out->pix = pix;
  out->premultiplied = true;  // opaque
  return true;
}

bool bildEncodeJpeg(const BildImage *img, int quality, BildSink *s, std::string *err) {
  if (!lazyLoad(lazyBildJpeg, err)) return false;
  jpeg_compress_struct c;
  JpegError e;
  JpegDest dest;
  dest.sink = s;
  dest.mgr.init_destination = jpegInitDest;
  dest.mgr.empty_output_buffer = jpegEmptyBuffer;
  dest.mgr.term_destination = jpegTermDest;
  c.err = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = jpegErrorExit;
  e.mgr.emit_message = [](j_common_ptr, int) {};
  e.msg[0] = 0;
  uint8_t *volatile row = nullptr;
  if (setjmp(e.jump)) {
    jpeg_destroy_compress(&c);
    std::free(row);
    *err = s->failed() ? s->errorText() : std::string("jpeg: ") + e.msg;
    return false;
  }
  jpeg_create_compress(&c);
  if (img->width > JPEG_MAX_DIMENSION || img->height > JPEG_MAX_DIMENSION)
    ERREXIT(&c, JERR_IMAGE_TOO_BIG);
  c.dest = &dest.mgr;
  c.image_width = static_cast<JDIMENSION>(img->width);
  c.image_height = static_cast<JDIMENSION>(img->height);
  // Premultiplied samples taken as they are: transparent parts come out over black.
  c.input_components = 4;
  c.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = img->pix + static_cast<size_t>(c.next_scanline) * img->width * 4;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}
