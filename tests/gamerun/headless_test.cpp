// Ravolin's top level against the real runtime in headless mode, in this process: the pass
// builds nothing on screen, runs every handler once and returns; the game's state it leaves
// is read from the program's globals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ravolin.h"
#include "testutil.h"

TEST(RavolinHeadless, OnePassStartsAGameAndMovesTheShipOnce) {
  ASSERT_EQ(setenv("TOLVO_GUI_HEADLESS", "1", 1), 0);
  const char *base = std::getenv("TOLVO_TEST_TMP");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/ravolinXXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  ASSERT_EQ(chdir(tmpl.c_str()), 0);

  tolvo_main_body();
  EXPECT_EQ(tt::takeError(), "");

  // The click started a game, the key ("rechts") did nothing in play, and the one tick ran
  // the play logic with the right arrow held.
  EXPECT_EQ(g_modus, 1);
  EXPECT_EQ(g_px, 406);
  EXPECT_EQ(g_takte, 1);
  EXPECT_EQ(g_welle, 0);
  EXPECT_EQ(g_spawn_cd, 39);
  EXPECT_EQ(g_leben, 3);
  EXPECT_EQ(g_punkte, 0);
  EXPECT_EQ(g_gespeichert, 0);
  // The "Sound" box's handler kept the effects on.
  EXPECT_EQ(g_ton_an, 1);
  // Every sound was found beside the program's sources.
  EXPECT_NE(g_schuss_s, 0);
  EXPECT_NE(g_explosion_s, 0);
  EXPECT_NE(g_treffer_s, 0);
  EXPECT_NE(g_power_s, 0);
  EXPECT_NE(g_musik, 0);
  // Nothing is saved at the end.
  EXPECT_NE(access("ravolin_rangliste.txt", F_OK), 0);
}
