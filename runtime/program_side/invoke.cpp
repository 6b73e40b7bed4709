// Closure adapters and closure pinning. A closure record's word 0 is its code; the code takes
// the record first. Truth values reach the code sign-extended to 32 bits.
#include <cstdint>

#include <gc.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "program_side/owned.h"
#include "tolvo/start.h"

#if TOLVO_ASSERTS
__thread RtOwned rtOwned;

void rtOwnedFail() {
  char line[128] = "tolvo: compiled code called while the runtime holds";
  const char *sep = " ";
  auto add = [&](int held, const char *what) {
    if (held == 0) return;
    strcat(strcat(line, sep), what);
    sep = ", ";
  };
  add(rtOwned.pins, "a pin scope");
  add(rtOwned.pauses, "a build pause");
  add(rtOwned.gui, "guiMu");
  strcat(line, "\n");
  (void)!::write(2, line, strlen(line));
  std::abort();
}
#endif

namespace {
template <typename R, typename... A>
inline R callClosure(int64_t clo, A... args) {
  rtOwnsNothing();
  auto code = *reinterpret_cast<R (**)(int64_t, A...)>(clo);
  return code(clo, args...);
}
}  // namespace

// Pinned closures. A fresh uncollectable cell that nothing reads again is dead to the
// optimiser (the allocator has the malloc attribute), so the store into it was removed and no
// closure was ever held. Pins therefore live in chunks of uncollectable memory chained from a
// variable with external linkage: every store is visible to code the compiler cannot see, and
// the collector scans the chunks. Pins are never released; a pin costs one word.
namespace tolvoPins {
constexpr int64_t chunkWords = 512;  // word 0 links the previous chunk
int64_t *volatile head = nullptr;
int64_t used = chunkWords;  // words of `head` in use; full before the first chunk
std::mutex mu;
}  // namespace tolvoPins

namespace {
void pinClosure(int64_t closure) {
  using namespace tolvoPins;
  std::lock_guard<std::mutex> lock(mu);
  if (used == chunkWords) {
    auto *chunk = static_cast<int64_t *>(GC_MALLOC_UNCOLLECTABLE(chunkWords * sizeof(int64_t)));
    if (chunk == nullptr) {
      // The caller stores the handler either way; unpinned, its next call would jump into
      // reused memory.
      static const char msg[] = "tolvo: kein Speicher für einen Handler\n";
      (void)!::write(2, msg, sizeof msg - 1);
      std::_Exit(1);
    }
    chunk[0] = reinterpret_cast<int64_t>(head);
    head = chunk;
    used = 1;
  }
  head[used++] = closure;
}
}  // namespace

extern "C" {
void tolvo_invoke_env_void(int64_t c, int64_t a) { callClosure<void>(c, a); }
int64_t tolvo_invoke_env_i64(int64_t c, int64_t a) { return callClosure<int64_t>(c, a); }
int8_t tolvo_invoke_env_i8(int64_t c, int64_t a) { return callClosure<int8_t>(c, a); }
int64_t tolvo_invoke_env_i64_i64(int64_t c, int64_t a, int64_t b) {
  return callClosure<int64_t>(c, a, b);
}
double tolvo_invoke_env_i64_to_f64(int64_t c, int64_t a) { return callClosure<double>(c, a); }
double tolvo_invoke_env_i64_i64_to_f64(int64_t c, int64_t a, int64_t b) {
  return callClosure<double>(c, a, b);
}
int8_t tolvo_invoke_env_i64_i64_to_i8(int64_t c, int64_t a, int64_t b) {
  return callClosure<int8_t>(c, a, b);
}
double tolvo_invoke_env_f64(int64_t c, double a) { return callClosure<double>(c, a); }
int8_t tolvo_invoke_env_f64_to_i8(int64_t c, double a) { return callClosure<int8_t>(c, a); }
int64_t tolvo_invoke_env_f64_to_i64(int64_t c, double a) { return callClosure<int64_t>(c, a); }
double tolvo_invoke_env_f64_f64(int64_t c, double a, double b) {
  return callClosure<double>(c, a, b);
}
int64_t tolvo_invoke_env_f64_f64_to_i64(int64_t c, double a, double b) {
  return callClosure<int64_t>(c, a, b);
}
double tolvo_invoke_env_f64_i64_to_f64(int64_t c, double a, int64_t b) {
  return callClosure<double>(c, a, b);
}
int64_t tolvo_invoke_env_i1_to_i64(int64_t c, int8_t a) {
  return callClosure<int64_t>(c, static_cast<int32_t>(a));
}
double tolvo_invoke_env_i1_to_f64(int64_t c, int8_t a) {
  return callClosure<double>(c, static_cast<int32_t>(a));
}
int8_t tolvo_invoke_env_i1_to_i8(int64_t c, int8_t a) {
  return callClosure<int8_t>(c, static_cast<int32_t>(a));
}
int8_t tolvo_invoke_env_i1_i1_to_i8(int64_t c, int8_t a, int8_t b) {
  return callClosure<int8_t>(c, static_cast<int32_t>(a), static_cast<int32_t>(b));
}
int64_t tolvo_invoke_env_i1_i1_to_i64(int64_t c, int8_t a, int8_t b) {
  return callClosure<int64_t>(c, static_cast<int32_t>(a), static_cast<int32_t>(b));
}

void tolvo_gui_pin_closure(int64_t closure) { pinClosure(closure); }
}
