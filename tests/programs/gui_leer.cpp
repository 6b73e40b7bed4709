// Production start without any window record: nothing is shown, no loop runs.
#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  tolvo_gui_thema(tolvo_c_text("hell"));
  tolvo_sag_int(tolvo_gui_starte());
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
