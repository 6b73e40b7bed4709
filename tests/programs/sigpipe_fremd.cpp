// A SIGPIPE that no print of the runtime raised ends the program as the default has it: here a
// write of the program's own into a pipe whose reader has gone, after a print.
#include <unistd.h>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  tolvo_sag_text(tolvo_c_text("vorher"));
  int p[2];
  if (pipe(p) != 0) return;
  close(p[0]);
  (void)!write(p[1], "x", 1);
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
