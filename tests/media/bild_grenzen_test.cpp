// Images whose header claims more than the file can hold: the readers refuse them with a
// message before allocating what they claim (inputs the fuzzer found, kept in its corpus).
// Covers media/bild_lade.cpp, media/bild_gif.cpp and media/bild_tiff.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bildtest.h"
#include "media/bild.h"

namespace {

std::vector<uint8_t> corpusFile(const std::string &name) {
  std::ifstream in(std::string(TOLVO_TEST_SOURCE_DIR) + "/../fuzz/corpus/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(BildGrenzen, ClaimedSizesAreRefusedBeforeAllocating) {
  struct {
    const char *file;
    const char *message;
  } cases[] = {
      {"bild_gif/huge-frame-claimed", "image too large ("},
      {"bild_webp/huge-canvas-claimed", "image too large ("},
      // A text chunk claiming 1.4 GB, and one claiming 1.9 GB, in files of a few dozen bytes.
      {"bild_png/huge-text-chunk-a", "png: unexpected end of file"},
      {"bild_png/huge-text-chunk-b", "png: unexpected end of file"},
      // 229 bytes whose one strip, 37633 samples a pixel, would take 2.9 GB.
      {"bild_tiff/huge-strip-claimed",
       "tiff: a strip or tile of 2939325465 bytes does not fit a 15621x5 image"},
  };
  // Under the fuzz harnesses' bound the claims are refused before anything is allocated; under
  // the product's higher bound the same files still fail, on their missing data.
  const int64_t productBound = bildDecodeMaxPixels;
  for (int64_t bound : {int64_t{1} << 24, productBound}) {
    bildDecodeMaxPixels = bound;
    for (const auto &c : cases) {
      std::vector<uint8_t> data = corpusFile(c.file);
      BildDecoded d;
      std::string err;
      EXPECT_FALSE(bildDecode(data.data(), data.size(), &d, &err)) << c.file;
      if (bound != productBound) {
        EXPECT_EQ(err.substr(0, std::string(c.message).size()), c.message) << c.file << ": " << err;
      }
      EXPECT_FALSE(err.empty()) << c.file;
      EXPECT_EQ(d.pix, nullptr);
    }
  }
  bildDecodeMaxPixels = productBound;
}

TEST(BildGrenzen, DecodersStopAtTheirPixelBound) {
  // Real photos and scans load: 16384 x 16384 is the bound.
  EXPECT_EQ(bildDecodeByteCount(6000, 4000), size_t{6000} * 4000 * 4);
  EXPECT_EQ(bildDecodeByteCount(16384, 16384), size_t{16384} * 16384 * 4);
  EXPECT_EQ(bildDecodeByteCount(16384, 16385), 0u);
  EXPECT_EQ(bildDecodeByteCount(bildDecodeMaxPixels, 1), size_t(bildDecodeMaxPixels) * 4);
  EXPECT_EQ(bildDecodeByteCount(bildDecodeMaxPixels + 1, 1), 0u);
  EXPECT_EQ(bildDecodeByteCount(65535, 65535), 0u);
  EXPECT_EQ(bildDecodeByteCount(0, 5), 0u);
  std::string err;
  EXPECT_EQ(bildDecodeAlloc(20000, 20000, &err), nullptr);
  EXPECT_EQ(err, "image too large (20000x20000)");
  // New images the program makes itself keep the machine's bound only.
  EXPECT_EQ(bildByteCount(20000, 20000), size_t{20000} * 20000 * 4);
}

TEST(BildGrenzen, DeepTiffInOneStripStillLoads) {
  // 16-bit RGBA in a single strip: 8 bytes a pixel in libtiff's buffer, 32 MB here.
  std::string path = std::string(TOLVO_TEST_BINARY_DIR) + "/deep-one-strip.tif";
  ASSERT_TRUE(
      bt::sh("convert -size 2048x2048 'xc:rgba(255,0,0,0.5)' -depth 16 -compress Zip "
             "-define tiff:rows-per-strip=2048 '" +
             path + "'"));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  BildDecoded d;
  std::string err;
  ASSERT_TRUE(bildDecode(data.data(), data.size(), &d, &err)) << err;
  EXPECT_EQ(d.width, 2048);
  EXPECT_EQ(d.height, 2048);
  // Premultiplied: half of 255 for red, the alpha itself.
  EXPECT_NEAR(d.pix[0], 128, 1);
  EXPECT_NEAR(d.pix[3], 128, 1);
  std::free(d.pix);
}
