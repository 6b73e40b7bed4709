// The list library as the game uses it: entity lists made by promotion, filled with boxed
// values, edited in place, a best list kept sorted by insertion, boxed values read back by
// slot, display of nested values, and an index error caught by a try frame.
#include <csetjmp>

#include "tolvo/compiled.h"

uintptr_t g_gegner asm("tolvo.global.gegner");
uintptr_t g_punkte asm("tolvo.global.punkte");
uintptr_t g_namen asm("tolvo.global.namen");

// Keeps g_punkte sorted from high to low by walking past every score at least as large as the new
// one, so a tie goes after the earlier entry. It inserts into both lists at the same position to
// keep names aligned with scores, then drops the last entry of each once there are more than
// three. For 50, 80, 20 and 65 the scores go [50], [80, 50], [80, 50, 20], then [80, 65, 50, 20],
// trimmed to [80, 65, 50] with Bo, Di, Ada.
static void bestenEintrag(int64_t punkte, const char *name) {
  int64_t pos = 0;
  int64_t n = tolvo_liste_länge(g_punkte);
  while (pos < n &&
         tolvo_wert_als_ganz(tolvo_c_slot_handle(g_punkte, pos, 20, 9), 20, 9) >= punkte) {
    TOLVO_CHECK();
    pos = tolvo_c_add(pos, 1, 20, 40);
  }
  tolvo_liste_füge_ein(g_punkte, pos, tolvo_wert_ganz(punkte), 21, 3);
  TOLVO_CHECK();
  tolvo_liste_füge_ein(g_namen, pos, tolvo_wert_text(tolvo_c_text(name)), 22, 3);
  TOLVO_CHECK();
  if (tolvo_liste_länge(g_punkte) > 3) {
    tolvo_liste_entferne(g_punkte, -1, 24, 5);
    TOLVO_CHECK();
    tolvo_liste_entferne(g_namen, -1, 25, 5);
    TOLVO_CHECK();
  }
}

extern "C" void tolvo_main_body() {
  // An empty list of whole numbers is promoted so that it can hold boxed values. After it gets 0,
  // 10, 20, 30, 40 and 50, removing index 2 takes out 20 and leaves five entries.
  g_gegner = tolvo_list_promote_ganz_to_any(tolvo_liste_gefüllt_ganz(0, 0, 30, 1));
  TOLVO_CHECK();
  for (int64_t i = 0; i < 6; ++i)
    tolvo_liste_hänge_an(g_gegner, tolvo_wert_ganz(tolvo_c_mul(i, 10, 31, 1)));
  tolvo_liste_entferne(g_gegner, 2, 32, 1);
  TOLVO_CHECK();
  tolvo_sag_list_any(g_gegner);
  tolvo_sag_int(tolvo_liste_länge(g_gegner));
  // gegner[0] = wert.ganz(gegner[0] als ganz + 1)
  int64_t x = tolvo_wert_als_ganz(tolvo_c_slot_handle(g_gegner, 0, 34, 1), 34, 1);
  TOLVO_CHECK();
  *tolvo_c_slot(g_gegner, 0, 34, 1) = tolvo_wert_ganz(tolvo_c_add(x, 1, 34, 20));
  // Slot 0 was rewritten in place from 0 to 1, so the first value is 1 and the last is 50.
  tolvo_sag_boxed_value(tolvo_liste_erste(g_gegner));
  tolvo_sag_boxed_value(tolvo_liste_letzte(g_gegner));
  tolvo_sag_bool(tolvo_liste_enthält(g_gegner, tolvo_wert_komma(30.0)));

  // The two lists run in parallel, with one index giving both a score and its name.
  g_punkte = tolvo_list_promote_ganz_to_any(tolvo_liste_gefüllt_ganz(0, 0, 40, 1));
  g_namen = tolvo_list_promote_text_to_any(tolvo_liste_gefüllt_text(0, 0, 41, 1));
  bestenEintrag(50, "Ada");
  bestenEintrag(80, "Bo");
  bestenEintrag(20, "Cy");
  bestenEintrag(65, "Di");
  tolvo_sag_list_any(g_punkte);
  tolvo_sag_list_any(g_namen);

  uintptr_t paare = tolvo_liste_gezippt(g_namen, g_punkte);
  tolvo_sag_list_any(paare);
  tolvo_sag_list_any(tolvo_liste_geflacht(paare));
  tolvo_sag_list_any(tolvo_liste_scheibe(tolvo_liste_verbunden(g_punkte, g_namen), -4, -2));
  tolvo_sag_list_any(tolvo_liste_einzigartig(
      tolvo_list_promote_komma_to_any(tolvo_liste_gefüllt_komma(3, 1.5, 50, 1))));
  // Shows what erste gives for an empty list.
  tolvo_sag_boxed_value(tolvo_liste_erste(tolvo_list_create()));
  uintptr_t selbst = tolvo_list_create();
  tolvo_liste_hänge_an(selbst, tolvo_wert_text(tolvo_c_text("ich")));
  // The list holds itself, so printing it has to deal with a nested value that loops back to its
  // own list.
  tolvo_liste_hänge_an(selbst, tolvo_wert_liste(selbst));
  tolvo_sag_list_any(selbst);
  tolvo_sag_text(tolvo_text_boxed_value(tolvo_wert_komma(9.2e18)));

  // setjmp returns 0 on entry. Index 9 is past the five entries, so the removal raises and comes
  // back here with a nonzero value. Each branch pops the frame before anything else runs.
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_liste_entferne(g_gegner, 9, 60, 7);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_sag_int(tolvo_liste_länge(g_gegner));
  // This conversion runs outside any try frame, so a failure is caught only by the check that
  // follows.
  int64_t kein = tolvo_wert_als_ganz(tolvo_wert_text(tolvo_c_text("x")), 70, 2);
  TOLVO_CHECK();
  tolvo_sag_int(kein);
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
