// TIFF through libtiff: reading any layout libtiff can turn into RGBA, and writing
// uncompressed 8-bit RGB, or RGBA with associated (premultiplied) alpha.
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>

#include "core/fdio.h"
#include "core/fehler.h"
#include "core/lazy.h"
#include "media/bild.h"

namespace {

// I/O of one call: a memory buffer for reading, the output file for writing. libtiff seeks
// back to patch offsets, so writing goes to the file itself, not through the buffered sink.
struct TiffIO {
  const uint8_t *data = nullptr;
  uint64_t len = 0, pos = 0;
  int fd = -1;
  int err = 0;
  char msg[256] = {0};
};

int tiffError(TIFF *, void *user, const char *module, const char *f, va_list ap) {
  auto *io = static_cast<TiffIO *>(user);
  if (io->msg[0] == 0) {
    char text[200];
    std::vsnprintf(text, sizeof text, f, ap);
    std::snprintf(io->msg, sizeof io->msg, "%s%s%s", module ? module : "", module ? ": " : "",
                  text);
  }
  return 1;
}

int tiffQuiet(TIFF *, void *, const char *, const char *, va_list) { return 1; }

tmsize_t tiffRead(thandle_t h, void *buf, tmsize_t n) {
  auto *io = static_cast<TiffIO *>(h);
  if (io->fd >= 0) {
    ssize_t r = fdReadAt(io->fd, buf, static_cast<size_t>(n), static_cast<off_t>(io->pos));
    if (r > 0) io->pos += static_cast<uint64_t>(r);
    return r < 0 ? 0 : r;
  }
  uint64_t k = io->pos >= io->len ? 0 : io->len - io->pos;
  if (static_cast<uint64_t>(n) < k) k = static_cast<uint64_t>(n);
  std::memcpy(buf, io->data + io->pos, k);
  io->pos += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t tiffWrite(thandle_t h, void *buf, tmsize_t n) {
  auto *io = static_cast<TiffIO *>(h);
  if (io->fd < 0 || io->err != 0) return 0;
  io->err = fdWriteAllAt(io->fd, {static_cast<const char *>(buf), static_cast<size_t>(n)},
                         static_cast<off_t>(io->pos));
  if (io->err != 0) return 0;
  io->pos += static_cast<uint64_t>(n);
  if (io->pos > io->len) io->len = io->pos;
  return n;
}

toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  auto *io = static_cast<TiffIO *>(h);
  uint64_t base = whence == SEEK_CUR ? io->pos : whence == SEEK_END ? io->len : 0;
  io->pos = base + off;
  return io->pos;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffIO *>(h)->len; }
// Reading maps the buffer itself: libtiff then checks every offset and count against the size
// before allocating, where through tiffRead it would first allocate up to a megabyte for each
// array a directory claims. libtiff only reads a mapped file.
int tiffMap(thandle_t h, void **base, toff_t *size) {
  auto *io = static_cast<TiffIO *>(h);
  if (io->data == nullptr) return 0;
  *base = const_cast<uint8_t *>(io->data);
  *size = io->len;
  return 1;
}
void tiffUnmap(thandle_t, void *, toff_t) {}

TIFF *tiffOpen(TiffIO *io, const char *mode) {
  TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, io);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffQuiet, io);
  TIFF *t = TIFFClientOpenExt("tiff", mode, io, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                              tiffMap, tiffUnmap, opts);
  TIFFOpenOptionsFree(opts);
  return t;
}

// libtiff decodes a whole strip or tile into one buffer of the size the header gives, before
// reading any of its data: a few hundred bytes can claim gigabytes through many samples a pixel.
// A real image needs at most 8 bytes a pixel there (16-bit RGBA), a bit more for padded tiles.
bool tiffBuffersFit(TIFF *t, uint32_t w, uint32_t h, std::string *err) {
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  uint64_t one = TIFFIsTiled(t) ? TIFFTileSize64(t) : TIFFStripSize64(t);
  // Separate planes are read a strip of each of up to four planes at once.
  uint64_t planes = planar == PLANARCONFIG_SEPARATE ? std::min<uint64_t>(samples, 4) : 1;
  uint64_t bound = std::max<uint64_t>(uint64_t{16} << 20, uint64_t{8} * w * h);
  if (one != 0 && one <= bound / planes) return true;
  *err = fmt::format("tiff: a strip or tile of {} bytes does not fit a {}x{} image", one, w, h);
  return false;
}

// libtiff's raster premultiplies RGB by an unassociated alpha and takes 16-bit samples to 8
// bits rounded, but leaves grey with alpha as it finds it: 8-bit grey stays straight, 16-bit
// grey loses its alpha, and grey in planes of its own keeps white as zero. Such pixels are put
// here the way its RGB routines put them, with the same rounding, so a grey picture reads as
// the same picture in RGB.
uint8_t tiffEight(uint8_t v) { return v; }
uint8_t tiffEight(uint16_t v) { return static_cast<uint8_t>((v + 128) / 257); }

template <typename Sample>
uint32_t tiffGreyPixel(const TIFFRGBAImage *img, Sample grey, Sample alpha) {
  uint32_t g = tiffEight(grey), a = tiffEight(alpha);
  if (img->photometric == PHOTOMETRIC_MINISWHITE) g = 255 - g;
  if (img->alpha == EXTRASAMPLE_UNASSALPHA) g = (g * a + 127) / 255;
  return g | g << 8 | g << 16 | a << 24;
}

// Interleaved samples; fromskew counts pixels.
template <typename Sample>
void tiffPutGreyAlpha(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                      int32_t fromskew, int32_t toskew, unsigned char *pp) {
  const auto *s = reinterpret_cast<const Sample *>(pp);
  int spp = img->samplesperpixel;
  for (; h > 0; --h) {
    for (uint32_t x = w; x > 0; --x, s += spp) *cp++ = tiffGreyPixel(img, s[0], s[1]);
    cp += toskew;
    s += static_cast<ptrdiff_t>(fromskew) * spp;
  }
}

// One plane each of grey and of alpha.
template <typename Sample>
void tiffPutGreyAlphaPlanes(TIFFRGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w,
                            uint32_t h, int32_t fromskew, int32_t toskew, unsigned char *grey,
                            unsigned char *, unsigned char *, unsigned char *alpha) {
  const auto *g = reinterpret_cast<const Sample *>(grey);
  const auto *a = reinterpret_cast<const Sample *>(alpha);
  for (; h > 0; --h) {
    for (uint32_t x = w; x > 0; --x) *cp++ = tiffGreyPixel(img, *g++, *a++);
    cp += toskew;
    g += fromskew;
    a += fromskew;
  }
}

// TIFFReadRGBAImageOriented, with the put routines above for grey with alpha.
bool tiffReadRaster(TIFF *t, uint32_t w, uint32_t h, uint32_t *raster) {
  char why[1024] = {0};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, t, 1, why)) {
    TIFFErrorExtR(t, TIFFFileName(t), "%s", why);
    return false;
  }
  bool grey =
      img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE;
  if (grey && img.alpha != 0 && img.samplesperpixel >= 2) {
    bool eight = img.bitspersample == 8, sixteen = img.bitspersample == 16;
    if (img.isContig && eight) img.put.contig = tiffPutGreyAlpha<uint8_t>;
    if (img.isContig && sixteen) img.put.contig = tiffPutGreyAlpha<uint16_t>;
    if (!img.isContig && eight) img.put.separate = tiffPutGreyAlphaPlanes<uint8_t>;
    if (!img.isContig && sixteen) img.put.separate = tiffPutGreyAlphaPlanes<uint16_t>;
  }
  img.req_orientation = ORIENTATION_TOPLEFT;
  int ok = TIFFRGBAImageGet(&img, raster, w, h);
  TIFFRGBAImageEnd(&img);
  return ok != 0;
}

std::string tiffText(const TiffIO &io, const char *fallback) {
  return std::string("tiff: ") + (io.msg[0] ? io.msg : fallback);
}

}  // namespace

bool bildDecodeTiff(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  if (!lazyLoad(lazyBildTiff, err)) return false;
  TiffIO io;
  io.data = d;
  io.len = n;
  TIFF *t = tiffOpen(&io, "r");
  if (t == nullptr) return *err = tiffText(io, "cannot read header"), false;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0) {
    TIFFClose(t);
    return *err = fmt::format("tiff: invalid image size ({}x{})", w, h), false;
  }
  // What libtiff can refuse from the header alone is asked before the raster is made: most
  // damaged files fail here, and a raster of the size they claim is costly to make for nothing.
  char why[1024] = {0};
  if (!TIFFRGBAImageOK(t, why)) {
    TIFFErrorExtR(t, TIFFFileName(t), "%s", why);  // as the reading itself would report it
    TIFFClose(t);
    return *err = tiffText(io, "cannot decode image"), false;
  }
  if (!tiffBuffersFit(t, w, h, err)) {
    TIFFClose(t);
    return false;
  }
  uint8_t *pix = bildDecodeAlloc(w, h, err);
  if (pix == nullptr) {
    TIFFClose(t);
    return false;
  }
  // The raster's words are A B G R from the high byte down: in memory, on this little-endian
  // machine, R G B A, already premultiplied.
  bool ok = tiffReadRaster(t, w, h, reinterpret_cast<uint32_t *>(pix));
  TIFFClose(t);
  if (!ok) {
    std::free(pix);
    return *err = tiffText(io, "cannot decode image"), false;
  }
  out->width = w;
  out->height = h;
  out->pix = pix;
  out->premultiplied = true;
  return true;
}

bool bildEncodeTiff(const BildImage *img, BildSink *s, std::string *err) {
  if (!lazyLoad(lazyBildTiff, err)) return false;
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA raster layout");
  if (img->width > UINT32_MAX || img->height > UINT32_MAX)
    return *err = "tiff: image is too large to encode", false;
  bool opaque = bildIsOpaque(img);
  s->flush();
  TiffIO io;
  io.fd = s->fd;
  TIFF *t = tiffOpen(&io, "w");
  if (t == nullptr) {
    *err = io.err != 0 ? systemErrorText("write", s->path, io.err)
                       : tiffText(io, "cannot open for writing");
    return false;
  }
  uint16_t samples = opaque ? 3 : 4;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img->width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img->height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (!opaque) {
    uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  auto *row = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(img->width) * 4));
  bool ok = row != nullptr;
  for (int64_t y = 0; ok && y < img->height; ++y) {
    const uint8_t *p = img->pix + static_cast<size_t>(y) * img->width * 4;
    if (opaque) {
      for (int64_t x = 0; x < img->width; ++x) std::memcpy(row + x * 3, p + x * 4, 3);
    } else {
      std::memcpy(row, p, static_cast<size_t>(img->width) * 4);
    }
    ok = TIFFWriteScanline(t, row, static_cast<uint32_t>(y), 0) == 1;
  }
  std::free(row);
  if (ok) ok = TIFFWriteDirectory(t) == 1;
  TIFFClose(t);
  if (ok && io.err == 0) return true;
  *err =
      io.err != 0 ? systemErrorText("write", s->path, io.err) : tiffText(io, "cannot write image");
  return false;
}
