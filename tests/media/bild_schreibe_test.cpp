// Writing images: every format read back by ImageMagick and by the module itself, JPEG
// quality, GIF palettes and animation, and the failures of the file system and the checks.
// Covers media/bild_schreibe.cpp, media/bild_palette.cpp, media/bild_png.cpp, media/bild_jpeg.cpp,
// media/bild_gif.cpp, media/bild_bmp.cpp, media/bild_tiff.cpp and media/bild_webp.cpp.
#include <sys/resource.h>
#include <sys/stat.h>

#include "bildtest.h"

using tt::takeError;

namespace {

// Gives each test a fresh scratch directory, removed with rm -rf when the fixture is destroyed.
// at() builds paths inside it.
class BildSchreibe : public ::testing::Test {
 protected:
  std::string dir = bt::scratch();
  ~BildSchreibe() override { bt::sh("rm -rf '" + dir + "'"); }
  std::string at(const std::string &name) { return dir + "/" + name; }
};

// 5 x 4 of distinct opaque colours, with one half-transparent and one transparent pixel when
// alpha is wanted.
bt::Pixels sample(bool alpha) {
  bt::Pixels p;
  p.w = 5, p.h = 4;
  // Pixel i gets r = i * 13, g = 255 - i * 7 and b = i * i mod 256. r stays distinct for i < 20,
  // since 19 * 13 = 247 is below 256.
  for (int i = 0; i < 20; ++i)
    p.rgba.insert(p.rgba.end(), {uint8_t(i * 13), uint8_t(255 - i * 7), uint8_t(i * i % 256), 255});
  // Pixel 7 gets alpha 128 with r 255, and all four bytes of pixel 12 are zeroed.
  if (alpha) {
    p.rgba[7 * 4 + 3] = 128;
    p.rgba[7 * 4 + 0] = 255;
    std::fill(p.rgba.begin() + 12 * 4, p.rgba.begin() + 13 * 4, 0);
  }
  return p;
}

// Loads a file through the module's own reader and returns the new image id.
int64_t loadBack(const std::string &path) { return tolvo_bild_lade(tt::text(path), 1, 1); }

// The GIF frames' control blocks: (disposal, delay, transparent flag) each.
std::vector<std::array<int, 3>> gifControls(const std::string &bytes) {
  std::vector<std::array<int, 3>> out;
  // Scans for a GIF Graphic Control Extension: 0x21 0xF9, block size 4, four data bytes, then a
  // zero terminator at i + 7. From its packed byte it takes the disposal in bits 2..4 and the
  // transparency flag in bit 0, and it reads the delay as a little-endian 16-bit value.
  for (size_t i = 0; i + 7 < bytes.size(); ++i)
    if (uint8_t(bytes[i]) == 0x21 && uint8_t(bytes[i + 1]) == 0xF9 && bytes[i + 2] == 4 &&
        bytes[i + 7] == 0)
      out.push_back({(uint8_t(bytes[i + 3]) >> 2) & 7,
                     uint8_t(bytes[i + 4]) | (uint8_t(bytes[i + 5]) << 8), bytes[i + 3] & 1});
  return out;
}

}  // namespace

TEST_F(BildSchreibe, LosslessFormatsRoundTrip) {
  struct {
    const char *name;
    // Every single-image writer takes (id, path, line, column) and returns 0 on success.
    int64_t (*write)(int64_t, uintptr_t, int64_t, int64_t);
    bool alpha;
    int toolTolerance;  // the tool un-premultiplies with its own rounding
  } cases[] = {
      {"o.png", tolvo_bild_schreibe_png, false, 0},  {"a.png", tolvo_bild_schreibe_png, true, 1},
      {"o.bmp", tolvo_bild_schreibe_bmp, false, 0},  {"a.bmp", tolvo_bild_schreibe_bmp, true, 1},
      {"o.tif", tolvo_bild_schreibe_tiff, false, 0}, {"a.tif", tolvo_bild_schreibe_tiff, true, 2},
      {"o.gif", tolvo_bild_schreibe_gif, false, 0}};
  for (auto &c : cases) {
    bt::Pixels p = sample(c.alpha);
    int64_t id = bt::imageOf(p);
    EXPECT_EQ(c.write(id, tt::text(at(c.name)), 1, 1), 0);
    ASSERT_EQ(takeError(), "") << c.name;
    bt::Pixels tool = bt::readWithTool(at(c.name), p.w, p.h);
    // ImageMagick's read is premultiplied here before it is compared with the stored bytes,
    // allowing the tool's own rounding per format.
    EXPECT_LE(bt::maxDiff(bt::premultiplied(tool), bt::stored(id)), c.toolTolerance) << c.name;
    // Straight-alpha formats lose a little of a partly transparent pixel on the way back.
    int64_t back = loadBack(at(c.name));
    ASSERT_EQ(takeError(), "") << c.name;
    // The module's own round trip must be exact without alpha and within 1 with alpha.
    EXPECT_LE(bt::maxDiff(bt::stored(back), bt::stored(id)), c.alpha ? 1 : 0) << c.name;
  }
  // Uncompressed TIFF, files made with mode 0666 less the umask.
  EXPECT_TRUE(bt::sh("identify -format %C '" + at("o.tif") + "' | grep -qx None"));
  // umask can only be read by setting it, so it is set and then restored to the old value at once.
  mode_t old = umask(022);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(at("o.png").c_str(), &st), 0);
  // The file's permission bits are 0666 with the umask bits cleared, for example 0644 under 022.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~old);
}

TEST_F(BildSchreibe, GifKeepsTransparencyAsItsFirstClearColour) {
  bt::Pixels p = sample(true);
  // With pixel 7 made opaque, the only transparent pixel is pixel 12, which is fully clear.
  p.rgba[7 * 4 + 3] = 255;  // GIF has no partial alpha
  int64_t id = bt::imageOf(p);
  tolvo_bild_schreibe_gif(id, tt::text(at("t.gif")), 1, 1);
  ASSERT_EQ(takeError(), "");
  auto controls = gifControls(bt::slurp(at("t.gif")));
  // A single frame with a clear pixel gets exactly one control block, with its transparency flag
  // set, and reads back byte for byte.
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0][2], 1);
  EXPECT_EQ(bt::stored(loadBack(at("t.gif"))), bt::stored(id));
  // Opaque single frames carry no control block and no loop.
  tolvo_bild_schreibe_gif(bt::imageOf(sample(false)), tt::text(at("o.gif")), 1, 1);
  std::string bytes = bt::slurp(at("o.gif"));
  // The opaque image is written with no control block and no NETSCAPE2.0 loop extension, but still
  // with the GIF89a header.
  EXPECT_TRUE(gifControls(bytes).empty());
  EXPECT_EQ(bytes.find("NETSCAPE2.0"), std::string::npos);
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
}

TEST_F(BildSchreibe, GifPaletteExactUpTo256ColoursThenPlan9) {
  // 16 x 16 distinct colours: written exactly.
  int64_t exact = tolvo_bild_neu(16, 16, 1, 1);
  // Pixel i gets red i, so there are 256 distinct colours and the palette can hold all of them
  // exactly.
  for (int i = 0; i < 256; ++i)
    tolvo_bild_setze_pixel(exact, i % 16, i / 16, i, 255 - i, (i * 7) % 256, 1, 1);
  tolvo_bild_schreibe_gif(exact, tt::text(at("256.gif")), 1, 1);
  EXPECT_EQ(bt::stored(loadBack(at("256.gif"))), bt::stored(exact));
  BildPaletted pal;
  // bildToPaletted fills pal and allocates its index array, which the caller frees with std::free.
  ASSERT_TRUE(bildToPaletted(bildGet(exact), &pal));
  EXPECT_EQ(pal.ncolors, 256u);
  EXPECT_EQ(pal.index[0], 0);
  EXPECT_EQ(pal.index[255], 255);  // in order of first appearance
  std::free(pal.index);
  // One more colour: every pixel becomes a Plan 9 colour.
  int64_t many = tolvo_bild_neu(17, 16, 1, 1);
  // 17 x 16 = 272 pixels. r = i mod 256 together with g = i / 2 keeps every colour distinct, which
  // is more than 256.
  for (int i = 0; i < 17 * 16; ++i)
    tolvo_bild_setze_pixel(many, i % 17, i / 17, i % 256, i / 2, 100, 1, 1);
  tolvo_bild_schreibe_gif(many, tt::text(at("257.gif")), 1, 1);
  ASSERT_EQ(takeError(), "");
  std::set<uint32_t> plan9;
  // Each Plan 9 entry is packed as 0xRRGGBB. All 256 entries must differ, and every pixel read
  // back must be one of them.
  for (int i = 0; i < 256; ++i) {
    auto *c = bildPlan9Palette()[i];
    plan9.insert((uint32_t(c[0]) << 16) | (c[1] << 8) | c[2]);
  }
  EXPECT_EQ(plan9.size(), 256u);
  std::vector<uint8_t> got = bt::stored(loadBack(at("257.gif")));
  for (size_t i = 0; i < got.size(); i += 4)
    EXPECT_TRUE(plan9.count((uint32_t(got[i]) << 16) | (got[i + 1] << 8) | got[i + 2])) << i / 4;
}

TEST_F(BildSchreibe, Plan9PaletteAndErrorDiffusion) {
  auto *p9 = bildPlan9Palette();
  // The cube's grey corner, its first shades, and white.
  const uint8_t known[][4] = {{0, 0x00, 0x00, 0x00},  {1, 0x00, 0x00, 0x44},
                              {4, 0x00, 0x44, 0x00},  {16, 0x00, 0xdd, 0xdd},
                              {17, 0x11, 0x11, 0x11}, {255, 0xff, 0xff, 0xff}};
  // Compares the listed palette entries, by index, against their expected r, g, b.
  for (auto &k : known) {
    EXPECT_EQ(p9[k[0]][0], k[1]) << int(k[0]);
    EXPECT_EQ(p9[k[0]][1], k[2]) << int(k[0]);
    EXPECT_EQ(p9[k[0]][2], k[3]) << int(k[0]);
  }
  // Grey 93 lies between the palette's greys 85 and 102: diffusion mixes them so that the
  // average stays near 93 (the nearest colour alone would give 85 everywhere).
  int64_t id = tolvo_bild_neu(64, 64, 1, 1);
  tolvo_bild_setze_block(id, 0, 0, 64, 64, 93, 93, 93, 1, 1);
  // The 300 distinct colours in rows 63 down to 59 push the image past 256 colours, which forces
  // the Plan 9 mapping with diffusion.
  for (int i = 0; i < 300; ++i)
    tolvo_bild_setze_pixel(id, i % 64, 63 - i / 64, i % 256, 0, i / 256, 1, 1);
  BildPaletted pal;
  ASSERT_TRUE(bildToPaletted(bildGet(id), &pal));
  ASSERT_EQ(pal.ncolors, 256u);
  double sum = 0;
  std::set<int> greys;
  // Only the top 32 rows are sampled, far from the coloured rows. Their mean over all channels
  // must stay within 1.5 of 93, and both greys 85 and 102 must appear.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t *c = pal.palette[pal.index[y * 64 + x]];
      sum += c[0] + c[1] + c[2];
      if (c[0] == c[1] && c[1] == c[2]) greys.insert(c[0]);
    }
  std::free(pal.index);
  EXPECT_NEAR(sum / (32 * 64 * 3), 93.0, 1.5);
  EXPECT_TRUE(greys.count(85) && greys.count(102));
}

TEST_F(BildSchreibe, JpegQuality) {
  int64_t id = tolvo_bild_neu(64, 64, 1, 1);
  // Eight 8-pixel-wide vertical stripes of different colours give the coder sharp colour edges.
  for (int i = 0; i < 8; ++i)
    tolvo_bild_setze_block(id, i * 8, 0, 8, 64, i * 32, 255 - i * 32, (i * 97) % 256, 1, 1);
  for (int64_t q : {1, 10, 75, 100}) {
    std::string path = at("q" + std::to_string(q) + ".jpg");
    EXPECT_EQ(tolvo_bild_schreibe_jpeg(id, tt::text(path), q, 1, 1), 0);
    ASSERT_EQ(takeError(), "");
    // identify with %Q reports the file's JPEG quality, which must equal the quality requested.
    EXPECT_TRUE(bt::sh("identify -format %Q '" + path + "' | grep -qx " + std::to_string(q))) << q;
  }
  EXPECT_LT(bt::slurp(at("q10.jpg")).size(), bt::slurp(at("q100.jpg")).size());
  // Colour edges blur a little even at 100 (chroma is subsampled); on average it is close,
  // and closer than at 10.
  auto meanDiff = [&](const char *name) {
    std::vector<uint8_t> back = bt::stored(loadBack(at(name))), orig = bt::stored(id);
    double diff = 0;
    for (size_t i = 0; i < back.size(); ++i) diff += std::abs(int(back[i]) - int(orig[i]));
    // A size mismatch, such as a failed load, counts as the largest possible difference, 255.
    return back.size() == orig.size() ? diff / back.size() : 255.0;
  };
  EXPECT_LT(meanDiff("q100.jpg"), 3.0);
  EXPECT_LT(meanDiff("q100.jpg"), meanDiff("q10.jpg"));
  // Out of range: raised before the file is made.
  for (int64_t q : {0, 101, -5}) {
    std::string path = at("bad" + std::to_string(q) + ".jpg");
    tolvo_bild_schreibe_jpeg(id, tt::text(path), q, 1, 1);
    EXPECT_EQ(takeError(), "bild.schreibe_jpeg: güte muss 1..100 sein, bekam " + std::to_string(q));
    EXPECT_FALSE(bt::exists(path));
  }
  // Transparent parts come out over black.
  int64_t clear = tolvo_bild_neu(8, 8, 1, 1);
  tolvo_bild_schreibe_jpeg(clear, tt::text(at("clear.jpg")), 90, 1, 1);
  EXPECT_LE(bt::maxDiff(bt::stored(loadBack(at("clear.jpg"))),
                        [] {
                          std::vector<uint8_t> v(256, 0);
                          for (size_t i = 3; i < v.size(); i += 4) v[i] = 255;
                          return v;
                        }()),
            2);
}

TEST_F(BildSchreibe, AnimatedGif) {
  // Three frames, the third smaller than the first two and mostly clear.
  int64_t red = tolvo_bild_neu(6, 4, 1, 1), blue = tolvo_bild_neu(6, 4, 1, 1),
          small = tolvo_bild_neu(3, 2, 1, 1);
  tolvo_bild_setze_block(red, 0, 0, 6, 4, 255, 0, 0, 1, 1);
  tolvo_bild_setze_block(blue, 0, 0, 6, 4, 0, 0, 255, 1, 1);
  tolvo_bild_setze_pixel(small, 1, 1, 0, 255, 0, 1, 1);
  std::vector<TypedItem> frames = {TypedItem::handle(bt::boxedGanz(red)),
                                   TypedItem::handle(bt::boxedGanz(blue)),
                                   TypedItem::handle(bt::boxedGanz(small))};
  // Delays of 0 and -3 come out as 1, and 7 is kept.
  EXPECT_EQ(tolvo_bild_schreibe_gif_animiert_dauern(tt::text(at("d.gif")), registerList(frames),
                                                    bt::ganzList({0, -3, 7}), 1, 1),
            0);
  ASSERT_EQ(takeError(), "");
  std::string bytes = bt::slurp(at("d.gif"));
  auto controls = gifControls(bytes);
  ASSERT_EQ(controls.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(controls[i][0], 2);  // restore to background
  EXPECT_EQ(controls[0][1], 1);
  EXPECT_EQ(controls[1][1], 1);
  EXPECT_EQ(controls[2][1], 7);
  // The small frame's clear pixels set its transparency flag.
  EXPECT_EQ(controls[2][2], 1);  // the small frame's clear pixels
  size_t loop = bytes.find("NETSCAPE2.0");
  ASSERT_NE(loop, std::string::npos);
  // After the 11-byte identifier comes the sub-block: size 3, id 1, a loop count of 0, which means
  // looping forever, and the terminator.
  EXPECT_EQ(bytes.substr(loop + 11, 5), std::string("\x03\x01\x00\x00\x00", 5));
  // The logical screen size in bytes 6..9, little-endian, is the first frame's 6x4.
  EXPECT_EQ(uint8_t(bytes[6]) | (uint8_t(bytes[7]) << 8), 6);  // screen of the first frame
  EXPECT_EQ(uint8_t(bytes[8]) | (uint8_t(bytes[9]) << 8), 4);
  // identify prints one line per frame, and frame 1 contains pure blue.
  EXPECT_TRUE(bt::sh("identify '" + at("d.gif") + "' | wc -l | grep -qx 3"));
  EXPECT_TRUE(bt::sh("convert '" + at("d.gif") + "[1]' -depth 8 txt:- | grep -q '#0000FF'"));
  // The first frame is what loading gives.
  EXPECT_EQ(bt::stored(loadBack(at("d.gif"))), bt::stored(red));

  // One delay for all, handed over unchecked in the format's 16 bits.
  tolvo_bild_schreibe_gif_animiert(tt::text(at("a.gif")), bt::ganzList({red, blue}), 70000, 1, 1);
  ASSERT_EQ(takeError(), "");
  controls = gifControls(bt::slurp(at("a.gif")));
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0][1], 70000 & 0xffff);
  EXPECT_EQ(controls[1][1], 70000 & 0xffff);
}

TEST_F(BildSchreibe, AnimatedGifChecksEverythingFirst) {
  // Every argument is checked before the file is opened, so no case creates never.gif.
  int64_t img = tolvo_bild_neu(2, 2, 1, 1);
  TypedItem komma = TypedItem::komma(1.0);
  uintptr_t kommaList = registerList(&komma, 1);
  std::vector<TypedItem> mixed = {TypedItem::handle(bt::boxedGanz(img)),
                                  TypedItem::handle(tt::text("x"))};
  uintptr_t mixedList = registerList(mixed);
  std::vector<TypedItem> d1 = {TypedItem::handle(bt::boxedGanz(1)),
                               TypedItem::handle(tt::text("2"))};
  std::vector<TypedItem> d0 = {TypedItem::handle(tt::text("1")),
                               TypedItem::handle(bt::boxedGanz(2))};
  uintptr_t textDelay1 = registerList(d1), textDelay0 = registerList(d0);
  const std::string f = "bild.schreibe_gif_animiert: ", g = "bild.schreibe_gif_animiert_dauern: ";
  struct {
    std::function<void(uintptr_t)> call;
    std::string msg;
  } cases[] = {
      {[](uintptr_t p) { tolvo_bild_schreibe_gif_animiert(p, 0, 5, 1, 1); },
       f + "die Bilder-Liste ist leer"},
      {[](uintptr_t p) { tolvo_bild_schreibe_gif_animiert(p, listCreate(), 5, 1, 1); },
       f + "die Bilder-Liste ist leer"},
      {[=](uintptr_t p) { tolvo_bild_schreibe_gif_animiert(p, kommaList, 5, 1, 1); },
       f + "Bild 0 ist kein Handle"},
      {[=](uintptr_t p) { tolvo_bild_schreibe_gif_animiert(p, mixedList, 5, 1, 1); },
       f + "Bild 1 ist kein Handle"},
      {[=](uintptr_t p) {
         tolvo_bild_schreibe_gif_animiert(p, bt::ganzList({img, 4242}), 5, 1, 1);
       },
       f + "kein Bild mit Handle 4242"},
      {[](uintptr_t p) { tolvo_bild_schreibe_gif_animiert_dauern(p, 0, 0, 1, 1); },
       g + "die Bilder-Liste ist leer"},
      {[=](uintptr_t p) {
         // The two lists must be the same length, and that check comes before any item is checked.
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({img, img}), bt::ganzList({1}), 1,
                                                 1);
       },
       g + "2 Bilder, aber 1 Dauern (müssen gleich viele sein)"},
      {[=](uintptr_t p) {
         tolvo_bild_schreibe_gif_animiert_dauern(p, mixedList, bt::ganzList({1, 2}), 1, 1);
       },
       g + "Bild 1 ist kein Handle"},
      {[=](uintptr_t p) {
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({img, -1}), bt::ganzList({1, 2}),
                                                 1, 1);
       },
       g + "kein Bild mit Handle -1"},
      // Per index: image item, image, then delay item.
      {[=](uintptr_t p) {
         // Valid images with text at delay 1 report the delay.
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({img, img}), textDelay1, 1, 1);
       },
       g + "Dauer 1 ist keine Ganz-Zahl"},
      {[=](uintptr_t p) {
         // At index 1 the image is checked before the delay, so 4242 is reported first.
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({img, 4242}), textDelay1, 1, 1);
       },
       g + "kein Bild mit Handle 4242"},
      {[=](uintptr_t p) {
         // Delay 0 is a text, and index 0 is finished before index 1's bad image is reached.
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({img, 4242}), textDelay0, 1, 1);
       },
       g + "Dauer 0 ist keine Ganz-Zahl"},
      {[=](uintptr_t p) {
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({img}), kommaList, 1, 1);
       },
       g + "Dauer 0 ist keine Ganz-Zahl"},
  };
  for (auto &c : cases) {
    std::string path = at("never.gif");
    c.call(tt::text(path));
    EXPECT_EQ(takeError(), c.msg);
    EXPECT_FALSE(bt::exists(path)) << c.msg;
  }
}

// Each writer reports a failed open with the system's text, and on /dev/full it reports the
// codec's failed write.
TEST_F(BildSchreibe, FileSystemFailures) {
  int64_t id = bt::imageOf(sample(true));
  struct {
    const char *fn;
    std::function<void(uintptr_t)> call;
  } writers[] = {
      {"schreibe_png", [id](uintptr_t p) { tolvo_bild_schreibe_png(id, p, 1, 1); }},
      {"schreibe_jpeg", [id](uintptr_t p) { tolvo_bild_schreibe_jpeg(id, p, 80, 1, 1); }},
      {"schreibe_gif", [id](uintptr_t p) { tolvo_bild_schreibe_gif(id, p, 1, 1); }},
      {"schreibe_bmp", [id](uintptr_t p) { tolvo_bild_schreibe_bmp(id, p, 1, 1); }},
      {"schreibe_tiff", [id](uintptr_t p) { tolvo_bild_schreibe_tiff(id, p, 1, 1); }},
      {"schreibe_gif_animiert",
       [id](uintptr_t p) { tolvo_bild_schreibe_gif_animiert(p, bt::ganzList({id}), 3, 1, 1); }},
      {"schreibe_gif_animiert_dauern",
       [id](uintptr_t p) {
         tolvo_bild_schreibe_gif_animiert_dauern(p, bt::ganzList({id}), bt::ganzList({3}), 1, 1);
       }},
  };
  for (auto &w : writers) {
    std::string fn = std::string("bild.") + w.fn + ": ";
    // The parent directory does not exist, and the message repeats the path as given.
    w.call(tt::text(at("nodir/x")));
    EXPECT_EQ(takeError(), fn + "kann nicht geschrieben werden: open " + at("nodir/x") +
                               ": no such file or directory");
    // The path is the scratch directory itself.
    w.call(tt::text(dir));
    EXPECT_EQ(takeError(), fn + "kann nicht geschrieben werden: open " + dir + ": is a directory");
    // The codec's writes fail: the system's text.
    w.call(tt::text("/dev/full"));
    EXPECT_EQ(takeError(), fn + "write /dev/full: no space left on device");
  }
  // An existing file is truncated.
  bt::spill(at("old.png"), std::string(100000, 'x'));
  tolvo_bild_schreibe_png(id, tt::text(at("old.png")), 1, 1);
  EXPECT_LT(bt::slurp(at("old.png")).size(), 1000u);
  EXPECT_EQ(takeError(), "");
}

// Past the file size limit (ulimit -f) every image writer fails with "file too large" instead
// of ending the program with SIGXFSZ.
TEST_F(BildSchreibe, WritingPastTheFileSizeLimitIsTheCallsError) {
  bt::Pixels noisy;
  noisy.w = noisy.h = 512;
  uint64_t seed = 1;
  // A shift-and-xor sequence seeded with 1 fills 512x512 pixels with noise, so each encoded file
  // must pass the 64 KiB limit.
  for (int i = 0; i < 512 * 512; ++i) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    noisy.rgba.insert(noisy.rgba.end(),
                      {uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 255});
  }
  int64_t id = bt::imageOf(noisy);
  struct {
    const char *fn;
    std::function<void(uintptr_t)> call;
  } writers[] = {
      {"schreibe_png", [id](uintptr_t p) { tolvo_bild_schreibe_png(id, p, 1, 1); }},
      {"schreibe_jpeg", [id](uintptr_t p) { tolvo_bild_schreibe_jpeg(id, p, 95, 1, 1); }},
      {"schreibe_gif", [id](uintptr_t p) { tolvo_bild_schreibe_gif(id, p, 1, 1); }},
      {"schreibe_bmp", [id](uintptr_t p) { tolvo_bild_schreibe_bmp(id, p, 1, 1); }},
      {"schreibe_tiff", [id](uintptr_t p) { tolvo_bild_schreibe_tiff(id, p, 1, 1); }},
  };
  for (auto &w : writers) {
    uintptr_t path = tt::text(at("gross"));
    // Each writer runs in a child with a 512 MiB cap, so the file-size limit applies only there.
    // The child returns its error text, or "no limit" if setrlimit failed, which fails the
    // comparison.
    std::string got = tt::inCappedChild(size_t{512} << 20, 30000, [&] {
      // The soft and hard limits are both 64 KiB.
      struct rlimit small = {64 << 10, 64 << 10};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
      w.call(path);
      return takeError();
    });
    EXPECT_EQ(got, std::string("bild.") + w.fn + ": write " + at("gross") + ": file too large");
  }
}
