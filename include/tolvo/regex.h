/* Tolvo regex module. */
#ifndef TOLVO_REGEX_H
#define TOLVO_REGEX_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
