// Makes about 50 MB of texts and keeps none: past the first tens of megabytes of records the
// runtime loads the Unicode, decimal and regex libraries ahead of need (the start-up test looks).
#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  uintptr_t x = tolvo_c_text("x");
  for (int i = 0; i < 200; ++i) tolvo_text_wiederholt(x, 256 * 1024, 7, 3);
  tolvo_sag_text(tolvo_c_text("fertig"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
