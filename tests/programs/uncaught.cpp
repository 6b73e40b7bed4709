// Errors that reach the root frame: the report on stderr and exit status 1, for every kind of
// thrown value. MODE selects what is thrown.
// Covers program_side/run.cpp.
#include <cstdlib>
#include <cstring>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  const char *mode = getenv("MODE");
  tolvo_sag_text(tolvo_c_text("vorher"));
  if (mode == nullptr) {
    tolvo_str_als_ganz(tolvo_c_text("x"), 7, 3);
  } else if (strcmp(mode, "class") == 0) {
    int8_t *payload;
    tolvo_throw(tolvo_class_alloc(8, 1000, &payload));
  } else if (strcmp(mode, "text") == 0) {
    tolvo_throw(tolvo_c_text("kein Fehler"));
  } else if (strcmp(mode, "null") == 0) {
    tolvo_throw(0);
  } else if (strcmp(mode, "overflow") == 0) {
    tolvo_c_add(INT64_MAX, 1, 4, 12);
  } else if (strcmp(mode, "divzero") == 0) {
    tolvo_c_div(1, 0, 5, 6);
  }
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
