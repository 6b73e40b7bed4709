/* Tolvo bytes module. */
#ifndef TOLVO_BYTES_H
#define TOLVO_BYTES_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
