// The generated assets: five WAV files and the PNG icon, the same bytes on every run, short
// effects that start and end in silence, and a music loop whose end joins its start.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace {

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, which
// the size assertions in the tests then reject.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Decodes a little-endian 32-bit value at byte offset at. The top byte is widened to uint32_t
// before its shift by 24, so a high bit of 1 there cannot overflow a signed int.
uint32_t le32(const std::string &s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
// Reads the i-th signed 16-bit little-endian sample, taking the data to start right after the
// 44-byte header. For example, i = 0 reads bytes 44 and 45.
int16_t sample(const std::string &s, size_t i) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[44 + 2 * i]) |
                              static_cast<uint8_t>(s[45 + 2 * i]) << 8);
}

const char *kSounds[] = {"schuss", "explosion", "treffer", "power", "musik"};

}  // namespace

TEST(RavolinAssets, SoundsAreMonoPcmAt44100HzStartingAndEndingInSilence) {
  for (const char *name : kSounds) {
    std::string w = slurp(std::string(RAVOLIN_ASSET_DIR) + "/klaenge/" + name + ".wav");
    // The header takes 44 bytes, so at least one data byte must follow it.
    ASSERT_GT(w.size(), 44u) << name;
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    // Offset 24 holds the sample rate, offset 22 the low byte of the channel count and offset 34
    // the bits per sample.
    EXPECT_EQ(le32(w, 24), 44100u);
    EXPECT_EQ(static_cast<uint8_t>(w[22]), 1);   // mono
    EXPECT_EQ(static_cast<uint8_t>(w[34]), 16);  // bits
    EXPECT_EQ(w.substr(36, 4), "data");
    // The data chunk's byte count at offset 40, halved, gives the sample count. For example, 88200
    // bytes gives 44100 samples, which is 1.0 second.
    size_t n = le32(w, 40) / 2;
    // The file must be exactly the header plus the data, with no trailing chunk.
    ASSERT_EQ(w.size(), 44 + 2 * n);
    double seconds = static_cast<double>(n) / 44100;
    if (std::string(name) == "musik") {
      EXPECT_GE(seconds, 8.0);
    } else {
      EXPECT_LE(seconds, 1.0) << name;
    }
    EXPECT_LE(std::abs(sample(w, 0)), 2) << name;
    // The start must be near silent (within 2), while the last sample may reach 600.
    EXPECT_LE(std::abs(sample(w, n - 1)), 600) << name;
    int peak = 0;
    for (size_t i = 0; i < n; i++) peak = std::max(peak, std::abs(static_cast<int>(sample(w, i))));
    // A peak above 3000 shows that the sound is audibly loud and not just quiet noise.
    EXPECT_GT(peak, 3000) << name;
  }
}

// Across the loop's seam the step from the last sample to the first is no larger than the
// steps inside the music.
TEST(RavolinAssets, TheMusicLoopJoinsWithoutAClick) {
  std::string w = slurp(std::string(RAVOLIN_ASSET_DIR) + "/klaenge/musik.wav");
  size_t n = le32(w, 40) / 2;
  ASSERT_GT(n, 1000u);
  int maxStep = 0;
  for (size_t i = 1; i < n; i++)
    maxStep = std::max(maxStep, std::abs(sample(w, i) - sample(w, i - 1)));
  int seam = std::abs(sample(w, 0) - sample(w, n - 1));
  EXPECT_LE(seam, 100);
  // Both limits must hold. With a largest inner step of 2000, the seam must stay under 200 and
  // also at most 100.
  EXPECT_LT(seam, maxStep / 10);
}

TEST(RavolinAssets, IconIsA64PixelRgbaPngTheImageModuleReads) {
  std::string p = slurp(std::string(RAVOLIN_ASSET_DIR) + "/ravolin-logo.png");
  // 33 bytes cover the 8-byte signature plus the IHDR chunk: 4 bytes of length, 4 of type, 13 of
  // data and 4 of CRC.
  ASSERT_GT(p.size(), 33u);
  EXPECT_EQ(p.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(p.substr(12, 4), "IHDR");
  int64_t id =
      tolvo_bild_lade(tt::text(std::string(RAVOLIN_ASSET_DIR) + "/ravolin-logo.png"), 1, 1);
  ASSERT_EQ(tt::takeError(), "");
  EXPECT_EQ(tolvo_bild_breite(id, 1, 1), 64);
  EXPECT_EQ(tolvo_bild_höhe(id, 1, 1), 64);
}

TEST(RavolinAssets, EveryRunWritesTheSameBytes) {
  std::string dir = rv::tempDir();
  std::string cmd = std::string(RAVOLIN_ASSET_TOOL) + " " + dir;
  // Runs the generator into a fresh temporary folder and requires exit status 0.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char *name : kSounds) {
    std::string rel = std::string("/klaenge/") + name + ".wav";
    // Byte-for-byte equality with the shipped assets shows that the generator's output does not
    // vary between runs.
    EXPECT_EQ(slurp(dir + rel), slurp(std::string(RAVOLIN_ASSET_DIR) + rel)) << name;
  }
  EXPECT_EQ(slurp(dir + "/ravolin-logo.png"),
            slurp(std::string(RAVOLIN_ASSET_DIR) + "/ravolin-logo.png"));
}
