// The smallest program: one line. Its start-up is what every program pays (make bench times it,
// and the start-up test counts what it loads).
#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() { tolvo_sag_text(tolvo_c_text("Hallo")); }

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
