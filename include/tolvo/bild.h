/* Tolvo bild module: in-memory RGBA images named by ids from 1.
 *
 * Pixels are 8-bit red, green, blue, alpha, premultiplied by alpha, rows top to bottom. Every
 * function that can fail takes the source position last; on failure it raises and returns 0. */
#ifndef TOLVO_BILD_H
#define TOLVO_BILD_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Making and loading ------------------------------------------------------------------ */

/* Id of a new fully transparent image; both sizes must be positive ("bild.neu: Breite und Höhe
 * müssen positiv sein, bekam %dx%d"). A size whose pixels cannot be held makes no image and
 * returns 0. */
int64_t tolvo_bild_neu(int64_t breite, int64_t höhe, int64_t line, int64_t col);
/* Id of a new image decoded from the file at the path exactly as given: PNG, JPEG, GIF (its
 * first frame), BMP, TIFF, WebP or ICO, told apart by the leading bytes. */
int64_t tolvo_bild_lade(uintptr_t pathH, int64_t line, int64_t col);

/* ---- Size -------------------------------------------------------------------------------- */

/* Width and height in pixels; raise for an id that names no image. */
int64_t tolvo_bild_breite(int64_t id, int64_t line, int64_t col);
int64_t tolvo_bild_höhe(int64_t id, int64_t line, int64_t col);

/* ---- Pixels ------------------------------------------------------------------------------ */

/* Sets (x, y) to the opaque colour; a point outside the image is ignored. Components 0..255. */
int64_t tolvo_bild_setze_pixel(int64_t id, int64_t x, int64_t y, int64_t r, int64_t g, int64_t b,
                               int64_t line, int64_t col);
/* Sets the part of [x, x + bw) x [y, y + bh) inside the image to the opaque colour. */
int64_t tolvo_bild_setze_block(int64_t id, int64_t x, int64_t y, int64_t bw, int64_t bh, int64_t r,
                               int64_t g, int64_t b, int64_t line, int64_t col);
/* Sets every pixel, in row order, from a list of width x height integers 0xRRGGBB (opaque). */
int64_t tolvo_bild_setze_puffer(int64_t id, uintptr_t listH, int64_t line, int64_t col);
/* New list [R, G, B, A] of the stored bytes of (x, y), which must lie inside the image. */
uintptr_t tolvo_bild_hole_pixel(int64_t id, int64_t x, int64_t y, int64_t line, int64_t col);
/* New list of width x height integers 0xRRGGBBAA (the stored, premultiplied bytes). */
uintptr_t tolvo_bild_hole_puffer(int64_t id, int64_t line, int64_t col);
/* Composites the whole source over the target with its top-left corner at (x, y). */
int64_t tolvo_bild_zeichne_auf(int64_t zielID, int64_t quelleID, int64_t x, int64_t y, int64_t line,
                               int64_t col);

/* ---- Writing (the file at the path exactly as given is created or truncated) ------------- */

/* PNG: RGB when every pixel is opaque, else RGBA; colours un-premultiplied. */
int64_t tolvo_bild_schreibe_png(int64_t id, uintptr_t pathH, int64_t line, int64_t col);
/* güte is the JPEG quality, 1..100; checked before the file is touched. */
int64_t tolvo_bild_schreibe_jpeg(int64_t id, uintptr_t pathH, int64_t güte, int64_t line,
                                 int64_t col);
/* A single-frame GIF: the image's own colours when it has at most 256, else dithered to the
 * Plan 9 palette. */
int64_t tolvo_bild_schreibe_gif(int64_t id, uintptr_t pathH, int64_t line, int64_t col);
/* BMP. */
int64_t tolvo_bild_schreibe_bmp(int64_t id, uintptr_t pathH, int64_t line, int64_t col);
/* Uncompressed TIFF. */
int64_t tolvo_bild_schreibe_tiff(int64_t id, uintptr_t pathH, int64_t line, int64_t col);
/* An animated GIF looping forever, one frame per image id of the list, each shown for
 * verzögerung hundredths of a second. */
int64_t tolvo_bild_schreibe_gif_animiert(uintptr_t pathH, uintptr_t listH, int64_t verzögerung,
                                         int64_t line, int64_t col);
/* The same with one delay per frame from delayH (same length; a delay <= 0 becomes 1). */
int64_t tolvo_bild_schreibe_gif_animiert_dauern(uintptr_t pathH, uintptr_t listH, uintptr_t delayH,
                                                int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
