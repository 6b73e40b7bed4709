// Ravolin's best list and its file "ravolin_rangliste.txt" in the working folder: loading at
// launch in every case of the file, inserting, trimming, saving once per game.
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "harness.h"

using rv::ints;
using rv::texts;
using V = std::vector<int64_t>;
using S = std::vector<std::string>;

namespace {

const char *kFile = "ravolin_rangliste.txt";

std::string readFile() {
  std::ifstream f(kFile, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Launches with the given highscore file in a fresh working folder (the start-up reads it).
void launchWith(const std::string &content, uint64_t seed = 1) {
  fake::reset();
  std::string dir = rv::tempDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream(kFile, std::ios::binary) << content;
  tolvo_zufall_setze_saat(static_cast<int64_t>(seed));
  tolvo_main_body();
}

// Ends a game with the score and the typed name, and saves it.
void finish(int64_t score, const std::string &name) {
  g_modus = 2;
  g_gespeichert = 0;
  g_punkte = score;
  g_eingabe_name = tt::text(name);
  speichern();
}

}  // namespace

TEST(RavolinHighscores, NoFileThenAFirstResult) {
  rv::launch();
  EXPECT_EQ(ints(g_rang_punkte), V{0});
  finish(120, "Ada");
  EXPECT_EQ(g_gespeichert, 1);
  EXPECT_EQ(readFile(), "ravolin-v1\n120\nAda\n");
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 120}));
  EXPECT_EQ(texts(g_rang_namen), (S{"", "Ada"}));
}

TEST(RavolinHighscores, SavingHappensOnceAndOnlyOnTheGameOverScreen) {
  rv::launch();
  finish(50, "Bo");
  g_punkte = 90;
  speichern();  // already saved
  g_modus = 1;
  g_gespeichert = 0;
  speichern();  // not game over
  EXPECT_EQ(readFile(), "ravolin-v1\n50\nBo\n");
}

TEST(RavolinHighscores, EmptyNameIsPilotAndZeroIsNeitherShownNorWritten) {
  rv::launch();
  finish(30, "");
  EXPECT_EQ(readFile(), "ravolin-v1\n30\nPilot\n");
  finish(0, "Null");
  EXPECT_EQ(readFile(), "ravolin-v1\n30\nPilot\n");
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 0, 30}));  // entered below the placeholder
  EXPECT_EQ(texts(g_rang_namen), (S{"Null", "", "Pilot"}));
}

TEST(RavolinHighscores, LoadingKeepsTheFilesOrderTiesIncluded) {
  launchWith("ravolin-v1\n90\nAl\n50\nBo\n50\nBea\n10\nZed\n");
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 10, 50, 50, 90}));
  EXPECT_EQ(texts(g_rang_namen), (S{"", "Zed", "Bea", "Bo", "Al"}));
  // A new 50 goes below the 50s already there.
  finish(50, "Cy");
  EXPECT_EQ(readFile(), "ravolin-v1\n90\nAl\n50\nBo\n50\nBea\n50\nCy\n10\nZed\n");
}

TEST(RavolinHighscores, CrlfLoadsLikeLf) {
  launchWith("ravolin-v1\r\n70\r\nAda\r\n40\r\nBo\r\n");
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 40, 70}));
  EXPECT_EQ(texts(g_rang_namen), (S{"", "Bo", "Ada"}));
}

TEST(RavolinHighscores, WrongHeaderLoadsNothingAndIsOverwritten) {
  for (const char *content : {"ravolin-v2\n50\nBo\n", "Ravolin-v1\n50\nBo\n",
                              "ravolin-v1 \n50\nBo\n", "", "\n50\nBo\n"}) {
    launchWith(content);
    EXPECT_EQ(ints(g_rang_punkte), V{0}) << content;
    finish(5, "Ed");
    EXPECT_EQ(readFile(), "ravolin-v1\n5\nEd\n");
  }
}

TEST(RavolinHighscores, OddLinesEmptyScoreLinesAndUnderscores) {
  launchWith("ravolin-v1\n1_000\nAda\n\nLeer\n20\nBo\n30");  // last line has no partner
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 20, 1000}));
  EXPECT_EQ(texts(g_rang_namen), (S{"", "Bo", "Ada"}));
  finish(1, "x");
  EXPECT_EQ(readFile(), "ravolin-v1\n1000\nAda\n20\nBo\n1\nx\n");
}

TEST(RavolinHighscores, MoreThanSixStayUntilTheNextResultTrims) {
  std::string file = "ravolin-v1\n";
  for (int i = 8; i >= 1; i--) file += std::to_string(i * 10) + "\nP" + std::to_string(i) + "\n";
  launchWith(file);
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 10, 20, 30, 40, 50, 60, 70, 80}));
  zeichne();  // the menu shows the best five
  int shown = 0;
  for (auto &p : fake::st().prims) shown += p.text.find(".   ") != std::string::npos;
  EXPECT_EQ(shown, 5);
  finish(45, "Neu");
  EXPECT_EQ(ints(g_rang_punkte), (V{40, 45, 50, 60, 70, 80}));
  EXPECT_EQ(readFile(), "ravolin-v1\n80\nP8\n70\nP7\n60\nP6\n50\nP5\n45\nNeu\n40\nP4\n");
}

TEST(RavolinHighscores, TheSixthPositiveResultPushesThePlaceholderOut) {
  rv::launch();
  for (int i = 1; i <= 5; i++) finish(i, "p" + std::to_string(i));
  EXPECT_EQ(ints(g_rang_punkte), (V{0, 1, 2, 3, 4, 5}));
  finish(6, "p6");
  EXPECT_EQ(ints(g_rang_punkte), (V{1, 2, 3, 4, 5, 6}));
  finish(1, "spaet");  // the newer of the two equal lowest goes first
  EXPECT_EQ(ints(g_rang_punkte), (V{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(texts(g_rang_namen), (S{"p1", "p2", "p3", "p4", "p5", "p6"}));
}

TEST(RavolinHighscores, EqualScoresListTheEarlierAbove) {
  launchWith("ravolin-v1\n50\nBo\n");
  finish(50, "Cy");
  EXPECT_EQ(readFile(), "ravolin-v1\n50\nBo\n50\nCy\n");
}

TEST(RavolinHighscores, NamesAreWrittenAsTyped) {
  rv::launch();
  finish(12, "Zoë 🚀");
  EXPECT_EQ(readFile(), "ravolin-v1\n12\nZoë 🚀\n");
  launchWith(readFile());
  EXPECT_EQ(texts(g_rang_namen), (S{"", "Zoë 🚀"}));
}

// The failure paths raise; the program ends through its root frame (see the program tests).
TEST(RavolinHighscores, LettersInAScoreLineAndAFailedSaveRaise) {
  fake::reset();
  std::string dir = rv::tempDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream(kFile) << "ravolin-v1\nviel\nAda\n";
  std::string msg = rv::caught([] { tolvo_main_body(); });
  EXPECT_EQ(msg, "kann \"viel\" nicht in ganz umwandeln");
  EXPECT_EQ(fake::rec(rv::idFenster).kind, "");  // ended before the window was made

  rv::launch();
  ASSERT_EQ(mkdir(kFile, 0755), 0);
  g_modus = 2;
  g_punkte = 3;
  msg = rv::caught([] { speichern(); });
  EXPECT_EQ(msg.rfind("datei.schreibe: ", 0), 0u) << msg;
  EXPECT_EQ(g_gespeichert, 0);
}
