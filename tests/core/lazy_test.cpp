// Covers core/lazy.cpp with older libraries: a library that loads but lacks a function the
// runtime takes from it is refused as an absent one is, so each module reports it in its own
// way (tests/programs/alte_bibliotheken.cpp) instead of a stub ending the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <unistd.h>

#include "testutil.h"

namespace {

TEST(LazyOlderLibrary, ALibraryLackingAFunctionIsReportedAsAnAbsentOne) {
  std::string dir =
      std::filesystem::temp_directory_path() / ("tolvo-alt-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Not headless: the sound module opens its device, through the older ALSA.
  tt::RunResult r = tt::runProgram(
      tt::programPath("alte_bibliotheken"),
      {"LD_LIBRARY_PATH=" TOLVO_TEST_BINARY_DIR "/alte_bibliotheken", "TOLVO_GUI_HEADLESS=0"}, {},
      {dir});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("netz\\.hole: Bibliothek libcurl\\.so\\.4 nicht ladbar: curl_\\w+ fehlt\n"
                        "bild\\.schreibe_png: Bibliothek libpng16\\.so\\.16 nicht ladbar: "
                        "png_\\w+ fehlt\n"
                        "1\nkein Fehler\n")))
      << r.out;
  // One warning, however often the speaker is asked for.
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex("tolvo: klang: Audio-Gerät nicht verfügbar \\(Bibliothek libasound\\.so\\.2 "
                 "nicht ladbar: snd_\\w+ fehlt\\)\n")))
      << r.err;
}

}  // namespace
