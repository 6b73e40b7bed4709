/* Tolvo pfad module. */
#ifndef TOLVO_PFAD_H
#define TOLVO_PFAD_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
