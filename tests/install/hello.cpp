// Built against the installed headers and libraries only.
#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  tolvo_sag_text(tolvo_c_text("Hallo aus dem installierten Tolvo"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
