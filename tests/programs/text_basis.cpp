// The text module as a compiled program uses it: measuring, cutting, searching, splitting,
// joining, and a caught index error.
#include <csetjmp>

#include "tolvo/compiled.h"

// Prints the length read straight from the list record, then each slot as text.
static void sagListe(uintptr_t l) {
  tolvoListObj *o = (tolvoListObj *)l;
  tolvo_sag_int(o->len);
  for (int64_t i = 0; i < o->len; ++i) tolvo_sag_text(tolvo_c_slot_handle(l, i, 1, 1));
}

extern "C" void tolvo_main_body() {
  // Three counts of the same text are printed, from three different functions: a length, a
  // character length and a byte length.
  uintptr_t name = tolvo_c_text("Zoë 🇩🇪");
  tolvo_sag_int(tolvo_text_länge(name));
  tolvo_sag_int(tolvo_text_zeichen_länge(name));
  tolvo_sag_int(tolvo_text_bytes_länge(name));
  // Deleting the last typed character.
  uintptr_t kuerzer = tolvo_text_erste_n(name, tolvo_text_länge(name) - 1, 3, 9);
  TOLVO_CHECK();
  tolvo_sag_text(kuerzer);
  tolvo_sag_text(tolvo_text_großgeschrieben(name));
  tolvo_sag_text(tolvo_text_umgekehrt(tolvo_c_text("abc")));
  tolvo_sag_bool(tolvo_text_enthält(tolvo_c_text("Café"), tolvo_c_text("e\xCC\x81")));
  tolvo_sag_text(tolvo_text_gefüllt_links(tolvo_text_ganz(7), 3, tolvo_c_text("0"), 6, 2));
  TOLVO_CHECK();
  // The two adjacent commas leave an empty part between "grün" and "blau", so the list has four
  // parts.
  uintptr_t teile = tolvo_text_zerlegt(tolvo_c_text("rot,grün,,blau"), tolvo_c_text(","), 7, 2);
  TOLVO_CHECK();
  sagListe(teile);
  tolvo_sag_text(tolvo_text_verkettet(teile, tolvo_c_text(" | ")));
  // The separators are mixed: a tab, a no-break space (U+00A0), plain spaces and a trailing
  // newline.
  sagListe(tolvo_text_wörter(tolvo_c_text("  eins\tzwei\u00A0drei \n")));
  // Mixed line ends: a CRLF, then LFs with an empty line between them.
  sagListe(tolvo_text_zeilen(tolvo_c_text("a\r\nb\n\n")));
  tolvo_sag_text(tolvo_text_beschnitten(tolvo_c_text("--Mitte--"), tolvo_c_text("-"), 2));

  // versuche { text.zeichen_bei("abc", -10) } fange e { sag e }
  void *frame = tolvo_try_push();
  // Index -10 lies outside a text of three characters, even counting back from the end, so the
  // else branch prints the error.
  if (setjmp(*(jmp_buf *)frame) == 0) {
    uintptr_t z = tolvo_text_zeichen_bei(tolvo_c_text("abc"), -10, 12, 5);
    TOLVO_CHECK();
    tolvo_sag_text(z);
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  // Counting an empty needle is the uncaught error; "nie erreicht" follows the check.
  tolvo_text_zähle(tolvo_c_text("abc"), tolvo_c_text(""), 14, 3);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
