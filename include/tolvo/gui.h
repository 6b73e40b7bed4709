/* Tolvo gui module. */
#ifndef TOLVO_GUI_H
#define TOLVO_GUI_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif
