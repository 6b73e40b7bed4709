// A JSON document larger than the reader converts at once, as compiled code reads it: a long
// text among small objects, the result held only by a global while later records are made,
// a tried read and an uncaught read that fail far into their documents.
#include "tolvo/compiled.h"

uintptr_t g_doc asm("tolvo.global.doc");
uintptr_t g_lang asm("tolvo.global.lang");

static uintptr_t verbunden(uintptr_t a, uintptr_t b, uintptr_t c) {
  return tolvo_string_concat(tolvo_string_concat(a, b), c);
}

extern "C" void tolvo_main_body() {
  // lang := text.wiederholt("ab", 600000)
  g_lang = tolvo_text_wiederholt(tolvo_c_text("ab"), 600000, 4, 11);
  TOLVO_CHECK();
  // teile := text.wiederholt("{\"b\": 1.50, \"a\": [\"x\", 2e0], \"a\": null}, ", 40)
  uintptr_t teile = tolvo_text_wiederholt(
      tolvo_c_text("{\"b\": 1.50, \"a\": [\"x\", 2e0], \"a\": null}, "), 40, 5, 12);
  TOLVO_CHECK();
  // doc := json.geparst("[" + teile + "\"" + lang + "\", {\"z\": 1, \"y\": [true]}]")
  g_doc = tolvo_json_geparst(
      verbunden(tolvo_string_concat(tolvo_c_text("["), teile), tolvo_c_text("\""),
                verbunden(g_lang, tolvo_c_text("\", {\"z\": 1, \"y\": [true]}]"), 0)),
      6, 9);
  TOLVO_CHECK();
  for (int64_t i = 0; i < 2000; ++i)
    tolvo_string_concat(tolvo_c_text("müll "), tolvo_c_text("text"));
  uintptr_t liste = tolvo_wert_als_liste(g_doc, 8, 3);
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_list_länge(liste));
  tolvo_sag_text(tolvo_json_erzeugt(tolvo_c_slot_handle(liste, 0, 10, 12), 10, 12));
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_json_erzeugt(tolvo_c_slot_handle(liste, 39, 11, 12), 11, 12));
  TOLVO_CHECK();
  uintptr_t lang = tolvo_wert_als_text(tolvo_c_slot_handle(liste, 40, 12, 12), 12, 12);
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_bytes_länge(lang));
  tolvo_sag_bool(tolvo_string_equal(lang, g_lang));
  tolvo_sag_text(tolvo_json_erzeugt(tolvo_c_slot_handle(liste, 41, 15, 12), 15, 12));
  TOLVO_CHECK();

  // json.versucht_geparst("[\"" + lang + "\", 1e999]") ist nichts
  tolvo_sag_bool(tolvo_wert_ist_nichts(tolvo_json_versucht_geparst(
      verbunden(tolvo_c_text("[\""), g_lang, tolvo_c_text("\", 1e999]")))));
  // json.geparst("{\"b\": [\"" + lang + "\"], \"a\": 99999999999999999999}")
  tolvo_json_geparst(verbunden(tolvo_c_text("{\"b\": [\""), g_lang,
                               tolvo_c_text("\"], \"a\": 99999999999999999999}")),
                     20, 3);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
