// The counter behind the tests' failing allocators: the nth allocation from the arming on
// fails, and with lasting every one after it too.
#pragma once

#include <atomic>
#include <cstdint>

class FailCountdown {
 public:
  void arm(int64_t nth, bool lasting) {
    reached_.store(false);
    lasting_.store(lasting);
    left_.store(nth);
  }
  // No further failures; true when the failure was reached.
  bool disarm() {
    left_.store(0);
    lasting_.store(false);
    return reached_.load();
  }
  // Counts an allocation; true when it is to fail.
  bool fails() {
    allocations_.fetch_add(1, std::memory_order_relaxed);
    int64_t left = left_.load(std::memory_order_relaxed);
    if (left == 0) return false;
    if (left > 1 || !lasting_.load(std::memory_order_relaxed))
      left_.store(left - 1, std::memory_order_relaxed);
    if (left > 1) return false;
    reached_.store(true, std::memory_order_relaxed);
    return true;
  }
  int64_t allocations() const { return allocations_.load(); }

 private:
  std::atomic<int64_t> left_{0}, allocations_{0};
  std::atomic<bool> lasting_{false}, reached_{false};
};
