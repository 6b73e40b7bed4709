// A database as compiled code uses it: ids from 1 that are never reused, a table in a file filled
// with positional and named parameters (a name that reads like SQL stays a name), the rows read
// back after reopening, a rolled-back transaction, a caught error for a parameter missing from
// the map and an uncaught one for a closed id.
#include <csetjmp>

#include "tolvo/compiled.h"

int64_t g_db asm("tolvo.global.db");
int64_t g_speicher asm("tolvo.global.speicher");

static uintptr_t boxedList3(uintptr_t a, uintptr_t b, uintptr_t c) {
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, a);
  tolvo_list_append_text(l, b);
  tolvo_list_append_text(l, c);
  return tolvo_wert_liste(l);
}

extern "C" void tolvo_main_body() {
  g_speicher = tolvo_db_öffne_speicher(3, 14);
  TOLVO_CHECK();
  tolvo_sag_int(g_speicher);
  g_db = tolvo_db_öffne(tolvo_c_text("spiel.db"), 4, 8);
  TOLVO_CHECK();
  tolvo_sag_int(g_db);
  tolvo_db_schließe(g_speicher, 5, 3);
  TOLVO_CHECK();

  tolvo_db_ausführe(
      g_db,
      tolvo_c_text(
          "CREATE TABLE spieler(id INTEGER PRIMARY KEY, name TEXT, punkte INTEGER, aktiv BOOLEAN)"),
      0, 2, 7, 3);
  TOLVO_CHECK();
  // ausführe(db, "INSERT ... VALUES (?, ?, ?)", ["Ada", 1200, wahr])
  int64_t n = tolvo_db_ausführe(
      g_db, tolvo_c_text("INSERT INTO spieler(name, punkte, aktiv) VALUES (?, ?, ?)"),
      boxedList3(tolvo_wert_text(tolvo_c_text("Ada")), tolvo_wert_ganz(1200), tolvo_wert_bool(1)),
      3, 9, 7);
  TOLVO_CHECK();
  tolvo_sag_int(n);
  tolvo_sag_int(tolvo_db_letzte_id(g_db, 10, 7));
  TOLVO_CHECK();
  // ausführe(db, "INSERT ... VALUES (:name, :punkte, :aktiv)", {"name": ..., "punkte": 800,
  // "aktiv": falsch})
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, tolvo_c_text("name"),
                     tolvo_wert_text(tolvo_c_text("Bo'); DROP TABLE spieler; --")));
  tolvo_map_set_text(m, tolvo_c_text("punkte"), tolvo_wert_ganz(800));
  tolvo_map_set_text(m, tolvo_c_text("aktiv"), tolvo_wert_bool(0));
  tolvo_db_ausführe(
      g_db,
      tolvo_c_text("INSERT INTO spieler(name, punkte, aktiv) VALUES (:name, :punkte, :aktiv)"),
      tolvo_wert_karte(m), 3, 14, 3);
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_db_letzte_id(g_db, 15, 7));
  TOLVO_CHECK();
  tolvo_db_schließe(g_db, 16, 3);
  TOLVO_CHECK();

  g_db = tolvo_db_öffne(tolvo_c_text("spiel.db"), 18, 8);
  TOLVO_CHECK();
  tolvo_sag_int(g_db);
  uintptr_t rows = tolvo_db_abfrage(
      g_db, tolvo_c_text("SELECT name, punkte, aktiv FROM spieler ORDER BY punkte DESC"), 0, 2, 20,
      10);
  TOLVO_CHECK();
  tolvo_sag_list_map_any(rows);

  tolvo_db_beginne(g_db, 23, 3);
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_db_ausführe(g_db, tolvo_c_text("DELETE FROM spieler"), 0, 2, 24, 10));
  TOLVO_CHECK();
  tolvo_db_rolle_zurück(g_db, 25, 3);
  TOLVO_CHECK();
  tolvo_sag_boxed_value(
      tolvo_db_ein_wert(g_db, tolvo_c_text("SELECT count(*) FROM spieler"), 0, 2, 26, 25));
  TOLVO_CHECK();
  uintptr_t grenze = tolvo_list_create();
  tolvo_list_append_ganz(grenze, 5000);
  tolvo_sag_boxed_value(tolvo_db_eine_zeile(g_db,
                                            tolvo_c_text("SELECT * FROM spieler WHERE punkte > ?"),
                                            tolvo_wert_liste(grenze), 3, 28, 25));
  TOLVO_CHECK();

  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    uintptr_t nur = tolvo_map_create();
    tolvo_map_set_ganz(nur, tolvo_c_text("punkte"), 1);
    tolvo_db_ausführe(g_db, tolvo_c_text("UPDATE spieler SET punkte = :punkte WHERE name = :name"),
                      tolvo_wert_karte(nur), 3, 33, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_db_ein_wert(g_speicher, tolvo_c_text("SELECT 1"), 0, 2, 41, 3);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
