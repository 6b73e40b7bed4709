// The event loop: a task queue that any thread posts to (waking the loop with an empty GLFW
// event), delayed tasks, and the events of a frame. Tasks and events run on the main thread,
// one at a time, from runPending, whose frame owns nothing: a handler that raises may leave
// by longjmp over it.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include "gui/tk/native.h"
#include "gui/tk/post.h"
#include "gui/tk/tk.h"

namespace tk {
namespace {
struct Delayed {
  int64_t due;
  uint64_t token;
  Task task;
};

std::mutex taskMu;  // guards the three below; never held while a task runs
std::deque<Task> *queue = nullptr;
std::vector<Delayed> *delayed = nullptr;
uint64_t nextToken = 0;

void ensureQueues() {
  // Each on its own, so that a failed allocation leaves neither half made.
  if (delayed == nullptr) delayed = new std::vector<Delayed>();
  if (queue == nullptr) queue = new std::deque<Task>();
}

// Moves due delayed tasks to the queue in due order; returns ms until the next one or -1.
int64_t promoteDue() {
  if (delayed->empty()) return -1;  // the common case when a burst of ticks is drained
  int64_t now = nowMs();
  std::sort(delayed->begin(), delayed->end(), [](const Delayed &a, const Delayed &b) {
    return a.due != b.due ? a.due < b.due : a.token < b.token;
  });
  size_t n = 0;
  while (n < delayed->size() && (*delayed)[n].due <= now) queue->push_back((*delayed)[n++].task);
  delayed->erase(delayed->begin(), delayed->begin() + static_cast<long>(n));
  return delayed->empty() ? -1 : delayed->front().due - now;
}

bool popTask(Task *out) {
  std::lock_guard<std::mutex> lock(taskMu);
  ensureQueues();
  promoteDue();
  if (queue->empty()) return false;
  *out = queue->front();
  queue->pop_front();
  return true;
}

// Milliseconds until the next delayed task, -1 when none; 0 when tasks are waiting.
int64_t nextWaitMs() {
  std::lock_guard<std::mutex> lock(taskMu);
  ensureQueues();
  int64_t next = promoteDue();
  return queue->empty() ? next : 0;
}
}  // namespace

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void post(Task t) {
  {
    std::lock_guard<std::mutex> lock(taskMu);
    ensureQueues();
    queue->push_back(t);
  }
  if (nativeReady()) glfwPostEmptyEvent();
}

void postAll(const Task *t, size_t n) {
  if (n == 0) return;
  {
    std::lock_guard<std::mutex> lock(taskMu);
    ensureQueues();
    queue->insert(queue->end(), t, t + n);
  }
  if (nativeReady()) glfwPostEmptyEvent();
}

bool tryPost(Task t) noexcept {
  try {
    post(t);
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

bool tryPostAll(const Task *t, size_t n) noexcept {
  try {
    postAll(t, n);
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

uint64_t postDelayed(Task t, int64_t ms) {
  uint64_t token;
  {
    std::lock_guard<std::mutex> lock(taskMu);
    ensureQueues();
    token = ++nextToken;
    delayed->push_back({nowMs() + std::max<int64_t>(0, ms), token, t});
  }
  if (nativeReady()) glfwPostEmptyEvent();
  return token;
}

void cancel(uint64_t token) {
  std::lock_guard<std::mutex> lock(taskMu);
  ensureQueues();
  delayed->erase(std::remove_if(delayed->begin(), delayed->end(),
                                [token](const Delayed &d) { return d.token == token; }),
                 delayed->end());
}

void queueEvent(Task t) {
  std::lock_guard<std::mutex> lock(taskMu);
  ensureQueues();
  queue->push_back(t);
}

void runPending() {
  Task t;
  while (popTask(&t)) {
    if (t.fn != nullptr) t.fn(t.a, t.b);
  }
}

void App::run() {
  while (openWindowCount() > 0) {
    int64_t wait = nextWaitMs();
    if (anyWindowDirty()) wait = 0;
    if (wait == 0) {
      glfwPollEvents();
    } else {
      glfwWaitEventsTimeout(wait < 0 ? 1.0 : static_cast<double>(wait) / 1000.0);
    }
    runPending();
    renderDirtyWindows();
    runPending();
    reapClosedWindows();
    runPending();
  }
}

}  // namespace tk
