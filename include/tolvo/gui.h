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

/* ---- Choice and value widgets --------------------------------------------------------------
 * Each reports a user's change by storing the new value and then calling its handler with the
 * widget id. Ids that name no record have no effect and give 0, 0.0 or the empty text. */
/* Drop-down selection of the texts of a list; nothing chosen (index -1). */
int64_t tolvo_gui_auswahl_box(uintptr_t list);
/* Radio group of the texts of a list, one below the other; nothing chosen. */
int64_t tolvo_gui_radio_knöpfe(uintptr_t list);
/* The chosen option of a live selection box or radio group ("" when none), else the stored
 * text. */
uintptr_t tolvo_gui_gewählt(int64_t widget);
/* Change handler of a selection box or radio group. */
int64_t tolvo_gui_bei_wahl(int64_t widget, int64_t closure);
/* Check box with a caption, unchecked. */
int64_t tolvo_gui_kontrollkästchen(uintptr_t caption);
/* 1 when the check box is checked. */
int8_t tolvo_gui_angehakt(int64_t widget);
/* Checks (non-zero) or unchecks; a live check box calls its handler when its state changes. A
 * check box checked before it is built calls its handler once, right after the build. */
int64_t tolvo_gui_setze_angehakt(int64_t widget, int64_t an);
/* Toggle handler of a check box. */
int64_t tolvo_gui_bei_umschaltung(int64_t widget, int64_t closure);
/* Integer slider between the smaller and the larger bound, at the smaller one. */
int64_t tolvo_gui_schieberegler(int64_t min, int64_t max);
/* The slider's value, truncated toward zero. */
int64_t tolvo_gui_schieber_wert(int64_t widget);
/* Sets the value, clamped to the range; a live slider that moves by more than half a step
 * calls its handler. */
int64_t tolvo_gui_setze_schieber_wert(int64_t widget, int64_t wert);
/* Change handler of either kind of slider. */
int64_t tolvo_gui_bei_schieben(int64_t widget, int64_t closure);
/* Decimal slider between the smaller and the larger bound with a step (0.1 when the step is
 * 0 or less), at the smaller bound. */
int64_t tolvo_gui_schieberegler_komma(double min, double max, double schritt);
double tolvo_gui_schieber_komma_wert(int64_t widget);
/* Sets the value, raised to the minimum and lowered to the maximum (NaN is kept in the record
 * and not shown). */
int64_t tolvo_gui_setze_schieber_komma_wert(int64_t widget, double wert);
/* Progress bar at 0 %. */
int64_t tolvo_gui_fortschritt_neu(void);
/* Sets the progress in percent, clamped to 0..100. */
int64_t tolvo_gui_setze_fortschritt(int64_t widget, int64_t prozent);
/* Form of labelled rows with a submit button ("Absenden") and a cancel button. */
int64_t tolvo_gui_formular(void);
/* Appends a row: the label and the widget beside it. Forms only. */
int64_t tolvo_gui_formular_zeile(int64_t form, uintptr_t label, int64_t widget);
/* Submit handler and caption (an empty caption keeps the current one), called with the form
 * id; taken when the form is built. Forms only. */
int64_t tolvo_gui_formular_absenden(int64_t form, uintptr_t caption, int64_t closure);
/* Cancel handler and caption, like the submit button. Forms only. */
int64_t tolvo_gui_formular_abbrechen(int64_t form, uintptr_t caption, int64_t closure);

#ifdef __cplusplus
}
#endif
#endif
