// Runtime functions the game calls that the public headers do not declare yet.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int64_t tolvo_gui_vertikal(uintptr_t ids);
int64_t tolvo_gui_horizontal(uintptr_t ids);
int64_t tolvo_gui_rand_layout(int64_t centre, uintptr_t edges);

int64_t tolvo_gui_bei_taste(int64_t window, int64_t closure);
uintptr_t tolvo_gui_letzte_taste(int64_t window);
int8_t tolvo_gui_taste_gedrückt(int64_t window, uintptr_t key);
int64_t tolvo_gui_bei_zeit(int64_t ms, int64_t closure);

#ifdef __cplusplus
}
#endif
