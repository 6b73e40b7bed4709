// What the timer module offers the rest of the GUI and its tests.
#pragma once

#include <cstdint>

// Timers waiting on the scheduler's queue (running periodic ones and unfired one-shots).
int64_t guiTimersQueued();
