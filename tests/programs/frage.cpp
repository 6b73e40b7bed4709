// Console input through the shared reader until the input ends.
#include <csetjmp>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    // The loop has no exit of its own; only an error raised by tolvo_frage leaves it, through the
    // frame.
    for (;;) {
      uintptr_t zeile = tolvo_frage(tolvo_c_text("? "), 3, 1);
      TOLVO_CHECK();
      tolvo_sag_text(
          tolvo_string_concat(tolvo_c_text("["), tolvo_string_concat(zeile, tolvo_c_text("]"))));
    }
  } else {
    // Only this branch pops the frame, because the first branch can end only by jumping here.
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
