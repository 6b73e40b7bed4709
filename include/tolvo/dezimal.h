/* Tolvo dezimal module. */
#ifndef TOLVO_DEZIMAL_H
#define TOLVO_DEZIMAL_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
