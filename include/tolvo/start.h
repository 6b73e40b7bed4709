/* Tolvo program side: linked into every program from libtolvo_start.a.
 *
 * Try frames are 208 bytes: a jmp_buf (200 bytes) and, in word 25, the next outer frame.
 * Compiled code arms a pushed frame with setjmp in its own stack frame. The closure adapters
 * call a closure record's code (word 0) with the record first; truth values are passed
 * sign-extended to 32 bits. */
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

void tolvo_run_with_unwind(void);
void *tolvo_try_push(void);
void tolvo_try_pop(void);
void tolvo_longjmp_top(void);

void tolvo_gui_pin_closure(int64_t closure);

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
