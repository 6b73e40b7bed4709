// The image registry and the pixel, block, buffer and compositing operations.
// Covers media/bild.cpp.
#include "bildtest.h"

#include <gc.h>

using tt::takeError;

namespace {

// Resolves a list handle with lookupList and reads every item as a Ganz integer, keeping the
// list's order.
std::vector<int64_t> ganzItems(uintptr_t list) {
  std::vector<int64_t> out;
  for (const TypedItem &it : lookupList(list)) out.push_back(it.asGanz());
  return out;
}

// Reads a single pixel as a 1x1 block and returns its four stored channels r, g, b, a. The last
// two arguments of every module call are the line and column that a raised error reports, as
// SizesMustBePositive checks.
std::vector<int64_t> pixel(int64_t id, int64_t x, int64_t y) {
  return ganzItems(tolvo_bild_hole_pixel(id, x, y, 1, 1));
}

}  // namespace

TEST(BildRegistry, IdsCountUpAndNameTheirImages) {
  // Id 0 never names an image.
  EXPECT_EQ(bildGet(0), nullptr);
  int64_t a = tolvo_bild_neu(3, 2, 1, 1);
  int64_t b = tolvo_bild_neu(1, 1, 1, 1);
  ASSERT_GE(a, 1);
  // Each successful neu takes the next id, so b follows a directly, and b + 1 names nothing until
  // another image is made.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(bildGet(b + 1), nullptr);
  EXPECT_EQ(tolvo_bild_breite(a, 1, 1), 3);
  EXPECT_EQ(tolvo_bild_höhe(a, 1, 1), 2);
  // A failed load takes no id.
  tolvo_bild_lade(tt::text("/nonexistent/x.png"), 1, 1);
  // Clears the load's error so that the check on the next image starts clean.
  takeError();
  // The next image still gets b + 1, which shows the failed load took no id; the empty error shows
  // neu itself raised nothing.
  EXPECT_EQ(tolvo_bild_neu(1, 1, 1, 1), b + 1);
  EXPECT_EQ(takeError(), "");
}

TEST(BildRegistry, SizesMustBePositive) {
  struct {
    int64_t w, h;
    const char *msg;
  } cases[] = {{0, 5, "bild.neu: Breite und Höhe müssen positiv sein, bekam 0x5"},
               {-1, 5, "bild.neu: Breite und Höhe müssen positiv sein, bekam -1x5"},
               {5, 0, "bild.neu: Breite und Höhe müssen positiv sein, bekam 5x0"}};
  for (auto &c : cases) {
    EXPECT_EQ(tolvo_bild_neu(c.w, c.h, 3, 4), 0);
    ASSERT_EQ(tolvo_thrown_active_load(), 1);
    auto *f = reinterpret_cast<const tolvoFehlerObj *>(tolvo_thrown_handle_load());
    EXPECT_EQ(f->line, 3);
    EXPECT_EQ(f->col, 4);
    EXPECT_EQ(takeError(), c.msg);
  }
  // A fresh image is transparent black, with all four channels at zero.
  int64_t id = tolvo_bild_neu(1, 1, 1, 1);
  EXPECT_EQ(pixel(id, 0, 0), (std::vector<int64_t>{0, 0, 0, 0}));
}

TEST(BildRegistry, TooLargeMakesNoImage) {
  int64_t before = tolvo_bild_neu(1, 1, 1, 1);
  // Byte count overflows; representable but more than memory holds.
  for (auto [w, h] : {std::pair<int64_t, int64_t>{INT64_MAX, 2},
                      {int64_t{1} << 62, 1},
                      {int64_t{1} << 30, int64_t{1} << 30}}) {
    EXPECT_EQ(tolvo_bild_neu(w, h, 1, 1), 0) << w << "x" << h;
    EXPECT_EQ(takeError(), "");
  }
  EXPECT_EQ(tolvo_bild_neu(1, 1, 1, 1), before + 1);
}

TEST(BildRegistry, UnknownIdsRaiseWithTheShortName) {
  int64_t id = tolvo_bild_neu(2, 2, 1, 1);
  struct {
    // Each case pairs a call with the exact message it must raise, which names the function by its
    // short name after "bild.".
    std::function<void()> call;
    const char *msg;
  } cases[] = {
      {[] { tolvo_bild_breite(999, 1, 1); }, "bild.breite: kein Bild mit Handle 999"},
      {[] { tolvo_bild_höhe(-1, 1, 1); }, "bild.höhe: kein Bild mit Handle -1"},
      // The id is resolved before the colour is checked.
      {[] { tolvo_bild_setze_pixel(0, 0, 0, 300, 0, 0, 1, 1); },
       "bild.setze_pixel: kein Bild mit Handle 0"},
      {[] { tolvo_bild_setze_block(999, 0, 0, 1, 1, 0, 0, 0, 1, 1); },
       "bild.setze_block: kein Bild mit Handle 999"},
      {[] { tolvo_bild_setze_puffer(999, 0, 1, 1); },
       "bild.setze_puffer: kein Bild mit Handle 999"},
      {[] { tolvo_bild_hole_pixel(999, 0, 0, 1, 1); }, "bild.hole_pixel: kein Bild mit Handle 999"},
      {[] { tolvo_bild_hole_puffer(999, 1, 1); }, "bild.hole_puffer: kein Bild mit Handle 999"},
      // The target before the source.
      {[] { tolvo_bild_zeichne_auf(998, 999, 0, 0, 1, 1); },
       "bild.zeichne_auf: kein Bild mit Handle 998"},
      {[id] { tolvo_bild_zeichne_auf(id, 999, 0, 0, 1, 1); },
       "bild.zeichne_auf: kein Bild mit Handle 999"},
      {[] { tolvo_bild_schreibe_png(999, tt::text("/nonexistent/a.png"), 1, 1); },
       "bild.schreibe_png: kein Bild mit Handle 999"},
      {[] { tolvo_bild_schreibe_jpeg(999, tt::text("x"), 0, 1, 1); },
       "bild.schreibe_jpeg: kein Bild mit Handle 999"},
      {[] { tolvo_bild_schreibe_gif(999, tt::text("x"), 1, 1); },
       "bild.schreibe_gif: kein Bild mit Handle 999"},
      {[] { tolvo_bild_schreibe_bmp(999, tt::text("x"), 1, 1); },
       "bild.schreibe_bmp: kein Bild mit Handle 999"},
      {[] { tolvo_bild_schreibe_tiff(999, tt::text("x"), 1, 1); },
       "bild.schreibe_tiff: kein Bild mit Handle 999"},
  };
  // takeError both returns and clears the error, so each case is checked on its own.
  for (auto &c : cases) {
    c.call();
    EXPECT_EQ(takeError(), c.msg);
  }
}

TEST(BildPixel, SetAndGet) {
  int64_t id = tolvo_bild_neu(4, 3, 1, 1);
  // setze_pixel returns 0 on success, and the pixel reads back opaque with alpha 255.
  EXPECT_EQ(tolvo_bild_setze_pixel(id, 3, 2, 10, 20, 30, 1, 1), 0);
  EXPECT_EQ(pixel(id, 3, 2), (std::vector<int64_t>{10, 20, 30, 255}));
  // hole_pixel builds its list as a list of kind Ganz.
  EXPECT_EQ(listKind(tolvo_bild_hole_pixel(id, 3, 2, 1, 1)), uint32_t{listElemGanz});
  // Outside: nothing happens and nothing is raised.
  for (auto [x, y] :
       {std::pair<int64_t, int64_t>{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT64_MIN, INT64_MAX}})
    tolvo_bild_setze_pixel(id, x, y, 1, 2, 3, 1, 1);
  // Coordinates outside the image, including INT64 extremes, are dropped without any error.
  EXPECT_EQ(takeError(), "");
  // Only (3,2) was written, and its bytes 10, 20, 30, 255 are all nonzero. Exactly 4 nonzero bytes
  // out of 48 proves that none of the outside writes touched memory.
  int nonzero = 0;
  for (uint8_t b : bt::stored(id)) nonzero += b != 0;
  EXPECT_EQ(nonzero, 4);
}

TEST(BildPixel, ColourComponentsAreCheckedInOrder) {
  int64_t id = tolvo_bild_neu(2, 2, 1, 1);
  struct {
    int64_t r, g, b;
    const char *msg;
  } cases[] = {{0, 256, 0, "bild.setze_pixel: Farbwert 256 außerhalb 0-255"},
               {300, -1, 0, "bild.setze_pixel: Farbwert 300 außerhalb 0-255"},
               {0, -1, 999, "bild.setze_pixel: Farbwert -1 außerhalb 0-255"},
               {0, 0, 256, "bild.setze_pixel: Farbwert 256 außerhalb 0-255"}};
  for (auto &c : cases) {
    tolvo_bild_setze_pixel(id, 0, 0, c.r, c.g, c.b, 1, 1);
    EXPECT_EQ(takeError(), c.msg);
  }
  // The range is checked even for a point outside the image.
  tolvo_bild_setze_pixel(id, -5, -5, 0, 0, 256, 1, 1);
  EXPECT_EQ(takeError(), "bild.setze_pixel: Farbwert 256 außerhalb 0-255");
  // setze_block checks its colour in the same way.
  tolvo_bild_setze_block(id, 0, 0, 1, 1, 0, 0, -2, 1, 1);
  EXPECT_EQ(takeError(), "bild.setze_block: Farbwert -2 außerhalb 0-255");
  // None of the failed calls wrote anything, so all 2x2x4 = 16 bytes are still zero.
  EXPECT_EQ(bt::stored(id), std::vector<uint8_t>(16, 0));
}

TEST(BildPixel, OutsidePointRaisesOnRead) {
  int64_t id = tolvo_bild_neu(3, 2, 1, 1);
  // Unlike writing, reading outside the image raises. Valid x is 0..2, so x = 3 is out, and the
  // call returns list handle 0.
  EXPECT_EQ(tolvo_bild_hole_pixel(id, 3, 0, 1, 1), 0u);
  EXPECT_EQ(takeError(), "bild.hole_pixel: Punkt (3,0) außerhalb 3x2");
  tolvo_bild_hole_pixel(id, -1, -7, 1, 1);
  EXPECT_EQ(takeError(), "bild.hole_pixel: Punkt (-1,-7) außerhalb 3x2");
}

TEST(BildBlock, ClipsToTheImage) {
  int64_t id = tolvo_bild_neu(10, 10, 1, 1);
  // The block starts at -10 and spans 15, so it covers -10..4 on each axis. Clipping leaves 0..4
  // opaque and everything else untouched.
  tolvo_bild_setze_block(id, -10, -10, 15, 15, 1, 2, 3, 1, 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(pixel(id, x, y)[3], x < 5 && y < 5 ? 255 : 0) << x << "," << y;
  // A huge block fills the image and returns.
  tolvo_bild_setze_block(id, 0, 0, 1000000000000, 1000000000000, 9, 9, 9, 1, 1);
  EXPECT_EQ(pixel(id, 9, 9), (std::vector<int64_t>{9, 9, 9, 255}));
  // Empty or far-away blocks, and spans whose end does not fit in 64 bits.
  int64_t id2 = tolvo_bild_neu(4, 4, 1, 1);
  struct {
    int64_t x, y, w, h;
  } none[] = {{0, 0, 0, 5},
              {0, 0, 5, -1},
              {4, 0, 3, 3},
              {-3, 0, 3, 3},
              {INT64_MAX - 1, 0, INT64_MAX, 1},
              {INT64_MIN, INT64_MIN, 5, 5}};
  for (auto &c : none) tolvo_bild_setze_block(id2, c.x, c.y, c.w, c.h, 7, 7, 7, 1, 1);
  EXPECT_EQ(bt::stored(id2), std::vector<uint8_t>(64, 0));
  // INT64_MIN + 1 plus INT64_MAX is exactly 0, so the span ends at column 0 and covers no pixel.
  tolvo_bild_setze_block(id2, INT64_MIN + 1, 1, INT64_MAX, 2, 7, 7, 7, 1, 1);  // ends at 0
  EXPECT_EQ(bt::stored(id2), std::vector<uint8_t>(64, 0));
  // A 2x2 block at (1,1) covers 1..2 on both axes, so (2,2) is set while (3,3) and (0,1) stay
  // untouched.
  tolvo_bild_setze_block(id2, 1, 1, 2, 2, 7, 7, 7, 1, 1);
  EXPECT_EQ(pixel(id2, 2, 2)[0], 7);
  EXPECT_EQ(pixel(id2, 3, 3)[0], 0);
  EXPECT_EQ(pixel(id2, 0, 1)[0], 0);
  EXPECT_EQ(takeError(), "");
}

TEST(BildBuffer, SetFromIntegers) {
  int64_t id = tolvo_bild_neu(2, 1, 1, 1);
  // Each integer is read as 0xRRGGBB and only its low 24 bits are used. For 0x1FF8000 the top 0x01
  // is dropped, giving r 0xFF, g 0x80, b 0x00. Each written pixel becomes opaque.
  tolvo_bild_setze_puffer(id, bt::ganzList({0x1FF8000, 0x0000FF}), 1, 1);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(pixel(id, 0, 0), (std::vector<int64_t>{0xFF, 0x80, 0x00, 255}));
  EXPECT_EQ(pixel(id, 1, 0), (std::vector<int64_t>{0, 0, 0xFF, 255}));
  // A list of boxed Ganz values counts the same; row order with index y * width + x.
  int64_t id2 = tolvo_bild_neu(2, 2, 1, 1);
  // The boxed values wait in malloc memory, which the collector does not see, until the list
  // holds them.
  GC_disable();
  std::vector<TypedItem> boxed;
  // -1 has all 24 low bits set, so (1,1) turns white. Entry 2, 0x030303, is index y * 2 + x = 2
  // and lands at (0,1).
  for (int64_t v : {0x010101, 0x020202, 0x030303, -1})
    boxed.push_back(TypedItem::handle(bt::boxedGanz(v)));
  uintptr_t boxedList = registerList(boxed);
  GC_enable();
  tolvo_bild_setze_puffer(id2, boxedList, 1, 1);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(pixel(id2, 0, 1)[0], 3);
  EXPECT_EQ(pixel(id2, 1, 1), (std::vector<int64_t>{255, 255, 255, 255}));
}

TEST(BildBuffer, WrongLengthOrEntries) {
  int64_t id = tolvo_bild_neu(10, 10, 1, 1);
  // The length must equal width times height. 99 entries for a 10x10 image raise an error.
  tolvo_bild_setze_puffer(id, bt::ganzList(std::vector<int64_t>(99, 0xFFFFFF)), 1, 1);
  EXPECT_EQ(takeError(),
            "bild.setze_puffer: die Liste hat 99 Einträge, das Bild braucht 100 (10x10)");
  // List handle 0 counts as a list with 0 entries.
  tolvo_bild_setze_puffer(id, 0, 1, 1);
  EXPECT_EQ(takeError(),
            "bild.setze_puffer: die Liste hat 0 Einträge, das Bild braucht 100 (10x10)");
  // Neither wrong length wrote anything, so all 400 bytes are still zero.
  EXPECT_EQ(bt::stored(id), std::vector<uint8_t>(400, 0));
  // Entry 5 is a text: entries 0 to 4 are written, the rest is left.
  GC_disable();  // as above: until the list holds them
  std::vector<TypedItem> items;
  for (int i = 0; i < 100; ++i)
    items.push_back(TypedItem::handle(i == 5 ? tt::text("rot") : bt::boxedGanz(0x112233)));
  uintptr_t itemList = registerList(items);
  GC_enable();
  // Entries are written in order until the first entry that is not a Ganz value. Index 5 is (5,0)
  // in row order, so (4,0) is set and (5,0) and (6,0) stay transparent.
  tolvo_bild_setze_puffer(id, itemList, 1, 1);
  EXPECT_EQ(takeError(), "bild.setze_puffer: Eintrag 5 ist keine Ganz-Zahl");
  EXPECT_EQ(pixel(id, 4, 0), (std::vector<int64_t>{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ(pixel(id, 5, 0)[3], 0);
  EXPECT_EQ(pixel(id, 6, 0)[3], 0);
  // Doubles and null handles are not Ganz values.
  int64_t one = tolvo_bild_neu(1, 1, 1, 1);
  // A komma double and a handle of 0 are both rejected as entry 0.
  TypedItem komma = TypedItem::komma(1.0), nul = TypedItem::handle(0);
  tolvo_bild_setze_puffer(one, registerList(&komma, 1), 1, 1);
  EXPECT_EQ(takeError(), "bild.setze_puffer: Eintrag 0 ist keine Ganz-Zahl");
  tolvo_bild_setze_puffer(one, registerList(&nul, 1), 1, 1);
  EXPECT_EQ(takeError(), "bild.setze_puffer: Eintrag 0 ist keine Ganz-Zahl");
}

TEST(BildBuffer, GetGivesStoredBytes) {
  int64_t id = tolvo_bild_neu(1, 1, 1, 1);
  tolvo_bild_setze_pixel(id, 0, 0, 255, 255, 255, 1, 1);
  // hole_puffer packs each pixel's four stored bytes with r in the top byte and a in the bottom,
  // so opaque white gives 0xFFFFFFFF = 4294967295.
  EXPECT_EQ(ganzItems(tolvo_bild_hole_puffer(id, 1, 1)), (std::vector<int64_t>{4294967295}));
  int64_t id2 = tolvo_bild_neu(3, 2, 1, 1);
  // The bytes are written straight into pix at offset (y * w + x) * 4 + channel, here (1 * 3 + 2)
  // * 4 = 20 for (2,1).
  bildGet(id2)->pix[(1 * 3 + 2) * 4 + 0] = 0x80;  // premultiplied half red at (2, 1)
  bildGet(id2)->pix[(1 * 3 + 2) * 4 + 3] = 0x80;
  std::vector<int64_t> want(6, 0);
  // The buffer reports the stored premultiplied bytes as they are: 0x80, 0, 0, 0x80 packs to
  // 0x80000080 at index 1 * 3 + 2 = 5.
  want[5] = 0x80000080;
  uintptr_t l = tolvo_bild_hole_puffer(id2, 1, 1);
  EXPECT_EQ(listKind(l), uint32_t{listElemGanz});
  EXPECT_EQ(ganzItems(l), want);
}

TEST(BildCompose, OverRuleWithClipping) {
  int64_t dst = tolvo_bild_neu(4, 4, 1, 1);
  // The target starts as opaque white, so each result below follows out = src + dst * (255 - src
  // alpha) / 255.
  tolvo_bild_setze_block(dst, 0, 0, 4, 4, 255, 255, 255, 1, 1);
  int64_t src = tolvo_bild_neu(2, 2, 1, 1);
  BildImage *s = bildGet(src);
  // In row order the source pixels are: (0,0) opaque colour, (1,0) half red, (0,1) clear, (1,1)
  // quarter green.
  const uint8_t px[4][4] = {{10, 20, 30, 255}, {128, 0, 0, 128}, {0, 0, 0, 0}, {0, 64, 0, 64}};
  std::memcpy(s->pix, px, 16);
  // At offset (3,-1) the source's top row falls at y = -1 and its right column at x = 4. Only
  // (0,1) lands, and since it is clear the white stays.
  tolvo_bild_zeichne_auf(dst, src, 3, -1, 1,
                         1);  // only the source's bottom-left pixel lands, at (3, 0)
  EXPECT_EQ(pixel(dst, 3, 0), (std::vector<int64_t>{255, 255, 255, 255}));
  tolvo_bild_zeichne_auf(dst, src, 1, 1, 1, 1);
  EXPECT_EQ(pixel(dst, 1, 1), (std::vector<int64_t>{10, 20, 30, 255}));
  // Half red over white: r = 128 + 255 * 127 / 255 = 255, and g = b = 0 + 127 = 127.
  EXPECT_EQ(pixel(dst, 2, 1), (std::vector<int64_t>{255, 127, 127, 255}));
  EXPECT_EQ(pixel(dst, 1, 2), (std::vector<int64_t>{255, 255, 255, 255}));
  // Quarter green has alpha 64: r = b = 255 * 191 / 255 = 191, and g = 64 + 191 = 255.
  EXPECT_EQ(pixel(dst, 2, 2), (std::vector<int64_t>{191, 255, 191, 255}));
  // Over a transparent target the premultiplied source comes through unchanged.
  int64_t clear = tolvo_bild_neu(2, 2, 1, 1);
  // Over a target whose bytes are all zero the dst term vanishes, so the stored bytes equal the
  // source's.
  tolvo_bild_zeichne_auf(clear, src, 0, 0, 1, 1);
  EXPECT_EQ(bt::stored(clear), bt::stored(src));
  // Entirely outside: nothing.
  int64_t before = tolvo_bild_neu(2, 2, 1, 1);
  // Offset (2,0) puts the whole source to the right of a 2-wide target. The INT64 offsets must not
  // wrap around into the image.
  tolvo_bild_zeichne_auf(before, src, 2, 0, 1, 1);
  tolvo_bild_zeichne_auf(before, src, INT64_MIN, INT64_MAX, 1, 1);
  EXPECT_EQ(bt::stored(before), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(takeError(), "");
}

TEST(BildCompose, OntoItselfReadsTheOldPixels) {
  // Drawing an image onto itself must read each source pixel as it was before the call. This is
  // checked for every shift direction, so that an overlapping row or column is not read after it
  // has been overwritten.
  for (auto [dx, dy] :
       {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {2, -1}}) {
    int64_t id = tolvo_bild_neu(4, 3, 1, 1);
    // Pixel i gets red i * 10, unique from 0 to 110, and is opaque.
    for (int i = 0; i < 12; ++i) tolvo_bild_setze_pixel(id, i % 4, i / 4, i * 10, 0, 0, 1, 1);
    std::vector<uint8_t> old = bt::stored(id);
    tolvo_bild_zeichne_auf(id, id, dx, dy, 1, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        // Where the shifted copy covers (x,y) the result is the old opaque pixel at (x - dx, y -
        // dy), which replaces the target. Elsewhere the old pixel stays.
        int sx = x - dx, sy = y - dy;
        bool in = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
        int want = in ? old[(sy * 4 + sx) * 4] : old[(y * 4 + x) * 4];
        EXPECT_EQ(pixel(id, x, y)[0], want) << dx << "," << dy << " at " << x << "," << y;
      }
  }
}
