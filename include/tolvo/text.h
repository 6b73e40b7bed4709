/* Tolvo text module. */
#ifndef TOLVO_TEXT_H
#define TOLVO_TEXT_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
