/* Tolvo db module. */
#ifndef TOLVO_DB_H
#define TOLVO_DB_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
