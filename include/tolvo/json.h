/* Tolvo json module. */
#ifndef TOLVO_JSON_H
#define TOLVO_JSON_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
