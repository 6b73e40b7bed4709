// WebP through libwebp: still pictures, lossy or lossless, with or without alpha; of an
// animation its first frame, composited onto the canvas by the animation decoder.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/lazy.h"
#include "media/bild.h"

namespace {

// The first frame at the canvas size into pix, straight RGBA. Returns nullptr or the fault.
const char *webpFirstFrame(const uint8_t *d, size_t n, int w, int h, uint8_t *pix) {
  // MODE_RGBA gives straight alpha, matching premultiplied = false below. use_threads 0 keeps
  // decoding on the calling thread.
  WebPAnimDecoderOptions o;
  if (!WebPAnimDecoderOptionsInit(&o)) return "webp: animation decoder unavailable";
  o.color_mode = MODE_RGBA;
  o.use_threads = 0;
  WebPData data = {d, n};
  WebPAnimDecoder *dec = WebPAnimDecoderNew(&data, &o);
  if (dec == nullptr) return "webp: invalid or truncated animation";
  const char *fault = nullptr;
  WebPAnimInfo info;
  uint8_t *frame = nullptr;
  int timestamp = 0;
  // The canvas must match the size from WebPGetFeatures, because pix was allocated for that size
  // and the memcpy copies exactly that many bytes.
  if (!WebPAnimDecoderGetInfo(dec, &info) || info.canvas_width != static_cast<uint32_t>(w) ||
      info.canvas_height != static_cast<uint32_t>(h) || info.frame_count == 0)
    fault = "webp: invalid animation header";
  else if (!WebPAnimDecoderGetNext(dec, &frame, &timestamp) || frame == nullptr)
    fault = "webp: invalid or truncated animation frame";
  else std::memcpy(pix, frame, bildByteCount(w, h));
  // Runs on every path once the decoder exists, both failed and successful.
  WebPAnimDecoderDelete(dec);
  return fault;
}

}  // namespace

bool bildDecodeWebp(const uint8_t *d, size_t n, BildDecoded *out, std::string *err) {
  if (!lazyLoad(lazyBildWebp, err)) return false;
  WebPBitstreamFeatures f;
  // Reads only the header to learn the size and whether the data is animated, before any pixel
  // memory is allocated.
  VP8StatusCode st = WebPGetFeatures(d, n, &f);
  if (st != VP8_STATUS_OK)
    return *err = fmt::format("webp: invalid data (status {})", static_cast<int>(st)), false;
  if (f.width <= 0 || f.height <= 0)
    return *err = fmt::format("webp: invalid image size ({}x{})", f.width, f.height), false;
  uint8_t *pix = bildDecodeAlloc(f.width, f.height, err);
  if (pix == nullptr) return false;
  if (f.has_animation) {
    if (const char *fault = webpFirstFrame(d, n, f.width, f.height, pix)) {
      std::free(pix);
      return *err = fault, false;
    }
  } else if (WebPDecodeRGBAInto(d, n, pix, bildByteCount(f.width, f.height), f.width * 4) ==
             nullptr) {
    std::free(pix);
    return *err = "webp: invalid or truncated data", false;
  }
  out->width = f.width;
  out->height = f.height;
  out->pix = pix;
  // Straight alpha.
  out->premultiplied = false;
  return true;
}
