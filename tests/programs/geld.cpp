// Money as a compiled program uses it: a basket summed and formatted by options, a price
// rounded to five cents, an explicit conversion, a caught currency mismatch, then an uncaught
// division by zero.
#include <csetjmp>

#include "tolvo/compiled.h"

uintptr_t g_summe asm("tolvo.global.summe");

static uintptr_t eur(const char *betrag, int64_t line) {
  uintptr_t d = tolvo_dezimal_from_text(tolvo_c_text(betrag), line, 1);
  TOLVO_CHECK();
  return tolvo_geld_neu(d, tolvo_c_text("EUR"));
}

extern "C" void tolvo_main_body() {
  g_summe = eur("0", 1);
  const char *preise[] = {"19.99", "1234.5", "0.01", "1000000"};
  for (int i = 0; i < 4; ++i) {
    g_summe = tolvo_geld_add(g_summe, eur(preise[i], 3), 3, 5);
    TOLVO_CHECK();
  }
  tolvo_sag_geld(g_summe);

  // {"trenner": ".", "dezimal_zeichen": ",", "nachkommastellen": 2, "symbol": "€",
  // "währung_position": "vorne"}
  uintptr_t opts = tolvo_map_create();
  tolvo_map_set_text(opts, tolvo_c_text("trenner"), tolvo_wert_text(tolvo_c_text(".")));
  tolvo_map_set_text(opts, tolvo_c_text("dezimal_zeichen"), tolvo_wert_text(tolvo_c_text(",")));
  tolvo_map_set_text(opts, tolvo_c_text("nachkommastellen"), tolvo_wert_ganz(2));
  tolvo_map_set_text(opts, tolvo_c_text("symbol"), tolvo_wert_text(tolvo_c_text("€")));
  tolvo_map_set_text(opts, tolvo_c_text("währung_position"),
                     tolvo_wert_text(tolvo_c_text("vorne")));
  uintptr_t text = tolvo_geld_formatiert(g_summe, opts, 12, 3);
  TOLVO_CHECK();
  tolvo_sag_text(text);

  uintptr_t gerundet = tolvo_geld_gerundet_auf(
      eur("1.125", 15), tolvo_dezimal_from_text(tolvo_c_text("0.05"), 15, 9), 15, 3);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_text_geld(gerundet));
  uintptr_t usd = tolvo_geld_in_waehrung(eur("10", 17), tolvo_c_text("USD"),
                                         tolvo_dezimal_from_text(tolvo_c_text("1.0850"), 17, 9));
  tolvo_sag_geld(usd);
  tolvo_sag_bool(tolvo_geld_eq(eur("1.5", 19), eur("1.50", 19)));

  // versuche { sag summe + usd } fange e { sag e }
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    uintptr_t zusammen = tolvo_geld_add(g_summe, usd, 22, 9);
    TOLVO_CHECK();
    tolvo_sag_geld(zusammen);
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_geld_div_scalar(g_summe, tolvo_dezimal_from_ganz(0), 32, 7);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
