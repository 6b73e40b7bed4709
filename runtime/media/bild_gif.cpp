// GIF through giflib: the first frame of a file, and single or looping animated files whose
// frames carry their own palettes. The first palette entry with alpha 0 is the transparent one.
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/lazy.h"
#include "media/bild.h"

namespace {

// Read cursor over the in-memory file; pos only grows and never passes len, so len - pos is the
// count of unread bytes.
struct GifInput {
  const uint8_t *data;
  size_t len, pos;
};

// giflib's read callback copies up to n bytes from the cursor and returns how many it gave. At the
// end of the data it returns fewer than asked, and a negative n reads nothing.
int gifRead(GifFileType *gif, GifByteType *out, int n) {
  auto *in = static_cast<GifInput *>(gif->UserData);
  size_t k = n < 0 ? 0 : static_cast<size_t>(n);
  if (k > in->len - in->pos) k = in->len - in->pos;
  std::memcpy(out, in->data + in->pos, k);
  in->pos += k;
  return static_cast<int>(k);
}

// giflib's write callback forwards the bytes to the sink and reports 0 written once the sink has
// failed, which makes the library call fail.
int gifWrite(GifFileType *gif, const GifByteType *p, int n) {
  auto *s = static_cast<BildSink *>(gif->UserData);
  s->put(p, static_cast<size_t>(n));
  return s->failed() ? 0 : n;
}

// Prefixes giflib's text for an error code; a code without text yields the generic word.
std::string gifErrorText(int code) {
  const char *m = GifErrorString(code);
  return std::string("gif: ") + (m != nullptr ? m : "error");
}

// The index rows of a frame in file order, de-interlaced when the frame says so.
bool gifReadIndices(GifFileType *gif, int w, int h, bool interlaced, uint8_t *idx) {
  // GIF's four interlace passes are rows 0, 8, 16…, then 4, 12…, then 2, 6…, then every odd row.
  // For h = 5 the rows arrive as 0, 4, 2, 1, 3, and each is written straight to its place.
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  if (!interlaced) {
    for (int y = 0; y < h; ++y)
      if (DGifGetLine(gif, idx + static_cast<size_t>(y) * w, w) == GIF_ERROR) return false;
    return true;
  }
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < h; y += step[pass])
      if (DGifGetLine(gif, idx + static_cast<size_t>(y) * w, w) == GIF_ERROR) return false;
  return true;
}

bool gifDecodeFirst(GifFileType *gif, BildDecoded *out, std::string *err) {
  // Set by the latest graphics control extension seen before the image; -1 never matches an index,
  // which lies in 0..255.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return *err = gifErrorText(gif->Error), false;
    // A file that ends before any image descriptor is rejected.
    if (type == TERMINATE_RECORD_TYPE) return *err = "gif: no image", false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType *ext;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
        return *err = gifErrorText(gif->Error), false;
      // In a graphics control block, ext[0] is the block size, bit 0 of ext[1] the transparency
      // flag and ext[4] the colour index. A later block replaces an earlier one, and one without
      // the flag clears it.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4)
        transparent = (ext[1] & 1) ? ext[4] : -1;
      // The remaining sub-blocks of every extension must be consumed before the next record can be
      // read.
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
          return *err = gifErrorText(gif->Error), false;
      continue;
    }
    // Other record types are skipped; only the first image descriptor is decoded and the rest of
    // the file is never read.
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return *err = gifErrorText(gif->Error), false;
    int w = gif->Image.Width, h = gif->Image.Height;
    // The frame's local table wins over the screen's global one; with neither, the indices cannot
    // be mapped.
    const ColorMapObject *map =
        gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    if (map == nullptr) return *err = "gif: no color table", false;
    if (w <= 0 || h <= 0) return *err = fmt::format("gif: invalid image size ({}x{})", w, h), false;
    uint8_t *pix = bildDecodeAlloc(w, h, err);
    if (pix == nullptr) return false;
    // The indices go into the last quarter of the pixel buffer and are expanded forwards.
    uint8_t *idx = pix + static_cast<size_t>(w) * h * 3;
    if (!gifReadIndices(gif, w, h, gif->Image.Interlace, idx)) {
      std::free(pix);
      return *err = gifErrorText(gif->Error), false;
    }
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
      int k = idx[i];
      uint8_t *p = pix + i * 4;
      // Transparent pixels become all zero, which is already premultiplied; an index outside the
      // table fails the whole decode and frees the buffer.
      if (k == transparent) {
        std::memset(p, 0, 4);
      } else if (k >= map->ColorCount) {
        std::free(pix);
        return *err = "gif: invalid pixel value", false;
      } else {
        p[0] = map->Colors[k].Red;
        p[1] = map->Colors[k].Green;
        p[2] = map->Colors[k].Blue;
        p[3] = 255;
      }
    }
    out->width = w;
    out->height = h;
    out->pix = pix;
    // Every pixel is either fully opaque or all zero, so the colours need no premultiplying.
    out->premultiplied = true;
    return true;
  }
}

// Builds a giflib colour map whose size is ncolors rounded up to a power of two, at least 2; e.g.
// 5 colours give 8. Entries past ncolors stay as GifMakeMapObject made them, and the callers free
// the map.
ColorMapObject *gifMap(const BildPaletted &p) {
  int size = 2;
  while (size < static_cast<int>(p.ncolors)) size *= 2;
  ColorMapObject *m = GifMakeMapObject(size, nullptr);
  if (m == nullptr) return nullptr;
  for (uint32_t i = 0; i < p.ncolors; ++i)
    m->Colors[i] = GifColorType{p.palette[i][0], p.palette[i][1], p.palette[i][2]};
  return m;
}

// Only the first entry with alpha 0 becomes transparent; any later ones are drawn with their
// colour.
int gifTransparentIndex(const BildPaletted &p) {
  for (uint32_t i = 0; i < p.ncolors; ++i)
    if (p.palette[i][3] == 0) return static_cast<int>(i);
  return NO_TRANSPARENT_COLOR;
}

bool gifPutFrame(GifFileType *gif, const GifFrame &f, bool animated, ColorMapObject *local) {
  int transparent = gifTransparentIndex(f.pal);
  // A graphics control block is written for every animated frame, and for a still image only when
  // its palette has a transparent entry.
  if (animated || transparent != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock gcb{};
    // Each animation frame is cleared to the background after it is shown.
    gcb.DisposalMode = animated ? DISPOSE_BACKGROUND : DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    // The format's field has 16 bits; the delay goes in as it is.
    gcb.DelayTime = animated ? static_cast<int>(f.delay & 0xffff) : 0;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR) return false;
  }
  int w = static_cast<int>(f.pal.width), h = static_cast<int>(f.pal.height);
  // Every frame is placed at the origin at its own size, not interlaced, with the local map when
  // given, else the global one.
  if (EGifPutImageDesc(gif, 0, 0, w, h, false, local) == GIF_ERROR) return false;
  for (int y = 0; y < h; ++y)
    if (EGifPutLine(gif, f.pal.index + static_cast<size_t>(y) * w, w) == GIF_ERROR) return false;
  return true;
}

}  // namespace

// Decodes only the first image; out is written only on success, and the giflib handle is closed on
// both paths.
bool bildDecodeGif(const uint8_t *data, size_t n, BildDecoded *out, std::string *err) {
  if (!lazyLoad(lazyBildGif, err)) return false;
  GifInput in{data, n, 0};
  int code = 0;
  GifFileType *gif = DGifOpen(&in, gifRead, &code);
  if (gif == nullptr) {
    *err = gifErrorText(code);
    return false;
  }
  bool ok = gifDecodeFirst(gif, out, err);
  DGifCloseFile(gif, &code);
  return ok;
}

bool bildEncodeGif(const GifFrame *frames, size_t n, bool animated, BildSink *s, std::string *err) {
  if (!lazyLoad(lazyBildGif, err)) return false;
  // GIF stores sizes in 16 bits, so 65536 or more in either direction is refused before anything
  // reaches the sink.
  for (size_t i = 0; i < n; ++i)
    if (frames[i].pal.width >= 65536 || frames[i].pal.height >= 65536) {
      *err = "gif: image is too large to encode";
      return false;
    }
  int code = 0;
  GifFileType *gif = EGifOpen(s, gifWrite, &code);
  if (gif == nullptr) {
    *err = gifErrorText(code);
    return false;
  }
  // Selects the GIF89a header, which the extensions written below need.
  EGifSetGifVersion(gif, true);
  // A single frame's palette is the global one; animation frames each bring their own.
  ColorMapObject *global = animated ? nullptr : gifMap(frames[0].pal);
  // frames[0] gives the logical screen size, so n must be at least 1. A failed map allocation
  // skips the screen descriptor and ends in an error.
  bool ok = (animated || global != nullptr) &&
            EGifPutScreenDesc(gif, static_cast<int>(frames[0].pal.width),
                              static_cast<int>(frames[0].pal.height), 8, 0, global) != GIF_ERROR;
  GifFreeMapObject(global);
  // Application extension whose sub-block 1 holds a little-endian loop count.
  if (ok && animated) {
    static const GifByteType app[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};  // loop count 0: forever
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, app) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(gif) != GIF_ERROR;
  }
  for (size_t i = 0; ok && i < n; ++i) {
    ColorMapObject *local = animated ? gifMap(frames[i].pal) : nullptr;
    ok = (!animated || local != nullptr) && gifPutFrame(gif, frames[i], animated, local);
    GifFreeMapObject(local);
  }
  // gif->Error is read before closing because EGifCloseFile frees the handle. A failure without a
  // giflib code, such as gifMap returning null, is reported as out of memory.
  int failCode = ok ? 0 : gif->Error;
  int closeCode = 0;
  bool closed = EGifCloseFile(gif, &closeCode) != GIF_ERROR;
  if (ok && !closed) failCode = closeCode;
  // A close failure still fails the encode, and a failed sink's own text wins over giflib's code.
  if (ok && closed) return true;
  *err = s->failed() ? s->errorText()
                     : gifErrorText(failCode != 0 ? failCode : E_GIF_ERR_NOT_ENOUGH_MEM);
  return false;
}
