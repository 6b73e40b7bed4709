// Closures over typed lists as the compiler emits them: map, filter with a captured bound,
// sort descending, fold, zip, a map to texts, natural sort and the aggregates of a boxed
// list, an error raised inside a filter closure caught by a try frame (the list stays as it
// was), and an unhandled sort error that ends the program.
#include <csetjmp>

#include "tolvo/compiled.h"

uintptr_t g_zahlen asm("tolvo.global.zahlen");
int64_t g_grenze asm("tolvo.global.grenze");

extern "C" {
// x -> x * x
int64_t tolvo_closure_1(uintptr_t, int64_t x) asm("tolvo.closure.1");
// x -> x > grenze (captured)
int8_t tolvo_closure_2(uintptr_t self, int64_t x) asm("tolvo.closure.2");
// (a, b) -> b - a
int64_t tolvo_closure_3(uintptr_t, int64_t a, int64_t b) asm("tolvo.closure.3");
// (acc, x) -> acc + x
int64_t tolvo_closure_4(uintptr_t, int64_t acc, int64_t x) asm("tolvo.closure.4");
// x -> "#" + text(x)
uintptr_t tolvo_closure_5(uintptr_t, int64_t x) asm("tolvo.closure.5");
// x -> 100 / (x - 4)
int8_t tolvo_closure_6(uintptr_t, int64_t x) asm("tolvo.closure.6");
// (a, b) -> a * 10 + b
int64_t tolvo_closure_7(uintptr_t, int64_t a, int64_t b) asm("tolvo.closure.7");

int64_t tolvo_closure_1(uintptr_t, int64_t x) { return tolvo_c_mul(x, x, 12, 30); }
int8_t tolvo_closure_2(uintptr_t self, int64_t x) { return x > (int64_t)tolvo_c_captures(self)[0]; }
int64_t tolvo_closure_3(uintptr_t, int64_t a, int64_t b) { return tolvo_c_sub(b, a, 14, 40); }
int64_t tolvo_closure_4(uintptr_t, int64_t acc, int64_t x) { return tolvo_c_add(acc, x, 15, 44); }
uintptr_t tolvo_closure_5(uintptr_t, int64_t x) {
  return tolvo_string_concat(tolvo_c_text("#"), tolvo_text_ganz(x));
}
int8_t tolvo_closure_6(uintptr_t, int64_t x) {
  return tolvo_c_div(100, tolvo_c_sub(x, 4, 17, 30), 17, 24) > 20;
}
int64_t tolvo_closure_7(uintptr_t, int64_t a, int64_t b) {
  return tolvo_c_add(tolvo_c_mul(a, 10, 18, 20), b, 18, 20);
}
}

extern "C" void tolvo_main_body() {
  g_zahlen = tolvo_list_create();
  for (int64_t i = 1; i <= 8; ++i) tolvo_list_append_ganz(g_zahlen, tolvo_c_mul(i, 3, 30, 5) % 7);
  tolvo_sag_list_ganz(g_zahlen);

  uintptr_t quadrate =
      tolvo_liste_abgebildet_ganz(g_zahlen, tolvo_c_closure((void *)tolvo_closure_1, 0));
  tolvo_sag_list_ganz(quadrate);
  g_grenze = 3;
  uintptr_t gross = tolvo_c_closure((void *)tolvo_closure_2, 1);
  tolvo_c_captures(gross)[0] = (uintptr_t)g_grenze;
  tolvo_sag_list_ganz(tolvo_liste_gefiltert_ganz(g_zahlen, gross));
  tolvo_sag_list_ganz(
      tolvo_liste_sortiert_ganz_cmp(g_zahlen, tolvo_c_closure((void *)tolvo_closure_3, 0)));
  tolvo_sag_int(
      tolvo_liste_gesammelt_ganz(quadrate, 0, tolvo_c_closure((void *)tolvo_closure_4, 0)));
  tolvo_sag_list_ganz(tolvo_liste_gezippt_mit_ganz(g_zahlen, quadrate,
                                                   tolvo_c_closure((void *)tolvo_closure_7, 0)));
  tolvo_sag_list_text(
      tolvo_liste_abgebildet_ganz_zu_text(g_zahlen, tolvo_c_closure((void *)tolvo_closure_5, 0)));

  uintptr_t werte = tolvo_list_promote_ganz_to_any(g_zahlen);
  tolvo_liste_hänge_an(werte, tolvo_wert_komma(2.5));
  tolvo_liste_hänge_an(werte, tolvo_wert_dezimal(tolvo_c_text("0.25")));
  tolvo_liste_sortiere(werte, 40, 3);
  TOLVO_CHECK();
  tolvo_sag_list_any(werte);
  tolvo_sag_boxed_value(tolvo_liste_summe(werte, 42, 3));
  TOLVO_CHECK();
  tolvo_sag_boxed_value(tolvo_liste_mittel(werte, 43, 3));
  TOLVO_CHECK();
  tolvo_sag_boxed_value(tolvo_liste_maximum(werte, 44, 3));
  TOLVO_CHECK();
  tolvo_sag_boxed_value(tolvo_liste_minimum(werte, 45, 3));
  TOLVO_CHECK();

  // The closure divides by zero at the element 4: the filter ends, the list stays whole.
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_liste_filtere_ganz(g_zahlen, tolvo_c_closure((void *)tolvo_closure_6, 0));
    tolvo_sag_text(tolvo_c_text("nie erreicht"));
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_sag_list_ganz(g_zahlen);

  uintptr_t gemischt = tolvo_list_promote_ganz_to_any(g_zahlen);
  tolvo_liste_hänge_an(gemischt, tolvo_wert_text(tolvo_c_text("a")));
  tolvo_liste_sortiere(gemischt, 80, 5);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
