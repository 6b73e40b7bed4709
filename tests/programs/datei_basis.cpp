// The file module as a compiled program uses it: a highscore-style file written, read back by
// lines, appended to, listed, copied, moved and removed; then an uncaught read error.
#include <csetjmp>

#include "tolvo/compiled.h"

// Prints the element count first and then every element as text, so the list must hold text
// handles.
static void sagListe(uintptr_t l) {
  tolvoListObj *o = (tolvoListObj *)l;
  tolvo_sag_int(o->len);
  for (int64_t i = 0; i < o->len; ++i) tolvo_sag_text(tolvo_c_slot_handle(l, i, 1, 1));
}

extern "C" void tolvo_main_body() {
  uintptr_t datei = tolvo_c_text("daten/rangliste.txt");
  tolvo_sag_bool(tolvo_datei_existiert(datei));
  // Recursive creation also makes the parent folder "daten", which the write below needs.
  tolvo_datei_erstelle_ordner_rekursiv(tolvo_c_text("daten/alt"), 2, 1);
  TOLVO_CHECK();
  tolvo_datei_schreibe(datei, tolvo_c_text("ravolin-v1\n1200\nJoë\n"), 3, 1);
  TOLVO_CHECK();
  // Appends after the write, giving five lines in total: three written, then two appended.
  tolvo_datei_hänge_an(datei, tolvo_c_text("800\nAnna\n"), 4, 1);
  TOLVO_CHECK();
  tolvo_sag_bool(tolvo_datei_ist_datei(datei));
  tolvo_sag_int(tolvo_datei_größe(datei, 5, 1));
  TOLVO_CHECK();
  uintptr_t zeilen = tolvo_datei_zeilen(datei, 6, 1);
  TOLVO_CHECK();
  sagListe(zeilen);
  tolvo_datei_kopiere(datei, tolvo_c_text("daten/kopie.txt"), 7, 1);
  TOLVO_CHECK();
  // The target folder daten/alt exists because of the recursive creation at the start.
  tolvo_datei_verschiebe(tolvo_c_text("daten/kopie.txt"), tolvo_c_text("daten/alt/kopie.txt"), 8,
                         1);
  TOLVO_CHECK();
  sagListe(tolvo_datei_einträge(tolvo_c_text("daten"), 9, 1));
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_datei_inhalt(tolvo_c_text("daten/alt/kopie.txt"), 10, 1));
  TOLVO_CHECK();

  // versuche { datei.erstelle_ordner("daten") } fange e { sag e }
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    // "daten" already exists at this point, so this call is expected to raise, and the error is
    // printed in the else branch.
    tolvo_datei_erstelle_ordner(tolvo_c_text("daten"), 12, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  // Removes the folder tree with every file in it, so ist_ordner then reports false.
  tolvo_datei_lösche_ordner_rekursiv(tolvo_c_text("daten"), 14, 1);
  TOLVO_CHECK();
  tolvo_sag_bool(tolvo_datei_ist_ordner(tolvo_c_text("daten")));
  // The file was removed together with its folder, and no frame is pushed, so this read error ends
  // the program before the last line.
  tolvo_datei_inhalt(datei, 16, 7);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
