// Covers core/dezimal_alloc.cpp with memory that runs out for real: the child's address space
// is capped below what GMP needs for one operation on numbers of a million digits, then the
// cap is lifted (the money module's calls meet GMP's failing in the allocation table). GMP's own
// allocation functions would end the process; the call ends with its failure (the neutral result,
// or "<modul>.<fn>: Speicher erschöpft" where it has a position) and the same call works once
// memory is back.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <gc.h>

#include <fstream>
#include <functional>
#include <string>

#include "testutil.h"

namespace {

struct Call {
  const char *name;
  std::function<uintptr_t()> call;
  bool raises;
};

TEST(DezimalAlloc, AnOperationWithoutMemoryForItsNumbersFails) {
  std::string got = tt::inCappedChild(size_t{2} << 30, 120000, [] {
    (void)tt::text("");  // the collector runs
    // Kept reachable from an uncollectable block, as the values of the allocation table are.
    auto *keep = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
    keep[0] = tolvo_dezimal_from_text(tt::text(std::string(1000000, '7')), 1, 1);
    keep[1] = tolvo_dezimal_from_text(tt::text("3." + std::string(999990, '3')), 1, 1);
    const Call calls[] = {
        {"dezimal.mul", [keep] { return tolvo_dezimal_mul(keep[0], keep[1]); }, false},
        {"dezimal.div", [keep] { return tolvo_dezimal_div(keep[0], keep[1], 1, 2); }, true},
    };
    std::string out;
    for (const Call &c : calls) {
      if (!tt::softCapAddressSpace(size_t{256} << 10)) return std::string("no cap");
      uintptr_t r = c.call();
      std::string err = tt::takeError();
      tt::softCapAddressSpace(0);
      std::string want = c.raises ? std::string(c.name) + ": Speicher erschöpft" : "";
      if (r != 0 || err != want) out += std::string(c.name) + ": " + err + "\n";
      if (c.call() == 0) out += std::string(c.name) + " then: " + tt::takeError() + "\n";
    }
    return out.empty() ? std::string("ok") : out;
  });
  EXPECT_EQ(got, "ok");
}

}  // namespace
