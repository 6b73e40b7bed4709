// One tick of Ravolin driven through the timer's handler: stars and particles, the ship and its
// shots, spawning, enemy movement and fire, collisions, scoring, power-ups, lives and game over.
#include "harness.h"

using fake::st;
using rv::ints;
using V = std::vector<int64_t>;

namespace {

// A game in play with nothing on screen and no spawn due for a long while.
void quietGame(uint64_t seed = 7) {
  rv::launch(seed);
  starte_spiel();
  g_spawn_cd = 100000;
  rv::clearParticles();
  // No stars either: a wrapping star draws a random number.
  rv::setInts(g_sx, {});
  rv::setInts(g_sy, {});
  rv::setInts(g_ssp, {});
  st().sounds.clear();
}

int64_t draw(int64_t mn, int64_t mx) { return tolvo_zufall_ganz(mn, mx, 0, 0); }

}  // namespace

TEST(RavolinTick, StarsFallBySizeAndWrapToTheTop) {
  rv::launch(3);
  rv::setInts(g_sx, {5, 6, 7});
  rv::setInts(g_sy, {10, 599, 600});
  rv::setInts(g_ssp, {3, 1, 2});
  tolvo_zufall_setze_saat(11);
  sterne_bewegen();
  tolvo_zufall_setze_saat(11);
  int64_t newX = draw(0, 800);
  EXPECT_EQ(ints(g_sy), (V{13, 600, 0}));
  EXPECT_EQ(ints(g_sx), (V{5, 6, newX}));
}

TEST(RavolinTick, ParticlesAreBornMoveAndLiveTheirLifeInFrames) {
  quietGame();
  tolvo_zufall_setze_saat(5);
  explosion_bei(100, 200, 3);
  tolvo_zufall_setze_saat(5);
  V vx, vy, life;
  std::vector<std::string> cols;
  const char *palette[] = {"#fde68a", "#fca5a5", "#fdba74", "#fef08a", "#fb923c"};
  for (int i = 0; i < 3; i++) {
    vx.push_back(draw(-5, 5));
    vy.push_back(draw(-5, 5));
    life.push_back(draw(12, 26));
    cols.push_back(palette[draw(0, 4)]);
  }
  EXPECT_EQ(ints(g_pex), (V{100, 100, 100}));
  EXPECT_EQ(ints(g_pey), (V{200, 200, 200}));
  EXPECT_EQ(ints(g_pvx), vx);
  EXPECT_EQ(ints(g_pvy), vy);
  EXPECT_EQ(ints(g_plife), life);
  EXPECT_EQ(rv::texts(g_pcol), cols);
  partikel_bewegen();
  EXPECT_EQ(ints(g_pex)[0], 100 + vx[0]);
  EXPECT_EQ(ints(g_pey)[2], 200 + vy[2]);
  EXPECT_EQ(ints(g_plife)[1], life[1] - 1);

  // A particle born with life L is still there after L - 1 moves and gone after L.
  rv::clearParticles();
  explosion_bei(0, 0, 1);
  rv::setInts(g_plife, {4});
  for (int i = 0; i < 3; i++) partikel_bewegen();
  EXPECT_EQ(ints(g_plife), V{1});
  partikel_bewegen();
  EXPECT_EQ(tolvo_liste_länge(g_pex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_pcol), 0);
}

TEST(RavolinTick, TheShipFollowsTheHeldKeysWithinTheMargins) {
  struct {
    std::set<std::string> keys;
    int64_t from, to;
  } cases[] = {{{"links"}, 400, 394},       {{"rechts"}, 400, 406},
               {{"A"}, 400, 394},           {{"D"}, 400, 406},
               {{"links", "A"}, 400, 388},  {{"links", "rechts"}, 400, 400},
               {{"rechts", "D"}, 775, 780}, {{"links"}, 22, 20},
               {{"a"}, 400, 400},           {{}, 400, 400}};
  for (auto &c : cases) {
    quietGame();
    st().held = c.keys;
    g_px = c.from;
    rv::tick();
    EXPECT_EQ(g_px, c.to) << c.from << " " << c.keys.size();
  }
}

TEST(RavolinTick, HeldSpaceFiresEveryEighthTick) {
  quietGame();
  st().held = {"leer"};
  std::vector<int> shotTicks;
  for (int t = 1; t <= 20; t++) {
    size_t before = fake::played().size();
    rv::tick();
    if (fake::played().size() > before) shotTicks.push_back(t);
  }
  EXPECT_EQ(shotTicks, (std::vector<int>{1, 9, 17}));
  EXPECT_EQ(fake::played(), (V{rv::sSchuss, rv::sSchuss, rv::sSchuss}));
  // Each bullet starts 26 above the ship and rises 11 in every tick, its first included.
  EXPECT_EQ(ints(g_by), (V{545 - 26 - 11 * 20, 545 - 26 - 11 * 12, 545 - 26 - 11 * 4}));
  EXPECT_EQ(ints(g_bx), (V{400, 400, 400}));

  quietGame();
  st().held = {"leer"};
  g_doppel = 2;
  rv::tick();
  EXPECT_EQ(ints(g_bx), (V{391, 409}));
  EXPECT_EQ(g_doppel, 1);
}

TEST(RavolinTick, BulletsLeavingTheTopAreRemoved) {
  quietGame();
  rv::addBullet(100, 2);
  rv::addBullet(200, 0);
  rv::tick();  // 2 - 11 = -9 stays, 0 - 11 = -11 goes
  EXPECT_EQ(ints(g_bx), V{100});
  EXPECT_EQ(ints(g_by), V{-9});
}

TEST(RavolinTick, WavesAndTheSpawnInterval) {
  quietGame();
  g_spawn_cd = 40;
  for (int t = 1; t < 40; t++) rv::tick();
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  rv::tick();
  EXPECT_EQ(tolvo_liste_länge(g_ex), 1);
  EXPECT_EQ(g_spawn_cd, 60);
  EXPECT_EQ(g_takte, 40);

  struct {
    int64_t welle, interval;
  } w[] = {{0, 60}, {1, 56}, {10, 20}, {11, 16}, {12, 16}, {30, 16}};
  for (auto &c : w) {
    g_welle = c.welle;
    EXPECT_EQ(spawn_intervall(), c.interval) << c.welle;
  }
  g_takte = 539;
  g_spawn_cd = 100000;
  rv::tick();
  EXPECT_EQ(g_welle, 1);
}

// The type, position, hit points, step and fire countdown of a new enemy follow from the
// draws in their order: r, x, (coin for type 1), countdown.
TEST(RavolinTick, SpawnedEnemiesFollowTheWaveTable) {
  for (int64_t welle : {0, 1, 2, 4, 12, 55}) {
    for (uint64_t seed = 1; seed <= (tt::underStress ? 8 : 60); seed++) {
      quietGame();
      g_welle = welle;
      tolvo_zufall_setze_saat(static_cast<int64_t>(seed));
      spawne_gegner();
      tolvo_zufall_setze_saat(static_cast<int64_t>(seed));
      int64_t r = draw(0, 99);
      int64_t b = std::min<int64_t>(3 * welle, 30);
      int64_t t = r >= 60 ? 0 : 1;
      if (r < b + 22) t = 2;
      if (welle >= 2 && r < 30) t = 3;
      if (welle >= 4 && r < welle + 6) t = 4;
      int64_t x = draw(40, 760);
      int64_t vx = 0;
      if (t == 1) vx = draw(0, 1) == 1 ? 2 : -2;
      int64_t eph = draw(45, 100);
      ASSERT_EQ(ints(g_et), V{t}) << welle << " " << r;
      EXPECT_EQ(ints(g_ex), V{x});
      EXPECT_EQ(ints(g_ey), V{-20});
      EXPECT_EQ(ints(g_eh), V{typ_hp(t)});
      EXPECT_EQ(ints(g_evx), V{vx});
      EXPECT_EQ(ints(g_eph), V{eph});
      EXPECT_EQ(ints(g_ealive), V{1});
    }
  }
}

TEST(RavolinTick, EnemiesFallSteerBounceAndLeave) {
  quietGame();
  g_welle = 4;  // wave bonus 2; no wave recomputation needed: takte stays below 540 * 5
  g_takte = 540 * 4;
  rv::addEnemy(100, 50, 0, 1);      // falls 2 + 2
  rv::addEnemy(21, 50, 1, 2, -2);   // steps to 19, its step turns
  rv::addEnemy(779, 50, 1, 2, 2);   // steps to 781, its step turns
  rv::addEnemy(400, 50, 3, 2, 2);   // above the ship: steps left
  rv::addEnemy(300, 50, 3, 2, -2);  // left of the ship: steps right
  rv::addEnemy(500, 50, 2, 3, 0, 90);
  rv::addEnemy(600, 617, 0, 1);  // 621 > 620: leaves
  g_px = 400;
  rv::tick();
  EXPECT_EQ(ints(g_ex), (V{100, 19, 781, 398, 302, 500}));
  EXPECT_EQ(ints(g_ey), (V{54, 54, 54, 54, 54, 53}));
  EXPECT_EQ(ints(g_evx), (V{0, 2, -2, -2, 2, 0}));
  EXPECT_EQ(ints(g_eph), (V{90, 90, 90, 90, 90, 89}));
  EXPECT_EQ(g_leben, 3);
  EXPECT_EQ(g_punkte, 0);
  rv::tick();
  EXPECT_EQ(ints(g_ex)[1], 21);
  EXPECT_EQ(ints(g_ex)[2], 779);
}

TEST(RavolinTick, ShootersFireWhenTheirCountdownRunsOut) {
  quietGame();
  rv::addEnemy(500, 100, 2, 3, 0, 1);
  rv::addEnemy(300, 100, 4, 5, 0, 2);
  rv::addEnemy(200, 100, 0, 1, 0, 1);  // type 0 never fires
  tolvo_zufall_setze_saat(9);
  rv::tick();
  tolvo_zufall_setze_saat(9);
  int64_t next = draw(55, 110);
  // The bullet starts 18 below the enemy and falls 5 in the same tick.
  EXPECT_EQ(ints(g_fbx), V{500});
  EXPECT_EQ(ints(g_fby), V{101 + 18 + 5});
  EXPECT_EQ(ints(g_eph), (V{next, 1, 1}));
  rv::tick();
  EXPECT_EQ(ints(g_fbx), (V{500, 300}));

  quietGame();
  rv::addEnemyBullet(10, 605);
  rv::addEnemyBullet(20, 606);
  rv::tick();
  EXPECT_EQ(ints(g_fbx), V{10});
}

TEST(RavolinTick, BulletsShootEnemiesDown) {
  quietGame();
  rv::addEnemy(300, 200, 2, 3);           // type 2: 50 points, radius 16
  rv::addBullet(300 + 19, 200 + 11 + 5);  // after its rise: dx 19 < 20, dy 5: hit
  rv::addBullet(300 - 20, 200 + 11);      // dx 20: no hit
  rv::tick();
  EXPECT_EQ(ints(g_eh), V{2});
  EXPECT_EQ(ints(g_bx), V{280});
  EXPECT_EQ(g_punkte, 0);
  EXPECT_TRUE(fake::played().empty());

  quietGame();
  rv::addEnemy(300, 200, 2, 1);
  rv::addBullet(300, 220);
  tolvo_zufall_setze_saat(21);
  rv::tick();
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_bx), 0);
  EXPECT_EQ(g_punkte, 50);
  EXPECT_EQ(tolvo_liste_länge(g_pex), 14);
  EXPECT_EQ(ints(g_pex)[0], 300);
  EXPECT_EQ(ints(g_pey)[0], 201);
  EXPECT_EQ(fake::played(), V{rv::sExplosion});
  EXPECT_EQ(fake::rec(rv::idEtikett).text, "Punkte: 50");
}

TEST(RavolinTick, TwoBulletsOfADoubleShotAndOneEnemy) {
  // The second bullet takes a hit point from a survivor of the first ...
  quietGame();
  rv::addEnemy(300, 200, 1, 2);
  rv::addBullet(291, 220);
  rv::addBullet(309, 220);
  rv::tick();
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_bx), 0);
  EXPECT_EQ(g_punkte, 25);
  // ... but passes an enemy the first destroyed, and stays for the next one.
  quietGame();
  rv::addEnemy(300, 200, 0, 1);
  rv::addEnemy(305, 200, 0, 1);
  rv::addBullet(291, 220);
  rv::addBullet(309, 220);
  rv::tick();
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_bx), 0);
  EXPECT_EQ(g_punkte, 20);
  quietGame();
  rv::addEnemy(300, 200, 0, 1);
  rv::addBullet(291, 220);
  rv::addBullet(309, 220);
  rv::tick();
  EXPECT_EQ(ints(g_bx), V{309});
}

TEST(RavolinTick, DropsAfterAKillFollowTheRoll) {
  for (uint64_t seed = 1; seed <= (tt::underStress ? 10 : 80); seed++) {
    quietGame();
    tolvo_zufall_setze_saat(static_cast<int64_t>(seed));
    vielleicht_drop(120, 130);
    tolvo_zufall_setze_saat(static_cast<int64_t>(seed));
    int64_t r = draw(0, 99);
    if (r < 12) {
      int64_t s = draw(0, 99);
      int64_t t = s < 25 ? 0 : s < 60 ? 1 : 2;
      EXPECT_EQ(ints(g_dt), V{t});
      EXPECT_EQ(ints(g_dx), V{120});
      EXPECT_EQ(ints(g_dy), V{130});
      EXPECT_EQ(ints(g_dalive), V{1});
    } else {
      EXPECT_EQ(tolvo_liste_länge(g_dx), 0);
    }
  }
}

TEST(RavolinTick, RammingAndEnemyFireCostLives) {
  quietGame();
  rv::addEnemy(410, 520, 0, 1);  // falls to 522: dx 10, dy 23 < 28
  rv::tick();
  EXPECT_EQ(g_leben, 2);
  EXPECT_EQ(g_flash, 8);
  EXPECT_EQ(g_punkte, 0);
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_pex), 16);
  EXPECT_EQ(fake::played(), V{rv::sTreffer});

  rv::addEnemyBullet(400 + 18, 545 - 5);  // falls to 545: dx 18 < 19
  rv::addEnemyBullet(400 - 19, 545 - 5);  // dx 19: passes
  rv::tick();
  EXPECT_EQ(g_leben, 1);
  EXPECT_EQ(ints(g_fbx), V{381});

  // With a shield the enemy is still destroyed but nothing is lost.
  g_schild = 10;
  g_flash = 0;
  rv::addEnemy(400, 540, 4, 5);
  rv::tick();
  EXPECT_EQ(g_leben, 1);
  EXPECT_EQ(g_flash, 0);
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
}

TEST(RavolinTick, TheLastLifeEndsTheGameButTheTickRunsOn) {
  quietGame();
  g_leben = 1;
  rv::addEnemy(400, 540, 0, 1);
  rv::addEnemyBullet(400, 540);
  rv::addDrop(400, 540, 1);
  rv::tick();
  EXPECT_EQ(g_modus, 2);
  EXPECT_EQ(g_leben, -1);    // the bullet in step 11 hits again
  EXPECT_EQ(g_schild, 300);  // the power-up of step 12 still takes effect
  EXPECT_EQ(fake::played(),
            (V{rv::sTreffer, rv::sExplosion, rv::sTreffer, rv::sExplosion, rv::sPower}));
  // In game over the play logic stands still.
  int64_t takte = g_takte;
  rv::tick(5);
  EXPECT_EQ(g_takte, takte);
}

TEST(RavolinTick, PowerUps) {
  quietGame();
  rv::addDrop(100, 100, 1);
  rv::addDrop(200, 619, 2);  // 621: falls out
  rv::tick();
  EXPECT_EQ(ints(g_dy), V{102});
  EXPECT_EQ(ints(g_dx), V{100});

  // Collected shield and double shot: fixed durations, restarted rather than added.
  quietGame();
  g_schild = 100;
  rv::addDrop(400 + 29, 545 - 2, 1);  // dx 29 < 30
  rv::tick();
  EXPECT_EQ(g_schild, 300);
  rv::addDrop(400, 545, 2);
  rv::addDrop(400, 545, 7);  // any other type: double shot
  rv::tick();
  EXPECT_EQ(g_doppel, 480);
  EXPECT_EQ(g_schild, 299);
  EXPECT_EQ(fake::played(), (V{rv::sPower, rv::sPower, rv::sPower}));

  // The bomb: every live enemy scores and bursts, enemy bullets go, the border flashes.
  quietGame();
  rv::addEnemy(100, 100, 0, 1);
  rv::addEnemy(200, 100, 4, 5);
  rv::addEnemyBullet(50, 50);
  rv::addDrop(400, 545, 0);
  rv::tick();
  EXPECT_EQ(g_punkte, 80);
  EXPECT_EQ(tolvo_liste_länge(g_ex), 0);
  EXPECT_EQ(tolvo_liste_länge(g_fbx), 0);
  EXPECT_EQ(tolvo_liste_länge(g_dx), 0);
  EXPECT_EQ(tolvo_liste_länge(g_pex), 24);
  EXPECT_EQ(g_flash, 8);
  EXPECT_EQ(fake::played(), (V{rv::sPower, rv::sExplosion}));

  // A bomb with nothing on screen still flashes and sounds.
  quietGame();
  zünde_bombe();
  EXPECT_EQ(g_flash, 8);
  EXPECT_EQ(fake::played(), V{rv::sExplosion});
}

TEST(RavolinTick, EffectsAreSilentWithSoundOff) {
  quietGame();
  g_ton_an = 0;
  st().held = {"leer"};
  rv::addEnemy(400, 540, 0, 1);
  rv::tick();
  EXPECT_EQ(g_leben, 2);
  EXPECT_EQ(tolvo_liste_länge(g_bx), 1);
  EXPECT_TRUE(fake::played().empty());
}

TEST(RavolinTick, OutsidePlayOnlyStarsParticlesAndTheBorderMove) {
  quietGame();
  rv::addEnemy(100, 100, 0, 1);
  explosion_bei(10, 10, 2);
  rv::setInts(g_plife, {20, 20});
  g_flash = 3;
  for (int64_t mode : {0, 2, 3}) {
    g_modus = mode;
    int64_t flash = g_flash;
    rv::tick();
    EXPECT_EQ(ints(g_ey), V{100}) << mode;
    EXPECT_EQ(g_flash, std::max<int64_t>(flash - 1, 0));
  }
  EXPECT_EQ(ints(g_plife), (V{17, 17}));
  EXPECT_EQ(g_takte, 0);
}
