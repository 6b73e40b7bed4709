// The recording fakes of the runtime's GUI and sound functions (reached through the linker's
// --wrap, see game/CMakeLists.txt) and the harness helpers.
#include "harness.h"

#include "tolvo/start.h"

#include <cstdlib>
#include <ostream>
#include <unistd.h>

namespace fake {

// The state is allocated on first use and not freed, so its lifetime does not depend on the order
// of static destruction.
State &st() {
  static auto *s = new State();
  return *s;
}

// Replaces the whole state, so ids restart at 1 and the next start-up hands out ids in the order
// given by the rv constants.
void reset() { st() = State(); }

// Any id outside 1..size, including 0, gets a shared blank record that is re-blanked on each call.
// Writes to it are lost and reads give zeros. Its id of 0 lets setHandler recognise it.
Rec &rec(int64_t id) {
  static Rec none;
  if (id < 1 || id > static_cast<int64_t>(st().recs.size())) {
    none = Rec();
    return none;
  }
  return st().recs[static_cast<size_t>(id - 1)];
}

// Counts bytes, not characters, so multi-byte UTF-8 text measures wider. For example, "Welle 1" at
// size 20 is 7 × 20 / 2 = 70.
int64_t width(const std::string &s, int64_t size) {
  return static_cast<int64_t>(s.size()) * size / 2;
}

// Keeps only the "spiele" entries, parsing the id after the 7-character prefix. Loops, stops and
// volume changes are left out.
std::vector<int64_t> played() {
  std::vector<int64_t> out;
  for (auto &s : st().sounds) {
    if (s.rfind("spiele ", 0) == 0) out.push_back(std::atoll(s.c_str() + 7));
  }
  return out;
}

// Used by gtest to print primitives in failure messages. Only the fields that matter for each kind
// are shown.
std::ostream &operator<<(std::ostream &os, const Prim &p) {
  os << p.kind << "(" << p.x << ", " << p.y;
  if (p.kind == "rect") os << ", " << p.w << ", " << p.h;
  if (p.kind == "circle") os << ", r " << p.w;
  if (p.kind == "text") os << ", \"" << p.text << "\", size " << p.size;
  return os << ", " << p.col << ")";
}

Prim rect(int64_t x, int64_t y, int64_t w, int64_t h, const std::string &col) {
  Prim p;
  p.kind = "rect";
  p.x = x, p.y = y, p.w = w, p.h = h, p.col = col;
  return p;
}
// The radius is stored in w, which operator== and the printer both rely on.
Prim circle(int64_t x, int64_t y, int64_t r, const std::string &col) {
  Prim p;
  p.kind = "circle";
  p.x = x, p.y = y, p.w = r, p.col = col;
  return p;
}
Prim text(int64_t x, int64_t y, const std::string &t, const std::string &col, int64_t size) {
  Prim p;
  p.kind = "text";
  p.x = x, p.y = y, p.text = t, p.col = col, p.size = size;
  return p;
}

// The new id is the record's position plus one. The call is logged as kind and id, for example
// "leinwand 1" for the first canvas.
static int64_t add(const std::string &kind, const std::string &text = {}) {
  Rec r;
  r.id = static_cast<int64_t>(st().recs.size()) + 1;
  r.kind = kind;
  r.text = text;
  st().recs.push_back(r);
  st().calls.push_back(kind + " " + std::to_string(r.id));
  return r.id;
}

// Reads the runtime list's raw elements as widget ids. A null list gives an empty vector.
static std::vector<int64_t> idList(uintptr_t list) {
  std::vector<int64_t> out;
  auto *l = reinterpret_cast<tolvoListObj *>(list);
  for (int64_t i = 0; l != nullptr && i < l->len; i++)
    out.push_back(static_cast<int64_t>(l->dataPtr[i]));
  return out;
}

// Stores a handler as the real registration does: pinned first, since the fake's record lives
// in memory the collector does not scan.
static void setHandler(int64_t id, int64_t clo) {
  Rec &r = rec(id);
  // Registrations on an unknown id are ignored.
  if (r.id == 0) return;
  tolvo_gui_pin_closure(clo);
  r.handler = clo;
}

}  // namespace fake

using fake::st;
// Converts a runtime text handle to a std::string.
static std::string s(uintptr_t h) { return tt::str(h); }

extern "C" {

void __wrap_tolvo_gui_set_basedir(const char *dir) { st().basedir = dir; }
int64_t __wrap_tolvo_gui_starte(void) {
  st().calls.push_back("starte");
  return 0;
}
int64_t __wrap_tolvo_gui_thema(uintptr_t name) {
  st().calls.push_back("thema " + s(name));
  return 0;
}
int64_t __wrap_tolvo_gui_fenster_öffne(uintptr_t title, int64_t w, int64_t h) {
  int64_t id = fake::add("fenster", s(title));
  fake::rec(id).w = w;
  fake::rec(id).h = h;
  return id;
}
int64_t __wrap_tolvo_gui_setze_app_icon(uintptr_t path) {
  st().icon = s(path);
  st().calls.push_back("icon " + s(path));
  return 0;
}
int64_t __wrap_tolvo_gui_zeige(int64_t win, int64_t widget) {
  st().calls.push_back("zeige " + std::to_string(win) + " " + std::to_string(widget));
  // Showing replaces the window's children with this single widget.
  fake::rec(win).children = {widget};
  return 0;
}
int64_t __wrap_tolvo_gui_fenster_schließe(int64_t win) {
  st().calls.push_back("schließe " + std::to_string(win));
  st().closed++;
  return 0;
}

int64_t __wrap_tolvo_gui_leinwand(int64_t w, int64_t h) {
  int64_t id = fake::add("leinwand");
  fake::rec(id).w = w;
  fake::rec(id).h = h;
  return id;
}
int64_t __wrap_tolvo_gui_leeren(int64_t c) {
  // Only the main canvas is recorded. Clearing it empties prims, so prims always holds just the
  // latest frame, while the clear is logged for any canvas.
  if (c == rv::idBild) st().prims.clear();
  st().calls.push_back("leeren " + std::to_string(c));
  return 0;
}
int64_t __wrap_tolvo_gui_rechteck(int64_t c, int64_t x, int64_t y, int64_t w, int64_t h,
                                  uintptr_t col) {
  if (c == rv::idBild) st().prims.push_back(fake::rect(x, y, w, h, s(col)));
  return 0;
}
int64_t __wrap_tolvo_gui_kreis(int64_t c, int64_t x, int64_t y, int64_t r, uintptr_t col) {
  if (c == rv::idBild) st().prims.push_back(fake::circle(x, y, r, s(col)));
  return 0;
}
int64_t __wrap_tolvo_gui_text_an(int64_t c, int64_t x, int64_t y, uintptr_t t, uintptr_t col,
                                 int64_t size) {
  if (c == rv::idBild) st().prims.push_back(fake::text(x, y, s(t), s(col), size));
  return 0;
}
// Uses the same fake width the tests use, so their centred positions match the game's.
int64_t __wrap_tolvo_gui_text_breite(uintptr_t t, int64_t size) { return fake::width(s(t), size); }
int64_t __wrap_tolvo_gui_bei_maus_klick(int64_t c, int64_t clo) {
  fake::setHandler(c, clo);
  return 0;
}

int64_t __wrap_tolvo_gui_vertikal(uintptr_t ids) {
  int64_t id = fake::add("vertikal");
  fake::rec(id).children = fake::idList(ids);
  return id;
}
int64_t __wrap_tolvo_gui_horizontal(uintptr_t ids) {
  int64_t id = fake::add("horizontal");
  fake::rec(id).children = fake::idList(ids);
  return id;
}
int64_t __wrap_tolvo_gui_rand_layout(int64_t centre, uintptr_t edges) {
  int64_t id = fake::add("rand");
  fake::rec(id).children = {centre};
  for (int64_t e : fake::idList(edges)) fake::rec(id).children.push_back(e);
  return id;
}

int64_t __wrap_tolvo_gui_bei_taste(int64_t win, int64_t clo) {
  fake::setHandler(win, clo);
  return 0;
}
// Returns the key name set by rv::key as a new runtime text.
uintptr_t __wrap_tolvo_gui_letzte_taste(int64_t) { return tt::text(st().lastKey); }
int8_t __wrap_tolvo_gui_taste_gedrückt(int64_t win, uintptr_t k) {
  // Held keys count only for the main window.
  return win == rv::idFenster && st().held.count(s(k)) ? 1 : 0;
}
// The timer record keeps the interval in value, and its handler is stored for rv::tick.
int64_t __wrap_tolvo_gui_bei_zeit(int64_t ms, int64_t clo) {
  int64_t id = fake::add("zeit");
  fake::rec(id).value = ms;
  fake::setHandler(id, clo);
  return id;
}

int64_t __wrap_tolvo_gui_etikett_neu(uintptr_t t) { return fake::add("etikett", s(t)); }
int64_t __wrap_tolvo_gui_setze_text(int64_t id, uintptr_t t) {
  fake::rec(id).text = s(t);
  return 0;
}
int64_t __wrap_tolvo_gui_kontrollkästchen(uintptr_t t) { return fake::add("kasten", s(t)); }
int64_t __wrap_tolvo_gui_bei_umschaltung(int64_t id, int64_t clo) {
  fake::setHandler(id, clo);
  st().calls.push_back("bei_umschaltung " + std::to_string(id));
  return 0;
}
int8_t __wrap_tolvo_gui_angehakt(int64_t id) { return fake::rec(id).checked != 0; }
int64_t __wrap_tolvo_gui_setze_angehakt(int64_t id, int64_t an) {
  fake::rec(id).checked = an != 0;
  st().calls.push_back("setze_angehakt " + std::to_string(id) + " " + std::to_string(an));
  return 0;
}
int64_t __wrap_tolvo_gui_schieberegler(int64_t mn, int64_t mx) {
  int64_t id = fake::add("regler");
  fake::rec(id).min = mn;
  fake::rec(id).max = mx;
  // A new slider starts at its minimum.
  fake::rec(id).value = mn;
  return id;
}
int64_t __wrap_tolvo_gui_bei_schieben(int64_t id, int64_t clo) {
  fake::setHandler(id, clo);
  st().calls.push_back("bei_schieben " + std::to_string(id));
  return 0;
}
int64_t __wrap_tolvo_gui_schieber_wert(int64_t id) { return fake::rec(id).value; }
int64_t __wrap_tolvo_gui_setze_schieber_wert(int64_t id, int64_t v) {
  fake::rec(id).value = v;
  st().calls.push_back("setze_schieber_wert " + std::to_string(id) + " " + std::to_string(v));
  return 0;
}

// Every path is recorded, even failed ones. A missing path returns 0. Otherwise the id is the
// number of load attempts so far, so if the second of five loads fails, the ids are 1, 0, 3, 4, 5.
int64_t __wrap_tolvo_klang_lade(uintptr_t path) {
  std::string p = s(path);
  st().soundPaths.push_back(p);
  if (st().missingSounds.count(p)) return 0;
  return static_cast<int64_t>(st().soundPaths.size());
}
// Logged as "name id", for example "spiele 3", which played() parses.
static int64_t logSound(const std::string &what, int64_t h) {
  st().sounds.push_back(what + " " + std::to_string(h));
  return 0;
}
int64_t __wrap_tolvo_klang_spiele(int64_t h) { return logSound("spiele", h); }
int64_t __wrap_tolvo_klang_spiele_schleife(int64_t h) { return logSound("schleife", h); }
int64_t __wrap_tolvo_klang_stoppe(int64_t h) { return logSound("stoppe", h); }
// Logged as "laut", handle and percentage.
int64_t __wrap_tolvo_klang_lautstärke(int64_t h, int64_t pct) {
  st().sounds.push_back("laut " + std::to_string(h) + " " + std::to_string(pct));
  return 0;
}

}  // extern "C"

namespace rv {

// The base folder comes from TOLVO_TEST_TMP if set, otherwise /tmp. mkdtemp fills in the XXXXXX,
// and if it fails, the base /tmp itself is returned.
std::string tempDir() {
  const char *base = std::getenv("TOLVO_TEST_TMP");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/ravolinXXXXXX";
  char *d = mkdtemp(tmpl.data());
  return d != nullptr ? d : "/tmp";
}

// Order matters: the reset comes first so ids restart at 1. The chdir into a fresh folder means no
// high-score file exists yet. The seed is set before the main body, so the start-up's random draws
// repeat from run to run.
void launch(uint64_t seed) {
  fake::reset();
  std::string dir = tempDir();
  EXPECT_EQ(chdir(dir.c_str()), 0);
  tolvo_zufall_setze_saat(static_cast<int64_t>(seed));
  tolvo_main_body();
}

// Calls the timer's stored handler n times, passing the timer id, as the event loop would.
void tick(int n) {
  for (int i = 0; i < n; i++) tolvo_invoke_env_void(fake::rec(idTimer).handler, idTimer);
}
void key(const std::string &name) {
  // The key is stored before the handler runs, so letzte_taste returns it inside the handler.
  st().lastKey = name;
  tolvo_invoke_env_void(fake::rec(idFenster).handler, idFenster);
}
void click() { tolvo_invoke_env_void(fake::rec(idBild).handler, idBild); }
void toggle(int64_t id, bool on) {
  // The checked state is set first, so angehakt reads the new state inside the handler.
  fake::rec(id).checked = on;
  tolvo_invoke_env_void(fake::rec(id).handler, id);
}
void slide(int64_t value) {
  // The value is set first, so schieber_wert reads it inside the handler.
  fake::rec(idRegler).value = value;
  tolvo_invoke_env_void(fake::rec(idRegler).handler, idRegler);
}

std::string str(uintptr_t text) { return tt::str(text); }

std::vector<int64_t> ints(uintptr_t list) {
  std::vector<int64_t> out;
  int64_t n = tolvo_liste_länge(list);
  for (int64_t i = 0; i < n; i++) {
    // Each raw element of the list is unboxed to an integer.
    out.push_back(tolvo_wert_als_ganz(reinterpret_cast<tolvoListObj *>(list)->dataPtr[i], 0, 0));
  }
  return out;
}
std::vector<std::string> texts(uintptr_t list) {
  std::vector<std::string> out;
  int64_t n = tolvo_liste_länge(list);
  for (int64_t i = 0; i < n; i++) {
    out.push_back(
        tt::str(tolvo_wert_als_text(reinterpret_cast<tolvoListObj *>(list)->dataPtr[i], 0, 0)));
  }
  return out;
}
void setInts(uintptr_t list, const std::vector<int64_t> &v) {
  while (tolvo_liste_länge(list) > 0) tolvo_liste_entferne(list, 0, 0, 0);
  for (int64_t x : v) tolvo_liste_hänge_an(list, tolvo_wert_ganz(x));
}
uintptr_t boxed(const std::vector<int64_t> &v) {
  // Creates an integer list, promotes it to a list of boxed values, then fills it through setInts.
  uintptr_t l = tolvo_list_promote_ganz_to_any(tolvo_liste_gefüllt_ganz(0, 0, 0, 0));
  setInts(l, v);
  return l;
}

static void app(uintptr_t list, int64_t v) { tolvo_liste_hänge_an(list, tolvo_wert_ganz(v)); }

void addEnemy(int64_t x, int64_t y, int64_t type, int64_t hp, int64_t vx, int64_t eph) {
  // Appends to each parallel list together, with an alive flag of 1, so one index addresses every
  // field of the new enemy.
  app(g_ex, x), app(g_ey, y), app(g_et, type), app(g_eh, hp), app(g_evx, vx), app(g_eph, eph);
  app(g_ealive, 1);
}
void addBullet(int64_t x, int64_t y) { app(g_bx, x), app(g_by, y), app(g_balive, 1); }
void addEnemyBullet(int64_t x, int64_t y) { app(g_fbx, x), app(g_fby, y), app(g_falive, 1); }
void addDrop(int64_t x, int64_t y, int64_t type) {
  app(g_dx, x), app(g_dy, y), app(g_dt, type), app(g_dalive, 1);
}
void clearParticles() {
  // All six particle lists are emptied together so their indices stay aligned.
  for (uintptr_t l : {g_pex, g_pey, g_pvx, g_pvy, g_plife, g_pcol}) {
    while (tolvo_liste_länge(l) > 0) tolvo_liste_entferne(l, 0, 0, 0);
  }
}

}  // namespace rv
