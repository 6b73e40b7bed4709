// Drawing one frame of Ravolin: the canvas's primitive list is cleared and rebuilt from the
// background up; later primitives cover earlier ones.
#include "ravolin.h"

// Each use adds one primitive to the canvas `g_bild` and builds a new text for the colour literal
// through T, so no colour text is shared between calls.
#define RECHTECK(x, y, w, h, farbe) tolvo_gui_rechteck(g_bild, (x), (y), (w), (h), T(farbe))
#define KREIS(x, y, r, farbe) tolvo_gui_kreis(g_bild, (x), (y), (r), T(farbe))

// Texts joined in the compiled program's way.
#define CAT(a, b) tolvo_string_concat((a), (b))

extern "C" {

// Measures the text at the given size and starts it half its width left of x, so that x ends up at
// its centre; a text 120 wide at x = 400 starts at 340.
void text_mitte(int64_t x, int64_t y, uintptr_t text, uintptr_t farbe, int64_t groesse) {
  int64_t w = tolvo_gui_text_breite(text, groesse);
  tolvo_gui_text_an(g_bild, SUB(x, DIV(w, 2)), y, text, farbe, groesse);
}

// Starts the text one full width left of x, so that its right edge lands on x; the HUD score uses
// this to stay flush right however many digits it has.
void text_rechts(int64_t x, int64_t y, uintptr_t text, uintptr_t farbe, int64_t groesse) {
  int64_t w = tolvo_gui_text_breite(text, groesse);
  tolvo_gui_text_an(g_bild, SUB(x, w), y, text, farbe, groesse);
}

// Clearing first is what makes this a full rebuild: without it the previous frame's primitives
// would stay under the new ones. The order of the calls below is the stacking order, so the HUD
// and the overlays come last to cover the play field.
void zeichne(void) {
  tolvo_gui_leeren(g_bild);
  zeichne_hintergrund();
  if (g_modus == MODUS_MENU) {
    zeichne_partikel();
    zeichne_menu();
  } else {
    zeichne_gegner();
    zeichne_drops();
    zeichne_kugeln();
    // On the game-over screen the ship is left out, but enemies, bullets and particles still show
    // behind the panel.
    if (g_modus != MODUS_GAME_OVER) zeichne_spieler();
    zeichne_partikel();
    zeichne_hud();
    if (g_modus == MODUS_GAME_OVER) zeichne_gameover();
    if (g_modus == MODUS_PAUSE) zeichne_pause();
  }
  // Four 6-pixel red bars frame the whole canvas, drawn after everything else so they sit on top.
  // The tick counts `g_flash` down, so the frame shows for as many ticks as it was set to.
  if (g_flash > 0) {
    RECHTECK(0, 0, g_BREITE, 6, "#ef4444");
    RECHTECK(0, SUB(g_HOEHE, 6), g_BREITE, 6, "#ef4444");
    RECHTECK(0, 0, 6, g_HOEHE, "#ef4444");
    RECHTECK(SUB(g_BREITE, 6), 0, 6, g_HOEHE, "#ef4444");
  }
}

// The dark fill covers the whole canvas and hides anything drawn before it. Each star is an s by s
// square: size 1 is dim, size 2 is mid, and any other size is bright. The count comes from `g_sx`
// alone, so `g_sy` and `g_ssp` must be at least as long.
void zeichne_hintergrund(void) {
  RECHTECK(0, 0, g_BREITE, g_HOEHE, "#070b16");
  int64_t n = tolvo_liste_länge(g_sx);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t s = GET(g_ssp, i);
    uintptr_t farbe;
    if (s == 1) {
      farbe = T("#334155");
    } else if (s == 2) {
      farbe = T("#64748b");
    } else {
      farbe = T("#cbd5e1");
    }
    tolvo_gui_rechteck(g_bild, GET(g_sx, i), GET(g_sy, i), s, s, farbe);
  }
}

void zeichne_partikel(void) {
  int64_t n = tolvo_liste_länge(g_pex);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t s = 2;
    // A particle is 4 pixels wide while its life is above 12, then shrinks to 2.
    if (GET(g_plife, i) > 12) s = 4;
    tolvo_gui_rechteck(g_bild, GET(g_pex, i), GET(g_pey, i), s, s, GET_TEXT(g_pcol, i));
  }
}

void zeichne_spieler(void) {
  int64_t x = g_px;
  int64_t y = g_SPIELER_Y;
  // From 60 on the shield is always drawn. Below 60 it depends on `ist_gerade(g_schild / 6)` being
  // 0, a value that can change only every 6 units of `g_schild`. The inner disc in the background
  // colour cuts the outer one down to a 4-pixel ring.
  if (g_schild > 0 && (g_schild >= 60 || ist_gerade(DIV(g_schild, 6)) == 0)) {
    KREIS(x, SUB(y, 6), 30, "#38bdf8");
    KREIS(x, SUB(y, 6), 26, "#070b16");
  }
  RECHTECK(SUB(x, 3), SUB(y, 24), 6, 30, "#bae6fd");
  RECHTECK(SUB(x, 18), ADD(y, 2), 36, 8, "#38bdf8");
  RECHTECK(SUB(x, 9), SUB(y, 4), 18, 8, "#0ea5e9");
  KREIS(x, SUB(y, 14), 4, "#e0f2fe");
  RECHTECK(SUB(x, 3), ADD(y, 10), 6, 6, "#f59e0b");
}

void zeichne_gegner(void) {
  int64_t n = tolvo_liste_länge(g_ex);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t x = GET(g_ex, i);
    int64_t y = GET(g_ey, i);
    int64_t t = GET(g_et, i);
    // Types 0 to 3 each have their own shape; any other type value falls to the last branch and
    // gets the largest, grey shape.
    if (t == 0) {
      KREIS(x, y, 12, "#ef4444");
      RECHTECK(SUB(x, 13), SUB(y, 2), 26, 4, "#b91c1c");
      KREIS(x, y, 5, "#7f1d1d");
    } else if (t == 1) {
      RECHTECK(SUB(x, 11), SUB(y, 3), 22, 6, "#a855f7");
      RECHTECK(SUB(x, 3), SUB(y, 11), 6, 22, "#a855f7");
      KREIS(x, y, 6, "#7e22ce");
    } else if (t == 2) {
      KREIS(x, y, 16, "#f97316");
      RECHTECK(SUB(x, 17), ADD(y, 4), 34, 4, "#ea580c");
      KREIS(x, y, 9, "#c2410c");
      KREIS(x, y, 3, "#fed7aa");
    } else if (t == 3) {
      KREIS(x, y, 12, "#10b981");
      RECHTECK(SUB(x, 10), ADD(y, 3), 20, 5, "#065f46");
      RECHTECK(SUB(x, 3), ADD(y, 8), 6, 7, "#065f46");
      KREIS(x, y, 5, "#a7f3d0");
    } else {
      KREIS(x, y, 20, "#64748b");
      RECHTECK(SUB(x, 22), SUB(y, 3), 44, 6, "#475569");
      KREIS(x, y, 12, "#334155");
      KREIS(x, y, 5, "#f87171");
    }
  }
}

void zeichne_kugeln(void) {
  int64_t n = tolvo_liste_länge(g_bx);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    // The player's bullet spans from 9 pixels above its y to 3 below. Enemy bullets are 4-pixel
    // circles.
    RECHTECK(SUB(GET(g_bx, i), 2), SUB(GET(g_by, i), 9), 4, 12, "#7dd3fc");
  }
  int64_t m = tolvo_liste_länge(g_fbx);
  for (int64_t j = 0; j < m; j = ADD(j, 1)) {
    KREIS(GET(g_fbx, j), GET(g_fby, j), 4, "#fb7185");
  }
}

void zeichne_drops(void) {
  int64_t n = tolvo_liste_länge(g_dx);
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t x = GET(g_dx, i);
    int64_t y = GET(g_dy, i);
    int64_t t = GET(g_dt, i);
    // A dark disc of radius 13 goes under every drop, so it stands out from whatever lies behind
    // it.
    KREIS(x, y, 13, "#0b1224");
    if (t == 0) {
      KREIS(x, y, 10, "#ef4444");
      KREIS(x, y, 4, "#7f1d1d");
      RECHTECK(SUB(x, 1), SUB(y, 15), 3, 5, "#fbbf24");
    } else if (t == 1) {
      KREIS(x, y, 10, "#38bdf8");
      KREIS(x, y, 7, "#0b1224");
      KREIS(x, y, 4, "#7dd3fc");
    } else {
      KREIS(x, y, 10, "#34d399");
      RECHTECK(SUB(x, 5), SUB(y, 6), 3, 12, "#064e3b");
      RECHTECK(ADD(x, 2), SUB(y, 6), 3, 12, "#064e3b");
    }
  }
}

void zeichne_hud(void) {
  // Each life is a cross 24 pixels to the right of the one before; for i = 0 the bars cover x
  // 20–24 and 14–30.
  for (int64_t i = 0; i < g_leben; i = ADD(i, 1)) {
    RECHTECK(ADD(MUL(24, i), 20), 14, 4, 12, "#38bdf8");
    RECHTECK(ADD(MUL(24, i), 14), 22, 16, 4, "#38bdf8");
  }
  int64_t y = 44;
  // The status lines start at y 44. When the shield is active it takes that line and pushes
  // "Doppelschuss" down to 66; otherwise "Doppelschuss" uses 44.
  if (g_schild > 0) {
    KREIS(28, y, 8, "#38bdf8");
    tolvo_gui_text_an(g_bild, 42, SUB(y, 9), T("Schild"), T("#7dd3fc"), 15);
    y = 66;
  }
  if (g_doppel > 0) {
    KREIS(28, y, 8, "#34d399");
    tolvo_gui_text_an(g_bild, 42, SUB(y, 9), T("Doppelschuss"), T("#6ee7b7"), 15);
  }
  // The wave counter is stored from 0 but shown from 1.
  text_mitte(DIV(g_BREITE, 2), 14, CAT(T("Welle "), tolvo_text_ganz(ADD(g_welle, 1))), T("#fbbf24"),
             20);
  text_rechts(SUB(g_BREITE, 16), 14, CAT(T("Punkte "), tolvo_text_ganz(g_punkte)), T("#e4e4e7"),
              20);
}

void zeichne_menu(void) {
  // The menu is centred on the fixed x of 400 rather than on half of `g_BREITE`.
  text_mitte(400, 112, T("RAVOLIN"), T("#7dd3fc"), 64);
  text_mitte(400, 190, T("Ein Arcade-Shooter, in Tolvo gebaut"), T("#94a3b8"), 20);
  zeichne_rangliste(400, 236);
  text_mitte(400, 446, T("Leertaste oder Klick — los geht's!"), T("#e4e4e7"), 24);
  text_mitte(400, 488, T("Pfeile/A D = fliegen   ·   Leertaste = schiessen   ·   P = Pause"),
             T("#64748b"), 16);
  text_mitte(400, 512, T("Items einsammeln:  Bombe · Schild · Doppelschuss"), T("#64748b"), 16);
  text_mitte(400, 548, T("Esc = Beenden"), T("#475569"), 16);
}

// One line of a best list: rank, separator, name, " — ", score.
static uintptr_t rang_zeile(int64_t platz, uintptr_t trenner, int64_t index, int64_t e) {
  // For rank 1, separator ".   ", name "Pilot" and score 500 the line reads "1.   Pilot — 500".
  uintptr_t s = CAT(tolvo_text_ganz(platz), trenner);
  s = CAT(s, rang_name(index));
  s = CAT(s, T(" — "));
  return CAT(s, tolvo_text_ganz(e));
}

// `g_rang_punkte` is ascending, with the best entry at the highest index. Reading index n − 1 − i
// therefore goes best first: with n = 6 and i = 0 it reads index 5. Scores below 1 are skipped,
// and `j` counts the rows drawn, capped at 5 and spaced 28 apart.
void zeichne_rangliste(int64_t x, int64_t y) {
  text_mitte(x, y, T("Bestenliste"), T("#fbbf24"), 22);
  int64_t n = tolvo_liste_länge(g_rang_punkte);
  int64_t j = 0;
  for (int64_t i = 0; i < n; i = ADD(i, 1)) {
    int64_t index = SUB(SUB(n, 1), i);
    int64_t e = rang(index);
    if (e >= 1 && j < 5) {
      text_mitte(x, ADD(ADD(y, 42), MUL(28, j)), rang_zeile(ADD(j, 1), T(".   "), index, e),
                 T("#e4e4e7"), 18);
      j = ADD(j, 1);
    }
  }
  // If no row was drawn, the placeholder takes the first row's place.
  if (j == 0) text_mitte(x, ADD(y, 42), T("noch keine Eintraege"), T("#94a3b8"), 16);
}

void zeichne_gameover(void) {
  RECHTECK(205, 138, 390, 326, "#0b1224");
  RECHTECK(205, 138, 390, 6, "#ef4444");
  text_mitte(400, 160, T("Spiel vorbei"), T("#f87171"), 32);
  text_mitte(400, 210, CAT(T("Punkte: "), tolvo_text_ganz(g_punkte)), T("#e4e4e7"), 24);
  // Once the result is saved, the panel shows the top 3 rows in the same best-first way. Before
  // that it shows the name entry instead.
  if (g_gespeichert == 1) {
    text_mitte(400, 258, T("Gespeichert! Bestenliste:"), T("#86efac"), 18);
    int64_t n = tolvo_liste_länge(g_rang_punkte);
    int64_t j = 0;
    for (int64_t i = 0; i < n; i = ADD(i, 1)) {
      int64_t index = SUB(SUB(n, 1), i);
      int64_t e = rang(index);
      if (e >= 1 && j < 3) {
        text_mitte(400, ADD(292, MUL(26, j)), rang_zeile(ADD(j, 1), T(".  "), index, e),
                   T("#e4e4e7"), 18);
        j = ADD(j, 1);
      }
    }
    text_mitte(400, 386, T("Leertaste = Erneut spielen"), T("#bae6fd"), 19);
    text_mitte(400, 420, T("M = Hauptmenü      ·      Esc = Beenden"), T("#94a3b8"), 16);
  } else {
    text_mitte(400, 256, T("Gib deinen Namen ein:"), T("#fbbf24"), 18);
    RECHTECK(265, 286, 270, 36, "#0f1c33");
    // The "|" is appended on every frame as a cursor; it is never part of the stored name.
    text_mitte(400, 293, CAT(g_eingabe_name, T("|")), T("#e0f2fe"), 22);
    text_mitte(400, 342, T("Enter = Namen speichern"), T("#94a3b8"), 16);
    text_mitte(400, 372, T("Esc = Beenden"), T("#64748b"), 15);
  }
}

void zeichne_pause(void) {
  RECHTECK(300, 250, 200, 100, "#0b1224");
  text_mitte(400, 275, T("Pause"), T("#fbbf24"), 32);
  text_mitte(400, 320, T("P = weiter"), T("#94a3b8"), 18);
}

}  // extern "C"
