// Typed lists and maps as compiled code uses them: appends, direct slot reads and writes after
// the bounds check, maps of each kind, printing, and an index error that ends the program.
#include "tolvo/compiled.h"

uintptr_t g_zahlen asm("tolvo.global.zahlen");

extern "C" void tolvo_main_body() {
  g_zahlen = tolvo_list_create();
  // Fills the list with the squares 1, 4, 9, 16 and 25.
  for (int64_t i = 1; i <= 5; ++i) tolvo_list_append_ganz(g_zahlen, tolvo_c_mul(i, i, 3, 5));
  tolvo_sag_list_ganz(g_zahlen);
  tolvo_sag_int(tolvo_list_länge(g_zahlen));
  // zahlen[1] = zahlen[1] + zahlen[4]
  int64_t summe = tolvo_c_add(tolvo_c_slot_ganz(g_zahlen, 1, 6, 3),
                              tolvo_c_slot_ganz(g_zahlen, 4, 6, 15), 6, 13);
  *tolvo_c_slot(g_zahlen, 1, 6, 3) = (uint64_t)summe;
  // Prints 29. Slot 1 held 4 and slot 4 held 25, and the sum was written straight into the slot
  // with no further check.
  tolvo_sag_int(tolvo_list_get_ganz(g_zahlen, 1, 7, 1));

  uintptr_t wörter = tolvo_list_create();
  tolvo_list_append_text(wörter, tolvo_c_text("Äpfel"));
  tolvo_list_append_text(wörter, tolvo_c_text("sagt \"hallo\""));
  tolvo_sag_list_text(wörter);
  tolvo_sag_text(tolvo_c_slot_handle(wörter, 0, 9, 1));

  uintptr_t kommas = tolvo_list_create();
  tolvo_list_append_komma(kommas, 1);
  tolvo_list_append_komma(kommas, 2.5);
  tolvo_sag_list_komma(kommas);
  tolvo_sag_komma(tolvo_c_slot_komma(kommas, 1, 10, 1));
  uintptr_t schalter = tolvo_list_create();
  tolvo_list_append_bool(schalter, 7);
  tolvo_list_append_bool(schalter, 0);
  tolvo_sag_list_bool(schalter);

  uintptr_t punkte = tolvo_map_create();
  tolvo_map_set_ganz(punkte, tolvo_c_text("anna"), 10);
  tolvo_map_set_ganz(punkte, tolvo_c_text("bert"), 7);
  // The second set for anna replaces 10 with 12. The conditional set below leaves bert at 7 and
  // adds cleo with 3.
  tolvo_map_set_ganz(punkte, tolvo_c_text("anna"), 12);
  tolvo_map_set_if_absent_ganz(punkte, tolvo_c_text("bert"), 0);
  tolvo_map_set_if_absent_ganz(punkte, tolvo_c_text("cleo"), 3);
  tolvo_sag_map_ganz(punkte);
  // dora was never set, so the call returns the fallback of -1.
  tolvo_sag_int(tolvo_map_get_ganz_or(punkte, tolvo_c_text("dora"), -1));
  // has is only written by the optional lookup, which sets it to show whether the key was found.
  int8_t has;
  uintptr_t farben = tolvo_map_create();
  tolvo_map_set_text(farben, tolvo_c_text("rot"), tolvo_c_text("#f00"));
  uintptr_t f = tolvo_map_get_text_optional(farben, tolvo_c_text("rot"), &has);
  tolvo_sag_bool(has);
  tolvo_sag_text(f);
  tolvo_sag_map_text(farben);
  // The snapshot gives a separate list of keys from punkte.
  uintptr_t schlüssel = tolvo_map_keys_snapshot(punkte);
  tolvo_sag_list_text(schlüssel);
  uintptr_t gewichte = tolvo_map_create();
  tolvo_map_set_komma(gewichte, tolvo_c_text("x"), 0.5);
  tolvo_sag_map_komma(gewichte);
  uintptr_t fertig = tolvo_map_create();
  tolvo_map_set_bool(fertig, tolvo_c_text("y"), 1);
  tolvo_sag_map_bool(fertig);
  tolvo_sag_map_ganz(tolvo_map_promote_ganz_to_any(0));

  // zahlen[5]: the check fails, the runtime raises, the program ends with the report.
  tolvo_sag_int(tolvo_c_slot_ganz(g_zahlen, 5, 42, 9));
  // The failing read of index 5 (the list has five entries) stops the body before this line.
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
