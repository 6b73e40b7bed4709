// Sounds decoded while libsndfile's own allocations fail, one at a time and from the Nth on:
// klang.lade either loads the sound or warns that it is not loadable for lack of memory, and
// the same path loads once memory is back; never a signal, never another reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/ausgabe.h"
#include "failing_malloc.h"
#include "testutil.h"

namespace {

class KlangMalloc : public testing::TestWithParam<const char *> {
 protected:
  void SetUp() override { alarm(tt::underStress ? 280 : 120); }
  void TearDown() override { alarm(0); }
};

TEST_P(KlangMalloc, ALoadEitherLoadsOrWantsMemory) {
  const std::string ext = GetParam();
  const std::string dir = std::filesystem::temp_directory_path() /
                          ("tolvo-klang-malloc-" + ext + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = dir + "/quelle." + ext;
  if (ext == "wav") tt::writeToneWav(source, 3000);
  else
    std::filesystem::copy_file(
        std::string(TOLVO_TEST_SOURCE_DIR) + "/../fuzz/corpus/klang_ogg/gen-stereo.ogg", source);
  // The libraries are loaded first: this sweep is about what they allocate.
  ASSERT_NE(tolvo_klang_lade(tt::text(source)), 0);
  int64_t warned = 0;
  for (bool lasting : {false, true}) {
    for (int64_t n = 1;; ++n) {
      ASSERT_LT(n, 100000) << "never got past the failing allocations";
      // klang.lade keeps what it loaded under its path: each run loads a path of its own.
      std::string path = dir + "/" + std::to_string(n) + (lasting ? "l." : ".") + ext;
      std::filesystem::copy_file(source, path);
      uintptr_t p = tt::text(path);
      std::string where = "allocation " + std::to_string(n) + (lasting ? " on" : "") + " failing";
      testing::internal::CaptureStderr();
      oomFailMalloc(n, lasting);
      int64_t id = tolvo_klang_lade(p);
      bool reached = oomFailMallocEnd();
      std::string warning = testing::internal::GetCapturedStderr();
      EXPECT_EQ(tt::takeError(), "") << where;
      if (id != 0) {
        EXPECT_EQ(warning, "") << where;
      } else {
        EXPECT_EQ(warning,
                  "tolvo: klang.lade: " + quoteText(path) + " nicht ladbar (Speicher erschöpft)\n")
            << where;
        ++warned;
        EXPECT_NE(tolvo_klang_lade(p), 0) << where << ", then the next load";
      }
      std::filesystem::remove(path);
      if (!reached || HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(warned, 0);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(, KlangMalloc, testing::Values("wav", "ogg"));

}  // namespace
