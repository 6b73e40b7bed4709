// Helpers of the GUI tests: closures that log their calls, records made directly in the model.
#pragma once

#include <gc.h>

#include "tolvo/core.h"
#include "tolvo/start.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/listmap.h"
#include "gui/gui_intern.h"
#include "gui/model.h"

namespace gt {

// Production start for one test (the tests run headless otherwise): the start runs the real loop.
struct ProductionMode {
  ProductionMode() { unsetenv("TOLVO_GUI_HEADLESS"); }
  ~ProductionMode() { setenv("TOLVO_GUI_HEADLESS", "1", 1); }
};

// Calls of logging closures: (tag, argument), in order.
inline std::vector<std::pair<int64_t, int64_t>> &calls() {
  static auto *v = new std::vector<std::pair<int64_t, int64_t>>();
  return *v;
}

inline void logCode(int64_t clo, int64_t arg) {
  calls().push_back({reinterpret_cast<int64_t *>(clo)[1], arg});
}

// A closure record in the compiled layout: code in word 0, its tag as the one capture.
inline int64_t closure(int64_t tag, void (*code)(int64_t, int64_t) = logCode) {
  // Allocated through the runtime (which starts the collector its own way) and pinned, since
  // tests may keep the closure only in the GUI model.
  int8_t *payload;
  auto *c = reinterpret_cast<int64_t *>(tolvo_class_alloc(8, 1000, &payload));
  c[0] = reinterpret_cast<int64_t>(code);
  c[1] = tag;
  tolvo_gui_pin_closure(reinterpret_cast<int64_t>(c));
  return reinterpret_cast<int64_t>(c);
}

// Calls whose argument is one of the ids, in order.
inline std::vector<std::pair<int64_t, int64_t>> callsFor(const std::vector<int64_t> &ids) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (auto &c : calls()) {
    for (int64_t id : ids) {
      if (c.second == id) out.push_back(c);
    }
  }
  return out;
}

// A record filled by `fill` and stored like a constructor of its kind would.
template <typename F>
int64_t record(int64_t kind, F &&fill) {
  return guiNewWith(kind, "", fill);
}
// The same for a kind with state S: fill(record, state).
template <typename S, typename F>
int64_t record(int64_t kind, F &&fill) {
  return guiNewWith<S>(kind, "", fill);
}

inline guiWidget *rec(int64_t id) { return guiGet(id); }
// A record's state S, made on first use on a record of any kind (so a test sees what the
// any-kind setters store); null when the id names no record. Used like rec, without guiMu.
template <typename S>
S *state(int64_t id) {
  std::lock_guard<GuiMutex> lock(guiMu);
  return guiStateAnyLocked<S>(guiGetLocked(id));
}

// A new list of new texts.
inline uintptr_t texts(const std::vector<std::string> &v) { return textBuildListOfStrings(v); }

// A logging closure made after the runtime has started the collector its own way (incremental
// mode must be on before the first raw collector allocation of a test).
inline int64_t handler(int64_t tag) {
  tolvo_string_create("", 0);
  return closure(tag);
}

}  // namespace gt
