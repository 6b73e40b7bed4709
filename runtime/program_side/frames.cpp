// Try frames: a stack of 208-byte jump buffers linked through word 25, with a static root.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "program_side/frames.h"
#include "tolvo/start.h"

static_assert(sizeof(jmp_buf) == 200, "try frames assume the x86-64 glibc jump buffer");

extern "C" {
void *tolvo_try_top = nullptr;
}
alignas(16) unsigned char tolvoRootFrame[tolvoFrameSize];

extern "C" void *tolvo_try_push(void) {
  auto *f = static_cast<unsigned char *>(std::malloc(tolvoFrameSize));
  if (f == nullptr) {
    // Compiled code arms the frame at once; a null frame would crash there without a word.
    static const char msg[] = "tolvo: kein Speicher für einen try-Rahmen\n";
    (void)!::write(2, msg, sizeof msg - 1);
    std::_Exit(1);
  }
  frameSetNext(f, tolvo_try_top);
  tolvo_try_top = f;
  return f;
}

extern "C" void tolvo_try_pop(void) {
  auto *f = static_cast<unsigned char *>(tolvo_try_top);
  if (f == nullptr || f == tolvoRootFrame) return;
  tolvo_try_top = frameNext(f);
  std::free(f);
}

extern "C" void tolvo_longjmp_top(void) {
  if (tolvo_try_top == nullptr) std::exit(2);
  std::longjmp(*static_cast<jmp_buf *>(tolvo_try_top), 1);
}
