/* Tolvo zufall module. */
#ifndef TOLVO_ZUFALL_H
#define TOLVO_ZUFALL_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
