/* Tolvo netz module. */
#ifndef TOLVO_NETZ_H
#define TOLVO_NETZ_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
