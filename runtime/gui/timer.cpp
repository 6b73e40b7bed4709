// Timers: one detached scheduler thread serves every timer from a queue ordered by deadline
// and hands each tick to the main thread as one posted call, where the handler runs with the
// timer id. Ticks before the toolkit application exists (and always in headless mode) are
// dropped while the timer stays scheduled. A thread per timer cost a thread's stack and a
// thread start for each, which programs making a timer per effect cannot afford.
//
// The scheduler never touches collector memory: the handler is pinned and only its address is
// passed on. At most maxPendingTicks calls of one timer wait in the task queue; further ticks
// are dropped, so a handler slower than its interval cannot grow the queue without end.
//
// The queue is a binary heap of plain entries in malloc memory that only the scheduler thread
// touches. New timers and stops reach it through a small intake under a lock of its own, held
// only to append or to take what waits, so making or stopping a timer never waits for the
// thread's work on the heap, however many timers it serves. Each timer state knows its place
// in the heap, so a stop takes the timer out at the thread's next pass.
#include "gui/timer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "core/invariant.h"
#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/tk/post.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
constexpr int maxPendingTicks = 100;
constexpr int64_t nsPerMs = 1000000;
constexpr int64_t longestWaitNs = int64_t{3600} * 1000000000;  // waits are re-armed hourly
constexpr int64_t outOfMemoryRetryNs = 10 * nsPerMs;  // for a timer the heap had no room for
constexpr size_t notQueued = SIZE_MAX;
constexpr size_t batchSize = 256;  // ticks handed over per wake of the task queue
// A tick may come this much late (a share of its interval, at most maxSlackNs), so that the
// deadlines of many timers close together are served by one wake of the thread: on these
// machines a thread's sleep and wake costs about a quarter of a millisecond of CPU.
constexpr int64_t slackShare = 32;
constexpr int64_t maxSlackNs = 4 * nsPerMs;

// One timer. Held by the record (until stopped), by the queue (while scheduled) and by each
// posted call; the last one frees it.
struct TimerState {
  GuiHandler fn = 0;
  int64_t id = 0;
  int64_t intervalNs = nsPerMs;
  int64_t startNs = 0;
  int64_t slackNs = 0;
  bool periodic = false;
  int64_t tick = 1;         // number of the next tick; the scheduler thread's
  size_t slot = notQueued;  // place in the heap; the scheduler thread's
  std::atomic<int> refs{2};
  std::atomic<int> pending{0};
  // Set once, by the stop or by the one-shot's tick, whichever comes first: that one takes
  // the timer off the count of queued timers. A stopped timer never fires again.
  std::atomic<bool> done{false};
};

struct QueueEntry {
  int64_t due;
  uint64_t seq;  // equal deadlines fire in the order they were queued
  TimerState *s;
};

// Made once and never destroyed: the thread may still wait on it while the process exits.
struct Scheduler {
  // The heap: the scheduler thread's alone.
  QueueEntry *heap = nullptr;
  size_t *walk = nullptr;  // scratch of wakeTime, as large as the heap
  size_t n = 0, cap = 0;
  uint64_t seq = 0;
  // The intake: guards what follows; held only to append or take, never while posting.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<TimerState *> made, stopped;  // stopped ones carry a hold of their own
  int64_t wakeAt = INT64_MAX;  // when the thread means to wake; INT64_MIN while it works
  bool threadUp = false;
};

Scheduler &sched() {
  static auto *s = new Scheduler();
  return *s;
}

void timerRelease(TimerState *s) {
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

int64_t deadlineOf(const TimerState *s) {
  return satAdd(s->startNs, satMul(s->tick, s->intervalNs));
}

// ---- The heap (the scheduler thread's) -------------------------------------------------

bool earlier(const QueueEntry &a, const QueueEntry &b) {
  return a.due != b.due ? a.due < b.due : a.seq < b.seq;
}

void heapPlace(Scheduler &q, size_t i, const QueueEntry &e) {
  q.heap[i] = e;
  e.s->slot = i;
}

void heapUp(Scheduler &q, size_t i) {
  QueueEntry e = q.heap[i];
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!earlier(e, q.heap[parent])) break;
    heapPlace(q, i, q.heap[parent]);
    i = parent;
  }
  heapPlace(q, i, e);
}

void heapDown(Scheduler &q, size_t i) {
  QueueEntry e = q.heap[i];
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= q.n) break;
    if (child + 1 < q.n && earlier(q.heap[child + 1], q.heap[child])) child++;
    if (!earlier(q.heap[child], e)) break;
    heapPlace(q, i, q.heap[child]);
    i = child;
  }
  heapPlace(q, i, e);
}

// Queues the timer for its next deadline; false when the heap cannot grow.
bool heapPush(Scheduler &q, TimerState *s) {
  if (q.n == q.cap) {
    size_t cap = q.cap == 0 ? 64 : 2 * q.cap;
    auto *grown = static_cast<QueueEntry *>(std::realloc(q.heap, cap * sizeof(QueueEntry)));
    if (grown == nullptr) return false;
    q.heap = grown;
    auto *walk = static_cast<size_t *>(std::realloc(q.walk, cap * sizeof(size_t)));
    if (walk == nullptr) return false;
    q.walk = walk;
    q.cap = cap;
  }
  q.heap[q.n] = {deadlineOf(s), q.seq++, s};
  s->slot = q.n++;
  heapUp(q, s->slot);
  return true;
}

void heapRemove(Scheduler &q, TimerState *s) {
  size_t i = s->slot;
  TOLVO_ASSERT(i < q.n && q.heap[i].s == s);
  s->slot = notQueued;
  if (--q.n == i) return;
  heapPlace(q, i, q.heap[q.n]);
  if (i > 0 && earlier(q.heap[i], q.heap[(i - 1) / 2])) {
    heapUp(q, i);
  } else {
    heapDown(q, i);
  }
}

// The latest moment that serves the earliest timer and every timer due before that moment
// within their slack. Only the entries due before it are visited (their subtrees are pruned
// by the heap order), and those fire at that wake anyway.
int64_t wakeTime(Scheduler &q) {
  int64_t w = satAdd(q.heap[0].due, q.heap[0].s->slackNs);
  size_t top = 0;
  q.walk[top++] = 0;
  while (top > 0) {
    size_t i = q.walk[--top];
    const QueueEntry &e = q.heap[i];
    if (e.due >= w) continue;
    w = std::min(w, satAdd(e.due, e.s->slackNs));
    for (size_t c = 2 * i + 1; c <= 2 * i + 2 && c < q.n; c++) q.walk[top++] = c;
  }
  return w;
}

// ---- Ticks ----------------------------------------------------------------------------------

// Runs on the main thread: one tick's handler call.
void timerTickEvent(int64_t state, int64_t) {
  auto *s = reinterpret_cast<TimerState *>(state);
  GuiHandler fn = s->fn;
  int64_t id = s->id;
  s->pending.fetch_sub(1, std::memory_order_acq_rel);
  timerRelease(s);
  guiCallHandler(fn, id);
}

// One due tick: a call for the batch, or dropped (no application, or the cap reached).
bool fireTimer(TimerState *s, tk::Task &out) {
  if (!guiRunning()) return false;
  if (s->pending.fetch_add(1, std::memory_order_acq_rel) >= maxPendingTicks) {
    s->pending.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  s->refs.fetch_add(1, std::memory_order_acq_rel);
  out = {timerTickEvent, reinterpret_cast<int64_t>(s), 0};
  return true;
}

// Takes the earliest timer, due at `now`, off the heap: fires it and queues a periodic timer
// again for its next deadline after `now` (ticks missed meanwhile are not made up). A stopped
// timer leaves without a tick: the stop flag is read here, so no tick whose deadline comes
// after the stop's return is fired.
void timerDue(Scheduler &q, int64_t now, tk::Task *batch, size_t &posted) {
  TimerState *s = q.heap[0].s;
  bool fire = s->periodic ? !s->done.load(std::memory_order_acquire)
                          : !s->done.exchange(true, std::memory_order_acq_rel);
  if (!fire || !s->periodic) {
    if (fire) guiTimerQueueLength.fetch_sub(1, std::memory_order_relaxed);
    if (fire && fireTimer(s, batch[posted])) posted++;
    heapRemove(q, s);
    timerRelease(s);  // the heap's hold
    return;
  }
  if (fireTimer(s, batch[posted])) posted++;
  int64_t passed = (now - s->startNs) / s->intervalNs;
  s->tick = std::max(s->tick, passed) + 1;
  q.heap[0].due = deadlineOf(s);
  q.heap[0].seq = q.seq++;
  heapDown(q, 0);
}

// Moves what the intake holds into the heap: new timers in, stopped ones out. New timers the
// heap has no room for stay in `made`, for the next pass.
void timerIntake(Scheduler &q, std::vector<TimerState *> &made,
                 std::vector<TimerState *> &stopped) {
  size_t left = 0;
  for (TimerState *s : made)
    if (!heapPush(q, s)) made[left++] = s;
  for (TimerState *s : stopped) {
    if (s->slot != notQueued) {
      heapRemove(q, s);
      timerRelease(s);  // the heap's hold
    }
    timerRelease(s);  // the intake's hold
  }
  made.resize(left);
  stopped.clear();
}

// The intake's new timers after those a pass could not queue; they stay in the intake when
// there is no room to take them.
void timerTakeMade(Scheduler &q, std::vector<TimerState *> &made) {
  if (made.empty()) {
    made.swap(q.made);
    return;
  }
  try {
    made.insert(made.end(), q.made.begin(), q.made.end());
    q.made.clear();
  } catch (const std::bad_alloc &) {
  }
}

// Ticks the loop's queue had no room for are dropped, as when the cap is reached.
void timerDropTicks(const tk::Task *batch, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    auto *s = reinterpret_cast<TimerState *>(batch[i].a);
    s->pending.fetch_sub(1, std::memory_order_acq_rel);
    timerRelease(s);
  }
}

void *timerThread(void *) {
  Scheduler &q = sched();
  tk::Task batch[batchSize];
  std::vector<TimerState *> made, stopped;
  std::unique_lock<std::mutex> lock(q.mu);
  for (;;) {
    timerTakeMade(q, made);
    stopped.swap(q.stopped);
    q.wakeAt = INT64_MIN;
    lock.unlock();
    timerIntake(q, made, stopped);
    int64_t now = nowNs();
    // A bounded share of the due timers per pass, so that the intake is looked at often
    // however many are due; the ones left are late and fire once at a later pass.
    size_t posted = 0;
    while (q.n > 0 && q.heap[0].due <= now && posted < batchSize) timerDue(q, now, batch, posted);
    if (!tk::tryPostAll(batch, posted)) timerDropTicks(batch, posted);
    // The walk of wakeTime is skipped while timers are overdue: it would visit all of them.
    int64_t wake = q.n == 0 ? INT64_MAX : q.heap[0].due <= now ? now : wakeTime(q);
    // Out of memory, timers not yet queued are tried again soon.
    if (!made.empty()) wake = std::min(wake, now + outOfMemoryRetryNs);
    lock.lock();
    if ((!q.made.empty() && made.empty()) || !q.stopped.empty()) continue;
    now = nowNs();
    if (wake <= now) continue;
    q.wakeAt = wake;
    if (wake == INT64_MAX) {
      q.cv.wait(lock);
    } else {
      q.cv.wait_for(lock, std::chrono::nanoseconds(std::min(wake - now, longestWaitNs)));
    }
  }
  return nullptr;
}

// Hands a new timer to the scheduler, starting its thread when there is none yet.
void timerSchedule(TimerState *s) {
  Scheduler &q = sched();
  bool wake;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    s->startNs = nowNs();
    q.made.push_back(s);
    guiTimerQueueLength.fetch_add(1, std::memory_order_relaxed);
    wake = satAdd(deadlineOf(s), s->slackNs) < q.wakeAt;
    if (!q.threadUp) {
      pthread_t t;
      // Without a thread nothing ticks yet; the next timer tries again.
      if (pthread_create(&t, nullptr, timerThread, nullptr) == 0) {
        pthread_detach(t);
        q.threadUp = true;
      }
    }
  }
  if (wake) q.cv.notify_one();
}

int64_t timerStart(int64_t ms, int64_t closure, bool periodic) {
  auto *s = new TimerState();
  s->intervalNs = ms > 0 ? satMul(ms, nsPerMs) : nsPerMs;
  s->slackNs = std::min(s->intervalNs / slackShare, maxSlackNs);
  s->periodic = periodic;
  tolvo_gui_pin_closure(closure);
  s->fn = closure;
  int64_t id = guiNewWith<GuiTimerState>(guiKindTimer, "", [&](guiWidget &w, GuiTimerState &t) {
    w.handler = closure;
    t.tickerStop = s;
  });
  s->id = id;
  // The collector must be set up before this process has a thread it does not know: turning
  // on its incremental mode later, with the timer thread running, crashes.
  gcInitOnce();
  timerSchedule(s);
  return id;
}
}  // namespace

// Kept for the test interface; the scheduler itself goes by its heap.
std::atomic<int64_t> guiTimerQueueLength{0};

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
  TimerState *s = nullptr;
  guiWith<GuiTimerState>(timer, [&](guiWidget &, GuiTimerState &t) {
    s = static_cast<TimerState *>(t.tickerStop);
    t.tickerStop = nullptr;
  });
  if (s == nullptr) return 0;
  Scheduler &q = sched();
  // A fired one-shot timer is done already; its stop only drops the record's hold.
  if (!s->done.exchange(true, std::memory_order_acq_rel)) {
    guiTimerQueueLength.fetch_sub(1, std::memory_order_relaxed);
    // The thread takes it out of the heap at its next pass; until then it is skipped when due.
    s->refs.fetch_add(1, std::memory_order_acq_rel);
    {
      std::lock_guard<std::mutex> lock(q.mu);
      q.stopped.push_back(s);
    }
  }
  timerRelease(s);
  return 0;
}
