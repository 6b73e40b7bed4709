// Load-time initialisation of the runtime library and the wait every export begins with.
//
// Module initialisers (TOLVO_LOAD_INIT) run at constructor priority 150; this file's two
// constructors bracket them: the core's own state first (101), then the ready flag (190).
#include <cstdlib>
#include <cstring>
#include <sched.h>

#include "core/env.h"
#include "core/init.h"

std::atomic<bool> rtReady{false};
bool tolvoGcStatsEnabled = false;

void rtWaitSlow() {
  while (!rtReady.load(std::memory_order_acquire)) sched_yield();
}

__attribute__((constructor(101))) static void rtInitCore() {
  tolvoGcStatsEnabled = envIsOne("TOLVO_GC_STATS");
}

__attribute__((constructor(190))) static void rtInitDone() {
  rtReady.store(true, std::memory_order_release);
}
