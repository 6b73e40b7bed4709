// Ravolin's process entry: the top level under the root try frame.
#include "ravolin.h"

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
