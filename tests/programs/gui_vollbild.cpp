// Each request to close the window switches a state: full screen on, off, fixed size, and
// the fourth closes the window.
#include "tolvo/compiled.h"

int64_t g_fenster asm("tolvo.global.fenster");
int64_t g_zaehler asm("tolvo.global.zaehler");

static void c_schliessen(int64_t, int64_t id) {
  g_zaehler = tolvo_c_add(g_zaehler, 1, 8, 3);
  tolvo_sag_int(g_zaehler);
  if (g_zaehler == 1) {
    tolvo_gui_vollbild(id, 1);
  } else if (g_zaehler == 2) {
    tolvo_gui_vollbild(id, 0);
  } else if (g_zaehler == 3) {
    tolvo_gui_fenster_fest(id, 1);
  } else {
    tolvo_gui_fenster_schließe(id);
  }
}

extern "C" void tolvo_main_body() {
  g_fenster = tolvo_gui_fenster_öffne(tolvo_c_text("Voll"), 320, 200);
  tolvo_gui_vollbild(g_fenster, 1);  // not live yet: nothing happens
  tolvo_gui_maximiere(g_fenster);
  tolvo_gui_bei_fenster_schließen(g_fenster, (int64_t)tolvo_c_closure((void *)c_schliessen, 0));
  tolvo_sag_int(tolvo_gui_starte());
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
