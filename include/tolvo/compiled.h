/* Conventions of compiled Tolvo code, for programs written by hand in the compiler's style.
 *
 *   int main() { tolvo_run_with_unwind(); tolvo_emit_gc_stats(); return 0; }
 *   extern "C" void tolvo_main_body() { ... }
 *
 * After every call that can fail: TOLVO_CHECK(). Integer + - * go through the overflow-checked
 * helpers; list slots are read directly after the bounds check. Globals are 8-byte words with
 * assembler names: int64_t g_px asm("tolvo.global.px"); Closures are collector records whose
 * word 0 is the code, called with the record first. */
#ifndef TOLVO_COMPILED_H
#define TOLVO_COMPILED_H

#include <stdint.h>
#include <string.h>

#include <gc.h>

#include "tolvo.h"

#define TOLVO_CHECK()                                    \
  do {                                                   \
    if (tolvo_thrown_active_load()) tolvo_longjmp_top(); \
  } while (0)

/* A text from a C string literal. */
static inline uintptr_t tolvo_c_text(const char *s) {
  return tolvo_string_create(s, (int64_t)strlen(s));
}

static inline int64_t tolvo_c_add(int64_t a, int64_t b, int64_t line, int64_t col) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    tolvo_throw_overflow("+", line, col);
    tolvo_longjmp_top();
  }
  return r;
}
static inline int64_t tolvo_c_sub(int64_t a, int64_t b, int64_t line, int64_t col) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) {
    tolvo_throw_overflow("-", line, col);
    tolvo_longjmp_top();
  }
  return r;
}
static inline int64_t tolvo_c_mul(int64_t a, int64_t b, int64_t line, int64_t col) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) {
    tolvo_throw_overflow("*", line, col);
    tolvo_longjmp_top();
  }
  return r;
}
/* Division and remainder truncate towards zero. */
static inline int64_t tolvo_c_div(int64_t a, int64_t b, int64_t line, int64_t col) {
  if (b == 0) {
    tolvo_throw_division_by_zero(line, col);
    tolvo_longjmp_top();
  }
  if (a == INT64_MIN && b == -1) {
    tolvo_throw_overflow("div", line, col);
    tolvo_longjmp_top();
  }
  return a / b;
}
static inline int64_t tolvo_c_mod(int64_t a, int64_t b, int64_t line, int64_t col) {
  if (b == 0) {
    tolvo_throw_modulo_by_zero(line, col);
    tolvo_longjmp_top();
  }
  if (b == -1) return 0;
  return a % b;
}

/* A closure record with `captures` words after the code word. */
static inline uintptr_t tolvo_c_closure(void *code, int64_t captures) {
  uintptr_t *rec = (uintptr_t *)GC_MALLOC(8 + 8 * (size_t)captures);
  rec[0] = (uintptr_t)code;
  return (uintptr_t)rec;
}
static inline uintptr_t *tolvo_c_captures(uintptr_t closure) { return (uintptr_t *)closure + 1; }

/* The address of slot i of a list after the bounds check; a failed check raises the index
 * error through tolvo_list_get_text (liste.h) and jumps. */
static inline uint64_t *tolvo_c_slot(uintptr_t list, int64_t i, int64_t line, int64_t col) {
  tolvoListObj *l = (tolvoListObj *)list;
  if (l == 0 || (uint64_t)i >= (uint64_t)l->len) {
    tolvo_list_get_text(list, i, line, col);
    tolvo_longjmp_top();
  }
  return &l->dataPtr[i];
}
static inline int64_t tolvo_c_slot_ganz(uintptr_t list, int64_t i, int64_t line, int64_t col) {
  return (int64_t)*tolvo_c_slot(list, i, line, col);
}
static inline double tolvo_c_slot_komma(uintptr_t list, int64_t i, int64_t line, int64_t col) {
  double d;
  uint64_t bits = *tolvo_c_slot(list, i, line, col);
  memcpy(&d, &bits, sizeof d);
  return d;
}
static inline uintptr_t tolvo_c_slot_handle(uintptr_t list, int64_t i, int64_t line, int64_t col) {
  return (uintptr_t)*tolvo_c_slot(list, i, line, col);
}

#endif
