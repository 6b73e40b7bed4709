// Loading images that ImageMagick made, by their leading bytes, and refusing damaged files.
// Covers media/bild_lade.cpp, media/bild_png.cpp, media/bild_jpeg.cpp, media/bild_gif.cpp,
// media/bild_bmp.cpp, media/bild_ico.cpp, media/bild_tiff.cpp and media/bild_webp.cpp.
#include "bildtest.h"

using tt::takeError;

namespace {

// 4 x 3: opaque colours, one half-transparent and one fully transparent pixel.
bt::Pixels pattern(bool alpha) {
  bt::Pixels p;
  p.w = 4, p.h = 3;
  const uint8_t px[12][4] = {{255, 0, 0, 255},     {0, 255, 0, 255},  {0, 0, 255, 255},
                             {255, 255, 255, 255}, {0, 0, 0, 255},    {12, 34, 56, 255},
                             {200, 100, 50, 255},  {255, 0, 0, 128},  {255, 255, 0, 255},
                             {0, 255, 255, 255},   {90, 90, 90, 255}, {0, 0, 0, 0}};
  for (auto &c : px) {
    p.rgba.insert(p.rgba.end(), c, c + 4);
    if (!alpha) p.rgba.back() = 255;
  }
  return p;
}

int64_t load(const std::string &path) {
  int64_t id = tolvo_bild_lade(tt::text(path), 1, 1);
  return id;
}

class BildLade : public ::testing::Test {
 protected:
  std::string dir = bt::scratch();
  ~BildLade() override { bt::sh("rm -rf '" + dir + "'"); }
  // Makes a file from the pattern with ImageMagick; the output name may carry a format prefix.
  std::string make(const std::string &name, const std::string &options, bool alpha,
                   const std::string &prefix = "") {
    std::string pam = dir + "/src.pam", out = dir + "/" + name;
    bt::writePam(pam, pattern(alpha));
    EXPECT_TRUE(bt::sh("convert '" + pam + "' " + options + " '" + prefix + out + "'")) << name;
    return out;
  }
};

}  // namespace

TEST_F(BildLade, LosslessFormatsGiveTheExactPixels) {
  struct {
    const char *name, *options, *prefix;
    bool alpha;
    int tolerance;  // premultiplying in another codec may round the other way
  } cases[] = {
      {"a.png", "", "", true, 0},
      {"rgb.png", "", "PNG24:", false, 0},
      {"deep.png", "-depth 16", "PNG64:", true, 0},
      {"palette.png", "", "PNG8:", false, 0},
      {"interlaced.png", "-interlace PNG", "", true, 0},
      {"grey.png", "-colorspace Gray", "", false, 0},
      {"a.gif", "", "", false, 0},
      {"a.bmp", "", "", true, 0},
      {"rgb.bmp", "-type TrueColor", "BMP3:", false, 0},
      {"palette.bmp", "-type Palette", "BMP3:", false, 0},
      {"a.tif", "", "", true, 1},
      {"lzw.tif", "-compress LZW", "", true, 1},
      {"rgb.tif", "", "", false, 0},
      {"lossless.webp", "-define webp:lossless=true", "", true, 0},
      {"a.ico", "", "", true, 0},
      {"rgb.ico", "", "", false, 0},
  };
  for (auto &c : cases) {
    std::string path = make(c.name, c.options, c.alpha, c.prefix);
    int64_t id = load(path);
    ASSERT_EQ(takeError(), "") << c.name;
    ASSERT_GT(id, 0) << c.name;
    EXPECT_EQ(tolvo_bild_breite(id, 1, 1), 4) << c.name;
    EXPECT_EQ(tolvo_bild_höhe(id, 1, 1), 3) << c.name;
    bt::Pixels want = pattern(c.alpha);
    if (std::string(c.name) == "grey.png") want = bt::readWithTool(path, 4, 3);
    EXPECT_LE(bt::maxDiff(bt::stored(id), bt::premultiplied(want)), c.tolerance) << c.name;
  }
}

TEST_F(BildLade, StraightAlphaIsPremultiplied) {
  bt::Pixels red;
  red.w = red.h = 1;
  red.rgba = {255, 0, 0, 128};
  bt::writePam(dir + "/red.pam", red);
  ASSERT_TRUE(bt::sh("convert '" + dir + "/red.pam' '" + dir + "/red.png'"));
  int64_t id = load(dir + "/red.png");
  std::vector<int64_t> got;
  for (const TypedItem &it : lookupList(tolvo_bild_hole_pixel(id, 0, 0, 1, 1)))
    got.push_back(it.asGanz());
  EXPECT_EQ(got, (std::vector<int64_t>{128, 0, 0, 128}));
}

TEST_F(BildLade, GreyWithAlphaTiffReadsAsTheSamePictureInRgba) {
  // Grey pixels over the range of alpha, written as grey with alpha and as RGBA in the same
  // depth, alpha kind and layout: both read as the same premultiplied pixels, those of the
  // picture (8-bit grey once stayed straight and 16-bit grey lost its alpha).
  bt::Pixels p;
  p.w = 4, p.h = 3;
  const uint8_t grey[12][2] = {{0, 255},  {255, 255}, {128, 128}, {200, 100}, {255, 0}, {90, 30},
                               {12, 250}, {255, 1},   {77, 77},   {255, 128}, {1, 2},   {180, 200}};
  for (auto &g : grey) p.rgba.insert(p.rgba.end(), {g[0], g[0], g[0], g[1]});
  bt::writePam(dir + "/grey.pam", p);
  const std::vector<uint8_t> want = bt::premultiplied(p);
  const char *kinds[] = {
      "-depth 8 -define tiff:alpha=unassociated",
      "-depth 8 -define tiff:alpha=associated",
      "-depth 16 -define tiff:alpha=unassociated",
      "-depth 16 -define tiff:alpha=associated",
      "-depth 16 -define tiff:alpha=unassociated -define tiff:tile-geometry=16x16 -compress LZW",
      "-depth 8 -define tiff:alpha=associated -define tiff:rows-per-strip=1 -compress Zip",
  };
  int n = 0;
  for (const char *kind : kinds) {
    std::string g = dir + "/g" + std::to_string(n) + ".tif",
                c = dir + "/c" + std::to_string(n++) + ".tif";
    ASSERT_TRUE(
        bt::sh("convert '" + dir + "/grey.pam' -type GrayscaleAlpha " + kind + " '" + g + "'"));
    ASSERT_TRUE(
        bt::sh("convert '" + dir + "/grey.pam' -type TrueColorAlpha " + kind + " '" + c + "'"));
    ASSERT_TRUE(bt::sh("identify -format '%[channels]' '" + g + "' | grep -qx graya")) << kind;
    int64_t gid = load(g), cid = load(c);
    ASSERT_EQ(takeError(), "") << kind;
    EXPECT_EQ(bt::stored(gid), bt::stored(cid)) << kind;
    // Premultiplying 16-bit samples may round the other way.
    EXPECT_LE(bt::maxDiff(bt::stored(gid), want), 1) << kind;
  }
}

namespace {
// An uncompressed little-endian TIFF of one strip per plane, from samples given pixel by
// pixel, channel by channel: the layouts ImageMagick does not write.
struct TiffLayout {
  uint16_t bits, photometric, samples, extra, planar;
};
std::string tiffFile(uint32_t w, uint32_t h, const TiffLayout &t, const std::vector<uint16_t> &v) {
  auto put16 = [](std::string &s, uint16_t x) { s.append({char(x & 0xFF), char(x >> 8)}); };
  auto put32 = [&](std::string &s, uint32_t x) {
    put16(s, uint16_t(x & 0xFFFF));
    put16(s, uint16_t(x >> 16));
  };
  uint32_t planes = t.planar == 2 ? t.samples : 1, bytes = t.bits / 8;
  uint32_t plane = w * h * bytes * (t.samples / planes);
  const uint16_t entries = 11;
  uint32_t arrays = 8 + 2 + entries * 12 + 4;  // bits per sample, offsets, counts
  uint32_t data = arrays + 2 * t.samples + 8 * planes;
  std::string f = "II";
  put16(f, 42);
  put32(f, 8);
  put16(f, entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(f, tag);
    put16(f, type);
    put32(f, count);
    put32(f, value);
  };
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  // Values of up to four bytes stand in the entry itself.
  entry(258, 3, t.samples, t.samples == 2 ? t.bits * 0x10001u : arrays);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, t.photometric);
  entry(273, 4, planes, planes == 1 ? data : arrays + 2 * t.samples);
  entry(277, 3, 1, t.samples);
  entry(278, 4, 1, h);
  entry(279, 4, planes, planes == 1 ? plane : arrays + 2 * t.samples + 4 * planes);
  entry(284, 3, 1, t.planar);
  entry(338, 3, 1, t.extra);
  put32(f, 0);
  for (int k = 0; k < t.samples; ++k) put16(f, t.bits);
  for (uint32_t k = 0; k < planes && planes > 1; ++k) put32(f, data + k * plane);
  for (uint32_t k = 0; k < planes && planes > 1; ++k) put32(f, plane);
  if (planes == 1) f.append(8 * planes, '\0');
  for (uint32_t p = 0; p < planes; ++p)
    for (size_t i = 0; i < v.size(); ++i)
      if (planes == 1 || i % t.samples == p) {
        if (t.bits == 8) f += char(v[i]);
        else put16(f, v[i]);
      }
  return f;
}
}  // namespace

TEST_F(BildLade, GreyWithAlphaTiffInEveryLayoutReadsAsRgba) {
  // Grey with alpha in planes of their own and as white-is-zero, against RGBA of the same
  // samples: 8 and 16 bits, associated (1) and unassociated (2) alpha.
  const uint32_t w = 5, h = 2;
  for (uint16_t bits : {8, 16})
    for (uint16_t extra : {1, 2}) {
      uint32_t top = bits == 8 ? 255 : 65535;
      std::vector<uint16_t> grey, white, rgba;
      for (uint32_t i = 0; i < w * h; ++i) {
        uint32_t a = i * top / (w * h - 1), g = (i * 7919 + 3) % (top + 1);
        if (extra == 1) g = g * a / top;
        grey.insert(grey.end(), {uint16_t(g), uint16_t(a)});
        white.insert(white.end(), {uint16_t(top - g), uint16_t(a)});
        rgba.insert(rgba.end(), {uint16_t(g), uint16_t(g), uint16_t(g), uint16_t(a)});
      }
      std::string kind = std::to_string(bits) + " bits, extra sample " + std::to_string(extra);
      bt::spill(dir + "/rgba.tif", tiffFile(w, h, {bits, 2, 4, extra, 1}, rgba));
      int64_t want = load(dir + "/rgba.tif");
      ASSERT_EQ(takeError(), "") << kind;
      const struct {
        const char *name;
        TiffLayout layout;
        const std::vector<uint16_t> &v;
      } files[] = {
          {"contig", {bits, 1, 2, extra, 1}, grey},
          {"planes", {bits, 1, 2, extra, 2}, grey},
          {"white", {bits, 0, 2, extra, 1}, white},
          {"white planes", {bits, 0, 2, extra, 2}, white},
      };
      for (const auto &file : files) {
        // White as zero with premultiplied colour means nothing.
        if (file.layout.photometric == 0 && extra == 1) continue;
        bt::spill(dir + "/g.tif", tiffFile(w, h, file.layout, file.v));
        int64_t id = load(dir + "/g.tif");
        ASSERT_EQ(takeError(), "") << file.name << ", " << kind;
        EXPECT_EQ(bt::stored(id), bt::stored(want)) << file.name << ", " << kind;
      }
    }
}

TEST_F(BildLade, GifTransparencyAndFirstFrame) {
  // Two frames of different colours: the first one is the picture.
  ASSERT_TRUE(bt::sh(
      "convert -size 3x2 xc:'rgba(0,0,0,0)' -fill blue -draw 'point 1,1' -size 3x2 xc:red '" + dir +
      "/anim.gif'"));
  int64_t id = load(dir + "/anim.gif");
  ASSERT_EQ(takeError(), "");
  std::vector<uint8_t> want(24, 0);
  want[(1 * 3 + 1) * 4 + 2] = 255;
  want[(1 * 3 + 1) * 4 + 3] = 255;
  EXPECT_EQ(bt::stored(id), want);
}

TEST_F(BildLade, InterlacedGifMatchesPlain) {
  // Tall enough for all four interlace passes.
  ASSERT_TRUE(bt::sh("convert -size 3x19 gradient:red-blue -interlace GIF '" + dir + "/i.gif'"));
  ASSERT_TRUE(bt::sh("convert -size 3x19 gradient:red-blue '" + dir + "/p.gif'"));
  int64_t a = load(dir + "/i.gif"), b = load(dir + "/p.gif");
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(bt::stored(a), bt::stored(b));
  EXPECT_EQ(bt::stored(a), bt::premultiplied(bt::readWithTool(dir + "/p.gif", 3, 19)));
}

TEST_F(BildLade, JpegAndLossyWebpComeClose) {
  bt::Pixels flat;
  flat.w = flat.h = 16;
  for (int i = 0; i < 256; ++i) flat.rgba.insert(flat.rgba.end(), {200, 100, 50, 255});
  bt::writePam(dir + "/flat.pam", flat);
  for (std::string name : {"flat.jpg", "grey.jpg", "cmyk.jpg", "flat.webp", "progressive.jpg"}) {
    std::string opts = name == "grey.jpg"          ? "-colorspace Gray"
                       : name == "cmyk.jpg"        ? "-colorspace CMYK"
                       : name == "progressive.jpg" ? "-interlace JPEG"
                                                   : "";
    ASSERT_TRUE(bt::sh("convert '" + dir + "/flat.pam' " + opts + " -quality 95 '" + dir + "/" +
                       name + "'"))
        << name;
    int64_t id = load(dir + "/" + name);
    ASSERT_EQ(takeError(), "") << name;
    bt::Pixels want = name == "grey.jpg" ? bt::readWithTool(dir + "/" + name, 16, 16) : flat;
    EXPECT_LE(bt::maxDiff(bt::stored(id), want.rgba), 4) << name;
  }
}

TEST_F(BildLade, FormatComesFromTheBytesNotTheName) {
  make("real.jpg", "-quality 100", false);
  ASSERT_EQ(std::rename((dir + "/real.jpg").c_str(), (dir + "/fake.png").c_str()), 0);
  make("real.gif", "", false);
  ASSERT_EQ(std::rename((dir + "/real.gif").c_str(), (dir + "/fake.bmp").c_str()), 0);
  for (const char *name : {"fake.png", "fake.bmp"}) {
    int64_t id = load(dir + "/" + name);
    EXPECT_EQ(takeError(), "") << name;
    EXPECT_EQ(tolvo_bild_breite(id, 1, 1), 4) << name;
  }
}

TEST_F(BildLade, IconTakesItsLargestPicture) {
  ASSERT_TRUE(bt::sh("convert -size 16x16 xc:red -size 32x32 xc:lime -size 8x8 xc:blue '" + dir +
                     "/multi.ico'"));
  int64_t id = load(dir + "/multi.ico");
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_bild_breite(id, 1, 1), 32);
  EXPECT_EQ(bt::stored(id)[1], 255);
  // A 1-bit icon: the AND mask makes the transparent pixel.
  ASSERT_TRUE(bt::sh(
      "convert -size 4x3 xc:red -alpha set -fill none -draw 'color 1,0 point' -type PaletteAlpha '" +
      dir + "/mask.ico'"));
  ASSERT_EQ(bt::slurp(dir + "/mask.ico")[6 + 6], 1);  // bits per pixel of the entry
  std::vector<uint8_t> want;
  for (int i = 0; i < 12; ++i) want.insert(want.end(), {255, 0, 0, 255});
  std::fill(want.begin() + 4, want.begin() + 8, 0);
  EXPECT_EQ(bt::stored(load(dir + "/mask.ico")), want);
  EXPECT_EQ(takeError(), "");
  // A 256-pixel icon is stored as PNG inside.
  ASSERT_TRUE(bt::sh("convert -size 256x256 xc:'rgba(0,0,255,0.5)' '" + dir + "/big.ico'"));
  int64_t big = load(dir + "/big.ico");
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_bild_höhe(big, 1, 1), 256);
  std::vector<uint8_t> px = bt::stored(big);
  px.resize(4);
  EXPECT_LE(bt::maxDiff(px, {0, 0, 128, 128}), 1);
}

TEST_F(BildLade, OpenFailuresNameTheSystemError) {
  const std::string prefix = "bild.lade: kann nicht geöffnet werden: ";
  EXPECT_EQ(load(dir + "/missing.png"), 0);
  EXPECT_EQ(takeError(), prefix + "open " + dir + "/missing.png: no such file or directory");
  load("");
  EXPECT_EQ(takeError(), prefix + "open : no such file or directory");
  load(std::string("a\0b", 3));
  EXPECT_EQ(takeError(), prefix + "open " + std::string("a\0b", 3) + ": invalid argument");
  // A folder opens but cannot be read.
  load(dir);
  EXPECT_EQ(takeError(), "bild.lade: unbekanntes oder beschädigtes Bildformat: read " + dir +
                             ": is a directory");
}

TEST_F(BildLade, DamagedFilesAreRefused) {
  const std::string prefix = "bild.lade: unbekanntes oder beschädigtes Bildformat: ";
  bt::spill(dir + "/empty", "");
  bt::spill(dir + "/text.png", "not an image at all");
  for (const char *name : {"empty", "text.png"}) {
    EXPECT_EQ(load(dir + "/" + name), 0);
    EXPECT_EQ(takeError(), prefix + "unknown format") << name;
  }
  // Every format cut short after its first bytes, and with its middle overwritten.
  for (std::string name : {"c.png", "c.jpg", "c.gif", "c.bmp", "c.tif", "c.webp", "c.ico"}) {
    std::string path = make(name, name == "c.jpg" ? "-resize 64x48" : "", true);
    std::string bytes = bt::slurp(path);
    for (size_t keep : {size_t{12}, bytes.size() / 2, bytes.size() - 4}) {
      // Losing the last bytes costs a JPEG only its end marker and a TIFF its next-directory link.
      if ((name == "c.jpg" || name == "c.tif") && keep == bytes.size() - 4) continue;
      bt::spill(dir + "/cut", bytes.substr(0, keep));
      EXPECT_EQ(load(dir + "/cut"), 0) << name << " cut to " << keep;
      std::string err = takeError();
      EXPECT_EQ(err.substr(0, prefix.size()), prefix) << name;
      EXPECT_GT(err.size(), prefix.size()) << name;
    }
  }
  // Absurd sizes in a header are refused, not allocated.
  std::string bmp = bt::slurp(make("huge.bmp", "", false, "BMP3:"));
  bmp[18] = bmp[19] = bmp[20] = static_cast<char>(0xff), bmp[21] = 0x7f;
  bt::spill(dir + "/huge.bmp", bmp);
  EXPECT_EQ(load(dir + "/huge.bmp"), 0);
  EXPECT_EQ(takeError(), prefix + "bmp: unexpected end of file");
  std::string png = bt::slurp(make("bad.png", "", false));
  png[20] ^= 0x40;  // inside IHDR: the chunk's checksum no longer matches
  bt::spill(dir + "/bad.png", png);
  EXPECT_EQ(load(dir + "/bad.png"), 0);
  EXPECT_EQ(takeError().substr(0, prefix.size() + 5), prefix + "png: ");
}

TEST_F(BildLade, MutatedFilesNeverCrash) {
  // Bytes flipped at fixed pseudo-random places: every load either gives an image of sane size
  // or raises the format message.
  const std::string prefix = "bild.lade: unbekanntes oder beschädigtes Bildformat: ";
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  for (std::string name : {"m.png", "m.jpg", "m.gif", "m.bmp", "m.tif", "m.webp", "m.ico"}) {
    std::string bytes = bt::slurp(make(name, "-resize 16x12", true));
    for (int round = 0; round < 150; ++round) {
      std::string m = bytes;
      int flips = 1 + static_cast<int>(next() % 4);
      for (int k = 0; k < flips; ++k) m[next() % m.size()] = static_cast<char>(next());
      bt::spill(dir + "/m", m);
      int64_t id = load(dir + "/m");
      std::string err = takeError();
      if (id == 0) {
        EXPECT_EQ(err.substr(0, prefix.size()), prefix) << name << " round " << round;
      } else {
        EXPECT_EQ(err, "");
        EXPECT_GT(tolvo_bild_breite(id, 1, 1), 0);
      }
    }
  }
}
