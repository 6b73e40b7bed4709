// Theme name, colour overrides by role and colour texts.
// Covers gui/thema.cpp and gui/tk/theme.cpp.
#include <gtest/gtest.h>

#include "model_util.h"
#include "testutil.h"

using tt::text;

namespace {
// Before and after each test, the fixture clears the overrides and sets the theme back to "dunkel"
// under guiMu, so no test sees another's colours.
class Theme : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<GuiMutex> lock(guiMu);
    guiColorOverrides->clear();
    *guiTheme = "dunkel";
  }
  void TearDown() override { SetUp(); }
  // The variant passed here does not decide the result: the background follows the theme name, as
  // OnlyHellSelectsLight expects.
  static tk::Color color(const char *name) {
    return guiMakeTheme()->color(name, tk::Variant::light);
  }
};
}  // namespace

TEST_F(Theme, PrimaryIsTheOrangeAccentInBothVariants) {
  tk::Color orange{217, 119, 87, 255};
  EXPECT_EQ(color("primary"), orange);
  tolvo_gui_thema(text("hell"));
  EXPECT_EQ(color("primary"), orange);
  tolvo_gui_setze_farbe(text("akzent"), text("#112233"));
  EXPECT_EQ(color("primary"), (tk::Color{17, 34, 51, 255}));
}

// The "flaeche" role sets four surface colours at once and leaves the background alone until
// "hintergrund" is set. The "#" is optional, and eight digits carry alpha, so "#01020304" gives
// {1, 2, 3, 4}.
TEST_F(Theme, SurfaceOverrideChangesFourColoursTogether) {
  tolvo_gui_setze_farbe(text("flaeche"), text("#102030"));
  for (const char *n : {"button", "inputBackground", "menuBackground", "overlayBackground"}) {
    EXPECT_EQ(color(n), (tk::Color{16, 32, 48, 255})) << n;
  }
  EXPECT_EQ(color("background"), tk::defaultColor("background", tk::Variant::dark));
  tolvo_gui_setze_farbe(text("hintergrund"), text("336699"));
  tolvo_gui_setze_farbe(text("text"), text("#01020304"));
  tolvo_gui_setze_farbe(text("gefahr"), text("#050607"));
  tolvo_gui_setze_farbe(text("rahmen"), text("#08090a"));
  EXPECT_EQ(color("background"), (tk::Color{0x33, 0x66, 0x99, 255}));
  EXPECT_EQ(color("foreground"), (tk::Color{1, 2, 3, 4}));
  EXPECT_EQ(color("error"), (tk::Color{5, 6, 7, 255}));
  EXPECT_EQ(color("separator"), (tk::Color{8, 9, 10, 255}));
}

// An unknown role is stored but changes no colour. An invalid colour is rejected outright and
// never stored.
TEST_F(Theme, UnknownRoleAndInvalidColourChangeNothingVisible) {
  tolvo_gui_setze_farbe(text("knopf"), text("#ffffff"));
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    EXPECT_EQ(guiColorOverrides->count("knopf"), 1u);  // stored, never consulted
  }
  for (const char *n : {"button", "background", "foreground", "hover"}) {
    EXPECT_EQ(color(n), tk::defaultColor(n, tk::Variant::dark)) << n;
  }
  tolvo_gui_setze_farbe(text("akzent"), text("#gg0000"));
  EXPECT_EQ(color("primary"), (tk::Color{217, 119, 87, 255}));
  std::lock_guard<GuiMutex> lock(guiMu);
  EXPECT_EQ(guiColorOverrides->count("akzent"), 0u);
}

// Only the exact text "hell" selects light. Other capitalisation, added spaces, the English word
// and a null text (0) all give dark.
TEST_F(Theme, OnlyHellSelectsLight) {
  struct {
    const char *name;
    bool light;
  } cases[] = {{"hell", true},   {"dunkel", false}, {"", false},     {"Hell", false},
               {"hell ", false}, {" hell", false},  {"light", false}};
  for (auto &c : cases) {
    tolvo_gui_thema(text(c.name));
    EXPECT_EQ(guiThemeVariant() == tk::Variant::light, c.light) << c.name;
    EXPECT_EQ(color("background"),
              tk::defaultColor("background", c.light ? tk::Variant::light : tk::Variant::dark));
  }
  tolvo_gui_thema(0);
  EXPECT_EQ(guiThemeVariant(), tk::Variant::dark);
}

// Accepted texts have six or eight hex digits after at most one "#", with surrounding whitespace
// trimmed, including no-break and ideographic spaces. Six digits get full alpha appended, so
// "ff0000" gives 0xff0000ff.
TEST(ParseHexColor, ValidAndInvalidTexts) {
  struct {
    const char *in;
    bool ok;
    uint32_t want;
  } cases[] = {
      {"#ff000080", true, 0xff000080},
      {"ff0000", true, 0xff0000ff},
      {"  #FF0000 \t", true, 0xff0000ff},
      {"#AbCdEf", true, 0xabcdefff},
      {"\u00a0#010203\u3000", true, 0x010203ff},
      {"#ff00", false, 0},
      {"#ff0000f", false, 0},
      {"#gg0000", false, 0},
      {"#+f0000", false, 0},
      {"##ff0000", false, 0},
      {"", false, 0},
      {"#", false, 0},
      {"0xff00", false, 0},
      {"#ff 000", false, 0},
      {"#ff0000ff00", false, 0},
  };
  for (auto &c : cases) {
    uint32_t v = 0;
    EXPECT_EQ(parseHexColor(c.in, v), c.ok) << c.in;
    // The value is checked only on success, since a rejected text promises nothing about it.
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.in;
    }
  }
}
