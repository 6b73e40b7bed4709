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

/* ---- Canvas drawing --------------------------------------------------------------------
 * A canvas keeps a list of primitives in drawing order; once its window is built, every change
 * is shown by one redraw 16 ms after the first change. Colours are colour texts; an invalid one
 * is opaque black (the rounded rectangle: no fill, no border). Ids that are no canvas change
 * nothing. All return 0 unless said otherwise. */
/* A canvas of a fixed size; returns its id. */
int64_t tolvo_gui_leinwand(int64_t breite, int64_t höhe);
/* A canvas that follows its container's size (at least 120 x 120); returns its id. */
int64_t tolvo_gui_leinwand_elastisch(void);
int64_t tolvo_gui_rechteck(int64_t canvas, int64_t x, int64_t y, int64_t breite, int64_t höhe, uintptr_t farbe);
/* Rounded rectangle; the border only with a valid border colour and width > 0. */
int64_t tolvo_gui_rechteck_rund(int64_t canvas, int64_t x, int64_t y, int64_t breite, int64_t höhe,
                                int64_t radius, uintptr_t füllung, uintptr_t rand, int64_t randDicke);
/* Circle by centre and radius. */
int64_t tolvo_gui_kreis(int64_t canvas, int64_t x, int64_t y, int64_t radius, uintptr_t farbe);
/* Line; a width of 0 or less draws 1 unit wide. */
int64_t tolvo_gui_linie(int64_t canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uintptr_t farbe, int64_t dicke);
/* One line of text with its top-left corner at (x, y); size 0 or less: the theme's text size. */
int64_t tolvo_gui_text_an(int64_t canvas, int64_t x, int64_t y, uintptr_t text, uintptr_t farbe, int64_t größe);
/* Image file (asset path) stretched to the rectangle. */
int64_t tolvo_gui_bild_an(int64_t canvas, uintptr_t pfad, int64_t x, int64_t y, int64_t breite, int64_t höhe);
/* Image of the image module, by reference: its current pixels show at each redraw. */
int64_t tolvo_gui_leinwand_bild(int64_t canvas, int64_t bild, int64_t x, int64_t y, int64_t breite, int64_t höhe);
/* The canvas's one persistent image object, showing the image; its pixels are read again only
 * when neu != 0 (or when the object is made). */
int64_t tolvo_gui_leinwand_bild_fest(int64_t canvas, int64_t bild, int64_t x, int64_t y, int64_t breite,
                                     int64_t höhe, int64_t neu);
/* Empties the primitive list (the persistent image object stays). */
int64_t tolvo_gui_leeren(int64_t canvas);
/* Width of a text in the theme's regular font at exactly the size, rounded; works before the
 * GUI starts and headless. */
int64_t tolvo_gui_text_breite(uintptr_t text, int64_t größe);

/* ---- Pointer input and cursors on canvases ------------------------------------------------
 * Handlers are called with the canvas id and read the event with the getters below; they are
 * taken when the canvas is built (a canvas with none gets no input). All return 0. */
int64_t tolvo_gui_bei_maus_klick(int64_t canvas, int64_t closure);
int64_t tolvo_gui_bei_maus_bewegung(int64_t canvas, int64_t closure);
/* Drag with the primary button, or with the secondary one. */
int64_t tolvo_gui_bei_maus_ziehen(int64_t canvas, int64_t closure);
/* End of a drag. */
int64_t tolvo_gui_bei_maus_los(int64_t canvas, int64_t closure);
int64_t tolvo_gui_bei_maus_rechts(int64_t canvas, int64_t closure);
int64_t tolvo_gui_bei_maus_rad(int64_t canvas, int64_t closure);
/* Size change of an elastic canvas, 16 ms after it. */
int64_t tolvo_gui_bei_größe(int64_t canvas, int64_t closure);
/* Last button: 1 primary (or other), 2 secondary, 0 before any. */
int64_t tolvo_gui_maus_taste(int64_t canvas);
/* Position of the last event with one, in canvas units truncated. */
int64_t tolvo_gui_maus_x(int64_t canvas);
int64_t tolvo_gui_maus_y(int64_t canvas);
/* Movement of the last drag event. */
int64_t tolvo_gui_zieh_dx(int64_t canvas);
int64_t tolvo_gui_zieh_dy(int64_t canvas);
/* Amounts of the last wheel event. */
int64_t tolvo_gui_rad_dx(int64_t canvas);
int64_t tolvo_gui_rad_dy(int64_t canvas);
/* 1 when Control (Shift) was held at the last button press on a canvas with input. */
int64_t tolvo_gui_strg_beim_klick(int64_t canvas);
int64_t tolvo_gui_umschalt_beim_klick(int64_t canvas);
/* Current width (height) of a built canvas, else its recorded size. */
int64_t tolvo_gui_leinwand_breite(int64_t canvas);
int64_t tolvo_gui_leinwand_höhe(int64_t canvas);
/* Cursor by name: "hand", "text", "kreuz", "pipette"; any other name the arrow. */
int64_t tolvo_gui_setze_cursor(int64_t widget, uintptr_t name);
/* Cursor from an image file (SVG or raster), 28 x 28 with a light halo, hot spot (hotX, hotY);
 * a file that cannot be made into a cursor keeps the cursor (with a warning line). */
int64_t tolvo_gui_setze_cursor_bild(int64_t widget, uintptr_t pfad, int64_t hotX, int64_t hotY);

/* ---- Buttons, labels, entries and display widgets ------------------------------------------
 * Constructors only record the widget and return its id; the toolkit object is made when its
 * window is built. Null text handles read as the empty text; an id naming no record has no
 * effect (0 or the empty text). */

/* A push button with the caption. */
int64_t tolvo_gui_knopf_neu(uintptr_t text);
/* A button with the caption and a theme icon given by its icon name. */
int64_t tolvo_gui_knopf_icon(uintptr_t text, uintptr_t icon);
/* A button with the caption and an image file as icon (asset path). */
int64_t tolvo_gui_knopf_bild(uintptr_t text, uintptr_t path);
/* A text label. */
int64_t tolvo_gui_etikett_neu(uintptr_t text);
/* Click handler of any record, called with the record's id. */
int64_t tolvo_gui_bei_klick(int64_t id, int64_t closure);
/* Stores the text; a live label shows it, a live button or check box gets it as caption. */
int64_t tolvo_gui_setze_text(int64_t id, uintptr_t text);
/* Importance word of a button: "primär", "gefahr", "warnung", "erfolg"; others the standard
 * look. A live button changes at once. */
int64_t tolvo_gui_setze_wichtigkeit(int64_t id, uintptr_t stufe);
/* Fill colour ("#RRGGBB" or "#RRGGBBAA") of a button; a button built with a valid colour
 * takes a new valid one at once. Other kinds are ignored. */
int64_t tolvo_gui_setze_knopf_farbe(int64_t id, uintptr_t hex);
/* A single-line entry with the placeholder. */
int64_t tolvo_gui_eingabefeld(uintptr_t placeholder);
/* A multi-line entry wrapping at word boundaries; zeilen visible rows when argCount is 2 and
 * zeilen > 0, else 8. */
int64_t tolvo_gui_textbereich(uintptr_t placeholder, int64_t zeilen, int8_t argCount);
/* An entry whose characters are hidden. */
int64_t tolvo_gui_passwortfeld(uintptr_t placeholder);
/* New text: the live content of a built entry, combo or date entry, else the stored text. */
uintptr_t tolvo_gui_wert(int64_t id);
/* Stores the text; a live entry shows it and reports a real change to its change handler. */
int64_t tolvo_gui_setze_wert(int64_t id, uintptr_t text);
/* Change handler of any record, called with the record's id. */
int64_t tolvo_gui_bei_änderung(int64_t id, int64_t closure);
/* Validation of an entry: the content must contain a match of the RE2 pattern, else the
 * message (empty: "Ungültige Eingabe") is shown. */
int64_t tolvo_gui_setze_prüfung(int64_t id, uintptr_t muster, uintptr_t fehler);
/* Validation with the pattern ".+": the entry must not be empty. */
int64_t tolvo_gui_setze_pflicht(int64_t id, uintptr_t fehler);
/* An entry with a drop-down of the list's texts. */
int64_t tolvo_gui_combofeld(uintptr_t optionen);
/* An empty date entry (day.month.year). */
int64_t tolvo_gui_datumsfeld(void);
/* New text: the last accepted date of a built date entry as "DD.MM.YYYY", its typed text
 * when it has none, the stored text when it is not built. */
uintptr_t tolvo_gui_datum_wert(int64_t id);
/* A view of Markdown text: headings, emphasis, lists, code and links. */
int64_t tolvo_gui_markdown(uintptr_t text);
/* A hyperlink with the caption opening the URL (none when the URL does not parse). */
int64_t tolvo_gui_verweis(uintptr_t text, uintptr_t url);
/* A card with title, subtitle and, when inhalt is not 0, that widget as content. */
int64_t tolvo_gui_titelkarte(uintptr_t titel, uintptr_t untertitel, int64_t inhalt);
/* An icon by icon name; the question icon for an unknown name. */
int64_t tolvo_gui_symbol(uintptr_t alias);
/* An icon from an image file (asset path). */
int64_t tolvo_gui_symbol_bild(uintptr_t pfad);
/* A separator line. */
int64_t tolvo_gui_trennlinie(void);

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
