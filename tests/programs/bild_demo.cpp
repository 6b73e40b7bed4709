// Images from a compiled program: ids from 1, pixels, a PNG written and loaded back in the
// working directory, a caught error and an uncaught one.
#include <csetjmp>

#include "tolvo/compiled.h"

// The asm label sets the symbol's name, so this variable is the global that compiled code refers
// to by that name.
int64_t g_bild asm("tolvo.global.bild");

// Prints each slot of a runtime list as an integer, one per line.
static void sagSlots(uintptr_t list) {
  const tolvoListObj *l = (const tolvoListObj *)list;
  for (int64_t i = 0; i < l->len; ++i) tolvo_sag_int((int64_t)l->dataPtr[i]);
}

extern "C" void tolvo_main_body() {
  g_bild = tolvo_bild_neu(3, 2, 2, 9);
  TOLVO_CHECK();
  tolvo_sag_int(g_bild);
  int64_t zweites = tolvo_bild_neu(1, 1, 3, 9);
  TOLVO_CHECK();
  tolvo_sag_int(zweites);
  // Fills the whole 3 by 2 image with (0, 128, 255); only pixel (2, 1) is then set to (255, 0, 0).
  tolvo_bild_setze_block(g_bild, 0, 0, 3, 2, 0, 128, 255, 4, 1);
  TOLVO_CHECK();
  tolvo_bild_setze_pixel(g_bild, 2, 1, 255, 0, 0, 5, 1);
  TOLVO_CHECK();
  uintptr_t px = tolvo_bild_hole_pixel(g_bild, 2, 1, 6, 7);
  TOLVO_CHECK();
  sagSlots(px);
  tolvo_bild_schreibe_png(g_bild, tolvo_c_text("bild.png"), 7, 1);
  TOLVO_CHECK();
  int64_t geladen = tolvo_bild_lade(tolvo_c_text("bild.png"), 8, 11);
  TOLVO_CHECK();
  tolvo_sag_int(geladen);
  tolvo_sag_int(tolvo_bild_breite(geladen, 9, 1));
  TOLVO_CHECK();
  uintptr_t puffer = tolvo_bild_hole_puffer(geladen, 10, 1);
  TOLVO_CHECK();
  sagSlots(puffer);

  // versuche { bild.neu(0, 5) } fange e { sag e }
  void *frame = tolvo_try_push();
  // setjmp returns 0 on entry. A raised error jumps back here with a non-zero value, so the else
  // branch pops the frame before it reads and clears the error.
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_bild_neu(0, 5, 14, 3);
    TOLVO_CHECK();
    // The frame is popped on the success path too, so it does not stay on the try stack.
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
    tolvo_sag_int(tolvo_fehler_zeile(e));
  }
  // No try frame is set here, so TOLVO_CHECK unwinds out of the body and the text below is never
  // printed.
  tolvo_bild_lade(tolvo_c_text("fehlt.png"), 20, 7);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
