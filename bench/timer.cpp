// Timers at scale, with the application made but no display (ticks reach the task queue and
// the main thread drains it as the event loop would):
// - 100,000 one-shot timers (1 to 100 ms, a closure each) made, fired and finished: wall time
//   and the threads the timers added to the process;
// - 10,000 periodic timers at 1 s: the process's CPU time while they run, as a share of one
//   core, next to the same drain loop without timers.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "gui/gui_intern.h"
#include "gui/timer.h"
#include "support/ratio_reporter.h"
#include "testing/hooks.h"
#include "tolvo/compiled.h"
#include "tolvo/tolvo.h"

namespace {
using Clock = std::chrono::steady_clock;

int64_t fired = 0;

void onTick(int64_t, int64_t) { fired++; }

int64_t tickClosure() {
  return static_cast<int64_t>(tolvo_c_closure(reinterpret_cast<void *>(onTick), 0));
}

int threadCount() {
  int n = 0;
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

double processCpu() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void ensureApp() {
  if (!guiRunning()) guiApp.store(new tk::App(), std::memory_order_release);
}

void BM_OneShotTimers100k(benchmark::State &st) {
  constexpr int count = 100000;
  ensureApp();
  int before = threadCount(), most = before;
  for (auto _ : st) {
    fired = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < count; i++) {
      tolvo_gui_nach_zeit(1 + i % 100, tickClosure());
      if (i % 4096 == 0) tk::runPending();
    }
    st.counters["make_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    most = std::max(most, threadCount());
    while (fired < count) {
      tk::runPending();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  st.counters["fired"] = static_cast<double>(fired);
  st.counters["timer_threads"] = most - before;
  st.counters["still_queued"] = static_cast<double>(guiTimersQueued());
}
BENCHMARK(BM_OneShotTimers100k)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Drains the task queue every 100 ms (about as often as the event loop wakes for the batches)
// for `seconds`; returns the process's CPU share in percent.
double drainFor(double seconds) {
  double c0 = processCpu();
  auto t0 = Clock::now();
  auto end = t0 + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    tk::runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  return 100.0 * (processCpu() - c0) / wall;
}

void BM_PeriodicTimers10kAt1s(benchmark::State &st) {
  constexpr int count = 10000;
  ensureApp();
  std::vector<int64_t> ids;
  double pct = 0;
  for (auto _ : st) {
    fired = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < count; i++) ids.push_back(tolvo_gui_bei_zeit(1000, tickClosure()));
    auto t1 = Clock::now();
    pct = drainFor(4.5);
    auto t2 = Clock::now();
    for (int64_t id : ids) tolvo_gui_stoppe_zeit(id);
    auto t3 = Clock::now();
    st.counters["make_and_stop_ms"] =
        std::chrono::duration<double, std::milli>((t1 - t0) + (t3 - t2)).count();
  }
  st.counters["cpu_of_one_core_pct"] = pct;
  st.counters["ticks"] = static_cast<double>(fired);
}
BENCHMARK(BM_PeriodicTimers10kAt1s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DrainLoopWithoutTimers(benchmark::State &st) {
  double pct = 0;
  for (auto _ : st) pct = drainFor(4.5);
  st.counters["cpu_of_one_core_pct"] = pct;
}
BENCHMARK(BM_DrainLoopWithoutTimers)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  return runWithRatios(argc, argv, false);
}
