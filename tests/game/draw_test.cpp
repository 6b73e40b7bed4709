// Ravolin's frames: the primitives the game appends, their order, colours, positions and texts,
// per mode.
#include <algorithm>

#include "harness.h"

using fake::circle;
using fake::Prim;
using fake::rect;
using fake::st;
using P = std::vector<Prim>;

namespace {

// Centres text on x using the fake width of half the size per byte. For example, "Pause" at size
// 32 is 80 wide, so it is drawn at 360 when centred on 400.
Prim mitte(int64_t x, int64_t y, const std::string &t, const std::string &col, int64_t size) {
  return fake::text(x - fake::width(t, size) / 2, y, t, col, size);
}

// A game in play with no stars, no particles and the given mode.
void scene(int64_t mode) {
  // launch resets the fakes, so the ids match the rv constants. Clearing the particles and the
  // star lists afterwards leaves a frame holding only what the test adds.
  rv::launch(4);
  starte_spiel();
  rv::clearParticles();
  rv::setInts(g_sx, {});
  rv::setInts(g_sy, {});
  rv::setInts(g_ssp, {});
  // The mode is set after starte_spiel. The tests use 1 for play, 2 for game over and 3 for pause.
  g_modus = mode;
}

// The primitives of a frame from index `from` on, `n` of them.
P slice(size_t from, size_t n) {
  // Both ends are clamped to the frame's size, so a short frame gives a shorter or empty slice
  // instead of reading past its end.
  auto &p = st().prims;
  from = std::min(from, p.size());
  return P(p.begin() + static_cast<long>(from),
           p.begin() + static_cast<long>(std::min(p.size(), from + n)));
}

// True when the primitive appears anywhere in the current frame, in any position.
bool has(const Prim &want) {
  return std::find(st().prims.begin(), st().prims.end(), want) != st().prims.end();
}

// The player's ship as five primitives at horizontal position x. The vertical positions are fixed
// near the bottom of the 600-pixel canvas.
P ship(int64_t x) {
  return {rect(x - 3, 521, 6, 30, "#bae6fd"), rect(x - 18, 547, 36, 8, "#38bdf8"),
          rect(x - 9, 541, 18, 8, "#0ea5e9"), circle(x, 531, 4, "#e0f2fe"),
          rect(x - 3, 555, 6, 6, "#f59e0b")};
}

}  // namespace

TEST(RavolinDraw, BackgroundAndStars) {
  rv::launch(2);
  rv::setInts(g_sx, {1, 2, 3});
  rv::setInts(g_sy, {4, 5, 6});
  rv::setInts(g_ssp, {1, 2, 3});
  zeichne();
  // Each star is a square at (sx, sy) whose side equals its speed, and its colour brightens with
  // speed 1, 2 and 3.
  EXPECT_EQ(slice(0, 4), (P{rect(0, 0, 800, 600, "#070b16"), rect(1, 4, 1, 1, "#334155"),
                            rect(2, 5, 2, 2, "#64748b"), rect(3, 6, 3, 3, "#cbd5e1")}));
}

TEST(RavolinDraw, TitleMenuWithoutEntries) {
  rv::launch(2);
  rv::setInts(g_sx, {});
  rv::setInts(g_sy, {});
  rv::setInts(g_ssp, {});
  explosion_bei(50, 60, 1);
  // A particle's drawn size follows its remaining life: 13 gives a 4-pixel square, while 12 gives
  // 2 pixels, as checked below. The colour is read back from g_pcol because the test does not fix
  // it.
  rv::setInts(g_plife, {13});
  zeichne();
  std::string col = rv::texts(g_pcol)[0];
  // launch(2) leaves the game on the title screen. With an empty high-score list, a placeholder
  // line stands at y 278, where the first entry would go.
  EXPECT_EQ(st().prims,
            (P{rect(0, 0, 800, 600, "#070b16"), rect(50, 60, 4, 4, col),
               mitte(400, 112, "RAVOLIN", "#7dd3fc", 64),
               mitte(400, 190, "Ein Arcade-Shooter, in Tolvo gebaut", "#94a3b8", 20),
               mitte(400, 236, "Bestenliste", "#fbbf24", 22),
               mitte(400, 278, "noch keine Eintraege", "#94a3b8", 16),
               mitte(400, 446, "Leertaste oder Klick — los geht's!", "#e4e4e7", 24),
               mitte(400, 488, "Pfeile/A D = fliegen   ·   Leertaste = schiessen   ·   P = Pause",
                     "#64748b", 16),
               mitte(400, 512, "Items einsammeln:  Bombe · Schild · Doppelschuss", "#64748b", 16),
               mitte(400, 548, "Esc = Beenden", "#475569", 16)}));
  rv::setInts(g_plife, {12});
  zeichne();
  EXPECT_EQ(st().prims[1], rect(50, 60, 2, 2, col));
}

TEST(RavolinDraw, TitleMenuListsTheBestFive) {
  rv::launch(2);
  const char *names[] = {"Ada", "Bo", "Cy", "Di", "Ed", "Fe"};
  int64_t scores[] = {10, 60, 30, 50, 20, 40};
  // Six entries are inserted, but the title lists only the best five. Ada, with the lowest score
  // of 10, must not appear. The rows are 28 pixels apart, starting at y 278.
  for (int i = 0; i < 6; i++) sortiert_einfügen(scores[i], tt::text(names[i]));
  zeichne();
  const char *want[] = {"1.   Bo — 60", "2.   Di — 50", "3.   Fe — 40", "4.   Cy — 30",
                        "5.   Ed — 20"};
  for (int j = 0; j < 5; j++)
    EXPECT_TRUE(has(mitte(400, 278 + 28 * j, want[j], "#e4e4e7", 18))) << j;
  for (auto &p : st().prims) {
    EXPECT_EQ(p.text.find("Ada"), std::string::npos);
    EXPECT_NE(p.text, "noch keine Eintraege");
  }
}

TEST(RavolinDraw, PlaySceneInOrder) {
  scene(1);
  rv::addEnemy(100, 110, 0, 1);
  rv::addDrop(200, 210, 1);
  rv::addBullet(300, 310);
  rv::addEnemyBullet(400, 410);
  explosion_bei(7, 8, 1);
  rv::setInts(g_plife, {20});
  g_leben = 1;
  g_punkte = 120;
  zeichne();
  std::string col = rv::texts(g_pcol)[0];
  // Draw order: background, then enemies, drops, player bullets, enemy bullets, the ship,
  // particles and the HUD. The player bullet at (300, 310) becomes a 4×12 rectangle at (298, 301).
  P want{rect(0, 0, 800, 600, "#070b16"),  circle(100, 110, 12, "#ef4444"),
         rect(87, 108, 26, 4, "#b91c1c"),  circle(100, 110, 5, "#7f1d1d"),
         circle(200, 210, 13, "#0b1224"),  circle(200, 210, 10, "#38bdf8"),
         circle(200, 210, 7, "#0b1224"),   circle(200, 210, 4, "#7dd3fc"),
         rect(298, 301, 4, 12, "#7dd3fc"), circle(400, 410, 4, "#fb7185")};
  for (auto &p : ship(400)) want.push_back(p);
  want.push_back(rect(7, 8, 4, 4, col));
  // One life draws one cross of two rectangles.
  want.push_back(rect(20, 14, 4, 12, "#38bdf8"));
  want.push_back(rect(14, 22, 16, 4, "#38bdf8"));
  want.push_back(mitte(400, 14, "Welle 1", "#fbbf24", 20));
  // The score is right-aligned to x 784. "Punkte 120" is 10 bytes at size 20, so it is 100 wide
  // and starts at 684.
  want.push_back(fake::text(784 - fake::width("Punkte 120", 20), 14, "Punkte 120", "#e4e4e7", 20));
  EXPECT_EQ(st().prims, want);
}

TEST(RavolinDraw, EnemyAndPowerUpShapes) {
  scene(1);
  for (int64_t t = 0; t < 6; t++) rv::addEnemy(100, 100, t, 1);
  for (int64_t t = 0; t < 4; t++) rv::addDrop(50, 60, t);
  zeichne();
  // Enemy types 0 to 5 draw 3, 3, 4, 4, 4 and 4 primitives, which makes 22 in total. They start at
  // index 1, right after the background.
  P enemies = slice(1, 3 + 3 + 4 + 4 + 4 + 4);
  P want{circle(100, 100, 12, "#ef4444"), rect(87, 98, 26, 4, "#b91c1c"),
         circle(100, 100, 5, "#7f1d1d"),  rect(89, 97, 22, 6, "#a855f7"),
         rect(97, 89, 6, 22, "#a855f7"),  circle(100, 100, 6, "#7e22ce"),
         circle(100, 100, 16, "#f97316"), rect(83, 104, 34, 4, "#ea580c"),
         circle(100, 100, 9, "#c2410c"),  circle(100, 100, 3, "#fed7aa"),
         circle(100, 100, 12, "#10b981"), rect(90, 103, 20, 5, "#065f46"),
         rect(97, 108, 6, 7, "#065f46"),  circle(100, 100, 5, "#a7f3d0")};
  P four{circle(100, 100, 20, "#64748b"), rect(78, 97, 44, 6, "#475569"),
         circle(100, 100, 12, "#334155"), circle(100, 100, 5, "#f87171")};
  // Types 4 and 5 share the same four-primitive shape.
  for (int k = 0; k < 2; k++) want.insert(want.end(), four.begin(), four.end());  // 4 and 5
  EXPECT_EQ(enemies, want);
  P drops = slice(1 + enemies.size(), 4 + 4 + 4 + 4);
  P bomb{circle(50, 60, 13, "#0b1224"), circle(50, 60, 10, "#ef4444"), circle(50, 60, 4, "#7f1d1d"),
         rect(49, 45, 3, 5, "#fbbf24")};
  P shield{circle(50, 60, 13, "#0b1224"), circle(50, 60, 10, "#38bdf8"),
           circle(50, 60, 7, "#0b1224"), circle(50, 60, 4, "#7dd3fc")};
  P twin{circle(50, 60, 13, "#0b1224"), circle(50, 60, 10, "#34d399"),
         rect(45, 54, 3, 12, "#064e3b"), rect(52, 54, 3, 12, "#064e3b")};
  P wantDrops;
  // Drop type 0 draws the bomb and type 1 the shield, while types 2 and 3 both draw the twin-shot
  // icon.
  for (auto *g : {&bomb, &shield, &twin, &twin})
    wantDrops.insert(wantDrops.end(), g->begin(), g->end());
  EXPECT_EQ(drops, wantDrops);
}

TEST(RavolinDraw, ShieldRingBlinksInItsLastSixtyTicks) {
  struct {
    int64_t schild;
    bool ring;
  } cases[] = {{300, true}, {60, true}, {59, false}, {54, false}, {53, true}, {48, true},
               {47, false}, {12, true}, {6, false},  {5, true},   {1, true},  {0, false}};
  for (auto &c : cases) {
    scene(1);
    g_schild = c.schild;
    zeichne();
    // The ring is a blue circle of radius 30 with a background-coloured disc of radius 26 inside
    // it, both centred on the ship.
    EXPECT_EQ(has(circle(400, 539, 30, "#38bdf8")), c.ring) << c.schild;
    EXPECT_EQ(has(circle(400, 539, 26, "#070b16")), c.ring) << c.schild;
  }
}

TEST(RavolinDraw, HudLivesAndIndicators) {
  scene(1);
  g_leben = 0;
  g_schild = 5;
  g_doppel = 5;
  zeichne();
  // Zero lives draws no cross. With both power-ups active, the shield indicator takes the first
  // slot at y 44 and twin shot the second at y 66.
  EXPECT_FALSE(has(rect(20, 14, 4, 12, "#38bdf8")));
  EXPECT_TRUE(has(circle(28, 44, 8, "#38bdf8")));
  EXPECT_TRUE(has(fake::text(42, 35, "Schild", "#7dd3fc", 15)));
  EXPECT_TRUE(has(circle(28, 66, 8, "#34d399")));
  EXPECT_TRUE(has(fake::text(42, 57, "Doppelschuss", "#6ee7b7", 15)));

  scene(1);
  g_leben = 3;
  g_doppel = 5;
  g_welle = 4;
  g_punkte = -5;
  zeichne();
  for (int64_t i = 0; i < 3; i++) {
    // The life crosses are spaced 24 pixels apart, one per life.
    EXPECT_TRUE(has(rect(24 * i + 20, 14, 4, 12, "#38bdf8")));
    EXPECT_TRUE(has(rect(24 * i + 14, 22, 16, 4, "#38bdf8")));
  }
  EXPECT_FALSE(has(rect(24 * 3 + 20, 14, 4, 12, "#38bdf8")));
  // With no shield, twin shot moves up into the first slot.
  EXPECT_TRUE(has(circle(28, 44, 8, "#34d399")));
  EXPECT_TRUE(has(fake::text(42, 35, "Doppelschuss", "#6ee7b7", 15)));
  // The displayed wave is one more than g_welle, so 4 shows as "Welle 5".
  EXPECT_TRUE(has(mitte(400, 14, "Welle 5", "#fbbf24", 20)));
  // A negative score is printed as it is, right-aligned the same way.
  EXPECT_TRUE(has(fake::text(784 - fake::width("Punkte -5", 20), 14, "Punkte -5", "#e4e4e7", 20)));
}

TEST(RavolinDraw, BorderFlashComesLast) {
  scene(3);
  g_flash = 2;
  zeichne();
  auto &p = st().prims;
  ASSERT_GE(p.size(), 4u);
  // The red border strips, 6 pixels wide, are the last four primitives, drawn even in pause mode.
  EXPECT_EQ(P(p.end() - 4, p.end()),
            (P{rect(0, 0, 800, 6, "#ef4444"), rect(0, 594, 800, 6, "#ef4444"),
               rect(0, 0, 6, 600, "#ef4444"), rect(794, 0, 6, 600, "#ef4444")}));
}

TEST(RavolinDraw, PausePanel) {
  scene(3);
  zeichne();
  auto &p = st().prims;
  // The pause panel closes the frame, but the ship is still drawn beneath it.
  EXPECT_EQ(P(p.end() - 3, p.end()),
            (P{rect(300, 250, 200, 100, "#0b1224"), mitte(400, 275, "Pause", "#fbbf24", 32),
               mitte(400, 320, "P = weiter", "#94a3b8", 18)}));
  EXPECT_TRUE(has(ship(400)[0]));
}

TEST(RavolinDraw, GameOverWithNameEntry) {
  scene(2);
  g_punkte = 70;
  // The name being typed is shown with a trailing "|" as a cursor.
  g_eingabe_name = tt::text("Ada Lovelace 1");
  zeichne();
  auto &p = st().prims;
  P want{rect(205, 138, 390, 326, "#0b1224"),
         rect(205, 138, 390, 6, "#ef4444"),
         mitte(400, 160, "Spiel vorbei", "#f87171", 32),
         mitte(400, 210, "Punkte: 70", "#e4e4e7", 24),
         mitte(400, 256, "Gib deinen Namen ein:", "#fbbf24", 18),
         rect(265, 286, 270, 36, "#0f1c33"),
         mitte(400, 293, "Ada Lovelace 1|", "#e0f2fe", 22),
         mitte(400, 342, "Enter = Namen speichern", "#94a3b8", 16),
         mitte(400, 372, "Esc = Beenden", "#64748b", 15)};
  EXPECT_EQ(P(p.end() - static_cast<long>(want.size()), p.end()), want);
  EXPECT_FALSE(has(ship(400)[0]));  // no ship on the game-over screen
}

TEST(RavolinDraw, GameOverSavedListsTheBestThree) {
  scene(2);
  g_gespeichert = 1;
  g_punkte = 0;
  zeichne();
  auto &p = st().prims;
  P tail{mitte(400, 258, "Gespeichert! Bestenliste:", "#86efac", 18),
         mitte(400, 386, "Leertaste = Erneut spielen", "#bae6fd", 19),
         mitte(400, 420, "M = Hauptmenü      ·      Esc = Beenden", "#94a3b8", 16)};
  // With no saved scores, the heading is followed directly by the key hints.
  EXPECT_EQ(P(p.end() - 3, p.end()), tail);  // no text stands in for an empty list

  // Four entries, A to D, score 10 to 40. Only the best three are listed, 26 pixels apart from y
  // 292. Their format uses two spaces, where the title screen uses three.
  for (int i = 0; i < 4; i++) sortiert_einfügen(10 * (i + 1), tt::text(std::string(1, 'A' + i)));
  zeichne();
  P want{mitte(400, 258, "Gespeichert! Bestenliste:", "#86efac", 18),
         mitte(400, 292, "1.  D — 40", "#e4e4e7", 18),
         mitte(400, 318, "2.  C — 30", "#e4e4e7", 18),
         mitte(400, 344, "3.  B — 20", "#e4e4e7", 18),
         mitte(400, 386, "Leertaste = Erneut spielen", "#bae6fd", 19),
         mitte(400, 420, "M = Hauptmenü      ·      Esc = Beenden", "#94a3b8", 16)};
  EXPECT_EQ(P(p.end() - 6, p.end()), want);
}

TEST(RavolinDraw, EveryFrameStartsFromAnEmptyCanvas) {
  scene(1);
  zeichne();
  size_t n = st().prims.size();
  zeichne();
  EXPECT_EQ(st().prims.size(), n);
  // "leeren 1" is logged each time the main canvas is cleared. Redrawing keeps the primitive count
  // steady, and one tick clears exactly once.
  size_t clears = std::count(st().calls.begin(), st().calls.end(), "leeren 1");
  rv::tick();
  EXPECT_EQ(std::count(st().calls.begin(), st().calls.end(), "leeren 1"), clears + 1);
}
