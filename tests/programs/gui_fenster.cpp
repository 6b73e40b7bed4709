// Two windows: the first asks before closing; its first close request re-colours the
// background and shows the second window, its second one closes it. The GUI ends when the
// last window has closed.
#include "tolvo/compiled.h"

int64_t g_w1 asm("tolvo.global.w1");
int64_t g_w2 asm("tolvo.global.w2");
int64_t g_anfragen asm("tolvo.global.anfragen");

static void c_schliessen(int64_t, int64_t id) {
  g_anfragen = tolvo_c_add(g_anfragen, 1, 10, 5);
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("schließen angefragt "), tolvo_text_ganz(id)));
  if (g_anfragen == 1) {
    tolvo_gui_setze_farbe(tolvo_c_text("hintergrund"), tolvo_c_text("#993366"));
    tolvo_gui_zeige(g_w2, 0);
  } else {
    tolvo_gui_fenster_schließe(id);
  }
}

static void c_geschlossen(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("geschlossen "), tolvo_text_ganz(id)));
}

extern "C" void tolvo_main_body() {
  tolvo_gui_thema(tolvo_c_text("dunkel"));
  tolvo_gui_setze_farbe(tolvo_c_text("hintergrund"), tolvo_c_text("#336699"));
  g_w1 = tolvo_gui_fenster_öffne(tolvo_c_text("Erstes Fenster"), 320, 200);
  tolvo_sag_int(g_w1);
  g_w2 = tolvo_gui_fenster_öffne(tolvo_c_text("Zweites Fenster"), 240, 120);
  tolvo_sag_int(g_w2);
  tolvo_gui_bei_fenster_schließen(g_w1, (int64_t)tolvo_c_closure((void *)c_schliessen, 0));
  tolvo_gui_bei_fenster_geschlossen(g_w1, (int64_t)tolvo_c_closure((void *)c_geschlossen, 0));
  tolvo_gui_bei_fenster_geschlossen(g_w2, (int64_t)tolvo_c_closure((void *)c_geschlossen, 0));
  tolvo_gui_zeige(g_w1, 0);
  tolvo_sag_int(tolvo_gui_starte());
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
