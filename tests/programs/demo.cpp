// A small program in the compiler's style: values, printing, a caught and an uncaught error.
#include <csetjmp>

#include "tolvo/compiled.h"

int64_t g_zahl asm("tolvo.global.zahl");

extern "C" void tolvo_main_body() {
  tolvo_sag_text(tolvo_c_text("Hallo, Tolvo!"));
  g_zahl = tolvo_c_mul(6, 7, 2, 5);
  tolvo_sag_int(g_zahl);
  tolvo_sag_komma(0.1 + 0.2);
  tolvo_sag_bool(1);
  tolvo_sag_nichts();
  uintptr_t t = tolvo_string_concat(tolvo_c_text("Zahl: "), tolvo_text_ganz(g_zahl));
  tolvo_sag_text(t);
  tolvo_sag_int(tolvo_string_länge(tolvo_c_text("Grüße")));

  // versuche { ganz("zwölf") } fange e { sag e }
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    int64_t v = tolvo_str_als_ganz(tolvo_c_text("zwölf"), 11, 9);
    TOLVO_CHECK();
    tolvo_sag_int(v);
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
    tolvo_sag_int(tolvo_fehler_zeile(e));
  }
  tolvo_sag_komma(tolvo_str_als_komma(tolvo_c_text("2.5e3"), 14, 1));
  TOLVO_CHECK();
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
