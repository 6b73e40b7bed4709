// Image operations at the game's canvas size: filling, compositing, buffers, dithering, PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/records.h"
#include "media/bild.h"
#include "tolvo/tolvo.h"

namespace {

// Fills a new w×h image with a byte pattern, four bytes per pixel at i*4: the column in the first
// byte, the row in the second, i*7 in the third and 255 in the fourth. Each cast keeps the value
// modulo 256. For example, with w=800 and i=801 the bytes are 1, 1 and 5607 mod 256 = 231, and
// column 300 wraps to 44.
int64_t gradient(int64_t w, int64_t h) {
  int64_t id = tolvo_bild_neu(w, h, 1, 1);
  BildImage *img = bildGet(id);
  for (int64_t i = 0; i < w * h; ++i) {
    img->pix[i * 4] = static_cast<uint8_t>(i % w);
    img->pix[i * 4 + 1] = static_cast<uint8_t>(i / w);
    img->pix[i * 4 + 2] = static_cast<uint8_t>(i * 7);
    img->pix[i * 4 + 3] = 255;
  }
  return id;
}

void BM_SetzeBlock(benchmark::State &st) {
  int64_t id = tolvo_bild_neu(800, 600, 1, 1);
  for (auto _ : st) tolvo_bild_setze_block(id, 0, 0, 800, 600, 10, 20, 30, 1, 1);
}
BENCHMARK(BM_SetzeBlock);

void BM_ZeichneAufHalbtransparent(benchmark::State &st) {
  int64_t dst = gradient(800, 600), src = tolvo_bild_neu(800, 600, 1, 1);
  BildImage *s = bildGet(src);
  // Every source pixel gets 128 in its first and fourth bytes, so each draw works on half-valued
  // pixels across the whole image.
  for (int64_t i = 0; i < 800 * 600; ++i) s->pix[i * 4] = s->pix[i * 4 + 3] = 128;
  for (auto _ : st) tolvo_bild_zeichne_auf(dst, src, 0, 0, 1, 1);
}
BENCHMARK(BM_ZeichneAufHalbtransparent);

void BM_HolePuffer(benchmark::State &st) {
  int64_t id = gradient(800, 600);
  // DoNotOptimize keeps the returned buffer live, so the call is not dropped.
  for (auto _ : st) benchmark::DoNotOptimize(tolvo_bild_hole_puffer(id, 1, 1));
}
BENCHMARK(BM_HolePuffer);

void BM_Plan9Dither(benchmark::State &st) {
  int64_t id = gradient(320, 240);
  for (auto _ : st) {
    // A fresh BildPaletted on each pass, and its index array freed with std::free before the next,
    // so memory does not grow across iterations.
    BildPaletted p;
    bildToPaletted(bildGet(id), &p);
    std::free(p.index);
  }
}
BENCHMARK(BM_Plan9Dither);

void BM_SchreibePng(benchmark::State &st) {
  int64_t id = gradient(800, 600);
  // The path is registered once, outside the loop, and the bytes go to /dev/null, so the timing
  // covers encoding and writing without any disk.
  uintptr_t path = registerString("/dev/null");
  for (auto _ : st) tolvo_bild_schreibe_png(id, path, 1, 1);
}
BENCHMARK(BM_SchreibePng);

}  // namespace

BENCHMARK_MAIN();
