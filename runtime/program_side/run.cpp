// Program entry. In an object of its own: only programs that call it need tolvo_main_body.
#include <csetjmp>

#include "program_side/frames.h"
#include "tolvo/core.h"
#include "tolvo/start.h"

extern "C" void tolvo_run_with_unwind(void) {
  frameSetNext(tolvoRootFrame, nullptr);
  tolvo_try_top = tolvoRootFrame;
  if (_setjmp(*reinterpret_cast<jmp_buf *>(tolvoRootFrame)) == 0) {
    tolvo_main_body();
    return;
  }
  tolvo_try_top = tolvoRootFrame;
  tolvo_default_unwind();
}
