/* Tolvo mathe module. */
#ifndef TOLVO_MATHE_H
#define TOLVO_MATHE_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
