// Ravolin's tick plus redraw of a busy scene (wave 12: about 60 enemies, 150 bullets and 300
// particles, seeded), headless: CPU time per frame. The scene is topped up outside the timing
// after each frame so every frame sees the same load.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ravolin.h"

namespace {

void app(uintptr_t l, int64_t v) { tolvo_liste_hänge_an(l, tolvo_wert_ganz(v)); }

void topUp() {
  while (tolvo_liste_länge(g_ex) < 60) {
    int64_t i = tolvo_liste_länge(g_ex);
    app(g_ex, 40 + (i * 37) % 720), app(g_ey, 20 + (i * 13) % 300), app(g_et, i % 5);
    app(g_eh, 5), app(g_evx, i % 5 == 1 ? 2 : 0), app(g_eph, 45 + i % 50), app(g_ealive, 1);
  }
  while (tolvo_liste_länge(g_bx) < 150) {
    int64_t i = tolvo_liste_länge(g_bx);
    app(g_bx, 20 + (i * 53) % 760), app(g_by, 100 + (i * 7) % 400), app(g_balive, 1);
  }
  while (tolvo_liste_länge(g_pex) < 300) {
    int64_t i = tolvo_liste_länge(g_pex);
    explosion_bei(40 + (i * 29) % 720, 40 + (i * 17) % 400, 1);
  }
}

void BM_RavolinFrame(benchmark::State &state) {
  static bool started = false;
  if (!started) {
    setenv("TOLVO_GUI_HEADLESS", "1", 1);
    tolvo_zufall_setze_saat(12);
    tolvo_main_body();  // the headless pass starts a game
    started = true;
  }
  tolvo_zufall_setze_saat(12);
  starte_spiel();
  g_takte = 540 * 12;
  g_welle = 12;
  g_schild = 100000;  // the ship survives the whole run
  uintptr_t tick = tolvo_c_closure((void *)tolvo_closure_3, 0);
  topUp();
  for (auto _ : state) {
    tolvo_invoke_env_void((int64_t)tick, 4);
    state.PauseTiming();
    g_schild = 100000;
    topUp();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RavolinFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
