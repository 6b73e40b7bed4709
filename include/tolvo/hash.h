/* Tolvo hash module. */
#ifndef TOLVO_HASH_H
#define TOLVO_HASH_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
