// The environment as a compiled program uses it: a variable read, defaulted, set and removed,
// the arguments, a path built from the program folder, then an immediate exit with status 3
// (no statistics line, even when TOLVO_GC_STATS asks for one).
#include "tolvo/compiled.h"

static void sagListe(uintptr_t l) {
  tolvoListObj *o = (tolvoListObj *)l;
  tolvo_sag_int(o->len);
  for (int64_t i = 0; i < o->len; ++i) tolvo_sag_text(tolvo_c_slot_handle(l, i, 1, 1));
}

extern "C" void tolvo_main_body() {
  int8_t has = 0;
  uintptr_t v = tolvo_umgebung_wert(tolvo_c_text("TOLVO_TEST_GRUSS"), &has);
  tolvo_sag_bool(has);
  tolvo_sag_text(v);
  tolvo_sag_text(
      tolvo_umgebung_wert_oder(tolvo_c_text("TOLVO_TEST_FEHLT"), tolvo_c_text("vorgabe")));
  tolvo_umgebung_setze(tolvo_c_text("TOLVO_TEST_Neu"), tolvo_c_text("gesetzt"), 3, 1);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_umgebung_wert_oder(tolvo_c_text("TOLVO_TEST_Neu"), 0));
  tolvo_umgebung_entferne(tolvo_c_text("TOLVO_TEST_Neu"));
  tolvo_umgebung_wert(tolvo_c_text("TOLVO_TEST_Neu"), &has);
  tolvo_sag_bool(has);
  sagListe(tolvo_umgebung_argumente());
  uintptr_t ordner = tolvo_umgebung_programm_ordner(8, 1);
  TOLVO_CHECK();
  tolvo_sag_bool(tolvo_pfad_ist_absolut(ordner));
  tolvo_sag_text(tolvo_umgebung_betriebssystem());
  tolvo_umgebung_beende(3);
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
