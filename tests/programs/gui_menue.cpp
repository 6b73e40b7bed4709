// Headless: the pass calls menu items and tool buttons with their ids and leaves context rows
// alone; dialogs without a live window answer at once with their fixed results.
#include "tolvo/compiled.h"

int64_t g_fenster asm("tolvo.global.fenster");

// Prints its captured tag and the argument it is called with.
static void c_sag(int64_t clo, int64_t id) {
  uintptr_t tag = tolvo_c_captures((uintptr_t)clo)[0];
  tolvo_sag_text(
      tolvo_string_concat(tolvo_string_concat(tag, tolvo_c_text(" ")), tolvo_text_ganz(id)));
}

static int64_t sag(const char *tag) {
  uintptr_t clo = tolvo_c_closure((void *)c_sag, 1);
  tolvo_c_captures(clo)[0] = tolvo_c_text(tag);
  return (int64_t)clo;
}

extern "C" void tolvo_main_body() {
  g_fenster = tolvo_gui_fenster_öffne(tolvo_c_text("Menü"), 300, 200);
  int64_t leiste = tolvo_gui_menü_leiste(g_fenster);
  int64_t datei = tolvo_gui_menü_hinzufügen(leiste, tolvo_c_text("Datei"));
  tolvo_sag_int(tolvo_gui_menü_eintrag(datei, tolvo_c_text("Öffnen"), sag("menü")));
  tolvo_sag_int(tolvo_gui_menü_trenner(datei));
  int64_t knopf = tolvo_gui_werkzeug_knopf(tolvo_c_text("speichern"), sag("werkzeug"));
  int64_t kontext = tolvo_gui_kontext_menü(knopf);
  tolvo_gui_kontext_eintrag(kontext, tolvo_c_text("Nie"), sag("unerwartet"));
  tolvo_gui_zeige(g_fenster, kontext);

  tolvo_gui_dialog_frage(g_fenster, tolvo_c_text("Frage"), tolvo_c_text("Ja?"), sag("frage"));
  tolvo_gui_dialog_eingabe(g_fenster, tolvo_c_text("Name"), tolvo_c_text("?"), sag("eingabe"));
  tolvo_sag_text(tolvo_gui_eingabe_wert(g_fenster));
  tolvo_gui_dialog_farbe(g_fenster, tolvo_c_text("Farbe"), sag("farbe"));
  tolvo_sag_text(tolvo_gui_farbe_wert(g_fenster));
  tolvo_gui_dialog_speichern(g_fenster, sag("speichern"));
  tolvo_sag_text(tolvo_string_concat(
      tolvo_c_text("pfad ["),
      tolvo_string_concat(tolvo_gui_gewählter_pfad(g_fenster), tolvo_c_text("]"))));
  int64_t warten = tolvo_gui_dialog_warten(g_fenster, tolvo_c_text("Warten"), tolvo_c_text("..."));
  tolvo_gui_setze_dialog_fortschritt(warten, 50);
  tolvo_gui_dialog_schließe(warten);
  tolvo_sag_int(warten);
  tolvo_sag_int(tolvo_gui_starte());
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
