// Text measurement: sizes of texts in the baked fonts, with no window open.
#include <gtest/gtest.h>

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
