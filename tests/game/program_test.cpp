// The Ravolin program itself, run as a child in a temporary working folder: the headless pass
// ends with status 0 and no warnings (every asset found); a score line of letters ends the
// program at launch with the conversion error and status 1.
#include <fstream>
#include <unistd.h>

#include "harness.h"

#ifdef RAVOLIN_PROGRAM

TEST(RavolinProgram, HeadlessRunEndsCleanly) {
  ASSERT_EQ(chdir(rv::tempDir().c_str()), 0);
  auto r = tt::runProgram(RAVOLIN_PROGRAM, {"TOLVO_GUI_HEADLESS=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Nothing is saved at the end.
  EXPECT_NE(access("ravolin_rangliste.txt", F_OK), 0);
}

TEST(RavolinProgram, ScoreLineOfLettersEndsTheProgram) {
  ASSERT_EQ(chdir(rv::tempDir().c_str()), 0);
  std::ofstream("ravolin_rangliste.txt") << "ravolin-v1\nabc\nAda\n";
  auto r = tt::runProgram(RAVOLIN_PROGRAM, {"TOLVO_GUI_HEADLESS=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("kann \"abc\" nicht in ganz umwandeln (Zeile ", 0), 0u) << r.err;
}

#endif
