// Run by the start-up test with the libraries that load on first use hidden from the loader:
// the modules that can fail raise the loader's reason as a caught error, and the GUI, whose
// calls cannot fail, stops the program with a line naming the library. Without the hiding its
// output differs, so it has no expected files of its own here.
#include <csetjmp>

#include "tolvo/compiled.h"
#include "versuche.h"

int64_t g_bild asm("tolvo.global.bild");

static void bildSchreiben() {
  g_bild = tolvo_bild_neu(2, 2, 20, 3);
  TOLVO_CHECK();
  tolvo_bild_schreibe_png(g_bild, tolvo_c_text("bild.png"), 21, 3);
  TOLVO_CHECK();
}

static void netzHolen() {
  tolvo_netz_hole(tolvo_c_text("http://127.0.0.1:9/"), 0, 1, 25, 3);
  TOLVO_CHECK();
}

static void datenbankÖffnen() {
  tolvo_db_öffne_speicher(29, 3);
  TOLVO_CHECK();
}

static void packen() {
  tolvo_pack_gzip(tolvo_c_text("abc"), 6, 1, 33, 3);
  TOLVO_CHECK();
}

extern "C" void tolvo_main_body() {
  versuche(bildSchreiben);
  versuche(netzHolen);
  versuche(datenbankÖffnen);
  versuche(packen);
  tolvo_sag_int(tolvo_gui_text_breite(tolvo_c_text("Ravolin"), 16));
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
