// Animated WebP files put together with libwebp's muxer: the first frame loads, composited onto
// the canvas at its offset, and damaged animations are refused.
#include <webp/encode.h>
#include <webp/mux.h>

#include <string>
#include <vector>

#include "bildtest.h"

using tt::takeError;

namespace {

std::string losslessWebp(int w, int h, const std::vector<uint8_t> &rgba) {
  uint8_t *out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  std::string s(reinterpret_cast<const char *>(out), n);
  WebPFree(out);
  return s;
}

struct Frame {
  int x, y, w, h;
  std::vector<uint8_t> rgba;
};

// An animation on a canvas of w x h with the frames in order, each shown 100 ms.
std::string animation(int w, int h, const std::vector<Frame> &frames) {
  WebPMux *mux = WebPMuxNew();
  WebPMuxAnimParams params = {0xff00ffff, 0};  // an opaque background colour, which is only a hint
  EXPECT_EQ(WebPMuxSetAnimationParams(mux, &params), WEBP_MUX_OK);
  EXPECT_EQ(WebPMuxSetCanvasSize(mux, w, h), WEBP_MUX_OK);
  std::vector<std::string> bitstreams;
  for (const Frame &f : frames) bitstreams.push_back(losslessWebp(f.w, f.h, f.rgba));
  for (size_t i = 0; i < frames.size(); ++i) {
    WebPMuxFrameInfo info = {};
    info.bitstream = {reinterpret_cast<const uint8_t *>(bitstreams[i].data()),
                      bitstreams[i].size()};
    info.x_offset = frames[i].x, info.y_offset = frames[i].y;
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_BLEND;
    EXPECT_EQ(WebPMuxPushFrame(mux, &info, 1), WEBP_MUX_OK);
  }
  WebPData out;
  WebPDataInit(&out);
  EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
  std::string s(reinterpret_cast<const char *>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return s;
}

// A 2 x 2 first frame at (2, 2) on a 6 x 4 canvas, then a whole white frame.
std::string twoFrames() {
  return animation(6, 4,
                   {{2, 2, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0}},
                    {0, 0, 6, 4, std::vector<uint8_t>(6 * 4 * 4, 255)}});
}

class WebpAnim : public ::testing::Test {
 protected:
  std::string dir = bt::scratch();
  ~WebpAnim() override { bt::sh("rm -rf '" + dir + "'"); }
  int64_t load(const std::string &bytes) {
    bt::spill(dir + "/f.webp", bytes);
    return tolvo_bild_lade(tt::text(dir + "/f.webp"), 1, 1);
  }
};

}  // namespace

TEST_F(WebpAnim, FirstFrameOnItsCanvas) {
  std::string file = twoFrames();
  ASSERT_EQ(file.substr(12, 4), "VP8X");
  int64_t id = load(file);
  ASSERT_EQ(takeError(), "");
  ASSERT_NE(id, 0);
  EXPECT_EQ(tolvo_bild_breite(id, 1, 1), 6);
  EXPECT_EQ(tolvo_bild_höhe(id, 1, 1), 4);
  // Outside the frame the canvas stays transparent; the second frame is not shown.
  std::vector<uint8_t> want(6 * 4 * 4, 0);
  auto set = [&](int x, int y, std::vector<uint8_t> c) {
    std::copy(c.begin(), c.end(), want.begin() + (y * 6 + x) * 4);
  };
  set(2, 2, {255, 0, 0, 255});
  set(3, 2, {0, 255, 0, 255});
  set(2, 3, {0, 0, 255, 255});
  EXPECT_EQ(bt::stored(id), want);
}

TEST_F(WebpAnim, DamagedAnimationsAreRefused) {
  const std::string prefix = "bild.lade: unbekanntes oder beschädigtes Bildformat: ";
  std::string file = twoFrames();
  size_t first = file.find("VP8L");  // the first frame's bitstream
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(file.find("ANIM"), std::string::npos);
  struct Case {
    const char *what;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"first frame's signature lost", std::string(file).replace(first + 8, 1, "\x00", 1),
       "webp: invalid or truncated animation"},
      {"first frame's pixels garbled",
       std::string(file).replace(first + 13, 20, std::string(20, '\xff')),
       "webp: invalid or truncated animation frame"},
      {"animation chunk renamed", std::string(file).replace(file.find("ANIM"), 4, "ANIX"),
       "webp: invalid or truncated animation"},
      {"second frame cut short", file.substr(0, file.size() - 3),
       "webp: invalid or truncated animation"},
      {"cut inside the first frame", file.substr(0, first + 12),
       "webp: invalid or truncated animation"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(load(c.bytes), 0) << c.what;
    EXPECT_EQ(takeError(), prefix + c.message) << c.what;
  }
  // Cut anywhere: refused with the reader's message, never loaded in part.
  for (size_t keep = 15; keep < file.size(); ++keep) {  // shorter is no WebP at all
    EXPECT_EQ(load(file.substr(0, keep)), 0) << keep;
    std::string err = takeError();
    EXPECT_EQ(err.rfind(prefix + "webp: ", 0), 0u) << keep << ": " << err;
  }
}
