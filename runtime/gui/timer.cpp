// Timers: a detached background thread per timer waits for its ticks or its stop signal and
// hands each tick to the main thread as one posted call, where the handler runs with the
// timer id. Ticks before the toolkit application exists (and always in headless mode) are
// dropped while the thread keeps running.
//
// The thread never touches collector memory: the handler is pinned and only its address is
// passed on. At most maxPendingTicks calls of one timer wait in the queue; further ticks are
// dropped, so a handler slower than its interval cannot grow the queue without end.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/rt.h"
#include "gui/gui.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
constexpr int maxPendingTicks = 100;
constexpr int64_t nsPerMs = 1000000;
constexpr int64_t longestWaitNs = int64_t{3600} * 1000000000;  // waits are re-armed hourly

// The stop signal and what the thread and its posted calls share. Held by the record (until
// stopped), by the thread and by each posted call; the last one frees it.
struct timerState {
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  std::atomic<int> refs{2};
  std::atomic<int> pending{0};
  guiHandler fn = 0;
  int64_t id = 0;
  int64_t intervalNs = nsPerMs;
  bool periodic = false;
};

void timerRelease(timerState *s) {
  if (s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
}

int64_t nowNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t satAdd(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}

int64_t satMul(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

// Waits until the deadline or the stop signal; true when stopped.
bool timerWait(timerState *s, int64_t deadline) {
  std::unique_lock<std::mutex> lock(s->mu);
  for (;;) {
    if (s->closed) return true;
    int64_t now = nowNs();
    if (now >= deadline) return false;
    int64_t wait = std::min(deadline - now, longestWaitNs);
    s->cv.wait_for(lock, std::chrono::nanoseconds(wait));
  }
}

// Runs on the main thread: one tick's handler call.
void timerTickEvent(int64_t state, int64_t) {
  auto *s = reinterpret_cast<timerState *>(state);
  guiHandler fn = s->fn;
  int64_t id = s->id;
  s->pending.fetch_sub(1, std::memory_order_acq_rel);
  timerRelease(s);
  guiCallHandler(fn, id);
}

// Hands one tick to the main thread, or drops it.
void fireTimer(timerState *s) {
  if (!guiRunning()) return;
  if (s->pending.fetch_add(1, std::memory_order_acq_rel) >= maxPendingTicks) {
    s->pending.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  s->refs.fetch_add(1, std::memory_order_acq_rel);
  tk::post({timerTickEvent, reinterpret_cast<int64_t>(s), 0});
}

void *timerThread(void *arg) {
  auto *s = static_cast<timerState *>(arg);
  int64_t start = nowNs();
  for (int64_t k = 1;; k++) {
    int64_t deadline = satAdd(start, satMul(k, s->intervalNs));
    if (timerWait(s, deadline)) break;
    fireTimer(s);
    if (!s->periodic) break;
    // Ticks missed while this thread was not scheduled are not made up.
    int64_t due = (nowNs() - start) / s->intervalNs;
    k = std::max(k, due);
  }
  timerRelease(s);
  return nullptr;
}

int64_t timerStart(int64_t ms, int64_t closure, bool periodic) {
  auto *s = new timerState();
  s->intervalNs = ms > 0 ? satMul(ms, nsPerMs) : nsPerMs;
  s->periodic = periodic;
  tolvo_gui_pin_closure(closure);
  s->fn = closure;
  int64_t id = guiNewWith(guiKindTimer, "", [&](guiWidget &w) {
    w.handler = closure;
    w.tickerStop = s;
  });
  s->id = id;
  // The collector must be set up before this process has a thread it does not know: turning
  // on its incremental mode later, with the timer thread running, crashes.
  gcInitOnce();
  pthread_t t;
  if (pthread_create(&t, nullptr, timerThread, s) == 0) {
    pthread_detach(t);
  } else {
    // Without a thread the timer never ticks; its signal still stops as usual.
    timerRelease(s);
  }
  return id;
}
}  // namespace

extern "C" int64_t tolvo_gui_bei_zeit(int64_t ms, int64_t closure) {
  rtEnter();
  return timerStart(ms, closure, true);
}

extern "C" int64_t tolvo_gui_nach_zeit(int64_t ms, int64_t closure) {
  rtEnter();
  return timerStart(ms, closure, false);
}

extern "C" int64_t tolvo_gui_stoppe_zeit(int64_t timer) {
  rtEnter();
  timerState *s;
  {
    std::lock_guard<std::mutex> lock(guiMu);
    guiWidget *w = guiGetLocked(timer);
    if (w == nullptr || w->kind != guiKindTimer) return 0;
    s = static_cast<timerState *>(w->tickerStop);
    w->tickerStop = nullptr;
  }
  if (s == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->closed = true;
  }
  s->cv.notify_all();
  timerRelease(s);
  return 0;
}
