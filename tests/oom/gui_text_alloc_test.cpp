// Text measurement while the font atlas is made with the C allocations failing, one at a time
// and from the Nth on (Dear ImGui's and FreeType's memory comes from malloc): the width is the
// text's or 0, never a signal or an abort, and the next measurement gives the text's width.
// Each run is a child of its own, since the atlas is made once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/lazy.h"
#include "failing_malloc.h"
#include "testutil.h"
#include "tolvo/gui.h"

namespace {

// In a child: the first measurement with the nth allocation failing, then one without.
std::string measureIn(int64_t n, bool lasting) {
  return tt::inCappedChild(size_t{1} << 30, 60000, [n, lasting] {
    uintptr_t t = tt::text("Hallo Welt — äöü, Ωμέγα");
    oomFailMalloc(n, lasting);
    int64_t first = tolvo_gui_text_breite(t, 16);
    bool reached = oomFailMallocEnd();
    int64_t then = tolvo_gui_text_breite(t, 16);
    return std::to_string(first) + " " + std::to_string(then) + (reached ? " reached" : "");
  });
}

TEST(GuiTextAlloc, AMeasurementIsTheWidthOrZeroAndTheNextIsTheWidth) {
  // FreeType is loaded here, and the atlas made in the children only.
  std::string why;
  ASSERT_TRUE(lazyLoad(lazyGuiFont, &why)) << why;
  const std::string ok = measureIn(0, false);
  int64_t want = std::atoll(ok.c_str());
  ASSERT_GT(want, 0) << ok;
  ASSERT_EQ(ok, std::to_string(want) + " " + std::to_string(want));
  const std::string failed = "0 " + std::to_string(want) + " reached";
  const char *e = std::getenv("TOLVO_TEST_OOM_SWEEP");
  bool closer = e != nullptr && std::string(e) == "1";
  int64_t zeros = 0;
  for (bool lasting : {false, true}) {
    // A spread of them: closer in the long sweep.
    for (int64_t n = 1, step = 1;; n += step) {
      ASSERT_LT(n, 1000000);
      std::string got = measureIn(n, lasting);
      std::string where = "allocation " + std::to_string(n) + (lasting ? " on" : "") + " failing";
      if (got == ok || got == failed) {
        zeros += got == failed;
      } else {
        EXPECT_EQ(got, ok + " reached") << where;
      }
      if (got == ok || HasFailure()) break;
      step = n < 16 ? 1 : n / (closer ? 64 : 3);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(zeros, 0);
}

}  // namespace
