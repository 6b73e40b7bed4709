// Without a display: the screen size is 0 x 0 and the start returns without showing anything.
#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  int64_t w = tolvo_gui_fenster_öffne(tolvo_c_text("Fenster"), 200, 100);
  tolvo_gui_zeige(w, 0);
  tolvo_sag_int(tolvo_gui_bildschirm_breite());
  tolvo_sag_int(tolvo_gui_bildschirm_höhe());
  tolvo_sag_int(tolvo_gui_starte());
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
