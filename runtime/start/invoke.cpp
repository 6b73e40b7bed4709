// Closure adapters and closure pinning. A closure record's word 0 is its code; the code takes
// the record first. Truth values reach the code sign-extended to 32 bits.
#include <cstdint>

#include <gc.h>

#include "tolvo/start.h"

namespace {
// Reads the record's word 0 as a pointer to code that takes the record and then args, with the
// parameter types A deduced from the arguments as passed, and calls it. clo must be the address of
// a closure record whose code has exactly that signature.
template <typename R, typename... A>
inline R callClosure(int64_t clo, A... args) {
  auto code = *reinterpret_cast<R (**)(int64_t, A...)>(clo);
  return code(clo, args...);
}
}  // namespace

extern "C" {
// Each adapter fixes one signature: c is the record's address, and the name gives the argument
// types and, after to, the result type.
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
// The cast makes A deduce as int32_t, so the code is called as taking a 32-bit parameter that
// holds the sign-extended byte: a byte of -1 arrives as -1 and 1 as 1.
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

// Stores the closure in a cell the collector scans but never frees, so the record stays reachable.
// The cell's address is not kept, so the pin lasts for the whole process. When the allocation
// fails, the closure is left unpinned and no error is raised.
void tolvo_gui_pin_closure(int64_t closure) {
  auto *cell = static_cast<int64_t *>(GC_MALLOC_UNCOLLECTABLE(8));
  if (cell != nullptr) *cell = closure;
}
}
