// Typed lists.
#include "core/rt.h"
#include "tolvo/liste.h"

extern "C" uintptr_t tolvo_list_get_text(uintptr_t list, int64_t index, int64_t line, int64_t col) {
  rtEnter();
  auto *l = reinterpret_cast<const tolvoListObj *>(list);
  int64_t len = l == nullptr ? 0 : l->len;
  if (l == nullptr || static_cast<uint64_t>(index) >= static_cast<uint64_t>(len)) {
    raiseErrorf(line, col, "Index {} außerhalb der Liste der Länge {}", index, len);
    return 0;
  }
  return static_cast<uintptr_t>(l->dataPtr[index]);
}
