// Runtime functions the game calls that the public headers do not declare yet.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int64_t tolvo_gui_leinwand(int64_t breite, int64_t höhe);
int64_t tolvo_gui_leeren(int64_t canvas);
int64_t tolvo_gui_rechteck(int64_t canvas, int64_t x, int64_t y, int64_t breite, int64_t höhe,
                           uintptr_t farbe);
int64_t tolvo_gui_kreis(int64_t canvas, int64_t x, int64_t y, int64_t radius, uintptr_t farbe);
int64_t tolvo_gui_text_an(int64_t canvas, int64_t x, int64_t y, uintptr_t text, uintptr_t farbe,
                          int64_t größe);
int64_t tolvo_gui_text_breite(uintptr_t text, int64_t größe);
int64_t tolvo_gui_bei_maus_klick(int64_t canvas, int64_t closure);

int64_t tolvo_gui_vertikal(uintptr_t ids);
int64_t tolvo_gui_horizontal(uintptr_t ids);
int64_t tolvo_gui_rand_layout(int64_t centre, uintptr_t edges);

int64_t tolvo_gui_bei_taste(int64_t window, int64_t closure);
uintptr_t tolvo_gui_letzte_taste(int64_t window);
int64_t tolvo_gui_taste_gedrückt(int64_t window, uintptr_t key);
int64_t tolvo_gui_bei_zeit(int64_t ms, int64_t closure);

int64_t tolvo_gui_etikett_neu(uintptr_t text);
int64_t tolvo_gui_setze_text(int64_t id, uintptr_t text);
int64_t tolvo_gui_kontrollkästchen(uintptr_t text);
int64_t tolvo_gui_bei_umschaltung(int64_t id, int64_t closure);
int64_t tolvo_gui_angehakt(int64_t id);
int64_t tolvo_gui_setze_angehakt(int64_t id, int64_t an);
int64_t tolvo_gui_schieberegler(int64_t min, int64_t max);
int64_t tolvo_gui_bei_schieben(int64_t id, int64_t closure);
int64_t tolvo_gui_schieber_wert(int64_t id);
int64_t tolvo_gui_setze_schieber_wert(int64_t id, int64_t wert);

int64_t tolvo_klang_lade(uintptr_t pfad);
int64_t tolvo_klang_spiele(int64_t h);
int64_t tolvo_klang_spiele_schleife(int64_t h);
int64_t tolvo_klang_stoppe(int64_t h);
int64_t tolvo_klang_lautstärke(int64_t h, int64_t pct);

#ifdef __cplusplus
}
#endif
