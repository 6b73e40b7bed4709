/* Tolvo klang module: sounds decoded whole when loaded (WAV, MP3, Ogg Vorbis), named by ids
 * from 1, and played through one audio output at 44100 Hz opened on first need.
 *
 * Loading never raises: a file that cannot be loaded gives 0 and one warning line. Without an
 * audio device, and with TOLVO_GUI_HEADLESS=1, every playing function does nothing. An id
 * that names no sound gives the neutral result. Only the two reading functions raise. */
#ifndef TOLVO_KLANG_H
#define TOLVO_KLANG_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loading ----------------------------------------------------------------------------- */

/* Id of the sound in the file (asset base directory tried first), or 0 with a warning line;
 * cached per path text, so the same text gives the same id and a failure warns once. */
int64_t tolvo_klang_lade(uintptr_t pfadH);
/* Length in seconds (frames / the file's sample rate). */
double tolvo_klang_dauer(int64_t h);

/* ---- Effects and loops ------------------------------------------------------------------- */

/* Plays the sound once at its current volume; such a play cannot be stopped. */
int64_t tolvo_klang_spiele(int64_t h);
/* Loads the file (cached) and plays it once. */
int64_t tolvo_klang_spiele_datei(uintptr_t pfadH);
/* Starts one more endless loop of the sound. */
int64_t tolvo_klang_spiele_schleife(int64_t h);
/* Stops every loop of the sound; one-shot plays and music go on. */
int64_t tolvo_klang_stoppe(int64_t h);
/* Volume in percent, clamped to 0..100, for later plays and at once for loops and music. */
int64_t tolvo_klang_lautstärke(int64_t h, int64_t pct);

/* ---- Music (one stream per sound) -------------------------------------------------------- */

/* Stops the sound's music and plays it once from startSek seconds (negative or NaN: 0;
 * at or beyond the end: nothing). */
int64_t tolvo_klang_musik_spiele(int64_t h, double startSek);
/* Seconds of music played, counted from the start offset; 0.0 without music. */
double tolvo_klang_musik_position(int64_t h);
/* Pauses (an != 0) or resumes the music. */
int64_t tolvo_klang_musik_pause(int64_t h, int8_t an);
/* 1 while the music has not finished (paused music counts as running), else 0. */
int64_t tolvo_klang_musik_läuft(int64_t h);
int64_t tolvo_klang_musik_stoppe(int64_t h); /* stops the music */

/* ---- Reading sound files ----------------------------------------------------------------- */

/* New list of doubles (element kind 3), one per frame: the mean of both channels, at the
 * file's own rate. Raises "klang.lese_samples: %q nicht ladbar (%v)". */
uintptr_t tolvo_klang_lese_samples(uintptr_t pfadH, int64_t line, int64_t col);
/* The file's sample rate in Hz. Raises "klang.lese_abtastrate: %q nicht ladbar (%v)". */
int64_t tolvo_klang_lese_abtastrate(uintptr_t pfadH, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
