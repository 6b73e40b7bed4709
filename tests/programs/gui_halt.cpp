// Handlers held only by the runtime: every closure is made in a function whose frame is gone,
// the program keeps no copy, and full collections with heavy allocation in between run before
// the GUI starts and on ticks 10, 20 and 30. A finalizer on each closure counts the ones the
// collector reclaimed ("verloren" must stay 0). Headless, the pass calls what it calls; in a
// live window a test drives the keys and the canvas, and escape closes the window.
#include <cstring>

#include "tolvo/compiled.h"

int64_t g_fenster asm("tolvo.global.fenster");
int64_t g_leinwand asm("tolvo.global.leinwand");
int64_t g_takte asm("tolvo.global.takte");
int64_t g_verloren asm("tolvo.global.verloren");

static void verloren(void *, void *) { g_verloren++; }

// Prints its captured name and the id it was called with.
static void c_melde(int64_t clo, int64_t id) {
  uintptr_t name = tolvo_c_captures((uintptr_t)clo)[0];
  tolvo_sag_text(
      tolvo_string_concat(name, tolvo_string_concat(tolvo_c_text(" "), tolvo_text_ganz(id))));
}

static void c_taste(int64_t clo, int64_t id) {
  c_melde(clo, id);
  uintptr_t taste = tolvo_gui_letzte_taste(id);
  tolvo_sag_text(taste);
  if (tolvo_string_equal(taste, tolvo_c_text("escape"))) tolvo_gui_fenster_schließe(id);
}

__attribute__((noinline)) static void wipeStack() {
  volatile char junk[64 * 1024];
  memset((void *)junk, 0, sizeof junk);
}

// Full collections with the freed blocks reused at once: a reclaimed closure's code word is
// overwritten, so calling it would crash rather than pass by luck.
__attribute__((noinline)) static void churn() {
  wipeStack();
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 20000; i++) {
      uintptr_t *r = (uintptr_t *)GC_MALLOC(16);
      r[0] = r[1] = 0;
      if (i % 100 == 0) tolvo_text_ganz(i);  // a few runtime records too, cheap under stress
    }
    GC_gcollect();
  }
  GC_invoke_finalizers();
}

__attribute__((noinline)) static int64_t closure(void (*code)(int64_t, int64_t), const char *name);

static void c_takt(int64_t clo, int64_t id) {
  g_takte++;
  if (g_takte == 1) {
    c_melde(clo, id);
    // Made once the window runs: a tick due before the start would be dropped.
    tolvo_gui_nach_zeit(300, closure(c_melde, "einmal"));
  }
  if (g_takte % 10 == 0 && g_takte <= 30) {
    churn();
    if (g_takte == 30)
      tolvo_sag_text(tolvo_string_concat(tolvo_c_text("verloren "), tolvo_text_ganz(g_verloren)));
  }
}

__attribute__((noinline)) static int64_t closure(void (*code)(int64_t, int64_t), const char *name) {
  uintptr_t c = tolvo_c_closure((void *)code, 1);
  tolvo_c_captures(c)[0] = tolvo_c_text(name);
  GC_register_finalizer_no_order((void *)c, verloren, nullptr, nullptr, nullptr);
  return (int64_t)c;
}

__attribute__((noinline)) static void registerAll() {
  g_fenster = tolvo_gui_fenster_öffne(tolvo_c_text("Halt"), 320, 200);
  g_leinwand = tolvo_gui_leinwand(320, 200);
  tolvo_gui_rechteck(g_leinwand, 0, 0, 320, 200, tolvo_c_text("#204060"));
  int64_t knopf = tolvo_gui_knopf_neu(tolvo_c_text("Los"));
  int64_t kasten = tolvo_gui_kontrollkästchen(tolvo_c_text("Ton"));
  int64_t regler = tolvo_gui_schieberegler(0, 10);
  tolvo_gui_bei_zeit(16, closure(c_takt, "takt"));
  tolvo_gui_bei_klick(knopf, closure(c_melde, "knopf"));
  tolvo_gui_bei_umschaltung(kasten, closure(c_melde, "kasten"));
  tolvo_gui_bei_schieben(regler, closure(c_melde, "regler"));
  tolvo_gui_bei_taste(g_fenster, closure(c_taste, "taste"));
  tolvo_gui_taste(g_fenster, tolvo_c_text("Strg+S"), closure(c_melde, "speichern"));
  tolvo_gui_bei_maus_klick(g_leinwand, closure(c_melde, "maus"));
  tolvo_gui_zeige(g_fenster, g_leinwand);
}

extern "C" void tolvo_main_body() {
  registerAll();
  churn();
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("verloren "), tolvo_text_ganz(g_verloren)));
  tolvo_gui_starte();
  churn();
  tolvo_sag_text(tolvo_string_concat(tolvo_c_text("verloren "), tolvo_text_ganz(g_verloren)));
  tolvo_sag_text(tolvo_c_text("ende"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
