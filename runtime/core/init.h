// Load-time initialisation: the wait every export begins with, and the modules' initialisers
// (core/init.cpp).
#pragma once

#include <atomic>

// Every export calls rtEnter() first: it returns at once once the load-time constructor has
// finished, and waits for it otherwise (a call from another library's constructor).
extern std::atomic<bool> rtReady;
void rtWaitSlow();
inline void rtEnter() {
  if (!rtReady.load(std::memory_order_acquire)) rtWaitSlow();
}

// A module that must make its registries or tables at load defines its initialiser with
// TOLVO_LOAD_INIT(name) { ... }. These run inside the library's load-time constructor phase,
// after the core's own start and before rtReady is set; they must not allocate records.
// Registries made here are heap objects behind plain pointers (never namespace-scope objects
// with constructors, which would run later and undo the work).
#define TOLVO_LOAD_INIT(name) __attribute__((constructor(150))) static void name()
