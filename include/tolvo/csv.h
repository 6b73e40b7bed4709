/* Tolvo csv module. */
#ifndef TOLVO_CSV_H
#define TOLVO_CSV_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
