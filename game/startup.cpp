// Ravolin's top level: constants, sounds, state and lists, the best list, the window with its
// control row above the canvas, the handlers, the first frame, and the event loop.
#include "ravolin.h"

#ifndef RAVOLIN_ASSET_DIR
// Default asset directory when the build defines none: a path relative to the process's working
// directory. It is handed to tolvo_gui_set_basedir, while the sound and icon names below are given
// as bare relative paths.
#define RAVOLIN_ASSET_DIR "."
#endif

// A typed list of ids.
static uintptr_t id_liste(int64_t n, const int64_t *ids) {
  // The layout calls below take their children as a list handle rather than a C array. This copies
  // the n ids into a new list in order.
  uintptr_t l = tolvo_list_create();
  for (int64_t i = 0; i < n; i = ADD(i, 1)) tolvo_list_append_ganz(l, ids[i]);
  return l;
}

extern "C" void tolvo_main_body(void) {
  tolvo_gui_set_basedir(RAVOLIN_ASSET_DIR);

  // Sizes and speeds in pixels and ticks: an 800 x 600 canvas, the ship's line at y 545, 6 pixels
  // of ship movement per held key per tick, shots rising 11 per tick, 8 ticks between shots and
  // enemy shots falling 5 per tick.
  g_BREITE = 800;
  g_HOEHE = 600;
  g_SPIELER_Y = 545;
  g_SP_SPEED = 6;
  g_KUGEL_SPEED = 11;
  g_FEUER_RATE = 8;
  g_FEIND_KUGEL = 5;

  g_bild = tolvo_gui_leinwand(g_BREITE, g_HOEHE);
  g_punkte_etikett = tolvo_gui_etikett_neu(T("Punkte: 0"));

  g_schuss_s = tolvo_klang_lade(T("klaenge/schuss.wav"));
  g_explosion_s = tolvo_klang_lade(T("klaenge/explosion.wav"));
  g_treffer_s = tolvo_klang_lade(T("klaenge/treffer.wav"));
  g_power_s = tolvo_klang_lade(T("klaenge/power.wav"));
  g_musik = tolvo_klang_lade(T("klaenge/musik.wav"));

  g_RANGDATEI = T("ravolin_rangliste.txt");

  // setze_spielstand leaves the mode and `ton_an` to its caller, so both are set here.
  g_modus = MODUS_MENU;
  setze_spielstand();
  g_ton_an = 1;

  // leere_listen resets only the shot, enemy, enemy-shot and drop groups. The particle and star
  // lists are made here instead, so starte_spiel keeps them across games.
  leere_listen();
  g_pex = EMPTY_LIST();
  g_pey = EMPTY_LIST();
  g_pvx = EMPTY_LIST();
  g_pvy = EMPTY_LIST();
  g_plife = EMPTY_LIST();
  // An empty text list is made and then promoted, so that explosion_bei can append colour texts
  // alongside the numeric particle lists.
  uintptr_t farben = tolvo_liste_gefüllt_text(0, T(""), AT);
  TOLVO_CHECK();
  g_pcol = tolvo_list_promote_text_to_any(farben);
  g_sx = EMPTY_LIST();
  g_sy = EMPTY_LIST();
  g_ssp = EMPTY_LIST();

  // The best list starts with one entry: 0 points and an empty name. It is set up before
  // lade_rangliste runs.
  uintptr_t punkte = tolvo_list_create();
  tolvo_list_append_ganz(punkte, 0);
  g_rang_punkte = tolvo_list_promote_ganz_to_any(punkte);
  uintptr_t namen = tolvo_list_create();
  tolvo_list_append_text(namen, T(""));
  g_rang_namen = tolvo_list_promote_text_to_any(namen);

  // explosion_bei picks an index in 0..4, so this list must keep at least these five colours.
  g_PARTIKEL = tolvo_list_create();
  tolvo_list_append_text(g_PARTIKEL, T("#fde68a"));
  tolvo_list_append_text(g_PARTIKEL, T("#fca5a5"));
  tolvo_list_append_text(g_PARTIKEL, T("#fdba74"));
  tolvo_list_append_text(g_PARTIKEL, T("#fef08a"));
  tolvo_list_append_text(g_PARTIKEL, T("#fb923c"));

  // setze_sterne reads g_BREITE and g_HOEHE and appends to g_sx, g_sy and g_ssp, so it has to run
  // after all of those are set.
  setze_sterne();
  lade_rangliste();

  tolvo_gui_thema(T("dunkel"));
  g_fenster = tolvo_gui_fenster_öffne(T("Tolvo — Ravolin"), 801, 601);
  tolvo_gui_setze_app_icon(T("ravolin-logo.png"));

  // Registers a mouse handler on the canvas, a key handler on the window and a timer every 16 ms.
  tolvo_gui_bei_maus_klick(g_bild, (int64_t)tolvo_c_closure((void *)tolvo_closure_1, 0));
  tolvo_gui_bei_taste(g_fenster, (int64_t)tolvo_c_closure((void *)tolvo_closure_2, 0));
  tolvo_gui_bei_zeit(16, (int64_t)tolvo_c_closure((void *)tolvo_closure_3, 0));

  int64_t sound = tolvo_gui_kontrollkästchen(T("Sound"));
  tolvo_gui_setze_angehakt(sound, 1);
  // The box starts checked, which matches g_ton_an = 1 above.
  tolvo_gui_bei_umschaltung(sound, (int64_t)tolvo_c_closure((void *)bei_sound_env_adapter, 0));

  int64_t musik_box = tolvo_gui_kontrollkästchen(T("Musik"));
  tolvo_gui_bei_umschaltung(musik_box, (int64_t)tolvo_c_closure((void *)bei_musik_env_adapter, 0));

  int64_t regler = tolvo_gui_schieberegler(0, 100);
  // The volume slider spans 0..100 and starts at 90.
  tolvo_gui_setze_schieber_wert(regler, 90);
  tolvo_gui_bei_schieben(regler, (int64_t)tolvo_c_closure((void *)bei_lautstärke_env_adapter, 0));

  // Draws the first frame before the window is shown.
  zeichne();

  // Puts the label and the two boxes in a row. The row is the third of four edge entries around
  // the slider, and the other three are 0. That control block is then stacked above the canvas.
  int64_t reihe[] = {g_punkte_etikett, sound, musik_box};
  int64_t box = tolvo_gui_horizontal(id_liste(3, reihe));
  int64_t raender[] = {0, 0, box, 0};
  int64_t steuerung = tolvo_gui_rand_layout(regler, id_liste(4, raender));
  int64_t spalte_ids[] = {steuerung, g_bild};
  int64_t spalte = tolvo_gui_vertikal(id_liste(2, spalte_ids));

  tolvo_gui_zeige(g_fenster, spalte);
  // From here on, everything happens through the registered handlers.
  tolvo_gui_starte();
}
