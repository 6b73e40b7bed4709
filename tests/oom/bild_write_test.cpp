// Covers media/bild_schreibe.cpp and the file module's replacement it writes through: an image
// write that meets a failed allocation raises and leaves the file it was to replace as it was
// (and nothing else in its folder); the same write right after replaces it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "failing_new.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, so a write that left the file half done compares unequal.
std::string contentOf(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Write {
  const char *name;
  std::function<void(uintptr_t path)> call;
};

TEST(BildWrite, AFailedAllocationLeavesTheOldFile) {
  const fs::path dir = fs::temp_directory_path() / ("tolvo-bild-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path target = dir / "bild";
  const uintptr_t path = tt::text(target.string());
  int64_t img = tolvo_bild_neu(9, 7, 1, 1);
  tolvo_bild_setze_block(img, 2, 1, 4, 3, 200, 100, 50, 1, 1);
  // The animated write gets the same image twice as its frames.
  const uintptr_t frames = tt::ganze({img, img});
  const Write writes[] = {
      {"bild.schreibe_png", [img](uintptr_t p) { tolvo_bild_schreibe_png(img, p, 1, 2); }},
      {"bild.schreibe_gif", [img](uintptr_t p) { tolvo_bild_schreibe_gif(img, p, 1, 2); }},
      {"bild.schreibe_jpeg", [img](uintptr_t p) { tolvo_bild_schreibe_jpeg(img, p, 80, 1, 2); }},
      {"bild.schreibe_bmp", [img](uintptr_t p) { tolvo_bild_schreibe_bmp(img, p, 1, 2); }},
      {"bild.schreibe_tiff", [img](uintptr_t p) { tolvo_bild_schreibe_tiff(img, p, 1, 2); }},
      {"bild.schreibe_gif_animiert",
       [frames](uintptr_t p) { tolvo_bild_schreibe_gif_animiert(p, frames, 5, 1, 2); }},
  };
  const std::string old = "das alte Bild";
  for (const Write &w : writes) {
    SCOPED_TRACE(w.name);
    // Removing the target first makes want the write's own output, not left over from the write
    // before.
    fs::remove(target);
    w.call(path);
    ASSERT_EQ(tt::takeError(), "");
    const std::string want = contentOf(target);
    for (bool lasting : {false, true}) {
      // n is the operator new to fail, counted from the arming; n grows until a run no longer
      // reaches the failure. The bound of 10000 stops a write whose allocations never run out.
      for (int64_t n = 1;; ++n) {
        ASSERT_LT(n, 10000);
        std::string where = "operator new " + std::to_string(n) + " failing" +
                            (lasting ? " and every one after it" : "");
        // The old content is put back each round, so a write that replaced it only in part shows
        // as a difference.
        std::ofstream(target, std::ios::binary) << old;
        oomFailNew(n, lasting);
        w.call(path);
        bool reached = oomFailNewEnd();
        std::string err = tt::takeError(), got = contentOf(target);
        // No error means the write got past the failed allocation, so the file must hold the whole
        // image.
        if (err.empty()) {
          EXPECT_EQ(got, want) << where << ": no error, but not the image either";
        } else {
          EXPECT_EQ(err.rfind(std::string(w.name) + ": ", 0), 0u) << where << ": " << err;
          EXPECT_EQ(got, old) << where << ": " << err;
        }
        size_t entries = 0;
        // The target counts 1 and any other entry 100, so the sum is 1 only when the target alone
        // is there.
        for (auto &e : fs::directory_iterator(dir)) entries += e.path() == target ? 1 : 100;
        EXPECT_EQ(entries, 1u) << where << ": left beside the file";
        w.call(path);
        EXPECT_EQ(tt::takeError(), "") << where << ", then";
        EXPECT_EQ(contentOf(target), want) << where << ", then";
        // Once a run makes fewer than n allocations, no larger n can reach the failure either.
        if (!reached || HasFailure()) break;
      }
      if (HasFailure()) break;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
