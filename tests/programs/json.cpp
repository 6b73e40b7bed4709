// JSON as compiled code uses it: read a document, pick values out, write it back compact and
// indented, a tried read of a broken text, a caught writer error and an uncaught reader error.
#include <csetjmp>

#include "tolvo/compiled.h"

uintptr_t g_doc asm("tolvo.global.doc");

extern "C" void tolvo_main_body() {
  // doc := json.geparst("{\"name\": \"Ravolin\", \"punkte\": [10, 2.50, 1e3], \"aktiv\": true}")
  g_doc = tolvo_json_geparst(
      tolvo_c_text(
          "{\"name\": \"Ravolin\", \"punkte\": [10, 2.50, 1e3], \"aktiv\": true, \"leer\": null}"),
      3, 9);
  TOLVO_CHECK();
  tolvo_sag_boxed_value(g_doc);
  tolvo_sag_text(tolvo_json_erzeugt(g_doc, 4, 12));
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_json_erzeugt_schön(g_doc, tolvo_c_text("    "), 2, 5, 12));
  TOLVO_CHECK();
  uintptr_t karte = tolvo_wert_als_karte(g_doc, 6, 3);
  TOLVO_CHECK();
  uintptr_t punkte =
      tolvo_wert_als_liste(tolvo_map_get_boxed_or_nichts(karte, tolvo_c_text("punkte")), 7, 3);
  TOLVO_CHECK();
  for (int64_t i = 0; i < tolvo_list_länge(punkte); ++i)
    tolvo_sag_text(tolvo_wert_typ(((tolvoListObj *)punkte)->dataPtr[i]));
  tolvo_sag_bool(tolvo_wert_ist_nichts(tolvo_json_versucht_geparst(tolvo_c_text("[1,"))));

  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_json_erzeugt(tolvo_wert_komma(__builtin_nan("")), 10, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_json_geparst(tolvo_c_text("[1, 2"), 14, 7);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
