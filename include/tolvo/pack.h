/* Tolvo pack module. */
#ifndef TOLVO_PACK_H
#define TOLVO_PACK_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
