// Archives as compiled code uses them: a ZIP archive from a map of byte strings written to a
// file, listed, unpacked and read back; a gzip round trip; a caught level error and an uncaught
// Zip-Slip refusal.
#include <csetjmp>

#include "tolvo/compiled.h"

// The asm labels give each of these globals a fixed symbol name of the tolvo.global form instead
// of a mangled one.
uintptr_t g_karte asm("tolvo.global.karte");
uintptr_t g_zip asm("tolvo.global.zip");
uintptr_t g_liste asm("tolvo.global.liste");

// Wraps the bytes of a C string's text in a boxed value, the form the map entries below hold.
static uintptr_t bytesOf(const char *s) {
  return tolvo_wert_bytes(tolvo_bytes_von_text(tolvo_c_text(s)));
}

extern "C" void tolvo_main_body() {
  // karte := {"gruß.txt": bytes("Hallo, Welt"), "daten/zahlen.txt": bytes("1 2 3 ...")}
  g_karte = tolvo_map_create();
  tolvo_map_set_text(g_karte, tolvo_c_text("gruß.txt"), bytesOf("Hallo, Welt"));
  tolvo_map_set_text(g_karte, tolvo_c_text("daten/zahlen.txt"),
                     bytesOf("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"));
  // Every call that can raise is followed by TOLVO_CHECK, and the body ends with a print labelled
  // as not reached, so the pending error must stop the body at the first check that sees it.
  g_zip = tolvo_pack_zip_von_bytes(g_karte, 9, 2, 4, 11);
  TOLVO_CHECK();
  tolvo_datei_schreibe_bytes(tolvo_c_text("archiv.zip"), g_zip, 5, 3);
  TOLVO_CHECK();

  // The listing is read back from the file on disk, not from g_zip; each element is a map read by
  // its "name" and "größe" keys.
  g_liste = tolvo_pack_zip_einträge(tolvo_c_text("archiv.zip"), 8, 11);
  TOLVO_CHECK();
  for (int64_t i = 0; i < tolvo_list_länge(g_liste); ++i) {
    uintptr_t eintrag = ((tolvoListObj *)g_liste)->dataPtr[i];
    tolvo_sag_boxed_value(tolvo_map_get_boxed_or_nichts(eintrag, tolvo_c_text("name")));
    tolvo_sag_boxed_value(tolvo_map_get_boxed_or_nichts(eintrag, tolvo_c_text("größe")));
  }
  tolvo_sag_int(tolvo_pack_zip_entpacke(tolvo_c_text("archiv.zip"), tolvo_c_text("aus"), 12, 9));
  TOLVO_CHECK();
  // This file sits in a subfolder, so unpacking recreated the folder from the entry name
  // "daten/zahlen.txt".
  tolvo_sag_text(tolvo_datei_inhalt(tolvo_c_text("aus/daten/zahlen.txt"), 13, 12));
  TOLVO_CHECK();
  // Reads the archive held in memory, with no file involved.
  tolvo_sag_map_any(tolvo_pack_zip_zu_bytes(g_zip, 15, 12));
  TOLVO_CHECK();

  uintptr_t gz =
      tolvo_pack_gzip(tolvo_bytes_von_text(tolvo_c_text("ja ja ja ja ja ja ja ja")), 0, 1, 18, 8);
  TOLVO_CHECK();
  uintptr_t zurück = tolvo_pack_entgzip(gz, 19, 11);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_bytes_als_text(zurück, 20, 12));
  TOLVO_CHECK();

  // setjmp returns 0 when the frame is set up and again nonzero when a raise jumps back here; both
  // branches pop the frame first, so later raises do not land in this one.
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    // The header's caught level error comes from this gzip call, whose result is dropped.
    tolvo_pack_gzip(gz, 12, 2, 23, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    // The thrown handle is loaded before the clear, since clearing ends the pending error.
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }

  // böse := {"../raus.txt": bytes("weg")}
  uintptr_t böse = tolvo_map_create();
  // The entry name climbs out of the target folder with ../, and the header says the unpacking
  // below refuses it uncaught.
  tolvo_map_set_text(böse, tolvo_c_text("../raus.txt"), bytesOf("weg"));
  tolvo_datei_schreibe_bytes(tolvo_c_text("böse.zip"), tolvo_pack_zip_von_bytes(böse, 0, 1, 32, 40),
                             32, 3);
  TOLVO_CHECK();
  tolvo_pack_zip_entpacke(tolvo_c_text("böse.zip"), tolvo_c_text("aus"), 33, 5);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
