// CSV as compiled code uses it: read a table with options into maps and rows, pick a cell out,
// write rows and maps back (one row of a single empty cell among them), a caught writer error
// and an uncaught reader error.
#include <csetjmp>

#include "tolvo/compiled.h"

// The asm labels give these globals the symbol names tolvo.global.opts, tolvo.global.karten and
// tolvo.global.zeilen instead of mangled C++ names; each is set once below and later read again.
uintptr_t g_opts asm("tolvo.global.opts");
uintptr_t g_karten asm("tolvo.global.karten");
uintptr_t g_zeilen asm("tolvo.global.zeilen");

// Builds one CSV row as a boxed list of one or two boxed cells, where b == 0 means no second cell;
// for example box_row(a, 0) yields a one-cell row.
static uintptr_t box_row(uintptr_t a, uintptr_t b) {
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, a);
  if (b != 0) tolvo_list_append_text(l, b);
  return tolvo_wert_liste(l);
}

extern "C" void tolvo_main_body() {
  // opts := {"trenner": ";", "kommentar": "#"}
  g_opts = tolvo_map_create();
  tolvo_map_set_text(g_opts, tolvo_c_text("trenner"), tolvo_wert_text(tolvo_c_text(";")));
  tolvo_map_set_text(g_opts, tolvo_c_text("kommentar"), tolvo_wert_text(tolvo_c_text("#")));
  uintptr_t tabelle =
      tolvo_c_text("# Punkte der Runde\nname;punkte\nAda;\"12\"\n\n\"Bob; der Zweite\";7\r\n");
  // The same table text is read twice with the same options, each time followed by TOLVO_CHECK, so
  // a reader error unwinds before anything is printed.
  g_karten = tolvo_csv_karten(tabelle, g_opts, 2, 5, 14);
  TOLVO_CHECK();
  tolvo_sag_boxed_value(g_karten);
  g_zeilen = tolvo_csv_zeilen(tabelle, g_opts, 2, 7, 14);
  TOLVO_CHECK();
  tolvo_sag_boxed_value(g_zeilen);

  // karten[1]["name"]
  uintptr_t liste = tolvo_wert_als_liste(g_karten, 11, 3);
  TOLVO_CHECK();
  // With at most one element, index 1 is out of range, so list_get_text is called only to raise
  // that error, and longjmp_top then jumps to the innermost frame.
  if (tolvo_list_länge(liste) <= 1) {
    tolvo_list_get_text(liste, 1, 11, 3);
    tolvo_longjmp_top();
  }
  // The direct dataPtr[1] read is reached only when the list holds at least two elements.
  uintptr_t zweite = tolvo_wert_als_karte(((tolvoListObj *)liste)->dataPtr[1], 11, 3);
  TOLVO_CHECK();
  tolvo_sag_text(
      tolvo_wert_als_text(tolvo_map_get_boxed_or_nichts(zweite, tolvo_c_text("name")), 11, 3));
  TOLVO_CHECK();

  // csv.erzeugt([["x", 1.5], [wahr, " y"]]), then one column with an empty cell, read back
  uintptr_t rows = tolvo_list_create();
  tolvo_list_append_text(rows, box_row(tolvo_wert_text(tolvo_c_text("x")), tolvo_wert_komma(1.5)));
  tolvo_list_append_text(rows, box_row(tolvo_wert_bool(1), tolvo_wert_text(tolvo_c_text(" y"))));
  uintptr_t text = tolvo_csv_erzeugt(tolvo_wert_liste(rows), 0, 1, 16, 9);
  TOLVO_CHECK();
  tolvo_sag_text(text);
  uintptr_t spalte = tolvo_list_create();
  tolvo_list_append_text(spalte, box_row(tolvo_wert_text(tolvo_c_text("a")), 0));
  // A row whose single cell is the empty string, which is then read back at the next csv_zeilen
  // call.
  tolvo_list_append_text(spalte, box_row(tolvo_wert_text(tolvo_c_text("")), 0));
  tolvo_list_append_text(spalte, box_row(tolvo_wert_ganz(-3), 0));
  text = tolvo_csv_erzeugt(tolvo_wert_liste(spalte), 0, 1, 22, 9);
  TOLVO_CHECK();
  tolvo_sag_text(text);
  uintptr_t gelesen = tolvo_csv_zeilen(text, 0, 1, 24, 9);
  TOLVO_CHECK();
  tolvo_sag_boxed_value(gelesen);
  text = tolvo_csv_erzeugt_aus_karten(g_karten, 0, 1, 26, 9);
  TOLVO_CHECK();
  tolvo_sag_text(text);

  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    // The rows list still holds the two rows written earlier; the appended row's only cell is
    // nichts, and the writer error it raises is caught in the else branch.
    tolvo_list_append_text(rows, box_row(tolvo_wert_nichts(), 0));
    tolvo_csv_erzeugt(tolvo_wert_liste(rows), 0, 1, 31, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    // The frame is popped on both paths: after success in the first branch, and here before the
    // error is read and cleared.
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  // The header has two fields but the row "3" has only one; no frame is pushed here, so the error
  // is not caught and the final line never runs.
  tolvo_csv_zeilen(tolvo_c_text("a,b\n1,2\n3\n"), 0, 1, 39, 7);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
