/* Tolvo klang module. */
#ifndef TOLVO_KLANG_H
#define TOLVO_KLANG_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
