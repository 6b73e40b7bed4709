/* Tolvo bild module. */
#ifndef TOLVO_BILD_H
#define TOLVO_BILD_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
