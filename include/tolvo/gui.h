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

/* ---- Start ---------------------------------------------------------------------------------
 * Runs the GUI: with TOLVO_GUI_HEADLESS=1, calls the registered handlers once each with
 * synthetic event state; otherwise builds and shows the window with the lowest id and runs
 * the event loop until the last window has closed. Returns 0. */
int64_t tolvo_gui_starte(void);

/* ---- Theme ---------------------------------------------------------------------------------
 * Chooses the look: "hell" is light, every other name dark (the default "dunkel"). */
int64_t tolvo_gui_thema(uintptr_t name);
/* Replaces the colour of a role ("akzent", "hintergrund", "text", "gefahr", "rahmen",
 * "flaeche") with a colour text "#RRGGBB" or "#RRGGBBAA"; an invalid colour changes nothing. */
int64_t tolvo_gui_setze_farbe(uintptr_t role, uintptr_t colour);

/* ---- Windows -------------------------------------------------------------------------------
 * Records a window with title and size; nothing is shown before tolvo_gui_starte. */
int64_t tolvo_gui_fenster_öffne(uintptr_t title, int64_t width, int64_t height);
/* Makes a widget the window's content; while the GUI runs, builds and shows a window that is
 * not open. */
int64_t tolvo_gui_zeige(int64_t window, int64_t widget);
/* Closes an open window (its closed handler follows). */
int64_t tolvo_gui_fenster_schließe(int64_t window);
/* Fixes the window's size (any non-zero flag), also for an open window. */
int64_t tolvo_gui_fenster_fest(int64_t window, int8_t flag);
/* Switches an open window to full screen (non-zero) or back. */
int64_t tolvo_gui_vollbild(int64_t window, int64_t on);
/* Accepted and ignored. */
int64_t tolvo_gui_maximiere(int64_t window);
/* Close-request handler: called with the window id instead of closing when the user asks to
 * close; the window closes only through tolvo_gui_fenster_schließe. */
int64_t tolvo_gui_bei_fenster_schließen(int64_t window, int64_t closure);
/* Closed handler: called once with the window id after the window has closed. */
int64_t tolvo_gui_bei_fenster_geschlossen(int64_t window, int64_t closure);
/* Application icon from an image file (the path as given); an unreadable file changes
 * nothing. */
int64_t tolvo_gui_setze_app_icon(uintptr_t path);
/* Size of the primary monitor's work area in logical units; 0 without a display. */
int64_t tolvo_gui_bildschirm_breite(void);
int64_t tolvo_gui_bildschirm_höhe(void);

/* ---- Tooltips ------------------------------------------------------------------------------
 * Tooltip text of a widget, shown after the pointer has rested on it for 500 ms. */
int64_t tolvo_gui_setze_tooltip(int64_t id, uintptr_t text);

#ifdef __cplusplus
}
#endif
#endif
