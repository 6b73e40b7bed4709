// The toolkit's task queue: tasks posted from other threads, delayed tasks in due order,
// cancelled tasks, all run on the calling thread by runPending.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "gui/tk/tk.h"

namespace {
std::vector<int64_t> *ran = new std::vector<int64_t>();
void note(int64_t a, int64_t b) { ran->push_back(a * 100 + b); }
}  // namespace

TEST(GuiLoop, PostedTasksRunInOrderOnTheCallingThread) {
  ran->clear();
  std::thread t([] {
    for (int64_t i = 1; i <= 3; i++) tk::post({note, i, 0});
  });
  t.join();
  tk::queueEvent({note, 4, 0});
  EXPECT_TRUE(ran->empty());
  tk::runPending();
  EXPECT_EQ(*ran, (std::vector<int64_t>{100, 200, 300, 400}));
}

TEST(GuiLoop, DelayedTasksRunWhenDueInDueOrderAndCanBeCancelled) {
  ran->clear();
  tk::postDelayed({note, 1, 2}, 120);
  uint64_t gone = tk::postDelayed({note, 9, 9}, 10);
  tk::postDelayed({note, 1, 1}, 60);
  tk::postDelayed({note, 1, 0}, 0);
  tk::cancel(gone);
  tk::runPending();
  EXPECT_EQ(*ran, (std::vector<int64_t>{100}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tk::runPending();
  EXPECT_EQ(*ran, (std::vector<int64_t>{100, 101, 102}));
}
