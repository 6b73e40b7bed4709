// Try frames form a stack through word 25: pops never remove the root, a jump goes to the
// innermost frame, and an error stays pending until cleared.
// Covers program_side/frames.cpp and program_side/run.cpp.
#include <csetjmp>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  void *root = tolvo_try_top;
  tolvo_try_pop();
  tolvo_sag_bool(tolvo_try_top == root);

  void *outer = tolvo_try_push();
  void *inner = tolvo_try_push();
  tolvo_sag_bool(((void **)inner)[25] == outer);
  tolvo_try_pop();
  tolvo_sag_bool(tolvo_try_top == outer);

  if (setjmp(*(jmp_buf *)outer) == 0) {
    tolvo_ganz_from_komma(0.0 / 0.0, 20, 2);
    TOLVO_CHECK();
    tolvo_sag_text(tolvo_c_text("nie erreicht"));
  } else {
    // The frame is still innermost after the jump, and the error still pending.
    tolvo_sag_bool(tolvo_try_top == outer);
    tolvo_sag_bool(tolvo_thrown_active_load());
    tolvo_try_pop();
    tolvo_sag_fehler(tolvo_thrown_handle_load());
    tolvo_thrown_clear();
  }
  tolvo_sag_bool(tolvo_try_top == root);
  // An error raised again after the catch goes to the root frame and ends the program.
  tolvo_throw_modulo_by_zero(30, 4);
  tolvo_longjmp_top();
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
