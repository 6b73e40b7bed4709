/*
 * Test hooks that read the icon table's size and the timer queue's length.
 */
#include <iterator>

#include "gui/icon_table.h"
#include "gui/timer.h"
#include "testing/hooks.h"

int guiIconCount() { return static_cast<int>(std::size(guiIconTable)); }

int64_t guiTimersQueued() { return guiTimerQueueLength.load(std::memory_order_relaxed); }
