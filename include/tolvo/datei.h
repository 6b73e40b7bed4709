/* Tolvo datei module. */
#ifndef TOLVO_DATEI_H
#define TOLVO_DATEI_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
