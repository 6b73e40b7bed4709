// Ravolin: what the game's files share. The game is written the way the Tolvo compiler emits
// code: globals are 8-byte words named tolvo.global.<name>, every fallible runtime call is
// followed by the pending-error test, integer arithmetic is overflow-checked and list slots
// are read directly after the index check.
#pragma once

#include <stdint.h>

#include "tolvo/compiled.h"

// Source position handed to fallible runtime calls (only shown in error reports).
#define AT __LINE__, 1

// ---- Globals ----------------------------------------------------------------------------------

#define RAVOLIN_GLOBAL(type, name) extern type g_##name asm("tolvo.global." #name);
// The table is laid out by hand, a line per group of globals.
// clang-format off
#define RAVOLIN_GLOBALS(X)                                                                     \
  /* constants */                                                                            \
  X(int64_t, BREITE) X(int64_t, HOEHE) X(int64_t, SPIELER_Y) X(int64_t, SP_SPEED)             \
  X(int64_t, KUGEL_SPEED) X(int64_t, FEUER_RATE) X(int64_t, FEIND_KUGEL)                      \
  X(uintptr_t, RANGDATEI) X(uintptr_t, PARTIKEL)                                              \
  /* object ids */                                                                           \
  X(int64_t, bild) X(int64_t, fenster) X(int64_t, punkte_etikett)                             \
  X(int64_t, schuss_s) X(int64_t, explosion_s) X(int64_t, treffer_s) X(int64_t, power_s)      \
  X(int64_t, musik)                                                                          \
  /* game state */                                                                           \
  X(int64_t, modus) X(int64_t, px) X(int64_t, leben) X(int64_t, punkte) X(int64_t, takte)     \
  X(int64_t, welle) X(int64_t, schuss_cd) X(int64_t, spawn_cd) X(int64_t, flash)              \
  X(int64_t, ton_an) X(int64_t, gespeichert) X(uintptr_t, eingabe_name) X(int64_t, schild)    \
  X(int64_t, doppel)                                                                         \
  /* entity lists */                                                                         \
  X(uintptr_t, bx) X(uintptr_t, by) X(uintptr_t, balive)                                      \
  X(uintptr_t, ex) X(uintptr_t, ey) X(uintptr_t, et) X(uintptr_t, eh) X(uintptr_t, evx)       \
  X(uintptr_t, eph) X(uintptr_t, ealive)                                                     \
  X(uintptr_t, fbx) X(uintptr_t, fby) X(uintptr_t, falive)                                    \
  X(uintptr_t, dx) X(uintptr_t, dy) X(uintptr_t, dt) X(uintptr_t, dalive)                     \
  X(uintptr_t, pex) X(uintptr_t, pey) X(uintptr_t, pvx) X(uintptr_t, pvy) X(uintptr_t, plife) \
  X(uintptr_t, pcol)                                                                         \
  X(uintptr_t, sx) X(uintptr_t, sy) X(uintptr_t, ssp)                                         \
  X(uintptr_t, rang_punkte) X(uintptr_t, rang_namen)
// clang-format on

RAVOLIN_GLOBALS(RAVOLIN_GLOBAL)

// The values of `modus`.
constexpr int64_t MODUS_MENU = 0;       // title menu
constexpr int64_t MODUS_SPIEL = 1;      // play
constexpr int64_t MODUS_GAME_OVER = 2;  // game over; `gespeichert` tells whether saved
constexpr int64_t MODUS_PAUSE = 3;

// ---- Compiled-style helpers -------------------------------------------------------------------

#define ADD(a, b) tolvo_c_add((a), (b), AT)
#define SUB(a, b) tolvo_c_sub((a), (b), AT)
#define MUL(a, b) tolvo_c_mul((a), (b), AT)
#define DIV(a, b) tolvo_c_div((a), (b), AT)

// The remainder as a - (a / b) * b, each part checked.
static inline int64_t ravolinRest(int64_t a, int64_t b, int64_t line, int64_t col) {
  int64_t q = tolvo_c_div(a, b, line, col);
  return tolvo_c_sub(a, tolvo_c_mul(q, b, line, col), line, col);
}
#define REST(a, b) ravolinRest((a), (b), AT)

// A new text for a literal, made at each use.
#define T(s) tolvo_string_create((s), (int64_t)(sizeof(s) - 1))

// Element i of a boxed integer list.
static inline int64_t ravolinGet(uintptr_t list, int64_t i, int64_t line, int64_t col) {
  uintptr_t v = tolvo_c_slot_handle(list, i, line, col);
  int64_t n = tolvo_wert_als_ganz(v, line, col);
  TOLVO_CHECK();
  return n;
}
// Element i of a boxed text list.
static inline uintptr_t ravolinGetText(uintptr_t list, int64_t i, int64_t line, int64_t col) {
  uintptr_t v = tolvo_c_slot_handle(list, i, line, col);
  uintptr_t t = tolvo_wert_als_text(v, line, col);
  TOLVO_CHECK();
  return t;
}
// Overwrites element i of a boxed list with a new boxed integer.
static inline void ravolinSet(uintptr_t list, int64_t i, int64_t v, int64_t line, int64_t col) {
  uint64_t *slot = tolvo_c_slot(list, i, line, col);
  *slot = (uint64_t)tolvo_wert_ganz(v);
}
#define GET(list, i) ravolinGet((list), (i), AT)
#define GET_TEXT(list, i) ravolinGetText((list), (i), AT)
#define SET(list, i, v) ravolinSet((list), (i), (v), AT)
#define RAW(list, i) tolvo_c_slot_handle((list), (i), AT)
#define APPEND(list, v) tolvo_liste_hänge_an((list), tolvo_wert_ganz(v))
#define APPEND_TEXT(list, t) tolvo_liste_hänge_an((list), tolvo_wert_text(t))

// A new empty boxed list of integers.
static inline uintptr_t ravolinEmptyList(int64_t line, int64_t col) {
  uintptr_t l = tolvo_liste_gefüllt_ganz(0, 0, line, col);
  TOLVO_CHECK();
  return tolvo_list_promote_ganz_to_any(l);
}
#define EMPTY_LIST() ravolinEmptyList(AT)

// ---- The game's functions ---------------------------------------------------------------------

extern "C" {
// state
int64_t betrag(int64_t a);
int64_t ist_gerade(int64_t n);
int64_t min2(int64_t a, int64_t b);
int64_t typ_hp(int64_t t);
int64_t typ_punkte(int64_t t);
int64_t typ_tempo(int64_t t);
int64_t typ_radius(int64_t t);
void spiele_ton(int64_t id);
void leere_listen(void);
void setze_spielstand(void);
void starte_spiel(void);
void game_over(void);
void beende_spiel(void);
void spieler_getroffen(void);
void putze_kugeln(void);
void putze_gegner(void);
void putze_feindkugeln(void);
void putze_drops(void);

// tick
void setze_sterne(void);
void sterne_bewegen(void);
void explosion_bei(int64_t x, int64_t y, int64_t n);
void partikel_bewegen(void);
void füge_kugel(int64_t x);
void schiess(void);
void vielleicht_drop(int64_t x, int64_t y);
void zünde_bombe(void);
void sammle(int64_t t);
int64_t spawn_intervall(void);
void spawne_gegner(void);
void feind_schiesst(int64_t x, int64_t y);
int64_t trifft(int64_t ax, int64_t ay, int64_t ar, int64_t bx, int64_t by, int64_t br);
void spiel_logik(void);

// drawing
void text_mitte(int64_t x, int64_t y, uintptr_t text, uintptr_t farbe, int64_t groesse);
void text_rechts(int64_t x, int64_t y, uintptr_t text, uintptr_t farbe, int64_t groesse);
void zeichne(void);
void zeichne_hintergrund(void);
void zeichne_partikel(void);
void zeichne_spieler(void);
void zeichne_gegner(void);
void zeichne_kugeln(void);
void zeichne_drops(void);
void zeichne_hud(void);
void zeichne_menu(void);
void zeichne_rangliste(int64_t x, int64_t y);
void zeichne_gameover(void);
void zeichne_pause(void);

// highscores
int64_t rang(int64_t i);
uintptr_t rang_name(int64_t i);
void sortiert_einfügen(int64_t score, uintptr_t name);
void lade_rangliste(void);
void trage_ein(int64_t score, uintptr_t name);
uintptr_t spieler_name(void);
void speichern(void);

// input
void tolvo_closure_1(uintptr_t self, int64_t id) asm("tolvo.closure.1");
void tolvo_closure_2(uintptr_t self, int64_t id) asm("tolvo.closure.2");
void tolvo_closure_3(uintptr_t self, int64_t id) asm("tolvo.closure.3");
void bei_sound(int64_t id);
void bei_musik(int64_t id);
void bei_lautstärke(int64_t id);
void bei_sound_env_adapter(uintptr_t self, int64_t id);
void bei_musik_env_adapter(uintptr_t self, int64_t id);
void bei_lautstärke_env_adapter(uintptr_t self, int64_t id);
}
