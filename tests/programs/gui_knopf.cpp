// Headless: a label whose text a button's handler changes (as the game's score line does), an
// entry and a password entry whose change handlers read their values, and a combo and a date
// entry that the pass leaves alone.
#include "tolvo/compiled.h"

int64_t g_fenster asm("tolvo.global.fenster");
int64_t g_etikett asm("tolvo.global.etikett");
int64_t g_knopf asm("tolvo.global.knopf");
int64_t g_feld asm("tolvo.global.feld");
int64_t g_pass asm("tolvo.global.pass");
int64_t g_combo asm("tolvo.global.combo");
int64_t g_datum asm("tolvo.global.datum");

// The first parameter is ignored and id is the widget that fired; the handler sets the label text
// and reads it straight back through gui_wert.
static void c_klick(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("klick "), tolvo_text_ganz(id)));
  tolvo_gui_setze_text(g_etikett, tolvo_c_text("Punkte: 10"));
  tolvo_sag_text(tolvo_gui_wert(g_etikett));
}

// Shared by the entry and the password entry: it reads the value of whichever widget fired, by its
// id.
static void c_feld(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("änderung "), tolvo_text_ganz(id)));
  tolvo_sag_text(tolvo_gui_wert(id));
}

// Registered on the combo and the date entry; any line it prints shows that one of their change
// handlers fired.
static void c_nie(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("unerwartet "), tolvo_text_ganz(id)));
}

extern "C" void tolvo_main_body() {
  g_fenster = tolvo_gui_fenster_öffne(tolvo_c_text("Knopf"), 300, 200);
  g_etikett = tolvo_gui_etikett_neu(tolvo_c_text("Punkte: 0"));
  g_knopf = tolvo_gui_knopf_neu(tolvo_c_text("Los"));
  g_feld = tolvo_gui_eingabefeld(tolvo_c_text("Name"));
  g_pass = tolvo_gui_passwortfeld(0);
  g_combo = tolvo_gui_combofeld(0);
  g_datum = tolvo_gui_datumsfeld();
  // Both values are set before any change handler is registered.
  tolvo_gui_setze_wert(g_feld, tolvo_c_text("Anna"));
  tolvo_gui_setze_wert(g_datum, tolvo_c_text("5.3.2024"));
  tolvo_gui_bei_klick(g_knopf, (int64_t)tolvo_c_closure((void *)c_klick, 0));
  tolvo_gui_bei_änderung(g_feld, (int64_t)tolvo_c_closure((void *)c_feld, 0));
  tolvo_gui_bei_änderung(g_pass, (int64_t)tolvo_c_closure((void *)c_feld, 0));
  tolvo_gui_bei_änderung(g_combo, (int64_t)tolvo_c_closure((void *)c_nie, 0));
  tolvo_gui_bei_änderung(g_datum, (int64_t)tolvo_c_closure((void *)c_nie, 0));
  tolvo_gui_zeige(g_fenster, g_etikett);
  // Read before the loop starts, so this prints the label's text before any click.
  tolvo_sag_text(tolvo_gui_wert(g_etikett));
  tolvo_sag_int(tolvo_gui_starte());
  // Read after tolvo_gui_starte has returned, so this shows the date entry's value after the pass.
  tolvo_sag_text(tolvo_gui_datum_wert(g_datum));
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
