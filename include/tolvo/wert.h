/* Tolvo wert module. */
#ifndef TOLVO_WERT_H
#define TOLVO_WERT_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
