/* Tolvo prozess module. */
#ifndef TOLVO_PROZESS_H
#define TOLVO_PROZESS_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
