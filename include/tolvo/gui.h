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


/* ---- Layouts and containers ----------------------------------------------------------------
 * Constructors record child ids (looked up when the window is built) and return the new id.
 * Id lists take elements of slot kind integer or handle; other lists are empty. */
/* Children one below another at their minimum heights, stretched to the width. */
int64_t tolvo_gui_vertikal(uintptr_t ids);
/* Children side by side at their minimum widths. */
int64_t tolvo_gui_horizontal(uintptr_t ids);
/* Equal cells, `columns` to a row (1 when 0 or less), filled row by row. */
int64_t tolvo_gui_raster(int64_t columns, uintptr_t ids);
/* Centre and the edges [top, bottom, left, right] from the first four list elements (0 for
 * none). */
int64_t tolvo_gui_rand_layout(int64_t centre, uintptr_t edges);
/* The widget on a background of the colour text. */
int64_t tolvo_gui_farb_rahmen(int64_t widget, uintptr_t colour);
/* The widget on a rounded background with an optional border (colour and width > 0). */
int64_t tolvo_gui_karte(int64_t widget, uintptr_t fill, uintptr_t border, int64_t radius,
                        int64_t border_width);
/* The widget at exactly width x height (each 1..8192), centred. */
int64_t tolvo_gui_feste_größe(int64_t widget, int64_t width, int64_t height);
/* The widget at its minimum size in the middle. */
int64_t tolvo_gui_zentriert(int64_t widget);
/* A spacer taking the free space of the box it is in. */
int64_t tolvo_gui_dehnbar(void);
/* A viewport on the widget scrolling both ways, vertically only or horizontally only. */
int64_t tolvo_gui_scroll(int64_t widget);
int64_t tolvo_gui_scroll_vertikal(int64_t widget);
int64_t tolvo_gui_scroll_horizontal(int64_t widget);
/* Cells of cell_w x cell_h (each 1..8192) in rows that wrap at the width. */
int64_t tolvo_gui_kachel_raster(int64_t cell_w, int64_t cell_h, uintptr_t ids);
/* Two widgets side by side (h) or stacked (v) with a draggable divider at `position` percent
 * (the middle unless 1..99). */
int64_t tolvo_gui_teiler_h(int64_t first, int64_t second, int64_t position);
int64_t tolvo_gui_teiler_v(int64_t first, int64_t second, int64_t position);
/* An empty tab set. */
int64_t tolvo_gui_reiter_neu(void);
/* An empty accordion. */
int64_t tolvo_gui_akkordeon(void);

/* Refills a built frame or card's background with a valid colour text; nothing otherwise. */
int64_t tolvo_gui_setze_rahmen_farbe(int64_t frame, uintptr_t colour);
/* A split's divider position in percent (0..100): live when built, else as stored; 0 for
 * other records. */
int64_t tolvo_gui_teiler_wert(int64_t split);
/* Stores the position (clamped to 1..99) and moves a built split's divider. */
int64_t tolvo_gui_setze_teiler_wert(int64_t split, int64_t percent);
/* Adds a tab; a built tab set shows it at once (when the content id names a record). */
int64_t tolvo_gui_reiter_hinzufügen(int64_t tabs, uintptr_t title, int64_t content);
/* Adds a tab with an icon name of the icon table or an image file. */
int64_t tolvo_gui_reiter_hinzufügen_icon(int64_t tabs, uintptr_t title, uintptr_t icon,
                                        int64_t content);
/* Index of a built tab set's selected tab (-1 without tabs); 0 before it is built. */
int64_t tolvo_gui_gewählter_reiter(int64_t tabs);
/* Selects a tab of a built tab set. */
int64_t tolvo_gui_setze_reiter(int64_t tabs, int64_t index);
/* Tab-change handler: called with the tab set id when the selection changes. */
int64_t tolvo_gui_bei_reiter_wechsel(int64_t tabs, int64_t closure);
/* Adds a section (title, content) to an accordion that is not built yet. */
int64_t tolvo_gui_akkordeon_abschnitt(int64_t accordion, uintptr_t title, int64_t content);

/* ---- Keyboard, shortcuts, focus and timers -------------------------------------------------
 * Key handler of a window, connected when the window is built: called with the window id for
 * every typed key that is not a single character ("hoch", "eingabe", "F5", "leer") and for
 * every typed character. */
int64_t tolvo_gui_bei_taste(int64_t window, int64_t closure);
/* The last key typed in the window (a new text; empty until then). */
uintptr_t tolvo_gui_letzte_taste(int64_t window);
/* 1 while the key (language name, letters upper case: "A", "links") is held in the window. */
int8_t tolvo_gui_taste_gedrückt(int64_t window, uintptr_t key);
/* Shortcut such as "strg+s": modifier words joined by "+", then the key; registered when the
 * window is built, its handler called with the window id once per press. */
int64_t tolvo_gui_taste(int64_t window, uintptr_t combo, int64_t closure);
/* Gives a built focusable widget the keyboard focus (through the lowest-id open window). */
int64_t tolvo_gui_fokussiere(int64_t widget);
/* Removes the keyboard focus from an open window. */
int64_t tolvo_gui_fokus_lösen(int64_t window);
/* Periodic timer: calls the closure with the timer id every ms milliseconds (1 when 0 or
 * less), from the GUI's loop; ticks before the GUI runs are dropped. Returns the timer id. */
int64_t tolvo_gui_bei_zeit(int64_t ms, int64_t closure);
/* One-shot timer: one call after ms milliseconds. */
int64_t tolvo_gui_nach_zeit(int64_t ms, int64_t closure);
/* Stops a timer; a call already on its way still runs. */
int64_t tolvo_gui_stoppe_zeit(int64_t timer);

#ifdef __cplusplus
}
#endif
#endif
