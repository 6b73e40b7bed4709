/* Tolvo liste module. */
#ifndef TOLVO_LISTE_H
#define TOLVO_LISTE_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slot `index` of a text list; raises "Index %d außerhalb der Liste der Länge %d" when the
 * index is outside (compiled code calls it after its own bounds check failed). */
uintptr_t tolvo_list_get_text(uintptr_t list, int64_t index, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
