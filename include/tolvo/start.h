/* Tolvo program side: linked into every program from libtolvo_start.a.
 *
 * Conventions:
 * - Try frames are 208 bytes: a jmp_buf (200 bytes) and, in word 25, the next outer frame.
 *   Compiled code arms a pushed frame with setjmp in its own stack frame. The root frame, armed
 *   by tolvo_run_with_unwind, is never popped; a jump to an inner frame does not pop it.
 * - A closure is a collector record whose word 0 is its code; the code takes the record's
 *   handle first, then the arguments. The adapters make that call and return the code's result
 *   unchanged; texts, lists and other handles travel as int64_t, truth values as int8_t, passed
 *   to the code sign-extended to 32 bits. A closure may raise and jump like any compiled code.
 * - Out of memory: tolvo_try_push and tolvo_gui_pin_closure cannot fail softly (the caller
 *   relies on the frame or the pin at once); they write a line on stderr and end the process
 *   with status 1. */
#ifndef TOLVO_START_H
#define TOLVO_START_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Supplied by the compiled program. */
void tolvo_main_body(void);

/* The innermost try frame; null before tolvo_run_with_unwind. */
extern void *tolvo_try_top;

/* Arms the root frame and calls tolvo_main_body; returns when it returns. An error that comes
 * back to the root frame goes to tolvo_default_unwind (the process ends with status 1). */
void tolvo_run_with_unwind(void);
/* A new frame (malloc'd) made innermost; the caller arms it with setjmp. */
void *tolvo_try_push(void);
/* Frees the innermost frame and makes the next outer one innermost; no-op at the root. */
void tolvo_try_pop(void);
/* Jumps to the innermost frame (longjmp with 1); with no frame, exit(2). Does not return. */
void tolvo_longjmp_top(void);

/* Keeps the closure reachable for the collector for the rest of the process; a GUI handler
 * is pinned when it is registered. Pins are never released. */
void tolvo_gui_pin_closure(int64_t closure);

/* Closure adapters: call the closure's code with the record and the arguments, returning its
 * result. Named after the argument types, then _to_ and the result type (i64 int64_t, f64
 * double, i1 and i8 a truth value); without _to_ the result has the argument's type, except
 * _void (no result) and _i8 (an int64_t argument, a truth result). GUI handlers are called through
 * tolvo_invoke_env_void with the id of their record (gui.h); the others serve the
 * higher-order list operations. */
void tolvo_invoke_env_void(int64_t clo, int64_t a);
int64_t tolvo_invoke_env_i64(int64_t clo, int64_t a);
int8_t tolvo_invoke_env_i8(int64_t clo, int64_t a);
int64_t tolvo_invoke_env_i64_i64(int64_t clo, int64_t a, int64_t b);
double tolvo_invoke_env_i64_to_f64(int64_t clo, int64_t a);
double tolvo_invoke_env_i64_i64_to_f64(int64_t clo, int64_t a, int64_t b);
int8_t tolvo_invoke_env_i64_i64_to_i8(int64_t clo, int64_t a, int64_t b);
double tolvo_invoke_env_f64(int64_t clo, double a);
int8_t tolvo_invoke_env_f64_to_i8(int64_t clo, double a);
int64_t tolvo_invoke_env_f64_to_i64(int64_t clo, double a);
double tolvo_invoke_env_f64_f64(int64_t clo, double a, double b);
int64_t tolvo_invoke_env_f64_f64_to_i64(int64_t clo, double a, double b);
double tolvo_invoke_env_f64_i64_to_f64(int64_t clo, double a, int64_t b);
int64_t tolvo_invoke_env_i1_to_i64(int64_t clo, int8_t a);
double tolvo_invoke_env_i1_to_f64(int64_t clo, int8_t a);
int8_t tolvo_invoke_env_i1_to_i8(int64_t clo, int8_t a);
int8_t tolvo_invoke_env_i1_i1_to_i8(int64_t clo, int8_t a, int8_t b);
int64_t tolvo_invoke_env_i1_i1_to_i64(int64_t clo, int8_t a, int8_t b);

#ifdef __cplusplus
}
#endif
#endif
