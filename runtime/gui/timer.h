// What the timer module offers the rest of the GUI and its tests.
#pragma once

#include <cstdint>

#include "gui/model.h"

// A timer record's state: its hold on the scheduled timer, given up by the stop.
struct GuiTimerState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindTimer; }
  void *tickerStop = nullptr;
};

// Timers waiting on the scheduler's queue (running periodic ones and unfired one-shots).
int64_t guiTimersQueued();
