/* Tolvo geld module. */
#ifndef TOLVO_GELD_H
#define TOLVO_GELD_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
