// Reports the collector's divisor and makes some garbage; the statistics line is checked by
// the unit tests, which run this program with different environments.
#include <cstdio>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  for (int i = 0; i < 1000; ++i) tolvo_text_ganz(i);
  tolvo_sag_int((int64_t)GC_get_free_space_divisor());
  tolvo_sag_bool(GC_is_incremental_mode());
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
