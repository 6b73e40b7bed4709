// A list, a table and a tree without a display: entries removed around the selection, cells
// read and written, and the headless pass reporting the first entry and the first cell. A
// double-click handler on a button is an error the program catches.
#include <setjmp.h>

#include "tolvo/compiled.h"

int64_t g_liste asm("tolvo.global.liste");
int64_t g_tabelle asm("tolvo.global.tabelle");

// Builds a plain, unboxed list of two or three texts; a null c leaves out the third entry.
static uintptr_t texte(const char *a, const char *b, const char *c) {
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, tolvo_c_text(a));
  tolvo_list_append_text(l, tolvo_c_text(b));
  if (c != nullptr) tolvo_list_append_text(l, tolvo_c_text(c));
  return l;
}

static void c_auswahl(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("gewählt "), tolvo_gui_gewählter_wert(id)));
}

static void c_doppelt(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("doppelt "),
                                     tolvo_text_ganz(tolvo_gui_gewählter_index(id))));
}

static void c_zelle(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(
      tolvo_c_text("zelle "),
      tolvo_gui_zell_wert(id, tolvo_gui_gewählte_zeile(id), tolvo_gui_gewählte_spalte(id))));
}

extern "C" void tolvo_main_body() {
  g_liste = tolvo_gui_liste_anzeige(texte("Anna", "Berta", "Cäsar"));
  tolvo_gui_eintrag_anhängen(g_liste, tolvo_c_text("Dora"));
  // Removing index 0 from Anna, Berta, Cäsar and Dora leaves three entries; index 9 lies past
  // them, and no check follows that call, and the count is printed afterwards.
  tolvo_gui_eintrag_entfernen(g_liste, 0);
  tolvo_gui_eintrag_entfernen(g_liste, 9);
  tolvo_sag_int(tolvo_gui_einträge_anzahl(g_liste));
  tolvo_gui_bei_auswahl(g_liste, (int64_t)tolvo_c_closure((void *)c_auswahl, 0));
  // Unlike the other handler registrations, this one takes position arguments and is followed by a
  // check, because it can raise, as it does for the button below.
  tolvo_gui_bei_doppelklick(g_liste, (int64_t)tolvo_c_closure((void *)c_doppelt, 0), 40, 3);
  TOLVO_CHECK();

  g_tabelle = tolvo_gui_tabelle(texte("Name", "Ort", "Alter"));
  tolvo_gui_zeile_anhängen(g_tabelle, texte("Eva", "Bonn", nullptr));
  // The table has one row, row 0 for Eva with two cells, so column 2 is past its given cells and
  // row 1 at the next line does not exist.
  tolvo_gui_setze_zell_wert(g_tabelle, 0, 2, tolvo_c_text("41"));
  tolvo_gui_setze_zell_wert(g_tabelle, 1, 0, tolvo_c_text("nie"));
  tolvo_sag_text(tolvo_gui_zell_wert(g_tabelle, 0, 2));
  tolvo_sag_int(tolvo_gui_zeilen_anzahl(g_tabelle));
  tolvo_gui_bei_zell_auswahl(g_tabelle, (int64_t)tolvo_c_closure((void *)c_zelle, 0));

  int64_t baum = tolvo_gui_baum();
  tolvo_gui_baum_knoten(baum, tolvo_c_text("b"), tolvo_c_text("a"), tolvo_c_text(""));
  tolvo_gui_baum_knoten(baum, tolvo_c_text("a"), tolvo_c_text(""), tolvo_c_text("A"));
  // The brackets make an empty selection visible as "[]".
  tolvo_sag_text(
      tolvo_string_concat(tolvo_c_text("baum ["),
                          tolvo_string_concat(tolvo_gui_baum_gewählt(baum), tolvo_c_text("]"))));

  // versuche { gui.bei_doppelklick(knopf, ...) } fange e { sag e }
  int64_t knopf = tolvo_gui_knopf_neu(tolvo_c_text("OK"));
  // The error raised by registering a double-click on a button is caught here, and its frame is
  // popped before it is printed.
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_gui_bei_doppelklick(knopf, (int64_t)tolvo_c_closure((void *)c_doppelt, 0), 52, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  // Runs the headless pass only after the caught error, so the registered list and table handlers
  // still take part.
  tolvo_sag_int(tolvo_gui_starte());
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
