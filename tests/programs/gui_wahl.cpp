// A form with a check box checked before the start and a volume slider; each change prints
// the new state. The check box's handler runs once while the window is built.
#include "tolvo/compiled.h"

int64_t g_ton asm("tolvo.global.ton");
int64_t g_laut asm("tolvo.global.laut");

static void c_umschalten(int64_t, int64_t id) {
  tolvo_sag_text(
      tolvo_string_concat(tolvo_c_text("Sound "), tolvo_text_ganz(tolvo_gui_angehakt(id))));
}

static void c_schieben(int64_t, int64_t id) {
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("Lautstärke "),
                                     tolvo_text_ganz(tolvo_gui_schieber_wert(id))));
}

extern "C" void tolvo_main_body() {
  int64_t w = tolvo_gui_fenster_öffne(tolvo_c_text("Wahl"), 400, 160);
  int64_t form = tolvo_gui_formular();
  g_ton = tolvo_gui_kontrollkästchen(tolvo_c_text("Sound"));
  g_laut = tolvo_gui_schieberegler(0, 100);
  tolvo_gui_bei_umschaltung(g_ton, (int64_t)tolvo_c_closure((void *)c_umschalten, 0));
  tolvo_gui_bei_schieben(g_laut, (int64_t)tolvo_c_closure((void *)c_schieben, 0));
  tolvo_gui_setze_angehakt(g_ton, 1);
  tolvo_gui_formular_zeile(form, tolvo_c_text(""), g_ton);
  tolvo_gui_formular_zeile(form, tolvo_c_text(""), g_laut);
  tolvo_gui_zeige(w, form);
  tolvo_gui_starte();
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
