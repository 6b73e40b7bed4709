// A check box checked before its window is shown from a running GUI: the first window's close
// request shows the second one, whose box reports once while it is built, before the show
// returns. The first window then closes; the start returns when the second one is closed.
#include "tolvo/compiled.h"

int64_t g_w1 asm("tolvo.global.w1");
int64_t g_w2 asm("tolvo.global.w2");
int64_t g_musik asm("tolvo.global.musik");

static void c_umschalten(int64_t, int64_t id) {
  tolvo_sag_text(
      tolvo_string_concat(tolvo_c_text("Musik "), tolvo_text_ganz(tolvo_gui_angehakt(id))));
}

static void c_schliessen(int64_t, int64_t) {
  tolvo_gui_zeige(g_w2, g_musik);
  tolvo_sag_text(tolvo_c_text("gezeigt"));
  tolvo_gui_fenster_schließe(g_w1);
}

extern "C" void tolvo_main_body() {
  g_w1 = tolvo_gui_fenster_öffne(tolvo_c_text("Erstes"), 240, 120);
  g_w2 = tolvo_gui_fenster_öffne(tolvo_c_text("Musikfenster"), 240, 120);
  g_musik = tolvo_gui_kontrollkästchen(tolvo_c_text("Musik"));
  tolvo_gui_setze_angehakt(g_musik, 1);
  tolvo_gui_bei_umschaltung(g_musik, (int64_t)tolvo_c_closure((void *)c_umschalten, 0));
  tolvo_gui_bei_fenster_schließen(g_w1, (int64_t)tolvo_c_closure((void *)c_schliessen, 0));
  tolvo_gui_zeige(g_w1, 0);
  tolvo_gui_starte();
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
