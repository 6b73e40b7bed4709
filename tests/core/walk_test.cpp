// The path of the walk over nested containers: which containers are open, at every depth, as
// containers are entered and left in any order a walk can take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/walk.h"

TEST(WalkPath, KnowsTheOpenContainersAtAnyDepth) {
  // Few distinct handles, so that the hash set sees long probe runs and removals inside them;
  // the depth swings far past the length at which the path starts hashing and back.
  std::mt19937_64 rng(7);
  std::vector<uintptr_t> pool;
  for (uintptr_t i = 0; i < 600; ++i) pool.push_back(0x10000 + i * 16);
  pool.push_back(0);  // a null container is never open
  WalkPath path;
  std::vector<uintptr_t> model;
  auto open = [&](uintptr_t h) {
    return h != 0 && std::find(model.begin(), model.end(), h) != model.end();
  };
  int64_t wrong = 0;
  for (int step = 0; step < 200000; ++step) {
    size_t target = (step / 5000) % 2 == 0 ? 500 : 3;  // down deep, then back up
    bool deeper = model.size() < target ? rng() % 4 != 0 : rng() % 4 == 0;
    if (deeper || model.empty()) {
      uintptr_t h = pool[rng() % pool.size()];
      if (open(h)) continue;  // a walk never enters a container that is open
      path.push(WalkFrame{h, 0, 1, false, 0});
      model.push_back(h);
    } else {
      path.pop();
      model.pop_back();
    }
    for (int k = 0; k < 4; ++k) {
      uintptr_t h = pool[rng() % pool.size()];
      if (path.contains(h) != open(h)) ++wrong;
    }
    if (path.depth() != model.size()) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}
