// The game's test harness: the game's library is linked with the runtime's GUI and sound
// functions replaced (linker --wrap) by fakes that record what the game asks for, so ticks,
// frames and handlers can be driven and checked one call at a time. Lists, texts, random
// numbers and files are the real runtime's.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ravolin.h"
#include "testutil.h"

namespace fake {

struct Prim {
  std::string kind;                    // "rect", "circle", "text"
  int64_t x = 0, y = 0, w = 0, h = 0;  // circle: w is the radius; text: w, h unused
  std::string col, text;
  int64_t size = 0;
  bool operator==(const Prim &o) const {
    return kind == o.kind && x == o.x && y == o.y && w == o.w && h == o.h && col == o.col &&
           text == o.text && size == o.size;
  }
};
std::ostream &operator<<(std::ostream &os, const Prim &p);
Prim rect(int64_t x, int64_t y, int64_t w, int64_t h, const std::string &col);
Prim circle(int64_t x, int64_t y, int64_t r, const std::string &col);
Prim text(int64_t x, int64_t y, const std::string &t, const std::string &col, int64_t size);

struct Rec {
  int64_t id = 0;
  std::string kind;  // "leinwand", "etikett", "fenster", "zeit", "kasten", "regler", ...
  std::string text;
  int64_t w = 0, h = 0;
  int64_t checked = 0, value = 0, min = 0, max = 0;
  std::vector<int64_t> children;
  int64_t handler = 0;  // click, key, tick, toggle or slide handler by kind
};

struct State {
  std::vector<Rec> recs;  // id - 1
  std::vector<Prim> prims;
  std::vector<std::string> calls;   // GUI calls in order ("leeren", "thema dunkel", ...)
  std::vector<std::string> sounds;  // sound calls in order ("spiele 1", "laut 5 90", ...)
  std::vector<std::string> soundPaths;
  std::set<std::string> missingSounds;
  std::set<std::string> held;
  std::string lastKey;
  std::string basedir, icon;
  int64_t closed = 0;
};

State &st();
void reset();
Rec &rec(int64_t id);
// The fake text measurement: half the size per byte.
int64_t width(const std::string &s, int64_t size);
// The effect sounds played once, in order, by sound id.
std::vector<int64_t> played();

}  // namespace fake

namespace rv {

// Ids as the start-up makes them.
constexpr int64_t idBild = 1, idEtikett = 2, idFenster = 3, idTimer = 4, idSound = 5, idMusik = 6,
                  idRegler = 7, idBox = 8, idRand = 9, idSpalte = 10;
// Sound ids in loading order.
constexpr int64_t sSchuss = 1, sExplosion = 2, sTreffer = 3, sPower = 4, sMusik = 5;

// Runs the start-up against the fakes with a seeded generator, in a fresh temporary working
// folder (the highscore file lives there).
void launch(uint64_t seed = 1);
std::string tempDir();
// The handlers the start-up registered, called like the event loop would.
void tick(int n = 1);
void key(const std::string &name);
void click();
void toggle(int64_t id, bool on);
void slide(int64_t value);

std::vector<int64_t> ints(uintptr_t list);
std::vector<std::string> texts(uintptr_t list);  // boxed texts
std::string str(uintptr_t text);
void setInts(uintptr_t list, const std::vector<int64_t> &v);
uintptr_t boxed(const std::vector<int64_t> &v);

// Entities put in place directly.
void addEnemy(int64_t x, int64_t y, int64_t type, int64_t hp, int64_t vx = 0, int64_t eph = 90);
void addBullet(int64_t x, int64_t y);
void addEnemyBullet(int64_t x, int64_t y);
void addDrop(int64_t x, int64_t y, int64_t type);
void clearParticles();

// Runs f under a try frame; returns the message of the error it raised ("" when none).
template <typename F>
std::string caught(F &&f) {
  void *frame = tolvo_try_push();
  if (setjmp(*static_cast<jmp_buf *>(frame)) == 0) {
    f();
    tolvo_try_pop();
    return {};
  }
  tolvo_try_pop();
  return tt::takeError();
}

}  // namespace rv
