// Ravolin's state: the globals, the enemy-type tables, small arithmetic helpers, the sound
// effect switch, starting a game, hits on the player, game over and the compaction of the
// entity groups at the end of a play tick.
#include "ravolin.h"

#define RAVOLIN_DEFINE(type, name) type g_##name;
RAVOLIN_GLOBALS(RAVOLIN_DEFINE)

extern "C" {

int64_t betrag(int64_t a) {
  if (a < 0) return SUB(0, a);
  return a;
}

int64_t ist_gerade(int64_t n) { return REST(n, 2); }

int64_t min2(int64_t a, int64_t b) {
  if (a < b) return a;
  return b;
}

int64_t typ_hp(int64_t t) {
  if (t == 0) return 1;
  if (t == 1) return 2;
  if (t == 2) return 3;
  if (t == 3) return 2;
  if (t == 4) return 5;
  return 1;
}

int64_t typ_punkte(int64_t t) {
  if (t == 0) return 10;
  if (t == 1) return 25;
  if (t == 2) return 50;
  if (t == 3) return 35;
  if (t == 4) return 70;
  return 10;
}

int64_t typ_tempo(int64_t t) {
  if (t == 2) return 1;
  if (t == 4) return 1;
  return 2;
}

int64_t typ_radius(int64_t t) {
  if (t == 0) return 12;
  if (t == 1) return 11;
  if (t == 2) return 16;
  if (t == 3) return 12;
  if (t == 4) return 20;
  return 12;
}

void spiele_ton(int64_t id) {
  if (g_ton_an == 1) tolvo_klang_spiele(id);
}

void leere_listen(void) {
  g_bx = EMPTY_LIST();
  g_by = EMPTY_LIST();
  g_balive = EMPTY_LIST();
  g_ex = EMPTY_LIST();
  g_ey = EMPTY_LIST();
  g_et = EMPTY_LIST();
  g_eh = EMPTY_LIST();
  g_evx = EMPTY_LIST();
  g_eph = EMPTY_LIST();
  g_ealive = EMPTY_LIST();
  g_fbx = EMPTY_LIST();
  g_fby = EMPTY_LIST();
  g_falive = EMPTY_LIST();
  g_dx = EMPTY_LIST();
  g_dy = EMPTY_LIST();
  g_dt = EMPTY_LIST();
  g_dalive = EMPTY_LIST();
}

// The state a game starts from, at launch and at every new game; the mode, `ton_an` and the
// lists are the callers'.
void setze_spielstand(void) {
  g_px = 400;
  g_leben = 3;
  g_punkte = 0;
  g_takte = 0;
  g_welle = 0;
  g_schuss_cd = 0;
  g_spawn_cd = 40;
  g_flash = 0;
  g_gespeichert = 0;
  g_eingabe_name = T("");
  g_schild = 0;
  g_doppel = 0;
}

void starte_spiel(void) {
  leere_listen();
  setze_spielstand();
  g_modus = MODUS_SPIEL;
  tolvo_gui_setze_text(g_punkte_etikett, T("Punkte: 0"));
}

void game_over(void) {
  g_modus = MODUS_GAME_OVER;
  g_gespeichert = 0;
  spiele_ton(g_explosion_s);
}

void beende_spiel(void) { tolvo_gui_fenster_schließe(g_fenster); }

void spieler_getroffen(void) {
  if (g_schild > 0) return;
  g_leben = SUB(g_leben, 1);
  g_flash = 8;
  spiele_ton(g_treffer_s);
  if (g_leben <= 0) game_over();
}

// Compaction walks from the last index, so removing an entry leaves the indices still to be
// visited valid and keeps the order of the survivors.
#define REMOVE(list, i)                    \
  do {                                     \
    tolvo_liste_entferne((list), (i), AT); \
    TOLVO_CHECK();                         \
  } while (0)

void putze_kugeln(void) {
  int64_t n = tolvo_liste_länge(g_bx);
  for (int64_t i = SUB(n, 1); i >= 0; i = SUB(i, 1)) {
    if (GET(g_balive, i) == 0) {
      REMOVE(g_bx, i);
      REMOVE(g_by, i);
      REMOVE(g_balive, i);
    }
  }
}

void putze_gegner(void) {
  int64_t n = tolvo_liste_länge(g_ex);
  for (int64_t i = SUB(n, 1); i >= 0; i = SUB(i, 1)) {
    if (GET(g_ealive, i) == 0) {
      REMOVE(g_ex, i);
      REMOVE(g_ey, i);
      REMOVE(g_et, i);
      REMOVE(g_eh, i);
      REMOVE(g_evx, i);
      REMOVE(g_eph, i);
      REMOVE(g_ealive, i);
    }
  }
}

void putze_feindkugeln(void) {
  int64_t n = tolvo_liste_länge(g_fbx);
  for (int64_t i = SUB(n, 1); i >= 0; i = SUB(i, 1)) {
    if (GET(g_falive, i) == 0) {
      REMOVE(g_fbx, i);
      REMOVE(g_fby, i);
      REMOVE(g_falive, i);
    }
  }
}

void putze_drops(void) {
  int64_t n = tolvo_liste_länge(g_dx);
  for (int64_t i = SUB(n, 1); i >= 0; i = SUB(i, 1)) {
    if (GET(g_dalive, i) == 0) {
      REMOVE(g_dx, i);
      REMOVE(g_dy, i);
      REMOVE(g_dt, i);
      REMOVE(g_dalive, i);
    }
  }
}

}  // extern "C"
