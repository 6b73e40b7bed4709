// Headless: the pass calls every timer once and the window's key handler with "rechts" typed
// and held, then its shortcut, in the order of the ids; no timer ticks, and a stopped timer is
// still called by the pass.
#include "tolvo/compiled.h"

int64_t g_takt asm("tolvo.global.takt");
int64_t g_fenster asm("tolvo.global.fenster");
int64_t g_leinwand asm("tolvo.global.leinwand");
int64_t g_einmal asm("tolvo.global.einmal");

static void c_takt(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("takt "), tolvo_text_ganz(id)));
}

static void c_taste(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("taste "), tolvo_text_ganz(id)));
  tolvo_sag_text(tolvo_gui_letzte_taste(id));
  tolvo_sag_bool(tolvo_gui_taste_gedrückt(id, tolvo_c_text("rechts")));
  tolvo_sag_bool(tolvo_gui_taste_gedrückt(id, tolvo_c_text("links")));
}

static void c_speichern(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("speichern "), tolvo_text_ganz(id)));
}

extern "C" void tolvo_main_body() {
  g_takt = tolvo_gui_bei_zeit(16, (int64_t)tolvo_c_closure((void *)c_takt, 0));
  g_fenster = tolvo_gui_fenster_öffne(tolvo_c_text("Tasten"), 300, 200);
  g_leinwand = tolvo_gui_leinwand(300, 200);
  g_einmal = tolvo_gui_nach_zeit(5, (int64_t)tolvo_c_closure((void *)c_takt, 0));
  tolvo_gui_zeige(g_fenster, g_leinwand);
  tolvo_gui_bei_taste(g_fenster, (int64_t)tolvo_c_closure((void *)c_taste, 0));
  tolvo_gui_taste(g_fenster, tolvo_c_text("Strg+S"),
                  (int64_t)tolvo_c_closure((void *)c_speichern, 0));
  tolvo_sag_text(tolvo_gui_letzte_taste(g_fenster));
  tolvo_sag_bool(tolvo_gui_taste_gedrückt(g_fenster, tolvo_c_text("rechts")));
  tolvo_sag_int(tolvo_gui_stoppe_zeit(g_einmal));
  tolvo_sag_int(tolvo_gui_starte());
  tolvo_sag_text(tolvo_gui_letzte_taste(g_fenster));
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
