// Timers at scale: one scheduler thread for every timer, deadline order, the cap of waiting
// ticks, and stops from a handler or racing a due tick.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <thread>

#include "gui/timer.h"
#include "model_util.h"
#include "testing/hooks.h"
#include "testutil.h"
#include "tolvo/tolvo.h"

namespace {
using Clock = std::chrono::steady_clock;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

int threadCount() {
  int n = 0;
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

void startApp() { guiApp.store(new tk::App(), std::memory_order_release); }

// Drains the task queue until `want` calls were logged or `ms` passed.
void drainUntil(size_t want, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (gt::calls().size() < want && Clock::now() < end) {
    tk::runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void drainAfter(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  tk::runPending();
}

// Calls per timer id.
std::map<int64_t, int> callsById() {
  std::map<int64_t, int> n;
  for (auto &c : gt::calls()) n[c.second]++;
  return n;
}
}  // namespace

TEST(GuiTimer, FiveThousandTimersShareOneThread) {
  gt::calls().clear();
  int64_t fn = gt::handler(1);
  int before = threadCount();
  startApp();
  std::vector<int64_t> periodic, once;
  for (int i = 0; i < 2500; i++) {
    periodic.push_back(tolvo_gui_bei_zeit(3600 * 1000, fn));
    once.push_back(tolvo_gui_nach_zeit(1 + i % 50, fn));
  }
  EXPECT_LE(threadCount(), before + 1);
  drainUntil(once.size());
  drainAfter(20);
  auto n = callsById();
  EXPECT_EQ(gt::calls().size(), once.size());
  for (int64_t id : once) EXPECT_EQ(n[id], 1) << id;
  EXPECT_EQ(guiTimersQueued(), static_cast<int64_t>(periodic.size()));
  for (int64_t id : periodic) tolvo_gui_stoppe_zeit(id);
  for (int64_t id : once) tolvo_gui_stoppe_zeit(id);
  EXPECT_EQ(guiTimersQueued(), 0);
  EXPECT_LE(threadCount(), before + 1);
}

TEST(GuiTimer, TicksFireInDeadlineOrderNeverEarly) {
  gt::calls().clear();
  int64_t fn = gt::handler(1);
  startApp();
  // Interval of each timer; equal intervals fire in the order the timers were made, and 0
  // counts as 1 ms.
  const int64_t ms[] = {50, 10, 40, 20, 30, 10, 20, 1, 0};
  constexpr size_t count = std::size(ms);
  std::vector<int64_t> ids;
  std::map<int64_t, size_t> madeAs;
  std::vector<Clock::time_point> before, after;
  for (int64_t m : ms) {
    before.push_back(Clock::now());
    int64_t id = tolvo_gui_nach_zeit(m, fn);
    after.push_back(Clock::now());
    madeAs[id] = ids.size();
    ids.push_back(id);
  }
  std::map<int64_t, Clock::time_point> at;
  auto end = Clock::now() + std::chrono::seconds(10);
  while (gt::calls().size() < count && Clock::now() < end) {
    size_t seen = gt::calls().size();
    tk::runPending();
    for (size_t i = seen; i < gt::calls().size(); i++) at[gt::calls()[i].second] = Clock::now();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(gt::calls().size(), count);
  auto interval = [&](size_t i) { return std::chrono::milliseconds(std::max<int64_t>(ms[i], 1)); };
  // Made without a pause, the timers fire in this order.
  auto id = [&](size_t i) { return std::pair<int64_t, int64_t>{1, ids[i]}; };
  if (after.back() - before.front() < std::chrono::milliseconds(5)) {
    EXPECT_EQ(gt::calls(), (Calls{id(7), id(8), id(1), id(5), id(3), id(6), id(4), id(2), id(0)}));
  }
  // On a loaded machine making them may pause, which moves their deadlines. A timer's deadline
  // lies between the clock read before and after it was made, plus its interval: none fires
  // before one whose deadline is surely earlier, or equal and made first.
  for (size_t p = 0; p < count; p++) {
    size_t a = madeAs[gt::calls()[p].second];
    for (size_t q = p + 1; q < count; q++) {
      size_t b = madeAs[gt::calls()[q].second];
      bool surelyLater = before[a] + interval(a) > after[b] + interval(b);
      bool tieMadeLater = a > b && interval(a) >= interval(b);
      EXPECT_FALSE(surelyLater || tieMadeLater) << "timer " << a << " fired before timer " << b;
    }
  }
  for (size_t i = 0; i < count; i++) EXPECT_GE(at[ids[i]] - before[i], interval(i)) << ms[i];
}

namespace {
// A handler that stops its own timer (the argument) on each call.
void stopSelf(int64_t clo, int64_t id) {
  gt::logCode(clo, id);
  EXPECT_EQ(tolvo_gui_stoppe_zeit(id), 0);
}
}  // namespace

TEST(GuiTimer, StopFromInsideItsOwnHandler) {
  gt::calls().clear();
  gt::handler(0);
  startApp();
  int64_t periodic = tolvo_gui_bei_zeit(5, gt::closure(1, stopSelf));
  int64_t once = tolvo_gui_nach_zeit(5, gt::closure(2, stopSelf));
  // Ticks pile up unhandled; the first call stops the timer, the ones posted before still run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(guiTimersQueued(), 1);
  tk::runPending();
  EXPECT_EQ(guiTimersQueued(), 0);
  auto n = callsById();
  EXPECT_GE(n[periodic], 2);
  EXPECT_EQ(n[once], 1);
  // A tick taken while the stop ran may still arrive once; nothing after it.
  drainAfter(40);
  size_t settled = gt::calls().size();
  EXPECT_LE(callsById()[periodic], n[periodic] + 1);
  drainAfter(40);
  EXPECT_EQ(gt::calls().size(), settled);
}

TEST(GuiTimer, EachTimerHasItsOwnCapOfWaitingTicks) {
  gt::calls().clear();
  int64_t fn = gt::handler(1);
  startApp();
  int64_t a = tolvo_gui_bei_zeit(1, fn);
  int64_t b = tolvo_gui_bei_zeit(0, fn);
  int64_t slow = tolvo_gui_bei_zeit(100, fn);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Stopped first, so no tick of `a` can join the queue while it drains.
  tolvo_gui_stoppe_zeit(a);
  tk::runPending();
  auto n = callsById();
  EXPECT_EQ(n[a], 100);
  EXPECT_GE(n[b], 100);
  EXPECT_GE(n[slow], 2);
  EXPECT_LE(n[slow], 10);
  // Once the queue is drained, ticks are taken again.
  gt::calls().clear();
  drainAfter(50);
  n = callsById();
  EXPECT_EQ(n[a], 0);
  EXPECT_GE(n[b], 1);
  EXPECT_LE(n[b], 100);
  for (int64_t id : {b, slow}) tolvo_gui_stoppe_zeit(id);
  EXPECT_EQ(guiTimersQueued(), 0);
}

TEST(GuiTimer, StopRacingADueTick) {
  gt::calls().clear();
  int64_t fn = gt::handler(1);
  startApp();
  std::vector<int64_t> once, periodic;
  std::map<int64_t, int64_t> dueBeforeStop;  // deadlines (1 ms apart) passed by the stop's end
  const int rounds = tt::underStress ? 40 : 400;
  for (int r = 0; r < rounds; r++) {
    auto made = Clock::now();
    once.push_back(tolvo_gui_nach_zeit(1, fn));
    periodic.push_back(tolvo_gui_bei_zeit(1, fn));
    // Stop somewhere around the first deadline: a little before, at, or just after it.
    auto until = made + std::chrono::microseconds(700 + (r * 37) % 600);
    while (Clock::now() < until) {
    }
    tolvo_gui_stoppe_zeit(once.back());
    tolvo_gui_stoppe_zeit(periodic.back());
    dueBeforeStop[periodic.back()] = (Clock::now() - made) / std::chrono::milliseconds(1);
    if (r % 16 == 0) tk::runPending();
  }
  EXPECT_EQ(guiTimersQueued(), 0);
  drainAfter(30);
  size_t settled = gt::calls().size();
  auto n = callsById();
  for (int64_t id : once) EXPECT_LE(n[id], 1) << id;
  // A stopped timer gets only ticks whose deadline had passed when the stop returned.
  for (int64_t id : periodic) EXPECT_LE(n[id], dueBeforeStop[id]) << id;
  drainAfter(30);
  EXPECT_EQ(gt::calls().size(), settled);
}

TEST(GuiTimer, WithoutTheApplicationTicksAreDroppedButTimersKeepRunning) {
  gt::calls().clear();
  int64_t fn = gt::handler(1);
  int64_t periodic = tolvo_gui_bei_zeit(2, fn);
  tolvo_gui_nach_zeit(2, fn);
  drainAfter(40);
  EXPECT_TRUE(gt::calls().empty());
  // The one-shot has fired (into nothing); the periodic one is still queued.
  EXPECT_EQ(guiTimersQueued(), 1);
  tolvo_gui_stoppe_zeit(periodic);
  EXPECT_EQ(guiTimersQueued(), 0);
}

namespace {
// A timer whose closure only the runtime holds once this returns.
__attribute__((noinline)) int64_t unpinnedTimer(int64_t tag) {
  int8_t *payload;
  auto *c = reinterpret_cast<int64_t *>(tolvo_class_alloc(8, 1000, &payload));
  c[0] = reinterpret_cast<int64_t>(gt::logCode);
  c[1] = tag;
  return tolvo_gui_nach_zeit(20, reinterpret_cast<int64_t>(c));
}

__attribute__((noinline)) void clobberStack() {
  volatile char junk[16384];
  for (auto &c : junk) c = 0;
}
}  // namespace

TEST(GuiTimer, TheHandlerOnlyTheTimerHoldsSurvivesCollections) {
  gt::calls().clear();
  gt::handler(0);
  startApp();
  int64_t id = unpinnedTimer(77);
  clobberStack();
  for (int round = 0; round < 3; round++) {
    GC_gcollect();
    // Records of the closure's size, so a freed closure would be overwritten.
    for (int i = 0; i < (tt::underStress ? 50 : 2000); i++) {
      int8_t *payload;
      auto *c = reinterpret_cast<int64_t *>(tolvo_class_alloc(8, 1000, &payload));
      c[0] = 0;
      c[1] = -1;
    }
  }
  drainUntil(1);
  EXPECT_EQ(gt::calls(), (Calls{{77, id}}));
}

// Run as a child of ManyFastTimersLeaveMakingCheap (by filter and marker variable), in a
// process of its own, so that its timers end with it: while thousands of periodic timers are
// overdue, every further one is still made and stopped at once. The alarm bounds the child;
// a make or stop that waits for the scheduler's work ends it there.
TEST(GuiTimer, ManyFastTimersChild) {
  if (getenv("TOLVO_TIMER_CHILD") == nullptr) GTEST_SKIP() << "only as a child";
  alarm(90);
  int64_t fn = gt::handler(1);
  const int fast = tt::underStress ? 2000 : 20000, slow = tt::underStress ? 5000 : 100000;
  std::vector<int64_t> ids;
  for (int i = 0; i < fast; i++) ids.push_back(tolvo_gui_bei_zeit(1, fn));
  for (int i = 0; i < slow; i++) ids.push_back(tolvo_gui_bei_zeit(16, fn));
  EXPECT_EQ(guiTimersQueued(), fast + slow);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int64_t id : ids) tolvo_gui_stoppe_zeit(id);
  EXPECT_EQ(guiTimersQueued(), 0);
  // A timer made after the stops still ticks.
  startApp();
  int64_t last = tolvo_gui_nach_zeit(1, fn);
  drainUntil(1);
  EXPECT_EQ(gt::calls(), (Calls{{1, last}}));
  std::printf("timers-made: %zu\n", ids.size());
}

TEST(GuiTimer, ManyFastTimersLeaveMakingCheap) {
  auto r = tt::runProgram("/proc/self/exe",
                          {"TOLVO_TIMER_CHILD=1", "GTEST_FILTER=GuiTimer.ManyFastTimersChild"});
  EXPECT_EQ(r.status, 0) << r.err << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  const int all = tt::underStress ? 7000 : 120000;
  EXPECT_NE(r.out.find("timers-made: " + std::to_string(all)), std::string::npos) << r.out;
}
