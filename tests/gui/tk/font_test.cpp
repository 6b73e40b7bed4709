// Text measurement and glyphs: sizes of texts in the baked fonts, with no window open.
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/tk/font.h"
#include "gui/tk/tk.h"

TEST(GuiToolkit, TextMeasurementWorksWithoutAWindow) {
  tk::Vec empty = tk::textSize("", 14);
  EXPECT_EQ(empty.x, 0);
  EXPECT_EQ(empty.y, 14);
  tk::Vec a = tk::textSize("Punkte: 120", 14);
  tk::Vec b = tk::textSize("Punkte: 120 Punkte: 120", 14);
  EXPECT_GT(a.x, 40);
  EXPECT_LT(a.x, 120);
  EXPECT_NEAR(b.x, 2 * a.x + tk::textSize(" ", 14).x, 0.5);
  // Larger sizes measure wider, and the baked ranges cover the game's symbols.
  EXPECT_GT(tk::textSize("Punkte: 120", 32).x, 2 * a.x);
  EXPECT_GT(tk::textSize("▲▼—…·→", 16).x, 6 * 4);
  EXPECT_GT(tk::textSize("W", 14, tk::TextStyle::bold).x, 0);
}

// Every face draws the letters of every script an installed font has, once a text asks for
// them: a face that lacks a script (Arabic in the oblique face, Hebrew in the mono one) takes
// it from the regular face, CJK from the fallback font.
TEST(GuiToolkit, EveryFaceHasTheLettersOfEveryInstalledScript) {
  struct {
    const char *text;
    unsigned code;
  } letters[] = {{"Ω", 0x03A9}, {"Ж", 0x0416}, {"你", 0x4F60}, {"م", 0x0645}, {"ש", 0x05E9}};
  struct {
    tk::TextStyle style;
    float size;
  } faces[] = {{tk::TextStyle::regular, 14},
               {tk::TextStyle::regular, 64},
               {tk::TextStyle::bold, 32},
               {tk::TextStyle::italic, 14},
               {tk::TextStyle::mono, 14}};
  for (auto &l : letters) tk::noteGlyphs(l.text);
  for (auto &f : faces) {
    ImFont *font = tk::fontFor(f.size, f.style).font;
    for (auto &l : letters) {
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(l.code)), nullptr)
          << l.text << " in face " << static_cast<int>(f.style) << " at " << f.size;
    }
  }
}
