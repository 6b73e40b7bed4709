// Covers media/klang.cpp's path cache and media/klang_decode.cpp's reasons: a sound that could
// not be loaded for lack of memory is not remembered as unloadable, so the same path loads once
// memory is back. The memory runs out for real here: the child's address space is capped below
// what reading the file needs, then the cap is lifted.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <string>

#include "core/ausgabe.h"
#include "testutil.h"

namespace {

// A mono 16-bit WAV of n samples of silence, sparse on disk.
void writeSilence(const std::string &path, uint32_t n) {
  std::string h = tt::wavHeader(8000, 16, 2 * n);
  std::ofstream(path, std::ios::binary) << h;
  std::filesystem::resize_file(path, h.size() + 2 * size_t{n});
}

TEST(KlangLoad, ASoundNotLoadedForLackOfMemoryLoadsLater) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("tolvo-stille-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  writeSilence(dir + "/a.wav", 12u << 20);  // 24 MB
  writeSilence(dir + "/b.wav", 12u << 20);
  std::string got = tt::inCappedChild(size_t{1} << 30, 60000, [&dir] {
    // Each on a path of its own: a loaded sound is not read again.
    const std::pair<const char *, std::function<int64_t(uintptr_t)>> calls[] = {
        {"a.wav", [](uintptr_t p) { return tolvo_klang_lade(p); }},
        {"b.wav", [](uintptr_t p) { return tolvo_klang_lese_abtastrate(p, 3, 4); }},
    };
    std::string out;
    for (const auto &[name, call] : calls) {
      uintptr_t p = tt::text(dir + "/" + name);
      if (!tt::softCapAddressSpace(size_t{8} << 20)) return std::string("no cap");
      testing::internal::CaptureStderr();
      int64_t r = call(p);
      std::string warned = testing::internal::GetCapturedStderr();
      std::string err = tt::takeError();
      tt::softCapAddressSpace(0);
      out += std::to_string(r) + " [" + err + "] " + warned;
      r = call(p);
      out += "then " + std::to_string(r) + " [" + tt::takeError() + "]\n";
    }
    return out;
  });
  std::filesystem::remove_all(dir);
  EXPECT_EQ(got, "0 [] tolvo: klang.lade: " + quoteText(dir + "/a.wav") +
                     " nicht ladbar (Speicher erschöpft)\nthen 1 []\n"
                     "0 [klang.lese_abtastrate: Speicher erschöpft] then 8000 []\n");
}

}  // namespace
