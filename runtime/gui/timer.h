// What the timer module offers the rest of the GUI and its tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "gui/model.h"

// A timer record's state: its hold on the scheduled timer, given up by the stop.
struct GuiTimerState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindTimer; }
  void *tickerStop = nullptr;
};

// Timers made and neither stopped nor fired once: those on the scheduler's queue.
extern std::atomic<int64_t> guiTimerQueueLength;
