/* Tolvo umgebung module. */
#ifndef TOLVO_UMGEBUNG_H
#define TOLVO_UMGEBUNG_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
