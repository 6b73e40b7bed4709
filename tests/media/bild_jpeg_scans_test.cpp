// Progressive JPEG files with many scans: each scan walks the whole image again, so a small file
// of hundreds of tiny legal scans costs seconds to decode. Such files are refused; the scripts
// that encoders write load as before.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "bildtest.h"

using tt::takeError;

namespace {

// A legal progressive script of exactly n scans (n <= 2080) for three components: the DC
// coefficients of all components in one scan, then for each component every AC coefficient on
// its own with its top bits, then refinement scans of one bit each, down to bit 0.
std::vector<jpeg_scan_info> scanScript(int n) {
  std::vector<jpeg_scan_info> s;
  jpeg_scan_info dc{};
  dc.comps_in_scan = 3;
  for (int c = 0; c < 3; ++c) dc.component_index[c] = c;
  s.push_back(dc);
  constexpr int topBit = 10;  // the highest successive-approximation bit libjpeg accepts
  for (int ah = 0; ah <= topBit && static_cast<int>(s.size()) < n; ++ah) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 1; k <= 63 && static_cast<int>(s.size()) < n; ++k) {
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.component_index[0] = c;
        ac.Ss = ac.Se = k;
        // First pass: bits from topBit up; each refinement adds one bit below.
        ac.Ah = ah == 0 ? 0 : topBit - ah + 1;
        ac.Al = topBit - ah;
        s.push_back(ac);
      }
    }
  }
  return s;
}

// A w x h colour picture as a progressive JPEG of `scans` scans (0: libjpeg's own script).
std::string progressiveJpeg(int w, int h, int scans) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  std::vector<jpeg_scan_info> script;
  if (scans == 0) {
    jpeg_simple_progression(&c);
  } else {
    script = scanScript(scans);
    EXPECT_EQ(static_cast<int>(script.size()), scans);
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 255 / w);
      row[x * 3 + 1] = static_cast<unsigned char>(c.next_scanline * 255 / h);
      row[x * 3 + 2] = static_cast<unsigned char>((x ^ c.next_scanline) & 0xff);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char *>(buf), len);
  std::free(buf);
  return out;
}

class BildJpegScans : public ::testing::Test {
 protected:
  std::string dir = bt::scratch();
  ~BildJpegScans() override { bt::sh("rm -rf '" + dir + "'"); }
  int64_t load(const std::string &bytes) {
    bt::spill(dir + "/p.jpg", bytes);
    return tolvo_bild_lade(tt::text(dir + "/p.jpg"), 1, 1);
  }
};

}  // namespace

TEST_F(BildJpegScans, EncoderScriptsAndUpToAHundredScansLoad) {
  for (int scans : {0, 10, 64, 100}) {
    int64_t id = load(progressiveJpeg(96, 64, scans));
    EXPECT_EQ(takeError(), "") << scans;
    EXPECT_EQ(tolvo_bild_breite(id, 1, 1), 96) << scans;
    EXPECT_EQ(tolvo_bild_höhe(id, 1, 1), 64) << scans;
  }
}

TEST_F(BildJpegScans, ManyScansAreRefusedAsDamaged) {
  // 883 scans, as in a 62 KB file of 4096 x 4096 that took 6 s to decode.
  for (int scans : {101, 883, 2080}) {
    EXPECT_EQ(load(progressiveJpeg(96, 64, scans)), 0) << scans;
    EXPECT_EQ(takeError(),
              "bild.lade: unbekanntes oder beschädigtes Bildformat: jpeg: progressive image with "
              "more than 100 scans")
        << scans;
  }
}
