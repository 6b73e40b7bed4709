/* Tolvo gui module: windows, widgets, canvases, timers, menus and dialogs.
 *
 * Conventions:
 * - Widgets, windows, timers and menu items are records named by an int64_t id; constructors
 *   return the new id. Toolkit objects are made when their window is built (never headless);
 *   setters store into the record and change a live object at once, unless said otherwise.
 * - A closure argument is a closure record (see start.h). Registering it pins it for the rest
 *   of the process and replaces the slot's earlier handler; it is called through
 *   tolvo_invoke_env_void with the id of the record it belongs to (the widget, window, timer
 *   or item; the question dialog passes 1 for yes, 0 for no). A closure of 0 is never called.
 * - Setters, handler registrations and other calls without a named result return 0.
 * - An id that names no record changes nothing (no handler is stored or pinned), and getters
 *   give neutral results (0, 0.0, the empty text, -1 for a selected index); calls marked
 *   "only" ignore records of other kinds the same way. Nothing raises but
 *   tolvo_gui_bei_doppelklick, for a record that takes no double clicks.
 * - Lists of texts (titles, cells, entries, options, extensions) are typed text lists: slots
 *   of kind handle or integer, each read as a text or byte-string handle; any other element
 *   (a boxed value too) reads as "", and a null list or one of truth values or doubles as no
 *   texts. Id lists take slots of kind integer or handle as ids.
 * - Out of memory: a record the GUI cannot make ends the process ("tolvo: gui: kein Speicher"
 *   on stderr); a new text that the collector cannot supply is the null handle. */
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
/* Filled rectangle. */
int64_t tolvo_gui_rechteck(int64_t canvas, int64_t x, int64_t y, int64_t breite, int64_t höhe,
                           uintptr_t farbe);
/* Rounded rectangle; the border only with a valid border colour and width > 0. */
int64_t tolvo_gui_rechteck_rund(int64_t canvas, int64_t x, int64_t y, int64_t breite, int64_t höhe,
                                int64_t radius, uintptr_t füllung, uintptr_t rand,
                                int64_t randDicke);
/* Circle by centre and radius. */
int64_t tolvo_gui_kreis(int64_t canvas, int64_t x, int64_t y, int64_t radius, uintptr_t farbe);
/* Line; a width of 0 or less draws 1 unit wide. */
int64_t tolvo_gui_linie(int64_t canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                        uintptr_t farbe, int64_t dicke);
/* One line of text with its top-left corner at (x, y); size 0 or less: the theme's text size. */
int64_t tolvo_gui_text_an(int64_t canvas, int64_t x, int64_t y, uintptr_t text, uintptr_t farbe,
                          int64_t größe);
/* Image file (asset path) stretched to the rectangle. */
int64_t tolvo_gui_bild_an(int64_t canvas, uintptr_t pfad, int64_t x, int64_t y, int64_t breite,
                          int64_t höhe);
/* Image of the image module, by reference: its current pixels show at each redraw. */
int64_t tolvo_gui_leinwand_bild(int64_t canvas, int64_t bild, int64_t x, int64_t y, int64_t breite,
                                int64_t höhe);
/* The canvas's one persistent image object, showing the image; its pixels are read again only
 * when neu != 0 (or when the object is made). */
int64_t tolvo_gui_leinwand_bild_fest(int64_t canvas, int64_t bild, int64_t x, int64_t y,
                                     int64_t breite, int64_t höhe, int64_t neu);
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
int64_t tolvo_gui_bei_maus_los(int64_t canvas, int64_t closure);    /* end of a drag */
int64_t tolvo_gui_bei_maus_rechts(int64_t canvas, int64_t closure); /* secondary click */
int64_t tolvo_gui_bei_maus_rad(int64_t canvas, int64_t closure);    /* wheel */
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
/* The live slider's value, else the recorded one. */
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

/* ---- Lists ---------------------------------------------------------------------------------
 * A scrolling list of text entries, none selected. */
int64_t tolvo_gui_liste_anzeige(uintptr_t entries);
/* Index of the selected entry (also the chosen option of a selection box or radio group); -1
 * for none. */
int64_t tolvo_gui_gewählter_index(int64_t widget);
/* The entry at the selected index as a new text; "" when nothing valid is selected. */
uintptr_t tolvo_gui_gewählter_wert(int64_t widget);
/* Selection handler of a list, called with the list id when the user selects an entry. */
int64_t tolvo_gui_bei_auswahl(int64_t widget, int64_t closure);
/* Replaces the entries and drops the selection. Lists only. */
int64_t tolvo_gui_setze_einträge(int64_t widget, uintptr_t entries);
/* Appends an entry; the selection stays. Lists only. */
int64_t tolvo_gui_eintrag_anhängen(int64_t widget, uintptr_t text);
/* Removes the entry at an index inside the list (others change nothing): removing the selected
 * entry drops the selection, removing one before it moves it down by one. Lists only. */
int64_t tolvo_gui_eintrag_entfernen(int64_t widget, int64_t index);
/* Number of entries (options of any record); 0 for an unknown id. */
int64_t tolvo_gui_einträge_anzahl(int64_t widget);
/* Double-click handler of a list, a table or a canvas, called with its id. A list or table
 * reports double clicks only when it had a handler when it was built. Raises an error at
 * (line, col) for widgets of other kinds. */
int64_t tolvo_gui_bei_doppelklick(int64_t widget, int64_t closure, int64_t line, int64_t col);

/* ---- Trees ---------------------------------------------------------------------------------
 * An empty tree. */
int64_t tolvo_gui_baum(void);
/* Adds a node by id under a parent id ("" is the root; the parent may come later) with a
 * title (empty: the id is shown). A known id keeps its place and only gets the new title; an
 * empty id changes nothing. Trees only. */
int64_t tolvo_gui_baum_knoten(int64_t tree, uintptr_t id, uintptr_t parent, uintptr_t title);
/* Id of the last selected node as a new text; "" for none. */
uintptr_t tolvo_gui_baum_gewählt(int64_t tree);
/* Selection handler of a tree, called with the tree id. */
int64_t tolvo_gui_bei_baum_auswahl(int64_t tree, int64_t closure);
/* Removes every node and the selection. Trees only. */
int64_t tolvo_gui_baum_leeren(int64_t tree);

/* ---- Tables --------------------------------------------------------------------------------
 * Row and column indices count from 0; one outside the table changes nothing and reads as ""
 * or -1.
 * A table with column titles whose cells are one-line entries. */
int64_t tolvo_gui_tabelle(uintptr_t titles);
/* A read-only table whose cells can be selected. */
int64_t tolvo_gui_tabelle_wählbar(uintptr_t titles);
/* Appends a row, padded with "" to the number of columns (a longer row keeps its cells). */
int64_t tolvo_gui_zeile_anhängen(int64_t table, uintptr_t cells);
/* Removes a row and clears the selection. */
int64_t tolvo_gui_zeile_entfernen(int64_t table, int64_t row);
int64_t tolvo_gui_zeilen_anzahl(int64_t table); /* 0 when the id names no record */
/* A cell's text as a new text; "" when there is no such cell. */
uintptr_t tolvo_gui_zell_wert(int64_t table, int64_t row, int64_t col);
/* Replaces the text of an existing cell; no row or cell is made. */
int64_t tolvo_gui_setze_zell_wert(int64_t table, int64_t row, int64_t col, uintptr_t text);
/* The selected or last edited cell; -1 for none. */
int64_t tolvo_gui_gewählte_zeile(int64_t table);
int64_t tolvo_gui_gewählte_spalte(int64_t table);
/* Width of a column (col >= 0, width > 0), also of a live table. */
int64_t tolvo_gui_spalten_breite(int64_t table, int64_t col, double width);
/* Cell selection handler, called with the table id. */
int64_t tolvo_gui_bei_zell_auswahl(int64_t table, int64_t closure);
/* Cell edit handler of an editable table, called with the table id after the text is stored. */
int64_t tolvo_gui_bei_zell_änderung(int64_t table, int64_t closure);
/* Clicking a column title sorts the rows by that column, ascending first, then toggling; taken
 * when the table is built. Tables only. */
int64_t tolvo_gui_tabelle_sortierbar(int64_t table);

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

/* ---- Menus, toolbar, status bar and context menus ------------------------------------------
 * Menu records describe the window's menu bar; it is built when the window is built or by
 * tolvo_gui_menü_anwenden, and item handlers are taken at that moment. Appending to an id that
 * names no record makes the record without attaching it. */
/* A menu bar for the window (when the id names a record); returns its id. */
int64_t tolvo_gui_menü_leiste(int64_t window);
/* A menu with the title appended to the bar; returns its id. */
int64_t tolvo_gui_menü_hinzufügen(int64_t bar, uintptr_t title);
/* An item with the caption whose handler is called with the item's id; returns its id. */
int64_t tolvo_gui_menü_eintrag(int64_t menu, uintptr_t title, int64_t closure);
/* A separator line in the menu; returns 0. */
int64_t tolvo_gui_menü_trenner(int64_t menu);
/* Rebuilds the main menu of an open window with a menu bar from its records as they are now. */
int64_t tolvo_gui_menü_anwenden(int64_t window);
/* A toolbar of tool buttons, separators and spacers (ids of the list); any other child makes it
 * a plain horizontal box of its children. Returns its id. */
int64_t tolvo_gui_werkzeug_leiste(uintptr_t ids);
/* A tool button with an icon name (the question icon for an unknown one) whose handler, read
 * at each click, is called with its id; returns its id. */
int64_t tolvo_gui_werkzeug_knopf(uintptr_t icon, int64_t closure);
/* A toolbar separator and an expanding toolbar spacer; return their ids. */
int64_t tolvo_gui_werkzeug_trenner(void);
int64_t tolvo_gui_werkzeug_abstand(void);
/* A status bar: the text in italics, leading; tolvo_gui_setze_text changes it. */
int64_t tolvo_gui_status_leiste(uintptr_t text);
/* A context menu around the widget; place this id in the layout instead of the widget. Its
 * rows are read at every right click; none, no menu. */
int64_t tolvo_gui_kontext_menü(int64_t widget);
/* A row whose handler is called with the context menu's id. Context menus only. */
int64_t tolvo_gui_kontext_eintrag(int64_t menu, uintptr_t title, int64_t closure);
/* A separator row. Context menus only. */
int64_t tolvo_gui_kontext_trenner(int64_t menu);

/* ---- Dialogs -------------------------------------------------------------------------------
 * Modal dialogs over an open window. Without one (headless, before the start, after it closed,
 * an id that names no window) nothing is shown and a fixed answer is given at once: the
 * question yes, the input "", the colour "#000000", file and folder dialogs "". Results are
 * kept in the window's record; handlers are called with the window id, except the question's
 * (1 for yes, 0 for no). All return 0 unless said otherwise. */
int64_t tolvo_gui_dialog_info(int64_t window, uintptr_t title, uintptr_t message);
int64_t tolvo_gui_dialog_frage(int64_t window, uintptr_t title, uintptr_t message, int64_t closure);
/* A message and an entry with "OK" and "Abbrechen"; Enter confirms. Only a confirmation stores
 * the text and calls the handler. */
int64_t tolvo_gui_dialog_eingabe(int64_t window, uintptr_t title, uintptr_t message,
                                 int64_t closure);
/* The text of the last confirmed input dialog (a new text). */
uintptr_t tolvo_gui_eingabe_wert(int64_t window);
/* The full colour picker; the choice is kept as "#rrggbb". */
int64_t tolvo_gui_dialog_farbe(int64_t window, uintptr_t title, int64_t closure);
uintptr_t tolvo_gui_farbe_wert(int64_t window); /* the last choice */
/* The widget's tree in a dialog with a dismiss button (empty caption: "Schließen"). */
int64_t tolvo_gui_dialog_inhalt(int64_t window, uintptr_t title, int64_t widget, uintptr_t dismiss);
/* An endless progress dialog and a progress dialog at 0; return the id of a dialog record,
 * made also when nothing could be shown. */
int64_t tolvo_gui_dialog_warten(int64_t window, uintptr_t title, uintptr_t message);
int64_t tolvo_gui_dialog_fortschritt(int64_t window, uintptr_t title, uintptr_t message);
/* Percent of a shown progress dialog, clamped to 0..100. */
int64_t tolvo_gui_setze_dialog_fortschritt(int64_t dialog, int64_t prozent);
/* Hides a shown wait or progress dialog. */
int64_t tolvo_gui_dialog_schließe(int64_t dialog);
/* Open a file ("Datei öffnen"), optionally only with the extensions of the list (".png"):
 * zenity, else kdialog, else our own dialog; a cancel gives "". The picker blocks the caller. */
int64_t tolvo_gui_dialog_datei(int64_t window, int64_t closure);
int64_t tolvo_gui_dialog_datei_gefiltert(int64_t window, uintptr_t endungen, int64_t closure);
/* Save a file ("Speichern unter"): like opening, but the picker runs in the background and the
 * handler follows on the GUI thread; returns at once. */
int64_t tolvo_gui_dialog_speichern(int64_t window, int64_t closure);
int64_t tolvo_gui_dialog_speichern_gefiltert(int64_t window, uintptr_t endungen, int64_t closure);
/* Choose a folder in our own dialog. */
int64_t tolvo_gui_dialog_ordner(int64_t window, int64_t closure);
/* The path of the last file or folder dialog (a new text; "" after a cancel). */
uintptr_t tolvo_gui_gewählter_pfad(int64_t window);

/* ---- Desktop -------------------------------------------------------------------------------
 * These need the running GUI (nothing happens headless or before the start), except
 * tolvo_gui_zeige_im_ordner. All return 0 unless said otherwise. */
/* Asks the desktop to open a text that reads as a URL. */
int64_t tolvo_gui_öffne_url(uintptr_t url);
/* Puts the text on the clipboard. */
int64_t tolvo_gui_kopiere_text(uintptr_t text);
/* The clipboard's text (a new text; "" without one). */
uintptr_t tolvo_gui_hole_text(void);
/* A desktop notification; nothing when no notification service runs. */
int64_t tolvo_gui_benachrichtige(uintptr_t titel, uintptr_t text);
/* Opens the folder of the path in the file manager (xdg-open, not waited for). */
int64_t tolvo_gui_zeige_im_ordner(uintptr_t pfad);

#ifdef __cplusplus
}
#endif
#endif
