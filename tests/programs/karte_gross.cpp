// A map used as a dictionary, as compiled code counts words: a few hundred keys found and
// overwritten many times, read back, and a map past a handful of keys printed in order.
#include "tolvo/compiled.h"

uintptr_t g_zähler asm("tolvo.global.zähler");

extern "C" void tolvo_main_body() {
  g_zähler = tolvo_map_create();
  for (int64_t i = 0; i < 2000; ++i) {
    // wort = "w" + text(i % 500); zähler[wort] = zähler.oder(wort, 0) + 1
    uintptr_t wort =
        tolvo_string_concat(tolvo_c_text("w"), tolvo_text_ganz(tolvo_c_mod(i, 500, 4, 30)));
    int64_t n = tolvo_c_add(tolvo_map_get_ganz_or(g_zähler, wort, 0), 1, 5, 40);
    tolvo_map_set_ganz(g_zähler, wort, n);
  }
  tolvo_sag_int(tolvo_map_länge(g_zähler));
  tolvo_sag_int(tolvo_map_get_ganz_or(g_zähler, tolvo_c_text("w0"), -1));
  tolvo_sag_int(tolvo_map_get_ganz_or(g_zähler, tolvo_c_text("w499"), -1));
  tolvo_sag_int(tolvo_map_get_ganz_or(g_zähler, tolvo_c_text("w500"), -1));
  uintptr_t schlüssel = tolvo_map_keys_snapshot(g_zähler);
  tolvo_sag_int(tolvo_list_länge(schlüssel));
  tolvo_sag_text(tolvo_c_slot_handle(schlüssel, 0, 12, 3));
  tolvo_sag_text(tolvo_c_slot_handle(schlüssel, 499, 13, 3));

  uintptr_t quadrate = tolvo_map_create();
  for (int64_t i = 0; i < 12; ++i)
    tolvo_map_set_ganz(quadrate, tolvo_string_concat(tolvo_c_text("k"), tolvo_text_ganz(i)),
                       tolvo_c_mul(i, i, 16, 60));
  tolvo_map_set_ganz(quadrate, tolvo_c_text("k3"), -1);
  tolvo_map_set_if_absent_ganz(quadrate, tolvo_c_text("k5"), 99);
  tolvo_sag_map_ganz(quadrate);
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
