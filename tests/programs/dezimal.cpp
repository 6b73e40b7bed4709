// Decimals as compiled code uses them: literals from text, arithmetic, printing, a caught
// division by zero and an uncaught conversion error.
#include <csetjmp>

#include "tolvo/compiled.h"

uintptr_t g_preis asm("tolvo.global.preis");

extern "C" void tolvo_main_body() {
  // preis := dezimal("19.90") * 3
  g_preis = tolvo_dezimal_mul(tolvo_dezimal_from_text(tolvo_c_text("19.90"), 3, 9),
                              tolvo_dezimal_from_ganz(3));
  // One check covers the whole expression, including the from_text call nested inside the
  // multiplication.
  TOLVO_CHECK();
  tolvo_sag_dezimal(g_preis);
  tolvo_sag_dezimal(tolvo_dezimal_add(tolvo_dezimal_from_text(tolvo_c_text("0.1"), 4, 6),
                                      tolvo_dezimal_from_text(tolvo_c_text("0.2"), 4, 12)));
  uintptr_t drittel =
      tolvo_dezimal_div(tolvo_dezimal_from_ganz(-2), tolvo_dezimal_from_ganz(3), 5, 3);
  TOLVO_CHECK();
  tolvo_sag_dezimal(drittel);
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("als Text: "), tolvo_text_dezimal(drittel)));
  tolvo_sag_komma(tolvo_komma_from_dezimal(drittel));
  tolvo_sag_dezimal(tolvo_dezimal_from_komma(1.0 / 3.0, 7, 1));
  TOLVO_CHECK();
  tolvo_sag_dezimal(0);
  // from_string takes no position arguments and no TOLVO_CHECK follows; the two texts differ only
  // in trailing zeros, 1.50 against 1.5.
  tolvo_sag_bool(tolvo_dezimal_eq(tolvo_dezimal_from_string(tolvo_c_text("1.50")),
                                  tolvo_dezimal_from_string(tolvo_c_text("1.5"))));

  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    // The divisor is built from the integer 0, so the division raises and the else branch prints
    // the error.
    tolvo_dezimal_div(g_preis, tolvo_dezimal_from_ganz(0), 10, 14);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  // 1e19 is larger than the int64 maximum of 9223372036854775807, so the conversion fails; no
  // frame catches it, and n is never printed.
  int64_t n = tolvo_ganz_from_dezimal(tolvo_dezimal_from_text(tolvo_c_text("1e19"), 12, 5), 12, 1);
  TOLVO_CHECK();
  tolvo_sag_int(n);
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
