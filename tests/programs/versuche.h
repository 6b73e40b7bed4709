// A step run in a try frame, as compiled code runs a "versuche" block: the error it raises is
// printed, or "kein Fehler".
#pragma once

#include <csetjmp>

#include "tolvo/compiled.h"

static inline void versuche(void (*schritt)()) {
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    schritt();
    tolvo_try_pop();
    tolvo_sag_text(tolvo_c_text("kein Fehler"));
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
}
