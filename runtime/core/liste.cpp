// Typed lists.
#include "core/listen.h"
#include "tolvo/liste.h"

// After the bounds check the raw slot is returned as a handle; a failed check gives 0.
extern "C" uintptr_t tolvo_list_get_text(uintptr_t list, int64_t index, int64_t line, int64_t col) {
  rtEnter();
  if (!boundsCheck(index, listLen(list), line, col)) return 0;
  return static_cast<uintptr_t>(listObj(list)->dataPtr[index]);
}
