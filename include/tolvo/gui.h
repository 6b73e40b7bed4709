/* Tolvo gui module. */
#ifndef TOLVO_GUI_H
#define TOLVO_GUI_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the asset base directory (the program's source folder at build time); relative asset
 * paths of canvas images, icons, cursors and sounds are looked up there first. */
void tolvo_gui_set_basedir(const char *dir);

#ifdef __cplusplus
}
#endif
#endif
