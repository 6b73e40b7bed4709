// One tick of Ravolin: stars and particles move in every mode; in play the ship follows the
// held keys, shots rise, enemies spawn, move and fire, collisions, power-ups and the score
// label are handled, and the dead entities are compacted away.
#include "ravolin.h"

// Wraps the runtime's random call with the source position and checks it right away. Callers treat
// both bounds as reachable; for example, 0..4 picks one of five colours.
static int64_t zufall(int64_t mn, int64_t mx, int64_t line, int64_t col) {
  int64_t r = tolvo_zufall_ganz(mn, mx, line, col);
  TOLVO_CHECK();
  return r;
}
#define ZUFALL(mn, mx) zufall((mn), (mx), AT)

// sizeof(s) - 1 drops the terminating NUL. For that reason GEDRUECKT works only with string
// literals, not with pointers.
static int64_t gedrueckt(const char *name, int64_t len) {
  return tolvo_gui_taste_gedrückt(g_fenster, tolvo_string_create(name, len));
}
#define GEDRUECKT(s) gedrueckt((s), (int64_t)(sizeof(s) - 1))

extern "C" {

// ---- Stars and particles ----------------------------------------------------------------------

void setze_sterne(void) {
  // 70 stars, each with its own falling speed of 1..3 pixels per tick.
  for (int64_t i = 0; i < 70; i = ADD(i, 1)) {
    APPEND(g_sx, ZUFALL(0, g_BREITE));
    APPEND(g_sy, ZUFALL(0, g_HOEHE));
    APPEND(g_ssp, ZUFALL(1, 3));
  }
}

void sterne_bewegen(void) {
  int64_t n = tolvo_liste_länge(g_sx);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    // Once a star passes the bottom, it wraps to y 0 at a new random x, so the field keeps its
    // density.
    int64_t y = ADD(GET(g_sy, i), GET(g_ssp, i));
    if (y > g_HOEHE) {
      y = 0;
      SET(g_sx, i, ZUFALL(0, g_BREITE));
    }
    SET(g_sy, i, y);
  }
}

// All six particle lists are appended together, so index i describes one particle. Its velocity is
// -5..5 on each axis and it lives 12..26 ticks.
void explosion_bei(int64_t x, int64_t y, int64_t n) {
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    APPEND(g_pex, x);
    APPEND(g_pey, y);
    APPEND(g_pvx, ZUFALL(-5, 5));
    APPEND(g_pvy, ZUFALL(-5, 5));
    APPEND(g_plife, ZUFALL(12, 26));
    int64_t k = ZUFALL(0, 4);
    APPEND_TEXT(g_pcol, RAW(g_PARTIKEL, k));
  }
}

void partikel_bewegen(void) {
  int64_t n = tolvo_liste_länge(g_pex);
  // Walks backwards so that a removal does not shift indices still to visit. A particle at life 1
  // is removed rather than moved, so one born with 12 moves 11 times.
  for (int64_t i = SUB(n, 1); i >= 0; i = SUB(i, 1)) {
    int64_t l = GET(g_plife, i);
    if (SUB(l, 1) <= 0) {
      tolvo_liste_entferne(g_pex, i, AT);
      TOLVO_CHECK();
      tolvo_liste_entferne(g_pey, i, AT);
      TOLVO_CHECK();
      tolvo_liste_entferne(g_pvx, i, AT);
      TOLVO_CHECK();
      tolvo_liste_entferne(g_pvy, i, AT);
      TOLVO_CHECK();
      tolvo_liste_entferne(g_plife, i, AT);
      TOLVO_CHECK();
      tolvo_liste_entferne(g_pcol, i, AT);
      TOLVO_CHECK();
    } else {
      SET(g_pex, i, ADD(GET(g_pex, i), GET(g_pvx, i)));
      SET(g_pey, i, ADD(GET(g_pey, i), GET(g_pvy, i)));
      SET(g_plife, i, SUB(l, 1));
    }
  }
}

// ---- Shots and power-ups ----------------------------------------------------------------------

void füge_kugel(int64_t x) {
  // A new shot starts 26 pixels above the ship's line: 545 - 26 = 519.
  APPEND(g_bx, x);
  APPEND(g_by, SUB(g_SPIELER_Y, 26));
  APPEND(g_balive, 1);
}

void schiess(void) {
  // While double shot is active, two shots leave at px ± 9; for example, px 400 gives 391 and 409.
  if (g_doppel > 0) {
    füge_kugel(SUB(g_px, 9));
    füge_kugel(ADD(g_px, 9));
  } else {
    füge_kugel(g_px);
  }
  g_schuss_cd = g_FEUER_RATE;
  spiele_ton(g_schuss_s);
}

void vielleicht_drop(int64_t x, int64_t y) {
  // A 12 % drop chance. The type comes from s: 0..24 gives 0 (bomb), 25..59 gives 1 (shield, 300
  // ticks) and 60..99 gives 2 (double shot, 480 ticks), as handled in sammle.
  int64_t r = ZUFALL(0, 99);
  if (r < 12) {
    int64_t s = ZUFALL(0, 99);
    int64_t t = 2;
    if (s < 25) {
      t = 0;
    } else if (s < 60) {
      t = 1;
    }
    APPEND(g_dx, x);
    APPEND(g_dy, y);
    APPEND(g_dt, t);
    APPEND(g_dalive, 1);
  }
}

// Every live enemy dies and scores, and every enemy shot is marked dead. Removal waits for
// compaction, and bomb kills make no drops.
void zünde_bombe(void) {
  int64_t n = tolvo_liste_länge(g_ex);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    if (GET(g_ealive, i) == 1) {
      SET(g_ealive, i, 0);
      explosion_bei(GET(g_ex, i), GET(g_ey, i), 12);
      g_punkte = ADD(g_punkte, typ_punkte(GET(g_et, i)));
    }
  }
  int64_t m = tolvo_liste_länge(g_fbx);
  for (int64_t j = 0; j < m; j = ADD(j, 1)) SET(g_falive, j, 0);
  g_flash = 8;
  spiele_ton(g_explosion_s);
}

void sammle(int64_t t) {
  spiele_ton(g_power_s);
  if (t == 0) {
    zünde_bombe();
  } else if (t == 1) {
    g_schild = 300;
  } else {
    g_doppel = 480;
  }
}

// ---- Enemies ----------------------------------------------------------------------------------

int64_t spawn_intervall(void) {
  // The interval is 60 - 4 x wave with a floor of 16: wave 0 gives 60, wave 5 gives 40 and wave 11
  // onwards gives 16.
  int64_t i = SUB(60, MUL(4, g_welle));
  if (i < 16) return 16;
  return i;
}

void spawne_gegner(void) {
  int64_t r = ZUFALL(0, 99);
  // Types are tested from 4 down. At wave 4 the result is: r 0..9 gives 4, 10..29 gives 3, 30..33
  // gives 2 (limit 12 + 22), 34..59 gives 1 and the rest gives 0. At wave 0, r below 22 gives type
  // 2.
  int64_t b = min2(MUL(3, g_welle), 30);
  int64_t t = 0;
  if (g_welle >= 4 && r < ADD(g_welle, 6)) {
    t = 4;
  } else if (g_welle >= 2 && r < 30) {
    t = 3;
  } else if (r < ADD(b, 22)) {
    t = 2;
  } else if (r < 60) {
    t = 1;
  }
  // An enemy enters just above the top, 40 pixels clear of either side. Only type 1 gets a
  // sideways drift of ± 2. g_eph is its firing countdown.
  APPEND(g_ex, ZUFALL(40, SUB(g_BREITE, 40)));
  APPEND(g_ey, -20);
  APPEND(g_et, t);
  APPEND(g_eh, typ_hp(t));
  int64_t vx = 0;
  if (t == 1) {
    int64_t c = ZUFALL(0, 1);
    if (c == 1) {
      vx = 2;
    } else {
      vx = -2;
    }
  }
  APPEND(g_evx, vx);
  APPEND(g_eph, ZUFALL(45, 100));
  APPEND(g_ealive, 1);
}

void feind_schiesst(int64_t x, int64_t y) {
  APPEND(g_fbx, x);
  APPEND(g_fby, y);
  APPEND(g_falive, 1);
}

// A box test rather than a circle: a hit needs both axis distances below the summed radii. With
// radii 12 and 4, |dx| and |dy| must each be under 16.
int64_t trifft(int64_t ax, int64_t ay, int64_t ar, int64_t bx, int64_t by, int64_t br) {
  int64_t d = betrag(SUB(ax, bx));
  if (d < ADD(ar, br)) {
    if (betrag(SUB(ay, by)) < ADD(ar, br)) return 1;
    return 0;
  }
  return 0;
}

// ---- One tick of play -------------------------------------------------------------------------

static void bewege_schiff(void) {
  // Arrows and A/D add up, so holding both left keys moves 12 pixels. The result is clamped to
  // 20..780.
  if (GEDRUECKT("links") == 1) g_px = SUB(g_px, g_SP_SPEED);
  if (GEDRUECKT("rechts") == 1) g_px = ADD(g_px, g_SP_SPEED);
  if (GEDRUECKT("A") == 1) g_px = SUB(g_px, g_SP_SPEED);
  if (GEDRUECKT("D") == 1) g_px = ADD(g_px, g_SP_SPEED);
  if (g_px < 20) g_px = 20;
  if (g_px > SUB(g_BREITE, 20)) g_px = SUB(g_BREITE, 20);
}

static void bewege_gegner(void) {
  // Fall speed is the type's tempo plus half the wave, in integer division; wave 3 adds 1.
  int64_t w2 = DIV(g_welle, 2);
  int64_t n = tolvo_liste_länge(g_ex);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t t = GET(g_et, i);
    int64_t y = ADD(ADD(GET(g_ey, i), typ_tempo(t)), w2);
    SET(g_ey, i, y);
    // Type 3 steers toward the ship again on every tick.
    if (t == 3) {
      if (g_px > GET(g_ex, i)) {
        SET(g_evx, i, 2);
      } else {
        SET(g_evx, i, -2);
      }
    }
    int64_t x = ADD(GET(g_ex, i), GET(g_evx, i));
    // At a margin only the velocity's sign turns. The new x is still stored, so the turn shows on
    // the next step.
    if (x < 20) {
      SET(g_evx, i, betrag(GET(g_evx, i)));
    } else if (x > SUB(g_BREITE, 20)) {
      SET(g_evx, i, SUB(0, betrag(GET(g_evx, i))));
    }
    SET(g_ex, i, x);
    // Types 2 and 4 fire 18 pixels below themselves when the countdown runs out, then wait another
    // 55..110 ticks.
    if (t == 2 || t == 4) {
      int64_t c = SUB(GET(g_eph, i), 1);
      if (c <= 0) {
        feind_schiesst(x, ADD(y, 18));
        c = ZUFALL(55, 110);
      }
      SET(g_eph, i, c);
    }
    if (y > ADD(g_HOEHE, 20)) SET(g_ealive, i, 0);
  }
}

static void kugeln_gegen_gegner(void) {
  // Both counts are taken once; this pass adds no enemies or shots.
  int64_t n = tolvo_liste_länge(g_ex);
  int64_t m = tolvo_liste_länge(g_bx);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    if (GET(g_ealive, i) != 1) continue;
    int64_t t = GET(g_et, i);
    int64_t x = GET(g_ex, i);
    int64_t y = GET(g_ey, i);
    int64_t r = typ_radius(t);
    for (int64_t k = 0; k < m; k = ADD(k, 1)) {
      // Checked again inside the loop so that a killed enemy absorbs no further shots. A shot that
      // hits is marked dead, so it can never hit a second enemy.
      if (GET(g_ealive, i) != 1) break;
      if (GET(g_balive, k) != 1) continue;
      if (trifft(x, y, r, GET(g_bx, k), GET(g_by, k), 4) == 1) {
        SET(g_balive, k, 0);
        SET(g_eh, i, SUB(GET(g_eh, i), 1));
        if (GET(g_eh, i) <= 0) {
          SET(g_ealive, i, 0);
          explosion_bei(x, y, 14);
          g_punkte = ADD(g_punkte, typ_punkte(t));
          spiele_ton(g_explosion_s);
          vielleicht_drop(x, y);
        }
      }
    }
  }
}

void spiel_logik(void) {
  // 1. time and wave
  g_takte = ADD(g_takte, 1);
  // The wave rises every 540 ticks.
  g_welle = DIV(g_takte, 540);
  // 2. ship
  bewege_schiff();
  // 3. countdowns
  if (g_schild > 0) g_schild = SUB(g_schild, 1);
  if (g_doppel > 0) g_doppel = SUB(g_doppel, 1);
  if (g_schuss_cd > 0) g_schuss_cd = SUB(g_schuss_cd, 1);
  // 4. shooting
  if (GEDRUECKT("leer") == 1 && g_schuss_cd <= 0) schiess();
  // 5. player bullets rise
  int64_t nb = tolvo_liste_länge(g_bx);
  for (int64_t i = 0; i < nb; i = ADD(i, 1)) {
    int64_t y = SUB(GET(g_by, i), g_KUGEL_SPEED);
    SET(g_by, i, y);
    if (y < -10) SET(g_balive, i, 0);
  }
  // 6. spawning
  if (g_spawn_cd > 0) {
    // The spawn counter starts at 40 and is reset to at least 16 after each spawn, so it never
    // stays at 0.
    g_spawn_cd = SUB(g_spawn_cd, 1);
    if (g_spawn_cd <= 0) {
      spawne_gegner();
      g_spawn_cd = spawn_intervall();
    }
  }
  // 7. enemies move and fire
  bewege_gegner();
  // 8. enemy bullets fall
  int64_t nf = tolvo_liste_länge(g_fbx);
  for (int64_t j = 0; j < nf; j = ADD(j, 1)) {
    // Enemy shots die once they are 10 pixels below the bottom edge.
    int64_t y = ADD(GET(g_fby, j), g_FEIND_KUGEL);
    SET(g_fby, j, y);
    if (y > ADD(g_HOEHE, 10)) SET(g_falive, j, 0);
  }
  // 9. player bullets against enemies
  kugeln_gegen_gegner();
  // 10. enemies against the ship
  int64_t ne = tolvo_liste_länge(g_ex);
  for (int64_t i = 0; i < ne; i = ADD(i, 1)) {
    if (GET(g_ealive, i) != 1) continue;
    // A ramming enemy dies without scoring, even under a shield. spieler_getroffen returns early
    // while the shield lasts, so no life is lost then.
    if (trifft(g_px, g_SPIELER_Y, 16, GET(g_ex, i), GET(g_ey, i), typ_radius(GET(g_et, i))) == 1) {
      SET(g_ealive, i, 0);
      explosion_bei(GET(g_ex, i), GET(g_ey, i), 16);
      spieler_getroffen();
    }
  }
  // 11. enemy bullets against the ship
  int64_t nf2 = tolvo_liste_länge(g_fbx);
  for (int64_t j = 0; j < nf2; j = ADD(j, 1)) {
    if (GET(g_falive, j) != 1) continue;
    if (trifft(g_px, g_SPIELER_Y, 14, GET(g_fbx, j), GET(g_fby, j), 5) == 1) {
      SET(g_falive, j, 0);
      spieler_getroffen();
    }
  }
  // 12. power-ups
  int64_t nd = tolvo_liste_länge(g_dx);
  for (int64_t d = 0; d < nd; d = ADD(d, 1)) {
    if (GET(g_dalive, d) != 1) continue;
    // Drops fall 2 pixels per tick and are collected within a radius of 18 around the ship.
    int64_t y = ADD(GET(g_dy, d), 2);
    SET(g_dy, d, y);
    if (y > ADD(g_HOEHE, 20)) {
      SET(g_dalive, d, 0);
    } else if (trifft(g_px, g_SPIELER_Y, 18, GET(g_dx, d), y, 12) == 1) {
      SET(g_dalive, d, 0);
      sammle(GET(g_dt, d));
    }
  }
  // 13. score label and compaction
  tolvo_gui_setze_text(g_punkte_etikett,
                       tolvo_string_concat(T("Punkte: "), tolvo_text_ganz(g_punkte)));
  // Compaction runs only after every pass, so the indices stay aligned between parallel lists
  // throughout the tick.
  putze_kugeln();
  putze_gegner();
  putze_feindkugeln();
  putze_drops();
}

}  // extern "C"
