/* Tolvo zeit module. */
#ifndef TOLVO_ZEIT_H
#define TOLVO_ZEIT_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
