// The walk over nested lists and maps that display and the JSON writer share.
//
// A program can nest containers as deep as memory allows (a loop builds a million levels in a
// second), so the walk keeps its open containers on a stack of its own instead of recursing
// on the machine stack. It knows the containers open on the path from the top, so its owner can
// tell a container met again inside itself, and how many are open, so it can refuse depth.
//
// The walk allocates no records and holds handles only in malloc memory: the values it visits
// are reachable from the top value, which the caller holds, and nothing runs that could change
// them meanwhile.
#pragma once

#include <cstdint>
#include <algorithm>
#include <vector>

#include "core/listmap.h"

// A container to walk into, and its owner's word for how its entries are shown.
struct WalkInto {
  uintptr_t h = 0;
  bool isMap = false;
  uint8_t form = 0;
};

// An open container and the entry it visits next.
struct WalkFrame {
  uintptr_t h;
  int64_t next;
  int64_t len;
  bool isMap;
  uint8_t form;
};

enum class WalkOpen { enter, done, fail };
enum class WalkStep { leaf, into, fail };

// The open containers, innermost last. Membership is a scan while the path is short and a
// hash set once it is long, so that a deep path costs constant time per step.
class WalkPath {
 public:
  bool empty() const { return frames_.empty(); }
  size_t depth() const { return frames_.size(); }
  WalkFrame &top() { return frames_.back(); }

  bool contains(uintptr_t h) const {
    if (h == 0) return false;
    if (set_.empty()) {
      for (const WalkFrame &f : frames_)
        if (f.h == h) return true;
      return false;
    }
    for (size_t i = slotOf(h);; i = (i + 1) & mask_) {
      if (set_[i] == h) return true;
      if (set_[i] == 0) return false;
    }
  }

  void push(const WalkFrame &f) {
    frames_.push_back(f);
    if (set_.empty() && frames_.size() <= scanMax) return;
    if (2 * (count_ + 1) > set_.size()) rehash(std::max<size_t>(256, 2 * frames_.size()));
    else insert(f.h);
  }

  void pop() {
    if (!set_.empty()) erase(frames_.back().h);
    frames_.pop_back();
  }

 private:
  static constexpr size_t scanMax = 32;
  std::vector<WalkFrame> frames_;
  std::vector<uintptr_t> set_;  // open addressing, 0 free: the non-null handles of frames_
  size_t mask_ = 0, count_ = 0;

  // Records made one after another lie close together and land in neighbouring places, so a
  // walk down a long chain touches few cache lines; the high bits keep distant pages apart.
  size_t slotOf(uintptr_t h) const { return static_cast<size_t>((h >> 4) ^ (h >> 26)) & mask_; }
  void insert(uintptr_t h) {
    if (h == 0) return;
    size_t i = slotOf(h);
    while (set_[i] != 0) i = (i + 1) & mask_;
    set_[i] = h;
    ++count_;
  }
  // Linear probing without tombstones: later members of the run move back into the gap.
  void erase(uintptr_t h) {
    if (h == 0) return;
    size_t i = slotOf(h);
    while (set_[i] != h) i = (i + 1) & mask_;
    set_[i] = 0;
    --count_;
    for (size_t j = (i + 1) & mask_; set_[j] != 0; j = (j + 1) & mask_) {
      size_t home = slotOf(set_[j]);
      // set_[j] stays when its home lies cyclically in (i, j]: the gap is not on its way.
      bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      set_[i] = set_[j];
      set_[j] = 0;
      i = j;
    }
  }
  // places: a power of two.
  void rehash(size_t places) {
    size_t p = 1;
    while (p < places) p *= 2;
    set_.assign(p, 0);
    mask_ = p - 1;
    count_ = 0;
    for (const WalkFrame &f : frames_) insert(f.h);
  }
};

// Walks the container `top` and everything inside it, depth first, entries in order. The
// visitor `v` has:
//   WalkOpen open(const WalkInto &c, int64_t len, bool onPath, size_t depth): about to enter c,
//     which has len entries; onPath when c is open already (a cycle); depth counts c too.
//     enter opens it, done leaves it (the visitor has shown it whole), fail ends the walk.
//   WalkStep entry(const WalkFrame &f, int64_t i, const TypedItem &item, WalkInto *into):
//     entry i of f; into asks to walk into *into next.
//   void close(const WalkFrame &f): after the last entry of an entered container.
// False when the visitor failed.
template <typename V>
bool walkContainer(V &v, const WalkInto &top) {
  WalkPath path;
  auto enter = [&](const WalkInto &c) {
    int64_t len = c.isMap ? mapLen(c.h) : listLen(c.h);
    switch (v.open(c, len, path.contains(c.h), path.depth() + 1)) {
      case WalkOpen::done:
        return true;
      case WalkOpen::fail:
        return false;
      case WalkOpen::enter:
        break;
    }
    path.push(WalkFrame{c.h, 0, len, c.isMap, c.form});
    return true;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    WalkFrame &f = path.top();
    if (f.next == f.len) {
      v.close(f);
      path.pop();
      continue;
    }
    int64_t i = f.next++;
    TypedItem item;
    if (f.isMap) {
      item = TypedItem{mapObj(f.h)->elemKind, mapObj(f.h)->values[i]};
    } else {
      const tolvoListObj *l = listObj(f.h);
      item = TypedItem{l->elemKind, l->dataPtr == nullptr ? 0 : l->dataPtr[i]};
    }
    WalkInto into;
    switch (v.entry(f, i, item, &into)) {
      case WalkStep::leaf:
        break;
      case WalkStep::fail:
        return false;
      case WalkStep::into:
        if (!enter(into)) return false;
        break;
    }
  }
  return true;
}
