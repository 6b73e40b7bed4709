// A jump with no try frame at all ends the process with status 2 and says nothing.
#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {}

int main() {
  tolvo_str_als_ganz(tolvo_c_text("x"), 1, 1);
  tolvo_longjmp_top();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
  return 0;
}
