// Run-length encoded BMP files written byte by byte: every escape of both encodings, pixels a
// stream skips or never reaches, and damaged streams, which are refused without reading past
// the file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bildtest.h"

using tt::takeError;

namespace {

constexpr uint32_t rle8 = 1, rle4 = 2;

// Palette entry k as the file stores it (blue, green, red, spare) and as a loaded pixel.
std::array<uint8_t, 4> colour(int k) {
  return {static_cast<uint8_t>(17 * k), static_cast<uint8_t>(255 - 17 * k),
          static_cast<uint8_t>(k * 53), 255};
}

void le(std::string &s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A BMP file with a 40-byte header, 16 palette entries and the given pixel bytes.
std::string bmpFile(uint32_t comp, int bpp, int32_t w, int32_t h,
                    const std::vector<uint8_t> &stream) {
  std::string s = "BM";
  uint32_t off = 14 + 40 + 16 * 4;
  le(s, off + static_cast<uint32_t>(stream.size()), 4);
  le(s, 0, 4);
  le(s, off, 4);
  le(s, 40, 4);
  le(s, static_cast<uint32_t>(w), 4);
  le(s, static_cast<uint32_t>(h), 4);
  le(s, 1, 2);
  le(s, static_cast<uint32_t>(bpp), 2);
  le(s, comp, 4);
  le(s, static_cast<uint32_t>(stream.size()), 4);
  le(s, 2835, 4);
  le(s, 2835, 4);
  le(s, 16, 4);  // colours used: indices from 16 on are not in the palette
  le(s, 0, 4);
  for (int k = 0; k < 16; ++k) {
    auto c = colour(k);
    s += static_cast<char>(c[2]), s += static_cast<char>(c[1]), s += static_cast<char>(c[0]),
        s += '\0';
  }
  s.append(stream.begin(), stream.end());
  return s;
}

// The pixels a picture of rows top to bottom stands for: '.' transparent black, a hex digit
// that palette entry.
std::vector<uint8_t> picture(const std::vector<std::string> &rows) {
  std::vector<uint8_t> v;
  for (const std::string &r : rows)
    for (char ch : r) {
      if (ch == '.') {
        v.insert(v.end(), {0, 0, 0, 0});
      } else {
        auto c = colour(std::stoi(std::string(1, ch), nullptr, 16));
        v.insert(v.end(), c.begin(), c.end());
      }
    }
  return v;
}

class BmpRle : public ::testing::Test {
 protected:
  std::string dir = bt::scratch();
  ~BmpRle() override { bt::sh("rm -rf '" + dir + "'"); }
  int64_t load(const std::string &bytes) {
    bt::spill(dir + "/f.bmp", bytes);
    return tolvo_bild_lade(tt::text(dir + "/f.bmp"), 1, 1);
  }
};

const std::string prefix = "bild.lade: unbekanntes oder beschädigtes Bildformat: ";

}  // namespace

TEST_F(BmpRle, EveryEscapeOfBothEncodings) {
  struct Case {
    const char *what;
    uint32_t comp;
    int w, h;
    std::vector<uint8_t> stream;
    std::vector<std::string> rows;  // top to bottom
  } cases[] = {
      {"runs and line ends",
       rle8,
       4,
       3,
       {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 1, 4, 3, 5, 0, 1},
       {"4555", "2233", "1111"}},
      {"absolute runs, odd one padded",
       rle8,
       4,
       3,
       {0, 3, 1, 2, 3, 0xee, 1, 4, 0, 0, 0, 4, 5, 6, 7, 8, 0, 0, 0, 1},
       {"....", "5678", "1234"}},
      {"short rows", rle8, 4, 3, {1, 1, 0, 0, 2, 2, 0, 0, 0, 1}, {"....", "22..", "1..."}},
      {"delta", rle8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 0, 1, 3, 0, 1}, {"3...", "...2", "1..."}},
      {"delta over rows", rle8, 4, 3, {0, 2, 1, 2, 1, 3, 0, 1}, {".3..", "....", "...."}},
      {"delta to the end of a row",
       rle8,
       4,
       2,
       {1, 1, 0, 2, 3, 0, 0, 0, 1, 2, 0, 1},
       {"2...", "1..."}},
      {"end of bitmap inside a row", rle8, 4, 3, {2, 9, 0, 1, 7, 7}, {"....", "....", "99.."}},
      {"no end mark after the last row", rle8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0}, {"22", "11"}},
      {"nibble runs", rle4, 5, 2, {5, 0x12, 0, 0, 3, 0x34, 0, 1}, {"343..", "12121"}},
      {"nibble absolute runs",
       rle4,
       7,
       2,
       {0, 5, 0xab, 0xcd, 0xe0, 0xee, 0, 0, 0, 3, 0x12, 0x30, 0, 4, 0x45, 0x67, 0, 1},
       {"1234567", "abcde.."}},
      {"nibble delta", rle4, 5, 2, {0, 2, 4, 1, 1, 0xf0, 0, 1}, {"....f", "....."}},
      {"whole row of one nibble", rle4, 3, 1, {3, 0x77, 0, 1}, {"777"}},
      // Rows are padded to 32 bits, and some writers encode the padding too: it is dropped.
      {"runs into a row's padding",
       rle8,
       3,
       2,
       {4, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
       {"123", "111"}},
      {"nibble runs into a row's padding",
       rle4,
       3,
       2,
       {8, 0x12, 0, 0, 2, 0x33, 0, 6, 0x45, 0x67, 0x89, 0, 0, 1},
       {"334", "121"}},
  };
  for (const Case &c : cases) {
    int64_t id = load(bmpFile(c.comp, c.comp == rle8 ? 8 : 4, c.w, c.h, c.stream));
    ASSERT_EQ(takeError(), "") << c.what;
    ASSERT_NE(id, 0) << c.what;
    EXPECT_EQ(tolvo_bild_breite(id, 1, 1), c.w) << c.what;
    EXPECT_EQ(tolvo_bild_höhe(id, 1, 1), c.h) << c.what;
    EXPECT_EQ(bt::stored(id), picture(c.rows)) << c.what;
  }
}

TEST_F(BmpRle, DamagedStreamsAreRefused) {
  struct Case {
    const char *what;
    uint32_t comp;
    int bpp, w, h;
    std::vector<uint8_t> stream;
    const char *message;
  } cases[] = {
      {"run past a row", rle8, 8, 4, 3, {5, 1, 0, 1}, "RLE run goes past the end of a row"},
      {"run past a row after pixels",
       rle8,
       8,
       4,
       3,
       {3, 1, 2, 1, 0, 1},
       "RLE run goes past the end of a row"},
      {"run past a row's padding",
       rle8,
       8,
       3,
       3,
       {5, 1, 0, 1},
       "RLE run goes past the end of a row"},
      {"nibble run past a row's padding",
       rle4,
       4,
       4,
       3,
       {9, 0x11, 0, 1},
       "RLE run goes past the end of a row"},
      {"absolute run past a row",
       rle8,
       8,
       4,
       3,
       {0, 5, 1, 1, 1, 1, 1, 0, 0, 1},
       "RLE run goes past the end of a row"},
      {"nibble absolute run past a row",
       rle4,
       4,
       4,
       3,
       {0, 9, 0x11, 0x11, 0x11, 0x11, 0x10, 0, 0, 1},
       "RLE run goes past the end of a row"},
      {"delta past a row", rle8, 8, 4, 3, {0, 2, 5, 0, 0, 1}, "RLE run goes past the end of a row"},
      {"delta past the last row",
       rle8,
       8,
       4,
       3,
       {0, 2, 0, 4, 0, 1},
       "RLE run goes past the last row"},
      {"delta beside the last row",
       rle8,
       8,
       4,
       3,
       {0, 2, 1, 3, 0, 1},
       "RLE run goes past the last row"},
      {"run above the last row",
       rle8,
       8,
       4,
       3,
       {0, 2, 0, 3, 1, 1, 0, 1},
       "RLE run goes past the last row"},
      {"absolute run above the last row",
       rle8,
       8,
       2,
       1,
       {0, 0, 0, 3, 1, 1, 1, 0, 0, 1},
       "RLE run goes past the last row"},
      {"line end above the last row",
       rle8,
       8,
       4,
       2,
       {0, 0, 0, 0, 0, 0, 0, 1},
       "RLE run goes past the last row"},
      {"no data", rle8, 8, 4, 3, {}, "RLE data ends early"},
      {"ends after a run", rle8, 8, 4, 3, {4, 1}, "RLE data ends early"},
      {"ends after a line end", rle4, 4, 4, 3, {4, 0x11, 0, 0}, "RLE data ends early"},
      {"ends in a pair", rle8, 8, 4, 3, {4, 1, 0}, "RLE data ends early"},
      {"ends in a delta", rle8, 8, 4, 3, {0, 2, 1}, "RLE data ends early"},
      {"ends in an absolute run", rle8, 8, 4, 3, {0, 4, 1, 2}, "RLE data ends early"},
      {"ends before the padding", rle8, 8, 4, 3, {0, 3, 1, 2, 3}, "RLE data ends early"},
      {"ends in a nibble absolute run", rle4, 4, 4, 3, {0, 4, 0x12}, "RLE data ends early"},
      {"index outside the palette", rle8, 8, 4, 3, {1, 16, 0, 1}, "invalid palette index"},
      {"absolute index outside the palette",
       rle8,
       8,
       4,
       3,
       {0, 3, 1, 200, 1, 0, 0, 1},
       "invalid palette index"},
      {"top-down", rle8, 8, 4, -3, {4, 1, 0, 1}, "an RLE bitmap cannot be top-down"},
      {"8-bit encoding of 4-bit pixels",
       rle8,
       4,
       4,
       3,
       {4, 1, 0, 1},
       "RLE8 needs 8 bits per pixel"},
      {"4-bit encoding of 8-bit pixels",
       rle4,
       8,
       4,
       3,
       {4, 1, 0, 1},
       "RLE4 needs 4 bits per pixel"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(load(bmpFile(c.comp, c.bpp, c.w, c.h, c.stream)), 0) << c.what;
    EXPECT_EQ(takeError(), prefix + "bmp: " + c.message) << c.what;
  }
  // Pixel data that would begin after the end of the file.
  std::string f = bmpFile(rle8, 8, 4, 3, {});
  f[10] = static_cast<char>(0xff);
  EXPECT_EQ(load(f), 0);
  EXPECT_EQ(takeError(), prefix + "bmp: unexpected end of file");
}

TEST(BmpRleBounds, CutStreamsNeverReadPastTheirEnd) {
  // Every prefix of a file using every escape ends right before a page the process may not
  // read: a reader that looked one byte too far would crash here.
  std::string whole = bmpFile(rle8, 8, 6, 4, {3, 1, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2,
                                              1, 1, 5, 0, 0, 0, 4, 9, 8, 7, 6, 0, 1});
  std::string nibbles =
      bmpFile(rle4, 4, 6, 4, {3, 0x12, 0, 3, 0x45, 0x60, 0,    0,    0,    2, 2, 1,
                              1, 0x50, 0, 0, 0,    5,    0x98, 0x76, 0x50, 0, 0, 1});
  long page = sysconf(_SC_PAGESIZE);
  auto *area = static_cast<uint8_t *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  for (const std::string &file : {whole, nibbles}) {
    for (size_t n = 14; n <= file.size(); ++n) {
      uint8_t *start = area + page - n;
      std::memcpy(start, file.data(), n);
      BildDecoded d;
      std::string err;
      bool ok = bildDecodeBmp(start, n, &d, &err);
      if (n == file.size()) {
        EXPECT_TRUE(ok) << err;
      } else {
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(err.rfind("bmp: ", 0), 0u) << err;
      }
      std::free(d.pix);
    }
  }
  munmap(area, 2 * page);
}

TEST_F(BmpRle, FilesOfAnotherWriterLoadPixelExact) {
  // ImageMagick writes 8-bit palette pictures run-length encoded when asked.
  std::string out = dir + "/tool.bmp";
  ASSERT_TRUE(bt::sh(
      "convert -size 37x9 gradient:red-blue -colors 40 -type palette -compress RLE 'BMP3:" + out +
      "'"));
  std::string bytes = bt::slurp(out);
  ASSERT_GE(bytes.size(), 34u);
  ASSERT_EQ(static_cast<uint32_t>(bytes[30]), rle8);
  int64_t id = tolvo_bild_lade(tt::text(out), 1, 1);
  ASSERT_EQ(takeError(), "");
  bt::Pixels want = bt::readWithTool(out, 37, 9);
  ASSERT_EQ(want.rgba.size(), size_t{37} * 9 * 4);
  EXPECT_EQ(bt::stored(id), want.rgba);
}
