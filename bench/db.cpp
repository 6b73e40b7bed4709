// The db module against the sqlite3 C API called directly (the partners "/baseline"), on an
// in-memory database so that the engine's own work is as small as it gets: 100,000 inserts of
// three values in one transaction, a full select of those rows, and both in a row. The select's
// partner "/gc" makes the records of its result alone, without the engine: the collector's part.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/db.h"
#include "tolvo/liste.h"
#include "tolvo/wert.h"

namespace {
constexpr int64_t rowCount = 100000;
const char *createSql = "CREATE TABLE t(a INTEGER, b TEXT, c REAL)";
const char *insertSql = "INSERT INTO t(a, b, c) VALUES (?, ?, ?)";
const char *selectSql = "SELECT a, b, c FROM t";

std::string nameOf(int64_t i) { return "Spieler Nummer " + std::to_string(i); }

uintptr_t text(const std::string &s) {
  return tolvo_string_create(s.data(), static_cast<int64_t>(s.size()));
}

// Kept for the whole run: the statement texts and the parameters of every row, made before the
// timing as a program would have them at hand.
struct Cells {
  uintptr_t create, insert, select, drop;
  uintptr_t result;
  uintptr_t params[rowCount];
};
Cells *cells() {
  static Cells *c = [] {
    auto *k = static_cast<Cells *>(GC_MALLOC_UNCOLLECTABLE(sizeof(Cells)));
    k->create = text(createSql);
    k->insert = text(insertSql);
    k->select = text(selectSql);
    k->drop = text("DROP TABLE IF EXISTS t");
    for (int64_t i = 0; i < rowCount; ++i) {
      uintptr_t l = tolvo_list_create();
      tolvo_list_append_text(l, tolvo_wert_ganz(i));
      tolvo_list_append_text(l, tolvo_wert_text(text(nameOf(i))));
      tolvo_list_append_text(l, tolvo_wert_komma(static_cast<double>(i) * 0.5));
      k->params[i] = tolvo_wert_liste(l);
    }
    return k;
  }();
  return c;
}

void oursInsert(int64_t db) {
  Cells *c = cells();
  tolvo_db_beginne(db, 1, 1);
  for (int64_t i = 0; i < rowCount; ++i) tolvo_db_ausführe(db, c->insert, c->params[i], 3, 1, 1);
  tolvo_db_bestätige(db, 1, 1);
}

void oursSelect(int64_t db) {
  cells()->result = tolvo_db_abfrage(db, cells()->select, 0, 2, 1, 1);
  benchmark::DoNotOptimize(cells()->result);
}

void oursReset(int64_t db) {
  tolvo_db_ausführe(db, cells()->drop, 0, 2, 1, 1);
  tolvo_db_ausführe(db, cells()->create, 0, 2, 1, 1);
}

struct Row {
  int64_t a;
  std::string b;
  double c;
};

void directExec(sqlite3 *db, const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// As a C program would: one prepared statement, bound, stepped and reset per row.
void directInsert(sqlite3 *db) {
  std::vector<std::string> names;
  directExec(db, "BEGIN");
  sqlite3_stmt *st;
  sqlite3_prepare_v2(db, insertSql, -1, &st, nullptr);
  for (int64_t i = 0; i < rowCount; ++i) {
    std::string name = nameOf(i);
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 3, static_cast<double>(i) * 0.5);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  directExec(db, "COMMIT");
}

// Every row read into a row of its own.
void directSelect(sqlite3 *db) {
  std::vector<Row> rows;
  sqlite3_stmt *st;
  sqlite3_prepare_v2(db, selectSql, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const char *b = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
    rows.push_back(Row{sqlite3_column_int64(st, 0),
                       std::string(b, static_cast<size_t>(sqlite3_column_bytes(st, 1))),
                       sqlite3_column_double(st, 2)});
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(rows.data());
}

void directReset(sqlite3 *db) {
  directExec(db, "DROP TABLE IF EXISTS t");
  directExec(db, createSql);
}

int64_t oursOpen() {
  int64_t db = tolvo_db_öffne_speicher(1, 1);
  oursReset(db);
  return db;
}

sqlite3 *directOpen() {
  sqlite3 *db;
  sqlite3_open(":memory:", &db);
  directReset(db);
  return db;
}

void Insert(benchmark::State &s) {
  int64_t db = oursOpen();
  for (auto _ : s) {
    oursInsert(db);
    s.PauseTiming();
    oursReset(db);
    s.ResumeTiming();
  }
  tolvo_db_schließe(db, 1, 1);
}

void InsertBaseline(benchmark::State &s) {
  sqlite3 *db = directOpen();
  for (auto _ : s) {
    directInsert(db);
    s.PauseTiming();
    directReset(db);
    s.ResumeTiming();
  }
  sqlite3_close(db);
}

void Select(benchmark::State &s) {
  int64_t db = oursOpen();
  oursInsert(db);
  for (auto _ : s) oursSelect(db);
  cells()->result = 0;
  tolvo_db_schließe(db, 1, 1);
}

// The collector's share: the records of one select's result (a list of maps of three boxed
// cells, one of them a text), made as the query makes them but without the engine.
void SelectGc(benchmark::State &s) {
  for (auto _ : s) {
    GC_disable();
    auto *list = static_cast<uintptr_t *>(GC_MALLOC(32));
    cells()->result = reinterpret_cast<uintptr_t>(list);
    size_t cap = 0;
    for (int64_t i = 0; i < rowCount; ++i) {
      if (static_cast<size_t>(i) == cap) {
        cap = cap < 4 ? 4 : cap * 2;
        auto *grown = static_cast<uintptr_t *>(GC_MALLOC(cap * 8));
        if (i > 0)
          std::memcpy(grown, reinterpret_cast<void *>(list[3]), static_cast<size_t>(i) * 8);
        list[3] = reinterpret_cast<uintptr_t>(grown);
      }
      auto *map = static_cast<uintptr_t *>(GC_MALLOC(40));
      reinterpret_cast<uintptr_t *>(list[3])[i] = reinterpret_cast<uintptr_t>(map);
      map[3] = reinterpret_cast<uintptr_t>(GC_MALLOC(24));
      auto *values = static_cast<uintptr_t *>(GC_MALLOC(24));
      map[4] = reinterpret_cast<uintptr_t>(values);
      for (int k = 0; k < 3; ++k) values[k] = reinterpret_cast<uintptr_t>(GC_MALLOC(72));
      std::string name = nameOf(i);
      void *t = GC_MALLOC_ATOMIC(16 + name.size());
      std::memcpy(static_cast<char *>(t) + 16, name.data(), name.size());
      reinterpret_cast<uintptr_t *>(values[1])[3] = reinterpret_cast<uintptr_t>(t);
    }
    GC_enable();
  }
  cells()->result = 0;
}

void SelectBaseline(benchmark::State &s) {
  sqlite3 *db = directOpen();
  directInsert(db);
  for (auto _ : s) directSelect(db);
  sqlite3_close(db);
}

void Both(benchmark::State &s) {
  int64_t db = oursOpen();
  for (auto _ : s) {
    oursInsert(db);
    oursSelect(db);
    s.PauseTiming();
    cells()->result = 0;
    oursReset(db);
    s.ResumeTiming();
  }
  tolvo_db_schließe(db, 1, 1);
}

void BothBaseline(benchmark::State &s) {
  sqlite3 *db = directOpen();
  for (auto _ : s) {
    directInsert(db);
    directSelect(db);
    s.PauseTiming();
    directReset(db);
    s.ResumeTiming();
  }
  sqlite3_close(db);
}

BENCHMARK(Insert)->Name("db_insert_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(InsertBaseline)->Name("db_insert_100k/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Select)->Name("db_select_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(SelectBaseline)->Name("db_select_100k/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(SelectGc)->Name("db_select_100k/gc")->Unit(benchmark::kMillisecond);
BENCHMARK(Both)->Name("db_insert_select_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BothBaseline)->Name("db_insert_select_100k/baseline")->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) {
  cells();
  return runWithRatios(argc, argv, false);
}
