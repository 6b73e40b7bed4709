// Ravolin's handlers: the click on the canvas, the typed key of the window per mode (with the
// name entry of the game-over screen), the 16 ms tick, and the sound controls of the control
// row. No handler draws; the next tick shows the change.
#include "ravolin.h"

#define GLEICH(a, s) tolvo_string_equal((a), T(s))

// Typed keys on the game-over screen before the result is saved: the name entry.
static void namens_taste(uintptr_t k) {
  if (GLEICH(k, "eingabe")) {
    speichern();
  } else if (GLEICH(k, "escape")) {
    beende_spiel();
  } else if (GLEICH(k, "rücktaste")) {
    int64_t n = tolvo_string_länge(g_eingabe_name);
    if (n > 0) {
      g_eingabe_name = tolvo_text_erste_n(g_eingabe_name, SUB(n, 1), AT);
      TOLVO_CHECK();
    }
  } else if (GLEICH(k, "leer")) {
    if (tolvo_string_länge(g_eingabe_name) < 14) {
      g_eingabe_name = tolvo_string_concat(g_eingabe_name, T(" "));
    }
  } else if (tolvo_string_länge(k) == 1) {
    if (tolvo_string_länge(g_eingabe_name) < 14) {
      g_eingabe_name = tolvo_string_concat(g_eingabe_name, k);
    }
  }
}

extern "C" {

// Click on the canvas.
void tolvo_closure_1(uintptr_t, int64_t) {
  if (g_modus == MODUS_MENU || (g_modus == MODUS_GAME_OVER && g_gespeichert == 1)) starte_spiel();
}

// Key typed in the window.
void tolvo_closure_2(uintptr_t, int64_t id) {
  uintptr_t k = tolvo_gui_letzte_taste(id);
  if (g_modus == MODUS_GAME_OVER && g_gespeichert == 0) {
    namens_taste(k);
  } else if (g_modus == MODUS_GAME_OVER) {
    if (GLEICH(k, "leer") || GLEICH(k, "eingabe")) {
      starte_spiel();
    } else if (GLEICH(k, "m") || GLEICH(k, "M")) {
      g_modus = MODUS_MENU;
    } else if (GLEICH(k, "escape")) {
      beende_spiel();
    }
  } else if (g_modus == MODUS_SPIEL || g_modus == MODUS_PAUSE) {
    if (GLEICH(k, "p") || GLEICH(k, "P")) {
      if (g_modus == MODUS_SPIEL) {
        g_modus = MODUS_PAUSE;
      } else {
        g_modus = MODUS_SPIEL;
      }
    }
  } else {
    if (GLEICH(k, "leer") || GLEICH(k, "eingabe")) {
      starte_spiel();
    } else if (GLEICH(k, "escape")) {
      beende_spiel();
    }
  }
}

// The 16 ms tick, in every mode.
void tolvo_closure_3(uintptr_t, int64_t) {
  sterne_bewegen();
  partikel_bewegen();
  if (g_flash > 0) g_flash = SUB(g_flash, 1);
  if (g_modus == MODUS_SPIEL) spiel_logik();
  zeichne();
}

void bei_sound(int64_t id) {
  if (tolvo_gui_angehakt(id) == 1) {
    g_ton_an = 1;
  } else {
    g_ton_an = 0;
  }
}

void bei_musik(int64_t id) {
  if (tolvo_gui_angehakt(id) == 1) {
    tolvo_klang_spiele_schleife(g_musik);
  } else {
    tolvo_klang_stoppe(g_musik);
  }
}

// The power-up sound keeps the volume it was loaded with.
void bei_lautstärke(int64_t id) {
  int64_t v = tolvo_gui_schieber_wert(id);
  tolvo_klang_lautstärke(g_musik, v);
  tolvo_klang_lautstärke(g_schuss_s, v);
  tolvo_klang_lautstärke(g_explosion_s, v);
  tolvo_klang_lautstärke(g_treffer_s, v);
}

void bei_sound_env_adapter(uintptr_t, int64_t id) { bei_sound(id); }
void bei_musik_env_adapter(uintptr_t, int64_t id) { bei_musik(id); }
void bei_lautstärke_env_adapter(uintptr_t, int64_t id) { bei_lautstärke(id); }

}  // extern "C"
