// Pinned closures stay alive when the only reference to them is the pin.
#include <gtest/gtest.h>

#include <cstring>

#include <gc.h>

#include "tolvo/start.h"
#include "testutil.h"

namespace {
int pinnedLost = 0, controlLost = 0;
void countPinned(void *, void *) { pinnedLost++; }
void countControl(void *, void *) { controlLost++; }

// More pins than one block of pins holds, so the blocks' chain is exercised too.
constexpr int kPins = 1500;

__attribute__((noinline)) void pinMany() {
  for (int i = 0; i < kPins; i++) {
    auto *c = static_cast<int64_t *>(GC_MALLOC(16));
    c[0] = 0;
    c[1] = i;
    GC_register_finalizer_no_order(c, countPinned, nullptr, nullptr, nullptr);
    tolvo_gui_pin_closure(reinterpret_cast<int64_t>(c));
  }
}

__attribute__((noinline)) void unpinnedToo() {
  // The control: the same records without a pin are reclaimed, so the test can see a loss.
  for (int i = 0; i < 100; i++) {
    auto *c = static_cast<int64_t *>(GC_MALLOC(16));
    GC_register_finalizer_no_order(c, countControl, nullptr, nullptr, nullptr);
  }
}

__attribute__((noinline)) void wipeStack() {
  volatile char junk[64 * 1024];
  std::memset(const_cast<char *>(junk), 0, sizeof junk);
}

void collect() {
  wipeStack();
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 20000; i++) std::memset(GC_MALLOC(16), 0, 16);
    GC_gcollect();
  }
  GC_invoke_finalizers();
}
}  // namespace

TEST(Pins, PinnedClosuresSurviveFullCollections) {
  tt::text("");  // starts the collector the runtime's way
  pinMany();
  unpinnedToo();
  collect();
  // Conservative scanning may keep a stray unpinned record, but most must go.
  EXPECT_GE(controlLost, 50) << "the control records were not reclaimed, so the test sees nothing";
  EXPECT_EQ(pinnedLost, 0);
  pinMany();
  collect();
  EXPECT_EQ(pinnedLost, 0);
}

namespace {
void *volatile hoard = nullptr;

void pinWithTheHeapFull() {
  tt::text("");
  auto *c = static_cast<int64_t *>(GC_MALLOC(16));
  GC_set_max_heap_size(GC_get_heap_size());
  // Fill what is left with blocks chained from a static, so none can be reclaimed.
  while (void **b = static_cast<void **>(GC_MALLOC(4096))) {
    b[0] = hoard;
    hoard = b;
  }
  for (int i = 0; i < 2 * kPins; i++) tolvo_gui_pin_closure(reinterpret_cast<int64_t>(c));
  std::_Exit(0);
}
}  // namespace

// A pin that cannot be had must not be skipped: the handler would be stored anyway.
TEST(Pins, APinWithoutMemoryStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pinWithTheHeapFull(), testing::ExitedWithCode(1),
              "tolvo: kein Speicher für einen Handler");
}
