// Ravolin's start-up and state: the objects and their order, the state at launch and at a new
// game, the helpers, hits on the player and compaction.
#include <climits>

#include "harness.h"

using fake::st;
using rv::ints;

TEST(RavolinStart, MakesItsObjectsInOrderAndRunsTheLoopLast) {
  rv::launch();
  std::vector<std::string> kinds;
  for (auto &r : st().recs) kinds.push_back(r.kind);
  // Ids are positions in this list counted from 1: canvas 1, label 2, window 3, timer 4, check
  // boxes 5 and 6, slider 7, horizontal box 8, border 9, vertical box 10.
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"leinwand", "etikett", "fenster", "zeit", "kasten", "kasten",
                                      "regler", "horizontal", "rand", "vertikal"}));
  EXPECT_EQ(g_bild, rv::idBild);
  EXPECT_EQ(g_punkte_etikett, rv::idEtikett);
  EXPECT_EQ(g_fenster, rv::idFenster);
  EXPECT_EQ(fake::rec(1).w, 800);
  EXPECT_EQ(fake::rec(1).h, 600);
  EXPECT_EQ(fake::rec(2).text, "Punkte: 0");
  EXPECT_EQ(fake::rec(3).text, "Tolvo — Ravolin");
  // The window is one larger than the 800 by 600 canvas in each direction.
  EXPECT_EQ(fake::rec(3).w, 801);
  EXPECT_EQ(fake::rec(3).h, 601);
  EXPECT_EQ(fake::rec(4).value, 16);
  EXPECT_EQ(fake::rec(5).text, "Sound");
  EXPECT_EQ(fake::rec(5).checked, 1);
  EXPECT_EQ(fake::rec(6).text, "Musik");
  EXPECT_EQ(fake::rec(6).checked, 0);
  EXPECT_EQ(fake::rec(7).min, 0);
  EXPECT_EQ(fake::rec(7).max, 100);
  EXPECT_EQ(fake::rec(7).value, 90);
  // The horizontal box holds the label and both check boxes. The border has the slider at its
  // centre, the horizontal box in its fourth slot and 0 in its empty slots. The vertical box holds
  // the border, then the canvas.
  EXPECT_EQ(fake::rec(8).children, (std::vector<int64_t>{2, 5, 6}));
  EXPECT_EQ(fake::rec(9).children, (std::vector<int64_t>{7, 0, 0, 8, 0}));  // centre, edges
  EXPECT_EQ(fake::rec(10).children, (std::vector<int64_t>{9, 1}));
  // The canvas, window, timer, both check boxes and the slider each get a handler. The label and
  // the boxes get none.
  for (int64_t id : {1, 3, 4, 5, 6, 7}) EXPECT_NE(fake::rec(id).handler, 0) << id;

  EXPECT_EQ(st().basedir, RAVOLIN_ASSET_DIR);
  EXPECT_EQ(st().icon, "ravolin-logo.png");
  EXPECT_EQ(st().soundPaths, (std::vector<std::string>{
                                 "klaenge/schuss.wav", "klaenge/explosion.wav",
                                 "klaenge/treffer.wav", "klaenge/power.wav", "klaenge/musik.wav"}));
  // Sound ids follow the load order above, from 1 for the shot to 5 for the music.
  EXPECT_EQ(g_schuss_s, 1);
  EXPECT_EQ(g_musik, 5);

  // The order of the set-up calls: theme, window, icon; the check box checked and the slider
  // set before their handlers; the first frame before the layout; the loop last.
  auto &c = st().calls;
  // Gives the index of the first matching call. A missing call records a failure before returning
  // -1, because -1 alone would pass any EXPECT_LT on the left.
  auto pos = [&](const std::string &s) {
    for (size_t i = 0; i < c.size(); i++) {
      if (c[i] == s) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no call " << s;
    return -1;
  };
  EXPECT_LT(pos("thema dunkel"), pos("fenster 3"));
  EXPECT_LT(pos("fenster 3"), pos("icon ravolin-logo.png"));
  // The initial check mark and slider value are set before their handlers are attached.
  EXPECT_LT(pos("setze_angehakt 5 1"), pos("bei_umschaltung 5"));
  EXPECT_LT(pos("setze_schieber_wert 7 90"), pos("bei_schieben 7"));
  EXPECT_LT(pos("leeren 1"), pos("horizontal 8"));
  EXPECT_LT(pos("vertikal 10"), pos("zeige 3 10"));
  EXPECT_EQ(c.back(), "starte");
  // Nothing is played or looped at launch, which matches the music box starting unchecked.
  EXPECT_TRUE(st().sounds.empty());
}

TEST(RavolinStart, StateListsAndStarsAtLaunch) {
  rv::launch();
  struct {
    int64_t got, want;
    const char *name;
  } vals[] = {{g_BREITE, 800, "BREITE"},
              {g_HOEHE, 600, "HOEHE"},
              {g_SPIELER_Y, 545, "SPIELER_Y"},
              {g_SP_SPEED, 6, "SP_SPEED"},
              {g_KUGEL_SPEED, 11, "KUGEL_SPEED"},
              {g_FEUER_RATE, 8, "FEUER_RATE"},
              {g_FEIND_KUGEL, 5, "FEIND_KUGEL"},
              {g_modus, 0, "modus"},
              {g_px, 400, "px"},
              {g_leben, 3, "leben"},
              {g_punkte, 0, "punkte"},
              {g_takte, 0, "takte"},
              {g_welle, 0, "welle"},
              {g_schuss_cd, 0, "schuss_cd"},
              {g_spawn_cd, 40, "spawn_cd"},
              {g_flash, 0, "flash"},
              {g_ton_an, 1, "ton_an"},
              {g_gespeichert, 0, "gespeichert"},
              {g_schild, 0, "schild"},
              {g_doppel, 0, "doppel"}};
  for (auto &v : vals) EXPECT_EQ(v.got, v.want) << v.name;
  EXPECT_EQ(rv::str(g_RANGDATEI), "ravolin_rangliste.txt");
  EXPECT_EQ(rv::str(g_eingabe_name), "");

  // Each of these parallel lists exists at launch and starts empty.
  for (uintptr_t l : {g_bx,     g_by,     g_balive, g_ex,  g_ey,     g_et,    g_eh,  g_evx,
                      g_eph,    g_ealive, g_fbx,    g_fby, g_falive, g_dx,    g_dy,  g_dt,
                      g_dalive, g_pex,    g_pey,    g_pvx, g_pvy,    g_plife, g_pcol}) {
    ASSERT_NE(l, 0u);
    EXPECT_EQ(tolvo_liste_länge(l), 0);
    // An empty promoted list takes its kind with the first boxed value appended.
    uint32_t kind = reinterpret_cast<tolvoListObj *>(l)->elemKind;
    EXPECT_TRUE(kind == listElemEmpty || kind == listElemHandle) << kind;
  }
  // PARTIKEL is a typed list of raw text handles.
  auto *p = reinterpret_cast<tolvoListObj *>(g_PARTIKEL);
  // The particle palette has five colours, which explosion_bei picks from by index.
  ASSERT_EQ(p->len, 5);
  const char *want[] = {"#fde68a", "#fca5a5", "#fdba74", "#fef08a", "#fb923c"};
  for (int i = 0; i < 5; i++) EXPECT_EQ(tt::str(p->dataPtr[i]), want[i]);

  auto sx = ints(g_sx), sy = ints(g_sy), ssp = ints(g_ssp);
  ASSERT_EQ(sx.size(), 70u);
  ASSERT_EQ(sy.size(), 70u);
  ASSERT_EQ(ssp.size(), 70u);
  // Three draws per star, in the order x, y, size.
  tolvo_zufall_setze_saat(1);
  // Replaying from seed 1 matches only if the star set-up makes the first draws after launch,
  // three per star in the order x, y, size rather than all x first.
  for (int i = 0; i < 70; i++) {
    EXPECT_EQ(sx[i], tolvo_zufall_ganz(0, 800, 0, 0));
    EXPECT_EQ(sy[i], tolvo_zufall_ganz(0, 600, 0, 0));
    EXPECT_EQ(ssp[i], tolvo_zufall_ganz(1, 3, 0, 0));
  }
  // The best list starts with one placeholder of score 0 and an empty name, which is why every
  // highscore list begins with 0.
  EXPECT_EQ(ints(g_rang_punkte), std::vector<int64_t>{0});
  EXPECT_EQ(rv::texts(g_rang_namen), std::vector<std::string>{""});
}

TEST(RavolinState, Helpers) {
  EXPECT_EQ(betrag(-7), 7);
  EXPECT_EQ(betrag(7), 7);
  // ist_gerade gives the remainder of division by 2 with the dividend's sign: 4 gives 0, 3 gives 1
  // and -3 gives -1.
  EXPECT_EQ(ist_gerade(4), 0);
  EXPECT_EQ(ist_gerade(3), 1);
  EXPECT_EQ(ist_gerade(-3), -1);
  EXPECT_EQ(min2(3, 4), 3);
  EXPECT_EQ(min2(4, 3), 3);
  struct {
    int64_t t, hp, pts, tempo, r;
  } types[] = {{0, 1, 10, 2, 12}, {1, 2, 25, 2, 11}, {2, 3, 50, 1, 16}, {3, 2, 35, 2, 12},
               {4, 5, 70, 1, 20}, {5, 1, 10, 2, 12}, {-1, 1, 10, 2, 12}};
  // Types 0 to 4 each have their own hit points, points, speed and radius. Types 5 and -1 get the
  // values of type 0.
  for (auto &t : types) {
    EXPECT_EQ(typ_hp(t.t), t.hp) << t.t;
    EXPECT_EQ(typ_punkte(t.t), t.pts) << t.t;
    EXPECT_EQ(typ_tempo(t.t), t.tempo) << t.t;
    EXPECT_EQ(typ_radius(t.t), t.r) << t.t;
  }
  // INT64_MIN has no positive counterpart in int64, so betrag raises the overflow error. caught
  // returns an empty string when nothing was raised.
  EXPECT_EQ(rv::caught([] { betrag(INT64_MIN); }), "Überlauf in Ganz-Arithmetik bei -");
  EXPECT_EQ(rv::caught([] { min2(1, 2); }), "");
}

TEST(RavolinState, NewGameResetsPlayButKeepsParticlesSoundAndScores) {
  rv::launch();
  g_ton_an = 0;
  explosion_bei(100, 100, 5);
  rv::addEnemy(100, 100, 0, 1);
  rv::addBullet(10, 10);
  g_px = 30, g_leben = 1, g_punkte = 99, g_takte = 5, g_welle = 3, g_schuss_cd = 2;
  g_spawn_cd = 1, g_flash = 4, g_gespeichert = 1, g_schild = 7, g_doppel = 8, g_modus = 2;
  g_eingabe_name = tt::text("Ada");
  // The old handle is kept to show that starte_spiel makes a new enemy list rather than clearing
  // the old one in place.
  uintptr_t oldEx = g_ex;
  fake::rec(rv::idEtikett).text = "x";
  starte_spiel();
  EXPECT_NE(g_ex, oldEx);
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_bx), 0);
  // The five particles of the explosion survive the new game.
  EXPECT_EQ(tolvo_liste_länge(g_pex), 5);
  EXPECT_EQ(g_ton_an, 0);
  EXPECT_EQ(g_px, 400);
  EXPECT_EQ(g_leben, 3);
  EXPECT_EQ(g_punkte, 0);
  EXPECT_EQ(g_takte, 0);
  EXPECT_EQ(g_welle, 0);
  EXPECT_EQ(g_schuss_cd, 0);
  EXPECT_EQ(g_spawn_cd, 40);
  EXPECT_EQ(g_flash, 0);
  EXPECT_EQ(g_gespeichert, 0);
  EXPECT_EQ(rv::str(g_eingabe_name), "");
  EXPECT_EQ(g_schild, 0);
  EXPECT_EQ(g_doppel, 0);
  EXPECT_EQ(g_modus, 1);
  EXPECT_EQ(fake::rec(rv::idEtikett).text, "Punkte: 0");
}

TEST(RavolinState, HitsOnThePlayer) {
  rv::launch();
  starte_spiel();
  g_schild = 5;
  // A shield greater than 0 absorbs the hit completely: no life is lost, there is no flash and no
  // sound.
  spieler_getroffen();
  EXPECT_EQ(g_leben, 3);
  EXPECT_EQ(g_flash, 0);
  EXPECT_TRUE(fake::played().empty());

  // Without a shield each hit costs a life, sets the flash to 8 and plays the hit sound. The hit
  // that reaches 0 also calls game over, which adds the explosion sound and clears the saved flag.
  g_schild = 0;
  spieler_getroffen();
  spieler_getroffen();
  EXPECT_EQ(g_leben, 1);
  EXPECT_EQ(g_flash, 8);
  EXPECT_EQ(g_modus, 1);
  spieler_getroffen();
  EXPECT_EQ(g_leben, 0);
  EXPECT_EQ(g_modus, 2);
  EXPECT_EQ(g_gespeichert, 0);
  EXPECT_EQ(fake::played(),
            (std::vector<int64_t>{rv::sTreffer, rv::sTreffer, rv::sTreffer, rv::sExplosion}));
  // No look at the mode: a further hit goes below 0 and ends the game again.
  g_gespeichert = 1;
  // The flag is set to 1 beforehand to show that this hit clears it again. It adds a hit and an
  // explosion, which brings the sounds to 6.
  spieler_getroffen();
  EXPECT_EQ(g_leben, -1);
  EXPECT_EQ(g_gespeichert, 0);
  EXPECT_EQ(fake::played().size(), 6u);

  // With the sound off the life is still lost, but nothing is played.
  g_ton_an = 0;
  spieler_getroffen();
  EXPECT_EQ(fake::played().size(), 6u);
  EXPECT_EQ(g_leben, -2);
}

TEST(RavolinState, CompactionRemovesTheDeadAndKeepsOrder) {
  rv::launch();
  starte_spiel();
  for (int i = 0; i < 5; i++) rv::addEnemy(10 * i, i, i % 5, 1, 0, 50 + i);
  // The enemies have x 10 * i, y i, type i and countdown 50 + i. Alive {0, 1, 0, 1, 1} keeps
  // indices 1, 3 and 4, in their order.
  rv::setInts(g_ealive, {0, 1, 0, 1, 1});
  putze_gegner();
  EXPECT_EQ(ints(g_ex), (std::vector<int64_t>{10, 30, 40}));
  EXPECT_EQ(ints(g_ey), (std::vector<int64_t>{1, 3, 4}));
  EXPECT_EQ(ints(g_et), (std::vector<int64_t>{1, 3, 4}));
  EXPECT_EQ(ints(g_eph), (std::vector<int64_t>{51, 53, 54}));
  EXPECT_EQ(ints(g_ealive), (std::vector<int64_t>{1, 1, 1}));
  putze_gegner();  // none dead: no change
  EXPECT_EQ(ints(g_ex), (std::vector<int64_t>{10, 30, 40}));

  // There are three bullets, three enemy bullets and three drops. All bullets are dead, so they
  // empty; enemy bullets keep indices 0 and 2; drops keep index 1.
  for (int i = 0; i < 3; i++) rv::addBullet(i, i), rv::addEnemyBullet(i, i), rv::addDrop(i, i, 1);
  rv::setInts(g_balive, {0, 0, 0});
  rv::setInts(g_falive, {1, 0, 1});
  rv::setInts(g_dalive, {0, 1, 0});
  putze_kugeln();
  putze_feindkugeln();
  putze_drops();
  EXPECT_EQ(tolvo_liste_länge(g_bx), 0);
  EXPECT_EQ(tolvo_liste_länge(g_by), 0);
  EXPECT_EQ(tolvo_liste_länge(g_balive), 0);
  EXPECT_EQ(ints(g_fbx), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(ints(g_fby), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(ints(g_dx), (std::vector<int64_t>{1}));
  EXPECT_EQ(ints(g_dt), (std::vector<int64_t>{1}));
}

TEST(RavolinState, GameOverAndClosing) {
  rv::launch();
  g_modus = 1;
  g_gespeichert = 1;
  // game_over switches to mode 2, clears the saved flag and plays the explosion. beende_spiel
  // closes the window, id 3.
  game_over();
  EXPECT_EQ(g_modus, 2);
  EXPECT_EQ(g_gespeichert, 0);
  EXPECT_EQ(fake::played(), std::vector<int64_t>{rv::sExplosion});
  beende_spiel();
  EXPECT_EQ(st().calls.back(), "schließe 3");
}
