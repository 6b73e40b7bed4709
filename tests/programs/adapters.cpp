// Every closure adapter calls the code with the record first and the arguments unchanged;
// truth values arrive widened to 32 bits. Each closure captures one integer, 100.
// Covers program_side/invoke.cpp.
#include "tolvo/compiled.h"

// Reads the first captured slot, which mk sets to 100.
static int64_t cap(int64_t clo) { return (int64_t)tolvo_c_captures((uintptr_t)clo)[0]; }

// Prints 100 + 1 = 101.
static void c_void(int64_t clo, int64_t a) { tolvo_sag_int(cap(clo) + a); }
static int64_t c_i64(int64_t clo, int64_t a) { return cap(clo) + a; }
static int8_t c_i8(int64_t, int64_t a) { return a > 0; }
// Gives 100 + 4 * 5 = 120.
static int64_t c_i64_i64(int64_t clo, int64_t a, int64_t b) { return cap(clo) + a * b; }
// For 6 this gives 1.5.
static double c_i64_f64(int64_t, int64_t a) { return a / 4.0; }
// Divides as doubles: 7 and 2 give 3.5, not 3.
static double c_i64_i64_f64(int64_t, int64_t a, int64_t b) { return (double)a / (double)b; }
static int8_t c_i64_i64_i8(int64_t, int64_t a, int64_t b) { return a < b; }
static double c_f64(int64_t, double a) { return a * 2; }
static int8_t c_f64_i8(int64_t, double a) { return a > 1.5; }
// The cast truncates toward zero: -3.7 gives -3.
static int64_t c_f64_i64(int64_t, double a) { return (int64_t)a; }
static double c_f64_f64(int64_t, double a, double b) { return a - b; }
static int64_t c_f64_f64_i64(int64_t, double a, double b) { return a < b ? -1 : 1; }
static double c_f64_i64_f64(int64_t, double a, int64_t b) { return a * (double)b; }
// Truth values arrive as 32-bit integers, so true is seen as 1.
static int64_t c_i1_i64(int64_t, int32_t a) { return a; }
static double c_i1_f64(int64_t, int32_t a) { return a + 0.5; }
static int8_t c_i1_i8(int64_t, int32_t a) { return a == 1; }
// True only for (1, -1), the pair passed below, so the widening must keep the sign of -1.
static int8_t c_i1_i1_i8(int64_t, int32_t a, int32_t b) { return a == 1 && b == -1; }
// For (1, 0) this gives 10.
static int64_t c_i1_i1_i64(int64_t, int32_t a, int32_t b) { return a * 10 + b; }

// Creates a closure for code with one capture slot, sets that slot to 100, and returns it as a
// 64-bit integer for the adapters.
static int64_t mk(void *code) {
  uintptr_t c = tolvo_c_closure(code, 1);
  tolvo_c_captures(c)[0] = 100;
  return (int64_t)c;
}

extern "C" void tolvo_main_body() {
  tolvo_invoke_env_void(mk((void *)c_void), 1);
  tolvo_sag_int(tolvo_invoke_env_i64(mk((void *)c_i64), 2));
  tolvo_sag_bool(tolvo_invoke_env_i8(mk((void *)c_i8), 3));
  tolvo_sag_int(tolvo_invoke_env_i64_i64(mk((void *)c_i64_i64), 4, 5));
  tolvo_sag_komma(tolvo_invoke_env_i64_to_f64(mk((void *)c_i64_f64), 6));
  tolvo_sag_komma(tolvo_invoke_env_i64_i64_to_f64(mk((void *)c_i64_i64_f64), 7, 2));
  tolvo_sag_bool(tolvo_invoke_env_i64_i64_to_i8(mk((void *)c_i64_i64_i8), 8, 9));
  tolvo_sag_komma(tolvo_invoke_env_f64(mk((void *)c_f64), 1.25));
  tolvo_sag_bool(tolvo_invoke_env_f64_to_i8(mk((void *)c_f64_i8), 1.0));
  tolvo_sag_int(tolvo_invoke_env_f64_to_i64(mk((void *)c_f64_i64), -3.7));
  tolvo_sag_komma(tolvo_invoke_env_f64_f64(mk((void *)c_f64_f64), 1.5, 0.25));
  tolvo_sag_int(tolvo_invoke_env_f64_f64_to_i64(mk((void *)c_f64_f64_i64), 1.0, 2.0));
  tolvo_sag_komma(tolvo_invoke_env_f64_i64_to_f64(mk((void *)c_f64_i64_f64), 2.5, 3));
  tolvo_sag_int(tolvo_invoke_env_i1_to_i64(mk((void *)c_i1_i64), 1));
  tolvo_sag_komma(tolvo_invoke_env_i1_to_f64(mk((void *)c_i1_f64), 1));
  tolvo_sag_bool(tolvo_invoke_env_i1_to_i8(mk((void *)c_i1_i8), 1));
  // A byte of -1 stays -1 after widening.
  tolvo_sag_bool(tolvo_invoke_env_i1_i1_to_i8(mk((void *)c_i1_i1_i8), 1, (int8_t)-1));
  tolvo_sag_int(tolvo_invoke_env_i1_i1_to_i64(mk((void *)c_i1_i1_i64), 1, 0));
  tolvo_gui_pin_closure(mk((void *)c_void));
}

int main() {
  // Runs tolvo_main_body under the runtime's unwinding, then writes the GC statistics.
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
