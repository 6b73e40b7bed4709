// Ravolin's handlers: typed keys and clicks per mode, the name entry of the game-over screen,
// and the sound controls.
#include "harness.h"

using fake::st;

namespace {
// Starts from a fresh launch and a started game, so play state is reset, then forces game over
// (mode 2) with the given saved flag and typed name, without going through lives.
void gameOver(int64_t saved, const std::string &name = "") {
  rv::launch();
  starte_spiel();
  g_modus = 2;
  g_gespeichert = saved;
  g_eingabe_name = tt::text(name);
}
}  // namespace

TEST(RavolinInput, KeysInTheTitleMenu) {
  struct {
    const char *key;
    int64_t mode;
    int closed;
  } cases[] = {{"leer", 1, 0}, {"eingabe", 1, 0}, {"escape", 0, 1}, {"p", 0, 0},
               {"P", 0, 0},    {"m", 0, 0},       {"links", 0, 0}};
  // Each case launches anew, so a closed window or a started game never carries over. In the menu,
  // space and enter start play, escape closes the window, and every other key, p included, leaves
  // mode 0.
  for (auto &c : cases) {
    rv::launch();
    rv::key(c.key);
    EXPECT_EQ(g_modus, c.mode) << c.key;
    EXPECT_EQ(st().closed, c.closed) << c.key;
  }
}

TEST(RavolinInput, PlayAndPauseToggleWithPOnly) {
  rv::launch();
  rv::key("leer");
  ASSERT_EQ(g_modus, 1);
  // While playing, none of these keys changes the mode. Only p or P toggles between play (1) and
  // pause (3), and escape in pause does not close the window.
  for (const char *k : {"escape", "leer", "eingabe", "m", "rücktaste"}) {
    rv::key(k);
    EXPECT_EQ(g_modus, 1) << k;
  }
  rv::key("p");
  EXPECT_EQ(g_modus, 3);
  rv::key("escape");
  EXPECT_EQ(g_modus, 3);
  rv::key("P");
  EXPECT_EQ(g_modus, 1);
  EXPECT_EQ(st().closed, 0);
}

TEST(RavolinInput, NameEntry) {
  gameOver(0);
  // Blanks and single characters, ö included, are appended, while named keys like F5, links and
  // tab are ignored, which gives "Ad mpö". The loop stops before escape because escape closes the
  // window.
  for (const char *k : {"A", "d", "leer", "m", "p", "ö", "F5", "links", "tab", "escape"}) {
    if (std::string(k) == "escape") break;
    rv::key(k);
  }
  EXPECT_EQ(rv::str(g_eingabe_name), "Ad mpö");
  EXPECT_EQ(g_modus, 2);
  rv::key("rücktaste");
  rv::key("rücktaste");
  EXPECT_EQ(rv::str(g_eingabe_name), "Ad m");

  // Backspace on an empty name does nothing; a cluster counts as one character.
  gameOver(0);
  rv::key("rücktaste");
  EXPECT_EQ(rv::str(g_eingabe_name), "");
  rv::key("e\xcc\x81");  // e with a combining acute: one character
  EXPECT_EQ(rv::str(g_eingabe_name), "e\xcc\x81");
  rv::key("rücktaste");
  EXPECT_EQ(rv::str(g_eingabe_name), "");

  // The 15th character is refused, blank included.
  gameOver(0, "abcdefghijklm");
  // The 13 letters plus one blank make 14 characters, so x and the second blank are both refused.
  rv::key("leer");
  rv::key("x");
  rv::key("leer");
  EXPECT_EQ(rv::str(g_eingabe_name), "abcdefghijklm ");

  gameOver(0, "Ada");
  rv::key("escape");
  EXPECT_EQ(st().closed, 1);
}

TEST(RavolinInput, EnterSavesOnceThenStartsANewGame) {
  gameOver(0, "Ada");
  g_punkte = 10;
  // The first enter saves, shown by the flag 1 and the new entry in the list, and stays on the
  // game-over screen. The second enter starts play without saving again, so the list stays {0,
  // 10}.
  rv::key("eingabe");
  EXPECT_EQ(g_gespeichert, 1);
  EXPECT_EQ(g_modus, 2);
  EXPECT_EQ(rv::ints(g_rang_punkte), (std::vector<int64_t>{0, 10}));
  rv::key("eingabe");
  EXPECT_EQ(g_modus, 1);
  EXPECT_EQ(rv::ints(g_rang_punkte), (std::vector<int64_t>{0, 10}));

  // On the saved screen, space starts a game, m or M goes back to the menu, escape closes the
  // window with the mode left at 2, and other keys do nothing.
  struct {
    const char *key;
    int64_t mode;
    int closed;
  } cases[] = {{"leer", 1, 0},   {"m", 0, 0}, {"M", 0, 0},
               {"escape", 2, 1}, {"p", 2, 0}, {"x", 2, 0}};
  for (auto &c : cases) {
    gameOver(1);
    rv::key(c.key);
    EXPECT_EQ(g_modus, c.mode) << c.key;
    EXPECT_EQ(st().closed, c.closed) << c.key;
  }
}

TEST(RavolinInput, ClicksStartAGameOnlyFromTheMenuAndTheSavedScreen) {
  struct {
    int64_t mode, saved, after;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {3, 0, 3}, {2, 0, 2}, {2, 1, 1}};
  for (auto &c : cases) {
    rv::launch();
    g_modus = c.mode;
    g_gespeichert = c.saved;
    g_punkte = 5;
    rv::click();
    EXPECT_EQ(g_modus, c.after) << c.mode << " " << c.saved;
    // Only a click that starts a new game from the menu or the saved screen resets the score. A
    // click during play keeps mode 1 and the 5.
    EXPECT_EQ(g_punkte, c.after == 1 && c.mode != 1 ? 0 : 5);
  }
}

TEST(RavolinInput, TheTickMovesDrawsAndPlaysOnlyInPlay) {
  rv::launch();
  // In the menu a tick leaves px at 400. Once the click has started play, one tick moves it by
  // SP_SPEED, 400 + 6 = 406, counts the tick and refreshes the label.
  st().held = {"rechts"};
  rv::tick();
  EXPECT_EQ(g_px, 400);  // the menu ignores held keys
  rv::click();
  rv::tick();
  EXPECT_EQ(g_px, 406);
  EXPECT_EQ(g_takte, 1);
  EXPECT_EQ(fake::rec(rv::idEtikett).text, "Punkte: 0");
}

TEST(RavolinInput, SoundControls) {
  rv::launch();
  st().sounds.clear();
  rv::toggle(rv::idSound, false);
  EXPECT_EQ(g_ton_an, 0);
  rv::toggle(rv::idSound, true);
  EXPECT_EQ(g_ton_an, 1);
  rv::toggle(rv::idMusik, true);
  rv::toggle(rv::idMusik, false);
  rv::toggle(rv::idMusik, true);
  rv::slide(0);
  // The music box loops, stops and loops id 5 again. The slider at 0 then sets volume 0 on the
  // music first and on ids 1 to 3 after it.
  EXPECT_EQ(st().sounds,
            (std::vector<std::string>{"schleife 5", "stoppe 5", "schleife 5", "laut 5 0",
                                      "laut 1 0", "laut 2 0", "laut 3 0"}));
  // With effects off the music still follows its box.
  rv::toggle(rv::idSound, false);
  st().sounds.clear();
  rv::toggle(rv::idMusik, false);
  EXPECT_EQ(st().sounds, std::vector<std::string>{"stoppe 5"});
}

TEST(RavolinInput, MissingSoundsAreIdZero) {
  fake::reset();
  // The missing file gets id 0, while the sound after it still gets 4, so each id comes from its
  // place in the load order.
  fake::st().missingSounds = {"klaenge/treffer.wav"};
  ASSERT_EQ(chdir(rv::tempDir().c_str()), 0);
  tolvo_main_body();
  EXPECT_EQ(g_treffer_s, 0);
  EXPECT_EQ(g_power_s, 4);
}
