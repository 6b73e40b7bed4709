// A window whose content has a tooltip, with the application icon from a file in the working
// folder. Any record serves as content; a window record shows as an empty label.
#include "tolvo/compiled.h"

int64_t g_fenster asm("tolvo.global.fenster");
int64_t g_inhalt asm("tolvo.global.inhalt");

extern "C" void tolvo_main_body() {
  tolvo_gui_setze_farbe(tolvo_c_text("flaeche"), tolvo_c_text("#00ff00"));
  tolvo_gui_setze_farbe(tolvo_c_text("hintergrund"), tolvo_c_text("#000080"));
  tolvo_gui_setze_app_icon(tolvo_c_text("icon.png"));
  g_fenster = tolvo_gui_fenster_öffne(tolvo_c_text("Tipp"), 300, 200);
  g_inhalt = tolvo_gui_fenster_öffne(tolvo_c_text("Inhalt"), 0, 0);
  tolvo_gui_setze_tooltip(g_inhalt, tolvo_c_text("Hilfe zum Fenster"));
  tolvo_gui_zeige(g_fenster, g_inhalt);
  tolvo_sag_int(g_fenster);
  tolvo_sag_int(g_inhalt);
  tolvo_sag_int(tolvo_gui_starte());
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
