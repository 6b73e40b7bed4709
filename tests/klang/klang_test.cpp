// The tolvo_klang_ operations against a process output whose mixer the test pulls itself.
#include <cmath>

#include "core/rt.h"
#include "klang_util.h"
#include "testing/hooks.h"

namespace {

uintptr_t t(const std::string &s) { return tt::text(s); }

// The modulo keeps values within int16 and the +100 keeps them off zero, so silence is never taken
// for a sample.
std::vector<int16_t> ramp(int n, int step = 7) {
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<int16_t>(((i * step) % 20000) + 100);
  return s;
}

class KlangModule : public ::testing::Test {
 protected:
  // Before each test the shared speaker is drained by pulling until nothing plays, at most 1000
  // pulls of 4096 frames, so streams left over from an earlier test do not mix in.
  void SetUp() override {
    // Installed while headless, so no background opening of a real device can come first.
    klangUsePulledSpeaker();
    // Through the runtime's lock: the background opening of the speaker reads this variable.
    envUnset("TOLVO_GUI_HEADLESS");
    for (int i = 0; i < 1000 && klangSpeaker()->playing() > 0; ++i) kt::pull(4096);
    ASSERT_EQ(klangSpeaker()->playing(), 0u);
    dir = kt::freshDir();
  }
  // Every id loaded in the test is stopped as effect and as music, and headless mode is set again
  // for the tests that follow.
  void TearDown() override {
    for (int64_t id : used) {
      tolvo_klang_stoppe(id);
      tolvo_klang_musik_stoppe(id);
    }
    envSet("TOLVO_GUI_HEADLESS", "1");
  }
  // Every id is recorded so TearDown can stop it.
  int64_t load(const std::string &path) {
    int64_t id = tolvo_klang_lade(t(path));
    used.push_back(id);
    return id;
  }
  std::string dir;
  std::vector<int64_t> used;
};

TEST_F(KlangModule, LoadIsCachedPerPathText) {
  std::string path = kt::sine(dir, "schuss.wav", 22050, 0.1);
  int64_t a = load(path);
  EXPECT_GT(a, 0);
  ::unlink(path.c_str());  // a second decode would fail now
  // The same path text gives the cached id without decoding, which would now fail as the file is
  // gone.
  EXPECT_EQ(load(path), a);
  kt::sine(dir, "schuss.wav", 22050, 0.1);
  // A different text for the same file is loaded anew and gets the next id.
  int64_t b = load(dir + "/./schuss.wav");
  EXPECT_EQ(b, a + 1);

  // Relative paths are tried under the asset base directory first.
  std::string base = kt::freshDir();
  std::string sub = dir.substr(dir.rfind('/') + 1);  // a path text no other test has used
  kt::sh("mkdir -p " + base + "/" + sub);
  kt::sine(base + "/" + sub, "treffer.wav", 11025, 0.2);
  tolvo_gui_set_basedir(base.c_str());
  int64_t c = load(sub + "/treffer.wav");
  tolvo_gui_set_basedir(nullptr);
  EXPECT_EQ(c, b + 1);
  // 0.2 s at 11025 Hz; the length is reported in seconds whatever the file's rate.
  EXPECT_DOUBLE_EQ(tolvo_klang_dauer(c), 0.2);
}

TEST_F(KlangModule, FailedLoadWarnsOnceAndGivesZero) {
  std::string missing = dir + "/fehlt.wav";
  kt::writeFile(dir + "/ton.flac", kt::readAll(kt::sine(dir, "ton.wav", 22050, 0.1)));
  int64_t id = -1;
  // The first failure for a path warns on standard error with the reason; the second attempt with
  // the same text stays silent and also gives 0.
  EXPECT_EQ(kt::captureStderr([&] { id = load(missing); }), "tolvo: klang.lade: \"" + missing +
                                                                "\" nicht ladbar (open " + missing +
                                                                ": no such file or directory)\n");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(kt::captureStderr([&] { id = load(missing); }), "");
  EXPECT_EQ(id, 0);
  // ton.flac holds WAV data, yet it is refused for its extension alone.
  EXPECT_EQ(
      kt::captureStderr([&] { id = load(dir + "/ton.flac"); }),
      "tolvo: klang.lade: \"" + dir +
          "/ton.flac\" nicht ladbar (unbekanntes Audioformat \".flac\" (nur .wav/.mp3/.ogg))\n");
  // Playing the failed path directly warns no more.
  EXPECT_EQ(kt::captureStderr([&] { tolvo_klang_spiele_datei(t(missing)); }), "");
}

TEST_F(KlangModule, UnknownIdsGiveNeutralResults) {
  // Zero, a negative id and a huge id that was never given out.
  for (int64_t id : {int64_t{0}, int64_t{-1}, int64_t{1} << 40}) {
    EXPECT_EQ(tolvo_klang_spiele(id), 0);
    EXPECT_EQ(tolvo_klang_spiele_schleife(id), 0);
    EXPECT_EQ(tolvo_klang_stoppe(id), 0);
    EXPECT_EQ(tolvo_klang_lautstärke(id, 50), 0);
    EXPECT_EQ(tolvo_klang_musik_spiele(id, 0.0), 0);
    EXPECT_EQ(tolvo_klang_musik_pause(id, 1), 0);
    EXPECT_EQ(tolvo_klang_musik_stoppe(id), 0);
    EXPECT_EQ(tolvo_klang_musik_läuft(id), 0);
    EXPECT_EQ(tolvo_klang_musik_position(id), 0.0);
    EXPECT_EQ(tolvo_klang_dauer(id), 0.0);
  }
  EXPECT_EQ(klangSpeaker()->playing(), 0u);
}

TEST_F(KlangModule, EffectPlaysOnceAtItsVolume) {
  auto s = ramp(3000);
  int64_t id = load(kt::wavOf(dir, "fx.wav", 44100, 1, s));
  tolvo_klang_spiele(id);
  // 150 is clamped to 100, so the two plays sum to twice each sample.
  tolvo_klang_lautstärke(id, 150);  // stored as 100; the running play keeps its level anyway
  tolvo_klang_spiele(id);
  auto f = kt::pull(4000);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(f[i].l, 2 * s[i] / 32768.0) << i;
  // Both one-shots end after 3000 frames, leaving silence and nothing playing.
  EXPECT_EQ(f[3500].r, 0.0);
  EXPECT_EQ(klangSpeaker()->playing(), 0u);

  tolvo_klang_lautstärke(id, 50);
  tolvo_klang_spiele(id);
  tolvo_klang_lautstärke(id, 100);  // a one-shot already running keeps its level
  f = kt::pull(3000);
  // The level of 50 set before the play halves it: s / 65536.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(f[i].l, s[i] / 65536.0) << i;
}

TEST_F(KlangModule, LoopsRepeatUntilStoppedAndFollowTheVolume) {
  auto s = ramp(1000, 13);
  int64_t id = load(kt::wavOf(dir, "loop.wav", 44100, 1, s));
  tolvo_klang_spiele_schleife(id);
  tolvo_klang_spiele_schleife(id);
  auto f = kt::pull(2500);
  // Two loops at full level, each wrapping at 1000 frames.
  for (int i = 0; i < 2500; ++i) ASSERT_EQ(f[i].l, 2 * s[i % 1000] / 32768.0) << i;

  tolvo_klang_lautstärke(id, 50);
  f = kt::pull(1000);
  // The volume reaches running loops at once: two loops at 50 % sum to s.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(f[i].l, s[(2500 + i) % 1000] / 32768.0) << i;
  tolvo_klang_lautstärke(id, -3);  // stored as 0: the loops fall silent but go on
  f = kt::pull(100);
  EXPECT_EQ(f[50].l, 0.0);
  EXPECT_EQ(klangSpeaker()->playing(), 2u);

  tolvo_klang_lautstärke(id, 100);
  tolvo_klang_spiele(id);
  // The one-shot started at level 100 keeps playing from its start after both loops are stopped.
  tolvo_klang_stoppe(id);  // both loops; the one-shot goes on
  f = kt::pull(1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(f[i].l, s[i] / 32768.0) << i;
  EXPECT_EQ(klangSpeaker()->playing(), 0u);
}

TEST_F(KlangModule, LoopOfAResampledFileHasNoGap) {
  // 200 Hz at 22050 Hz with a whole number of periods: the loop seam is inaudible, so the
  // output stays a clean sine at twice the frame count per period.
  std::vector<int16_t> s(11025);
  for (int i = 0; i < 11025; ++i)
    s[i] = static_cast<int16_t>(std::lrint(12000 * std::sin(2 * M_PI * 200 * i / 22050.0)));
  int64_t id = load(kt::wavOf(dir, "sinus.wav", 22050, 1, s));
  tolvo_klang_spiele_schleife(id);
  // Two seconds of output are four passes of the 0.5 s loop, each seam inside the checked range.
  auto f = kt::pull(44100 * 2);
  double maxStep = 0;
  // The first 1000 frames are left out of the check.
  for (size_t i = 1000; i < f.size(); ++i)
    maxStep = std::max(maxStep, std::fabs(f[i].l - f[i - 1].l));
  // A sine of amplitude a at 200 Hz changes by at most a * 2 pi 200 / 44100 per frame.
  EXPECT_LT(maxStep, 12000 / 32768.0 * 2 * M_PI * 200 / 44100 * 1.05);
}

TEST_F(KlangModule, MusicStartsAtItsOffsetAndReportsItsPosition) {
  std::string path = kt::sine(dir, "musik.wav", 22050, 3.0);
  int64_t id = load(path);
  EXPECT_DOUBLE_EQ(tolvo_klang_dauer(id), 3.0);
  tolvo_klang_musik_spiele(id, 2.5);
  EXPECT_EQ(tolvo_klang_musik_position(id), 2.5);
  EXPECT_EQ(tolvo_klang_musik_läuft(id), 1);
  kt::pull(4410);
  // 4410 frames at 44100 Hz are 0.1 s, so 2.5 becomes 2.6.
  EXPECT_DOUBLE_EQ(tolvo_klang_musik_position(id), 2.6);

  tolvo_klang_musik_pause(id, 1);
  auto f = kt::pull(4410);
  // Paused music gives silence but stays counted as running and keeps its position.
  EXPECT_EQ(f[100].l, 0.0);
  EXPECT_DOUBLE_EQ(tolvo_klang_musik_position(id), 2.6);
  EXPECT_EQ(tolvo_klang_musik_läuft(id), 1);
  tolvo_klang_musik_pause(id, 0);

  // To the end: plays once, then stops counting; the position stays.
  for (int i = 0; i < 20; ++i) kt::pull(4410);
  EXPECT_EQ(tolvo_klang_musik_läuft(id), 0);
  EXPECT_NEAR(tolvo_klang_musik_position(id), 3.0, 0.002);
  EXPECT_EQ(klangSpeaker()->playing(), 0u);

  tolvo_klang_musik_spiele(id, 0.0);
  kt::pull(100);
  tolvo_klang_musik_stoppe(id);
  EXPECT_EQ(tolvo_klang_musik_läuft(id), 0);
  // Stopping resets the position to 0, unlike the natural end above.
  EXPECT_EQ(tolvo_klang_musik_position(id), 0.0);
  kt::pull(100);
  EXPECT_EQ(klangSpeaker()->playing(), 0u);
}

TEST_F(KlangModule, MusicStartOutsideTheSound) {
  auto s = ramp(4410);
  int64_t id = load(kt::wavOf(dir, "m.wav", 44100, 1, s));
  struct Case {
    double start;
    bool plays;
    double position;
    int16_t first;
  } cases[] = {
      {-1.5, true, 0.0, s[0]}, {std::nan(""), true, 0.0, s[0]}, {0.05, true, 0.05, s[2205]},
      {0.1, false, 0.0, 0},  // exactly the end
      {7.0, false, 0.0, 0},    {1e300, false, 0.0, 0},          {INFINITY, false, 0.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    // Starting at 0 first means each case begins with music already running.
    tolvo_klang_musik_spiele(id, 0.0);  // the old music, which every start stops
    tolvo_klang_musik_spiele(id, c.start);
    EXPECT_EQ(tolvo_klang_musik_läuft(id), c.plays ? 1 : 0);
    EXPECT_EQ(tolvo_klang_musik_position(id), c.position);
    auto f = kt::pull(1);
    EXPECT_EQ(f[0].l, c.first / 32768.0);
    EXPECT_EQ(klangSpeaker()->playing(), c.plays ? 1u : 0u);
    tolvo_klang_musik_stoppe(id);
  }
}

TEST_F(KlangModule, MusicVolumeAppliesAtOnce) {
  auto s = ramp(4000);
  int64_t id = load(kt::wavOf(dir, "laut.wav", 44100, 1, s));
  tolvo_klang_musik_spiele(id, 0.0);
  auto f = kt::pull(1000);
  EXPECT_EQ(f[999].l, s[999] / 32768.0);
  tolvo_klang_lautstärke(id, 25);
  f = kt::pull(1000);
  // 25 % gives s / 131072 from the very next frame, frame 1000.
  EXPECT_EQ(f[0].l, s[1000] / 131072.0);
}

TEST_F(KlangModule, HeadlessPlaysNothingButLoadsAndReads) {
  // Headless mode is set inside the test; TearDown sets it again anyway.
  envSet("TOLVO_GUI_HEADLESS", "1");
  std::string path = kt::sine(dir, "still.wav", 22050, 0.5);
  std::string err = kt::captureStderr([&] {
    int64_t id = load(path);
    EXPECT_GT(id, 0);
    tolvo_klang_spiele(id);
    tolvo_klang_spiele_schleife(id);
    tolvo_klang_musik_spiele(id, 0.0);
    tolvo_klang_spiele_datei(t(path));
    EXPECT_EQ(tolvo_klang_musik_läuft(id), 0);
    EXPECT_EQ(tolvo_klang_musik_position(id), 0.0);
    EXPECT_DOUBLE_EQ(tolvo_klang_dauer(id), 0.5);
    // 11025 values, one per frame of 0.5 s at 22050 Hz.
    EXPECT_EQ(kt::listValues(tolvo_klang_lese_samples(t(path), 1, 1)).size(), 11025u);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(klangSpeaker()->playing(), 0u);
}

}  // namespace
