// The db module: ids, binding of positional and named parameters, program values in and cells
// out, row maps, change counts and the last row id, transactions, closing, every message, and
// texts that look like SQL staying data.
#include <gtest/gtest.h>

#include <gc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/listmap.h"
#include "core/werte.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {

// Opens a fresh in-memory database and expects no message. The trailing 1, 1 is the call position
// that every db function takes last; the first of the pair becomes the line of a thrown error, as
// the closed-id test shows with 4.
int64_t speicher() {
  int64_t id = tolvo_db_öffne_speicher(1, 1);
  EXPECT_EQ(takeError(), "");
  return id;
}

// A boxed liste of the handles (boxed values or raw records).
uintptr_t L(std::initializer_list<uintptr_t> items) {
  // Each handle goes into the raw list as it is, whether boxed value or raw record. Only the list
  // itself is boxed, so the db functions see a liste whose slots may be of either sort.
  uintptr_t l = tolvo_list_create();
  for (uintptr_t h : items) tolvo_list_append_text(l, h);
  return tolvo_wert_liste(l);
}

// A boxed karte of the handles, in the order given.
uintptr_t K(std::initializer_list<std::pair<const char *, uintptr_t>> entries) {
  // Entries keep the order given, and that order matters. Named arguments also bind by position,
  // so K({a: 1, b: 2}) binds "1" to ?1 and "2" to ?2.
  uintptr_t m = tolvo_map_create();
  for (auto &[k, v] : entries) tolvo_map_set_text(m, text(k), v);
  return tolvo_wert_karte(m);
}

// Boxed ganz, so it can sit in a liste or karte of handles.
uintptr_t G(int64_t v) { return tolvo_wert_ganz(v); }
// Boxed text. The string_view length is kept, so a NUL inside the view stays part of the text.
uintptr_t T(std::string_view s) { return tolvo_wert_text(text(s)); }

// Parameters are passed when given (argCount 3), else left out (argCount 2).
int64_t run(int64_t db, std::string_view sql, uintptr_t params = 0) {
  // With params 0 the call claims only two arguments, which is how a statement without parameters
  // is run. A non-zero handle always claims three.
  return tolvo_db_ausführe(db, text(sql), params, params != 0 ? 3 : 2, 1, 1);
}

// ASSERT_EQ here ends only this helper; the calling test goes on after a failure, but it is still
// marked failed.
void runOk(int64_t db, std::string_view sql, uintptr_t params = 0) {
  run(db, sql, params);
  ASSERT_EQ(takeError(), "") << sql;
}

// The display form of a query's rows (a list of maps), or the message.
std::string rows(int64_t db, std::string_view sql, uintptr_t params = 0) {
  // The rows come back as a raw list whose slots are map records. Each is shown with
  // displayBoxedMap and joined as "[{...}, {...}]", so a test compares one string.
  uintptr_t l = tolvo_db_abfrage(db, text(sql), params, params != 0 ? 3 : 2, 1, 1);
  std::string err = takeError();
  // A message replaces the whole result, so a test can expect either rows or the message with one
  // comparison.
  if (!err.empty()) return err;
  std::string out = "[";
  for (int64_t i = 0; i < listLen(l); ++i)
    out += (i > 0 ? ", " : "") + displayBoxedMap(listObj(l)->dataPtr[i]);
  return out + "]";
}

// The display form of the first cell, or the message.
std::string wert(int64_t db, std::string_view sql, uintptr_t params = 0) {
  // ein_wert gives one boxed cell. It is shown the way the language displays it, so SQL NULL
  // appears as "nichts".
  uintptr_t v = tolvo_db_ein_wert(db, text(sql), params, params != 0 ? 3 : 2, 1, 1);
  std::string err = takeError();
  return err.empty() ? displayBoxedTop(v) : err;
}

// The table name is pasted into the SQL text, and the single cell count(*) is read back as ganz.
int64_t count(int64_t db, std::string_view table) {
  uintptr_t v =
      tolvo_db_ein_wert(db, text("SELECT count(*) FROM " + std::string(table)), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "");
  return tolvo_wert_als_ganz(v, 1, 1);
}

// mkdtemp overwrites the XXXXXX in the local buffer with a unique suffix and creates the
// directory. The string is copied out before the buffer goes away, and each test removes the
// directory with remove_all.
std::string tempDir() {
  char tmpl[] = "/tmp/tolvo_db_test_XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

// How many of the process's file descriptors are open on the path.
int openFdsOn(const std::string &path) {
  int n = 0;
  for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The error_code overload does not throw. A descriptor that vanished while iterating gives an
    // empty path and simply does not count.
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec) == path) ++n;
  }
  return n;
}

}  // namespace

// ---- Ids ------------------------------------------------------------------------------------

TEST(DbIds, CountUpAndAreNeverReused) {
  // Ids are handed out one after another from a counter. After a and b = a + 1, the next id is a +
  // 2, even though a was closed in between.
  int64_t a = speicher(), b = speicher();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(tolvo_db_schließe(a, 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(speicher(), a + 2);
}

// Every function refuses the same four ids: one that was closed, 0, a negative one, and one far
// past any handed out.
TEST(DbIds, EveryFunctionRefusesAClosedOrUnknownId) {
  int64_t db = speicher();
  tolvo_db_schließe(db, 1, 1);
  ASSERT_EQ(takeError(), "");
  uintptr_t sql = text("SELECT 1");
  struct Case {
    const char *fn;
    // uint64_t lets the functions that return counts, ids and handles share one table. A refused
    // call must return 0 in each case.
    std::function<uint64_t(int64_t)> call;
  } cases[] = {
      {"schließe", [](int64_t id) { return tolvo_db_schließe(id, 4, 2); }},
      {"ausführe", [&](int64_t id) { return tolvo_db_ausführe(id, sql, 0, 2, 4, 2); }},
      {"letzte_id", [](int64_t id) { return tolvo_db_letzte_id(id, 4, 2); }},
      {"abfrage", [&](int64_t id) { return tolvo_db_abfrage(id, sql, 0, 2, 4, 2); }},
      {"eine_zeile", [&](int64_t id) { return tolvo_db_eine_zeile(id, sql, 0, 2, 4, 2); }},
      {"ein_wert", [&](int64_t id) { return tolvo_db_ein_wert(id, sql, 0, 2, 4, 2); }},
      {"beginne", [](int64_t id) { return tolvo_db_beginne(id, 4, 2); }},
      {"bestätige", [](int64_t id) { return tolvo_db_bestätige(id, 4, 2); }},
      {"rolle_zurück", [](int64_t id) { return tolvo_db_rolle_zurück(id, 4, 2); }},
  };
  for (const Case &c : cases) {
    for (int64_t id : {db, int64_t{0}, int64_t{-7}, db + 1000}) {
      EXPECT_EQ(c.call(id), 0u) << c.fn;
      // The refusal is thrown as well as reported. The thrown handle is read only once the flag
      // says one is active.
      ASSERT_TRUE(tolvo_thrown_active_load()) << c.fn;
      uintptr_t e = tolvo_thrown_handle_load();
      // The line comes from the fourth-from-last argument pair (4, 2) given to each call.
      EXPECT_EQ(tolvo_fehler_zeile(e), 4);
      // The message names the function without the tolvo_db_ prefix and echoes the id exactly, so
      // -7 shows as "-7".
      EXPECT_EQ(takeError(),
                "db." + std::string(c.fn) + ": keine Datenbank mit Handle " + std::to_string(id));
    }
  }
}

TEST(DbIds, InMemoryDatabasesArePrivateToTheirId) {
  // Two in-memory databases share nothing. The table made in a does not exist in b, and the
  // engine's own message comes back prefixed with the function name.
  int64_t a = speicher(), b = speicher();
  runOk(a, "CREATE TABLE t(x)");
  runOk(a, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(count(a, "t"), 1);
  EXPECT_EQ(wert(b, "SELECT count(*) FROM t"), "db.ein_wert: no such table: t");
}

// ---- Opening files --------------------------------------------------------------------------

TEST(DbOpen, FileIsCreatedAndKeepsItsData) {
  // Opening a path that does not exist creates the file. Data written before closing is read back
  // through a second id on the same file.
  std::string dir = tempDir(), path = dir + "/daten.db";
  int64_t db = tolvo_db_öffne(text(path), 1, 1);
  ASSERT_EQ(takeError(), "");
  EXPECT_TRUE(std::filesystem::exists(path));
  runOk(db, "CREATE TABLE t(x)");
  runOk(db, "INSERT INTO t VALUES (?)", L({T("bleibt")}));
  tolvo_db_schließe(db, 1, 1);
  ASSERT_EQ(takeError(), "");
  int64_t again = tolvo_db_öffne(text(path), 1, 1);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(wert(again, "SELECT x FROM t"), "bleibt");
  tolvo_db_schließe(again, 1, 1);
  std::filesystem::remove_all(dir);
}

// All three paths fail with the engine's message: a missing parent directory, a directory itself,
// and a name holding a NUL byte.
TEST(DbOpen, Failures) {
  std::string dir = tempDir();
  struct Case {
    std::string path, msg;
  } cases[] = {
      {dir + "/fehlt/x.db", "db.öffne: unable to open database file"},
      {dir, "db.öffne: unable to open database file"},
      // Cut at the NUL byte, the name would open another file.
      {dir + "/a" + std::string(1, '\0') + "b", "db.öffne: unable to open database file"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_db_öffne(text(c.path), 3, 4), 0);
    EXPECT_EQ(takeError(), c.msg) << c.path;
  }
  // If the name had been cut at the NUL, this file would exist.
  EXPECT_FALSE(std::filesystem::exists(dir + "/a"));
  std::filesystem::remove_all(dir);
}

// ---- Statements -----------------------------------------------------------------------------

TEST(DbExecute, ChangesAndLastId) {
  // Worked trace: the first insert gets id 1, the two-row insert reports 2 changes and last id 41,
  // and the update touches all 3 rows.
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, a UNIQUE)");
  // Before any insert the last row id is 0.
  EXPECT_EQ(tolvo_db_letzte_id(db, 1, 1), 0);
  EXPECT_EQ(run(db, "INSERT INTO t(a) VALUES (?)", L({G(5)})), 1);
  EXPECT_EQ(tolvo_db_letzte_id(db, 1, 1), 1);
  EXPECT_EQ(run(db, "INSERT INTO t(id, a) VALUES (40, ?), (41, ?)", L({G(6), G(7)})), 2);
  EXPECT_EQ(tolvo_db_letzte_id(db, 1, 1), 41);
  EXPECT_EQ(run(db, "UPDATE t SET a = a + 10"), 3);
  EXPECT_EQ(tolvo_db_letzte_id(db, 1, 1), 41);
  // Another kind of statement leaves the count of the last change as it was.
  EXPECT_EQ(run(db, "CREATE TABLE u(x)"), 3);
  // An insert whose SELECT yields no row reports 0 changes and keeps last id 41.
  EXPECT_EQ(run(db, "INSERT INTO t(a) SELECT 1 WHERE 0"), 0);
  EXPECT_EQ(tolvo_db_letzte_id(db, 1, 1), 41);
  // A failed insert, and an insert made by a query, leave the recorded id alone.
  EXPECT_EQ(run(db, "INSERT INTO t(a) VALUES (15)"), 0);
  EXPECT_EQ(takeError(), "db.ausführe: UNIQUE constraint failed: t.a");
  // Through abfrage the insert still happens, giving 4 rows with id 99. The last row id, though,
  // stays 41.
  EXPECT_EQ(rows(db, "INSERT INTO t(id, a) VALUES (99, 0)"), "[]");
  EXPECT_EQ(count(db, "t"), 4);
  EXPECT_EQ(tolvo_db_letzte_id(db, 1, 1), 41);
}

TEST(DbExecute, StatementsOfOneTextRunInOrder) {
  int64_t db = speicher();
  // Three statements in one text share the argument list: ? and ?1 both take 7, so the second
  // insert stores 8. The returned 1 is the change count of the last insert.
  EXPECT_EQ(run(db, "CREATE TABLE a(x); INSERT INTO a VALUES (?); INSERT INTO a VALUES (?1 + 1);",
                L({G(7)})),
            1);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(rows(db, "SELECT x FROM a ORDER BY x"), "[{\"x\": 7}, {\"x\": 8}]");
  // Those before a failing statement have run, those after it have not.
  run(db, "INSERT INTO a VALUES (1); INSERT INTO fehlt VALUES (2); INSERT INTO a VALUES (3)");
  EXPECT_EQ(takeError(), "db.ausführe: no such table: fehlt");
  EXPECT_EQ(rows(db, "SELECT x FROM a ORDER BY x"), "[{\"x\": 1}, {\"x\": 7}, {\"x\": 8}]");
  // The engine reads up to a NUL byte; what follows it never runs.
  runOk(db, std::string("INSERT INTO a VALUES (2);") + '\0' + "DROP TABLE a");
  EXPECT_EQ(count(db, "a"), 4);
  // Blanks and comments alone run nothing, and the count of the last change stays.
  EXPECT_EQ(run(db, "  -- nichts\n"), 1);
  EXPECT_EQ(takeError(), "");
}

// Each engine message is passed through unchanged behind the calling function's name.
TEST(DbExecute, EngineErrors) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(a NOT NULL)");
  struct Case {
    std::function<void()> call;
    const char *msg;
  } cases[] = {
      {[&] { tolvo_db_abfrage(db, text("SELEC 1"), 0, 2, 1, 1); },
       "db.abfrage: near \"SELEC\": syntax error"},
      {[&] { tolvo_db_ausführe(db, text("INSERT INTO t VALUES (NULL)"), 0, 2, 1, 1); },
       "db.ausführe: NOT NULL constraint failed: t.a"},
      {[&] { tolvo_db_ein_wert(db, text("SELECT fehlt"), 0, 2, 1, 1); },
       "db.ein_wert: no such column: fehlt"},
      {[&] { tolvo_db_eine_zeile(db, text("SELECT * FROM fehlt"), 0, 2, 1, 1); },
       "db.eine_zeile: no such table: fehlt"},
      {[&] { tolvo_db_abfrage(db, text("SELECT abs(-9223372036854775807 - 1)"), 0, 2, 1, 1); },
       "db.abfrage: integer overflow"},
  };
  for (const Case &c : cases) {
    c.call();
    EXPECT_EQ(takeError(), c.msg);
  }
}

// ---- Parameters -----------------------------------------------------------------------------

TEST(DbParams, BindingRules) {
  // Every case is read through ein_wert. "nichts" is how a bound NULL displays.
  int64_t db = speicher();
  // A plain ganz that is not a liste or karte. It is accepted only because argCount 2 means it is
  // never inspected.
  uintptr_t ganz = tolvo_wert_ganz(3);
  struct Case {
    const char *sql;
    uintptr_t params;
    int8_t argCount;
    const char *want;
  } cases[] = {
      {"SELECT :name", K({{"name", T("x")}}), 3, "x"},
      {"SELECT @name", K({{"name", T("x")}}), 3, "x"},
      {"SELECT $name", K({{"name", T("x")}}), 3, "x"},
      {"SELECT :äb", K({{"äb", T("ü")}}), 3, "ü"},
      {"SELECT :b || :a", K({{"a", T("1")}, {"b", T("2")}}), 3, "21"},
      {"SELECT ? || '-' || ?", L({T("a"), T("b")}), 3, "a-b"},
      // Named arguments have positions too.
      {"SELECT ? || ?", K({{"a", T("1")}, {"b", T("2")}}), 3, "12"},
      {"SELECT $2", K({{"a", T("1")}, {"b", T("2")}}), 3, "2"},
      {"SELECT ?2", L({G(1), G(2)}), 3, "2"},
      {"SELECT $2 || $1", L({G(1), G(2)}), 3, "21"},
      {"SELECT ?2 || ?", L({G(1), G(2), G(3)}), 3, "23"},
      // A parameter without an argument is NULL (but for a name missing from a karte).
      {"SELECT ?3", L({G(1), G(2)}), 3, "nichts"},
      {"SELECT $3", K({{"a", G(1)}}), 3, "nichts"},
      {"SELECT :name", L({T("x")}), 3, "nichts"},
      {"SELECT ?", 0, 2, "nichts"},
      // Up to two arguments the parameters are not looked at.
      {"SELECT ?", ganz, 2, "nichts"},
      {"SELECT ?", L({G(1)}), 2, "nichts"},
      {"SELECT typeof(?)", L({}), 3, "null"},
      {"SELECT typeof(?)", tolvo_wert_liste(0), 3, "null"},
  };
  for (const Case &c : cases) {
    uintptr_t v = tolvo_db_ein_wert(db, text(c.sql), c.params, c.argCount, 1, 1);
    ASSERT_EQ(takeError(), "") << c.sql;
    EXPECT_EQ(displayBoxedTop(v), c.want) << c.sql;
  }
}

// The same text is run with and without arguments. If a kept statement held on to an earlier
// binding, the run without arguments would not read "nichts".
TEST(DbParams, ARepeatedTextKeepsNoArgumentsOfEarlierRuns) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(a, b)");
  // More texts than the engine keeps prepared, each run twice, with and without arguments.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 40; ++k) {
      std::string sql = "SELECT ? + " + std::to_string(k) + ", ?";
      // In round r with text k, the first parameter is r and the result is r + k; for round 1 and
      // k 39 that is "40".
      EXPECT_EQ(wert(db, sql, L({G(round)})), std::to_string(round + k)) << sql;
      EXPECT_EQ(wert(db, sql), "nichts") << sql;
    }
  }
  runOk(db, "INSERT INTO t VALUES (:a, :b)", K({{"a", G(1)}, {"b", G(2)}}));
  // Two parameters with one argument: the second column is stored as NULL, as the next query's
  // rows show.
  runOk(db, "INSERT INTO t VALUES (?, ?)", L({G(3)}));
  EXPECT_EQ(rows(db, "SELECT * FROM t"), "[{\"a\": 1, \"b\": 2}, {\"a\": 3, \"b\": nichts}]");
  // A changed table shows in a text run before.
  runOk(db, "ALTER TABLE t ADD COLUMN c DEFAULT 'neu'");
  EXPECT_EQ(rows(db, "SELECT * FROM t"),
            "[{\"a\": 1, \"b\": 2, \"c\": \"neu\"}, {\"a\": 3, \"b\": nichts, \"c\": \"neu\"}]");
}

// typeof and quote show which SQL type each program value became and its exact literal. ?1 is used
// twice so both read the same argument.
TEST(DbParams, ProgramValuesBecomeSqlValues) {
  int64_t db = speicher();
  uintptr_t ganzMap = tolvo_map_create();
  tolvo_map_set_ganz(ganzMap, text("v"), -4);
  uintptr_t kommaMap = tolvo_map_create();
  tolvo_map_set_komma(kommaMap, text("v"), 0.5);
  uintptr_t boolMap = tolvo_map_create();
  tolvo_map_set_bool(boolMap, text("v"), 1);
  // A raw list whose single slot is a bytes record, not a boxed value, to cover raw slots of that
  // kind.
  uintptr_t rawBytes = tolvo_list_create();
  tolvo_list_append_text(rawBytes, registerBytes(std::string_view("\x00\xff", 2)));
  // A raw list slot holding 0 is bound as NULL, per the case below.
  uintptr_t nullSlot = tolvo_list_create();
  tolvo_list_append_text(nullSlot, 0);
  struct Case {
    uintptr_t params;
    const char *want;
  } cases[] = {
      {L({G(5)}), "integer:5"},
      {L({tolvo_wert_komma(2.5)}), "real:2.5"},
      {L({tolvo_wert_bool(1)}), "integer:1"},
      {L({tolvo_wert_bool(0)}), "integer:0"},
      {L({T("x'y")}), "text:'x''y'"},
      {L({T("")}), "text:''"},
      {L({tolvo_wert_dezimal(text("1.50"))}), "text:'1.50'"},
      {L({tolvo_wert_bytes(registerBytes(std::string_view("\x00\xff", 2)))}), "blob:X'00FF'"},
      {L({tolvo_wert_bytes(registerBytes(""))}), "blob:X''"},
      {L({tolvo_wert_nichts()}), "null:NULL"},
      {L({nichtsBoxedValue()}), "null:NULL"},
      // Raw slots of typed lists and maps.
      {tolvo_wert_liste(tt::ganze({9})), "integer:9"},
      {tolvo_wert_liste(tt::kommas({-1.25})), "real:-1.25"},
      {tolvo_wert_liste(tt::bools({1})), "integer:1"},
      {tolvo_wert_liste(tt::texts({"t"})), "text:'t'"},
      {tolvo_wert_liste(rawBytes), "blob:X'00FF'"},
      {tolvo_wert_liste(nullSlot), "null:NULL"},
      {tolvo_wert_karte(ganzMap), "integer:-4"},
      {tolvo_wert_karte(kommaMap), "real:0.5"},
      {tolvo_wert_karte(boolMap), "integer:1"},
  };
  for (const Case &c : cases) {
    uintptr_t v =
        tolvo_db_ein_wert(db, text("SELECT typeof(?1) || ':' || quote(?1)"), c.params, 3, 1, 1);
    ASSERT_EQ(takeError(), "") << c.want;
    EXPECT_EQ(str(tolvo_wert_als_text(v, 1, 1)), c.want);
  }
  // A text with a NUL byte is bound whole.
  uintptr_t v =
      tolvo_db_ein_wert(db, text("SELECT ?"), L({T(std::string_view("a\0b", 3))}), 3, 1, 1);
  EXPECT_EQ(str(tolvo_wert_als_text(v, 1, 1)), std::string("a\0b", 3));
}

TEST(DbParams, Messages) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(a, b)");
  // A boxed value of an inner kind the messages show as "?". It stands for a kind with no SQL
  // counterpart and no name.
  boxedValuePayload odd{};
  odd.inner = 99;
  uintptr_t oddKind = registerBoxedValue(odd);
  // A raw list inside a raw list has no kind name, so its message says only "Wert".
  uintptr_t listInList = tolvo_list_create();
  tolvo_list_append_text(listInList, tolvo_list_create());
  static int notARecord;
  // A slot holding the address of a plain int, which is no record at all. It gets the same "Wert"
  // message as the nested list.
  uintptr_t foreign = tolvo_list_create();
  tolvo_list_append_text(foreign, reinterpret_cast<uintptr_t>(&notARecord));
  const char *ins = "INSERT INTO t VALUES (:a, :b)";
  struct Case {
    const char *sql;
    uintptr_t params;
    const char *msg;
  } cases[] = {
      {"SELECT ?", L({L({})}),
       "db.ausführe: Parameter 1: liste kann nicht in SQLite gespeichert werden"},
      {"SELECT ?", L({G(1), K({})}),
       "db.ausführe: Parameter 2: karte kann nicht in SQLite gespeichert werden"},
      {"SELECT ?", L({oddKind}),
       "db.ausführe: Parameter 1: ? kann nicht in SQLite gespeichert werden"},
      {"SELECT ?", tolvo_wert_liste(listInList),
       "db.ausführe: Parameter 1: Wert kann nicht in SQLite gespeichert werden"},
      {"SELECT ?", tolvo_wert_liste(foreign),
       "db.ausführe: Parameter 1: Wert kann nicht in SQLite gespeichert werden"},
      {"SELECT ?", K({{"a", G(1)}, {"k", L({})}}),
       "db.ausführe: Parameter \"k\": liste kann nicht in SQLite gespeichert werden"},
      {"SELECT ?", K({{"1x", G(1)}}),
       "db.ausführe: Parameter \"1x\": Name muss mit einem Buchstaben beginnen"},
      {"SELECT ?", K({{"_a", G(1)}}),
       "db.ausführe: Parameter \"_a\": Name muss mit einem Buchstaben beginnen"},
      {"SELECT ?", K({{"", G(1)}}),
       "db.ausführe: Parameter \"\": Name muss mit einem Buchstaben beginnen"},
      {"SELECT ?", G(3), "db.ausführe: Argument 3 muss liste oder karte sein, bekam ganz"},
      {"SELECT ?", T("[1]"), "db.ausführe: Argument 3 muss liste oder karte sein, bekam text"},
      {"SELECT ?", tolvo_wert_nichts(),
       "db.ausführe: Argument 3 muss liste oder karte sein, bekam nichts"},
      {"SELECT ?", 0, "db.ausführe: Argument 3 muss liste oder karte sein, bekam nichts"},
      {"SELECT ?", tt::ganze({1}),
       "db.ausführe: Argument 3 muss liste oder karte sein, bekam nichts"},
      {"SELECT ?", oddKind, "db.ausführe: Argument 3 muss liste oder karte sein, bekam ?"},
      // A name the karte does not hold would silently store NULL.
      {ins, K({{"a", G(1)}}), "db.ausführe: kein Wert für Parameter \":b\""},
      {"INSERT INTO t VALUES (@a, 1)", K({{"b", G(1)}}),
       "db.ausführe: kein Wert für Parameter \"@a\""},
      {"INSERT INTO t VALUES ($a, 1)", K({}), "db.ausführe: kein Wert für Parameter \"$a\""},
      {ins, tolvo_wert_karte(0), "db.ausführe: kein Wert für Parameter \":a\""},
      {"INSERT INTO t VALUES (:A, 1)", K({{"a", G(1)}}),
       "db.ausführe: kein Wert für Parameter \":A\""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_db_ausführe(db, text(c.sql), c.params, 3, 1, 1), 0);
    EXPECT_EQ(takeError(), c.msg) << c.sql;
  }
  // Every case above stopped before the engine ran, so no insert reached the table.
  EXPECT_EQ(count(db, "t"), 0);
  // The function's own name in each.
  tolvo_db_abfrage(db, text("SELECT 1"), G(1), 3, 1, 1);
  EXPECT_EQ(takeError(), "db.abfrage: Argument 3 muss liste oder karte sein, bekam ganz");
  tolvo_db_eine_zeile(db, text("SELECT 1"), L({L({})}), 3, 1, 1);
  EXPECT_EQ(takeError(),
            "db.eine_zeile: Parameter 1: liste kann nicht in SQLite gespeichert werden");
  tolvo_db_ein_wert(db, text("SELECT :x"), K({}), 3, 1, 1);
  EXPECT_EQ(takeError(), "db.ein_wert: kein Wert für Parameter \":x\"");
}

TEST(DbParams, OrderOfChecks) {
  int64_t db = speicher(), closed = speicher();
  tolvo_db_schließe(closed, 1, 1);
  ASSERT_EQ(takeError(), "");
  // The id first, then the parameters, then the engine.
  tolvo_db_ausführe(closed, text("SELEC"), G(1), 3, 1, 1);
  EXPECT_EQ(takeError(), "db.ausführe: keine Datenbank mit Handle " + std::to_string(closed));
  tolvo_db_ausführe(db, text("SELEC"), G(1), 3, 1, 1);
  EXPECT_EQ(takeError(), "db.ausführe: Argument 3 muss liste oder karte sein, bekam ganz");
  // An empty karte with :a in the text gets the syntax error, not the missing-name message. The
  // SQL must prepare before names can be looked up.
  tolvo_db_ausführe(db, text("SELEC :a"), K({}), 3, 1, 1);
  EXPECT_EQ(takeError(), "db.ausführe: near \"SELEC\": syntax error");
}

TEST(DbParams, TextsThatLookLikeSqlStayData) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(v)");
  // Each text is bound as a value, so quotes, statement ends, parameter marks and an embedded NUL
  // are stored as given. The 22-byte string keeps its NUL and the rest.
  const std::string hostile[] = {
      "x'); DROP TABLE t; --",
      "' OR '1'='1",
      "\"; DELETE FROM t; --",
      std::string("a\0'); DROP TABLE t; --", 22),
      "?",
      ":v",
      "$1",
      "@v",
      "'; ATTACH DATABASE '/tmp/x' AS x; --",
  };
  int64_t n = 0;
  for (const std::string &s : hostile) {
    // Once positional, once named.
    runOk(db, "INSERT INTO t VALUES (?)", L({T(s)}));
    runOk(db, "INSERT INTO t VALUES (:v)", K({{"v", T(s)}}));
    n += 2;
    EXPECT_EQ(count(db, "t"), n);
    for (const char *sql :
         {"SELECT v FROM t WHERE rowid = ?", "SELECT v FROM t WHERE rowid = ? + 1"}) {
      uintptr_t v = tolvo_db_ein_wert(db, text(sql), L({G(n - 1)}), 3, 1, 1);
      ASSERT_EQ(takeError(), "");
      EXPECT_EQ(str(tolvo_wert_als_text(v, 1, 1)), s);
    }
    // As a condition's value it matches only itself.
    uintptr_t m =
        tolvo_db_ein_wert(db, text("SELECT count(*) FROM t WHERE v = ?"), L({T(s)}), 3, 1, 1);
    EXPECT_EQ(tolvo_wert_als_ganz(m, 1, 1), 2);
  }
  // A key that reads like SQL is a name that no parameter has.
  run(db, "INSERT INTO t VALUES (:a)", K({{"a); DROP TABLE t; --", T("x")}}));
  EXPECT_EQ(takeError(), "db.ausführe: kein Wert für Parameter \":a\"");
  EXPECT_EQ(count(db, "t"), n);
}

// ---- Results --------------------------------------------------------------------------------

TEST(DbQuery, CellKinds) {
  int64_t db = speicher();
  // One row of every cell kind, including an empty text and an empty blob, which must keep their
  // own types.
  uintptr_t row = tolvo_db_eine_zeile(
      db, text("SELECT 1 AS a, NULL AS b, 2.5 AS c, 'x' AS d, x'00ff' AS e, '' AS f, x'' AS g"), 0,
      2, 1, 1);
  ASSERT_EQ(takeError(), "");
  uintptr_t m = tolvo_wert_als_karte(row, 1, 1);
  auto cell = [&](const char *k) { return tolvo_map_get_boxed_or_nichts(m, text(k)); };
  EXPECT_EQ(str(tolvo_wert_typ(cell("a"))), "ganz");
  EXPECT_EQ(tolvo_wert_als_ganz(cell("a"), 1, 1), 1);
  // A NULL cell is the shared nichts value itself, compared by handle.
  EXPECT_EQ(cell("b"), nichtsBoxedValue());
  EXPECT_EQ(tolvo_wert_als_komma(cell("c"), 1, 1), 2.5);
  EXPECT_EQ(str(tolvo_wert_als_text(cell("d"), 1, 1)), "x");
  EXPECT_EQ(str(tolvo_wert_als_bytes(cell("e"), 1, 1)), std::string("\x00\xff", 2));
  EXPECT_EQ(str(tolvo_wert_typ(cell("f"))), "text");
  EXPECT_EQ(str(tolvo_wert_typ(cell("g"))), "bytes");
  EXPECT_EQ(str(tolvo_wert_als_bytes(cell("g"), 1, 1)), "");
  ASSERT_EQ(takeError(), "");

  // What was stored comes back: a byte string with every byte value, a NUL inside a text.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  runOk(db, "CREATE TABLE t(b BLOB, s TEXT, f BOOLEAN, i INTEGER)");
  runOk(db, "INSERT INTO t VALUES (?, ?, ?, ?)",
        L({tolvo_wert_bytes(registerBytes(all)), T(std::string_view("a\0b", 3)), tolvo_wert_bool(1),
           tolvo_wert_bool(1)}));
  // In the last row the BOOLEAN column gets the text 'ja' and the INTEGER column gets 2.5; neither
  // is converted on storing.
  runOk(db, "INSERT INTO t VALUES (NULL, NULL, 0, 0), (NULL, NULL, 'ja', 2.5)");
  uintptr_t l = tolvo_db_abfrage(db, text("SELECT * FROM t"), 0, 2, 1, 1);
  ASSERT_EQ(takeError(), "");
  ASSERT_EQ(listLen(l), 3);
  auto at = [&](int64_t r, const char *k) {
    return tolvo_map_get_boxed_or_nichts(listObj(l)->dataPtr[r], text(k));
  };
  EXPECT_EQ(str(tolvo_wert_als_bytes(at(0, "b"), 1, 1)), all);
  EXPECT_EQ(str(tolvo_wert_als_text(at(0, "s"), 1, 1)), std::string("a\0b", 3));
  // A column declared BOOLEAN gives truth values for its integers, and other kinds as they are.
  EXPECT_EQ(displayBoxedTop(at(0, "f")), "wahr");
  EXPECT_EQ(str(tolvo_wert_typ(at(0, "f"))), "bool");
  EXPECT_EQ(displayBoxedTop(at(1, "f")), "falsch");
  EXPECT_EQ(str(tolvo_wert_typ(at(2, "f"))), "text");
  EXPECT_EQ(str(tolvo_wert_typ(at(0, "i"))), "ganz");
  // The declared INTEGER type does not force a type, so 2.5 comes back as komma.
  EXPECT_EQ(str(tolvo_wert_typ(at(2, "i"))), "komma");
}

TEST(DbQuery, RowMaps) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(n, s)");
  runOk(db, "INSERT INTO t VALUES (1, 'eins'), (2, 'zwei'), (3, NULL)");
  EXPECT_EQ(rows(db, "SELECT 1 AS a, NULL AS b"), "[{\"a\": 1, \"b\": nichts}]");
  EXPECT_EQ(
      rows(db, "SELECT * FROM t ORDER BY n DESC"),
      "[{\"n\": 3, \"s\": nichts}, {\"n\": 2, \"s\": \"zwei\"}, {\"n\": 1, \"s\": \"eins\"}]");
  // A name twice: the position of the first, the value of the last.
  EXPECT_EQ(rows(db, "SELECT 1 AS a, 2 AS b, 3 AS a"), "[{\"a\": 3, \"b\": 2}]");
  EXPECT_EQ(rows(db, "SELECT n FROM t WHERE n > 5"), "[]");
  // No row: eine_zeile gives nichts, while abfrage gives an empty list.
  EXPECT_EQ(tolvo_db_eine_zeile(db, text("SELECT n FROM t WHERE n > 5"), 0, 2, 1, 1),
            nichtsBoxedValue());
  EXPECT_EQ(
      displayBoxedTop(tolvo_db_eine_zeile(db, text("SELECT * FROM t ORDER BY n"), 0, 2, 1, 1)),
      "{\"n\": 1, \"s\": \"eins\"}");
  EXPECT_EQ(wert(db, "SELECT 'x'"), "x");
  EXPECT_EQ(tolvo_db_ein_wert(db, text("SELECT n FROM t WHERE n > 5"), 0, 2, 1, 1),
            nichtsBoxedValue());
  // The single cell comes out of the row map, so a repeated name yields its last value, 2, not the
  // first column's 1.
  EXPECT_EQ(wert(db, "SELECT 1 AS a, 2 AS a"), "2");
  EXPECT_EQ(wert(db, "SELECT s, n FROM t ORDER BY n"), "eins");
  // A statement without result columns gives no rows but runs.
  EXPECT_EQ(tolvo_db_ein_wert(db, text("CREATE TABLE u(x)"), 0, 2, 1, 1), nichtsBoxedValue());
  EXPECT_EQ(rows(db, "INSERT INTO u VALUES (1)"), "[]");
  EXPECT_EQ(count(db, "u"), 1);
  // The rows of a text with several statements are those of the first that has columns.
  EXPECT_EQ(rows(db, "INSERT INTO u VALUES (2); SELECT x FROM u ORDER BY x; SELECT 99"),
            "[{\"x\": 1}, {\"x\": 2}]");

  // Each row is a map of its own, with handle slots.
  uintptr_t l = tolvo_db_abfrage(db, text("SELECT n FROM t ORDER BY n"), 0, 2, 1, 1);
  ASSERT_EQ(takeError(), "");
  // Both the list and each row map hold handle slots, so any cell kind fits in the same slots.
  EXPECT_EQ(listObj(l)->elemKind, static_cast<uint32_t>(listElemHandle));
  uintptr_t r0 = listObj(l)->dataPtr[0], r1 = listObj(l)->dataPtr[1];
  EXPECT_EQ(mapObj(r0)->elemKind, static_cast<uint32_t>(listElemHandle));
  // Changing one row map, including adding a key, leaves the neighbouring row as it was.
  tolvo_map_set_text(r0, text("n"), G(100));
  tolvo_map_set_text(r0, text("neu"), G(1));
  EXPECT_EQ(displayBoxedTop(tolvo_wert_karte(r0)), "{\"n\": 100, \"neu\": 1}");
  EXPECT_EQ(displayBoxedTop(tolvo_wert_karte(r1)), "{\"n\": 2}");
}

TEST(DbQuery, TheWholeResultIsReadFirst) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(x)");
  // The third value is the smallest 64-bit integer, so abs fails on the third row.
  runOk(db, "INSERT INTO t VALUES (1), (2), (-9223372036854775807 - 1)");
  // The third row fails: the first row alone is not an answer.
  for (auto f : {tolvo_db_abfrage, tolvo_db_eine_zeile, tolvo_db_ein_wert}) {
    EXPECT_EQ(f(db, text("SELECT abs(x) FROM t ORDER BY rowid"), 0, 2, 1, 1), 0u);
    std::string err = takeError();
    EXPECT_NE(err.find(": integer overflow"), std::string::npos) << err;
  }
  // And the failed cursor is closed: a transaction can end.
  tolvo_db_beginne(db, 1, 1);
  tolvo_db_eine_zeile(db, text("SELECT abs(x) FROM t ORDER BY rowid"), 0, 2, 1, 1);
  takeError();
  tolvo_db_bestätige(db, 1, 1);
  EXPECT_EQ(takeError(), "");
}

// A table t of the columns with n rows, row i (from 1) of the values.
static void fill(int64_t db, const std::string &columns, const std::string &values, int64_t n) {
  runOk(db, "CREATE TABLE t(" + columns + ")");
  runOk(
      db,
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) INSERT INTO t SELECT " +
          values + " FROM c",
      L({G(n)}));
}

TEST(DbQuery, RowsStayWholeAcrossCollections) {
  int64_t db = speicher();
  // Fewer rows when running under stress tools, to keep run time down.
  int64_t n = tt::underStress ? 40 : 3000;
  fill(db, "n, s, b", "i, printf('zeile %d', i), randomblob(20)", n);
  uintptr_t l =
      tolvo_db_abfrage(db, text("SELECT n, s, length(b) AS len, b FROM t ORDER BY n"), 0, 2, 1, 1);
  ASSERT_EQ(takeError(), "");
  // Collect, then allocate many same-sized texts, then collect again. Any row memory left
  // unreachable to the collector would be reused and the checks below would see wrong values.
  GC_gcollect();
  // Garbage of the same sizes over whatever was freed.
  for (int i = 0; i < 20000; ++i) tolvo_wert_text(text("ueberschrieben ueberschrieben"));
  GC_gcollect();
  ASSERT_EQ(listLen(l), n);
  for (int64_t i = 0; i < n; ++i) {
    uintptr_t m = listObj(l)->dataPtr[i];
    // Every row is checked: n is i + 1, s is "zeile i+1", and the blob is still 20 bytes.
    ASSERT_EQ(tolvo_wert_als_ganz(tolvo_map_get_boxed_or_nichts(m, text("n")), 1, 1), i + 1);
    ASSERT_EQ(str(tolvo_wert_als_text(tolvo_map_get_boxed_or_nichts(m, text("s")), 1, 1)),
              "zeile " + std::to_string(i + 1));
    ASSERT_EQ(str(tolvo_wert_als_bytes(tolvo_map_get_boxed_or_nichts(m, text("b")), 1, 1)).size(),
              20u);
  }
}

TEST(DbQuery, LargeResultsKeepTheHeapInFewMappings) {
  // Numbers, texts and rows made cell by cell: if scanned and pointer-free blocks alternate,
  // each stretch of scanned blocks becomes a mapping of its own once the collector protects the
  // heap, and a large result would go past the system's limit.
  int64_t db = speicher();
  int64_t n = tt::underStress ? 40 : 100000;
  fill(db, "a, b, c", "i, i * 0.5, printf('zeile %d', i)", n);
  // The result is held in uncollectable memory, so the collector treats it as a root and it stays
  // reachable through the collection.
  uintptr_t *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
  // The process's mapping count is taken before the query; after building the rows and collecting,
  // it may grow by fewer than 100.
  size_t before = tt::mappings();
  cell[0] = tolvo_db_abfrage(db, text("SELECT a, b, c FROM t"), 0, 2, 1, 1);
  ASSERT_EQ(takeError(), "");
  GC_gcollect();
  // More small allocations after the collection, so any change the collector makes to the heap's
  // mappings is in place before counting.
  for (int i = 0; i < 10000; ++i) GC_MALLOC(64);
  size_t after = tt::mappings();
  EXPECT_LT(after, before + 100);
  ASSERT_EQ(listLen(cell[0]), n);
  // Uncollectable memory must be freed by hand.
  GC_FREE(cell);
}

// ---- Transactions and closing ---------------------------------------------------------------

TEST(DbTransactions, RollbackCommitAndMessages) {
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(x)");
  // Rolled back, the insert is gone and the count is 0. After a commit the second insert stays,
  // giving 1.
  EXPECT_EQ(tolvo_db_beginne(db, 1, 1), 0);
  runOk(db, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(tolvo_db_rolle_zurück(db, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(count(db, "t"), 0);
  tolvo_db_beginne(db, 1, 1);
  runOk(db, "INSERT INTO t VALUES (2)");
  EXPECT_EQ(tolvo_db_bestätige(db, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(count(db, "t"), 1);

  struct Case {
    int64_t (*f)(int64_t, int64_t, int64_t);
    const char *msg;
  } cases[] = {
      {tolvo_db_bestätige, "db.bestätige: cannot commit - no transaction is active"},
      {tolvo_db_rolle_zurück, "db.rolle_zurück: cannot rollback - no transaction is active"},
  };
  // Commit and rollback outside a transaction fail with the engine's message and return 0.
  for (const Case &c : cases) {
    EXPECT_EQ(c.f(db, 1, 1), 0);
    EXPECT_EQ(takeError(), c.msg);
  }
  tolvo_db_beginne(db, 1, 1);
  // A second begin inside an open transaction is refused, and that transaction stays open. The
  // rollback then ends it without a message.
  tolvo_db_beginne(db, 1, 1);
  EXPECT_EQ(takeError(), "db.beginne: cannot start a transaction within a transaction");
  tolvo_db_rolle_zurück(db, 1, 1);
  EXPECT_EQ(takeError(), "");
}

TEST(DbTransactions, OtherConnectionsSeeOnlyWhatIsCommitted) {
  std::string dir = tempDir(), path = dir + "/t.db";
  // Two ids on the same file are two connections: b reads the count 0 until a commits, then 1.
  int64_t a = tolvo_db_öffne(text(path), 1, 1), b = tolvo_db_öffne(text(path), 1, 1);
  ASSERT_EQ(takeError(), "");
  runOk(a, "CREATE TABLE t(x)");
  tolvo_db_beginne(a, 1, 1);
  runOk(a, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(count(a, "t"), 1);
  EXPECT_EQ(count(b, "t"), 0);
  tolvo_db_bestätige(a, 1, 1);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(count(b, "t"), 1);
  tolvo_db_schließe(a, 1, 1);
  tolvo_db_schließe(b, 1, 1);
  std::filesystem::remove_all(dir);
}

TEST(DbClose, FinalisesItsStatementsAndReallyCloses) {
  std::string dir = tempDir(), path = dir + "/c.db";
  int64_t db = tolvo_db_öffne(text(path), 1, 1);
  ASSERT_EQ(takeError(), "");
  runOk(db, "CREATE TABLE t(x)");
  runOk(db, "INSERT INTO t VALUES (?)", L({G(1)}));
  EXPECT_EQ(rows(db, "SELECT x FROM t"), "[{\"x\": 1}]");
  // Left open: statements the engine still holds, and a transaction.
  tolvo_db_beginne(db, 1, 1);
  runOk(db, "INSERT INTO t VALUES (2)");
  EXPECT_GE(openFdsOn(path), 1);
  EXPECT_EQ(tolvo_db_schließe(db, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  // No descriptor on the file is left after closing.
  EXPECT_EQ(openFdsOn(path), 0);
  // The id is gone after closing. A second close is refused, here with position 5, 6.
  tolvo_db_schließe(db, 5, 6);
  EXPECT_EQ(takeError(), "db.schließe: keine Datenbank mit Handle " + std::to_string(db));
  // The open transaction was not committed.
  int64_t again = tolvo_db_öffne(text(path), 1, 1);
  // Only the first row was committed; the insert of 2 in the open transaction was dropped when
  // closing.
  EXPECT_EQ(count(again, "t"), 1);
  tolvo_db_schließe(again, 1, 1);
  std::filesystem::remove_all(dir);
}

// ---- Locks held by other programs -----------------------------------------------------------

namespace {

// Another process that makes the database, takes its write lock with a row of its own in the
// transaction, and commits after holdMs. Returns once the lock is held. The child opens the
// file before this process does, so it inherits no engine state about it.
pid_t holdWriteLock(const std::string &path, int holdMs) {
  // The pipe reports back from the child. The parent's read blocks until the child has written one
  // byte, so this returns only once the lock is held or has failed.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  // The CREATE runs before BEGIN and so is committed at once; the 'andere' row stays inside the
  // exclusive transaction until the COMMIT after holdMs.
  if (pid == 0) {
    close(fds[0]);
    sqlite3 *db = nullptr;
    bool ok =
        sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES ('andere')",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    // '1' means the lock and the row are in place, '0' that the open or a statement failed.
    char c = ok ? '1' : '0';
    // _exit leaves the child without running the test program's exit handlers, which belong to the
    // parent.
    if (write(fds[1], &c, 1) != 1) _exit(2);
    usleep(holdMs * 1000);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  close(fds[1]);
  char c = 0;
  EXPECT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  EXPECT_EQ(c, '1');
  return pid;
}

// Milliseconds on the steady clock, which wall-clock changes do not move.
int64_t msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

}  // namespace

// The child holds the write lock for 1.5 seconds. The insert waits for it and then runs, after the
// child's row.
TEST(DbLocks, ALockHeldByAnotherProcessIsWaitedFor) {
  std::string dir = tempDir(), path = dir + "/l.db";
  pid_t child = holdWriteLock(path, 1500);
  int64_t db = tolvo_db_öffne(text(path), 1, 1);
  ASSERT_EQ(takeError(), "");
  // Without waiting this fails at once with "database is locked".
  runOk(db, "INSERT INTO t VALUES ('wir')");
  EXPECT_EQ(rows(db, "SELECT x FROM t ORDER BY rowid"), "[{\"x\": \"andere\"}, {\"x\": \"wir\"}]");
  int status = -1;
  // A status of 0 means the child exited normally with code 0.
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  tolvo_db_schließe(db, 1, 1);
  std::filesystem::remove_all(dir);
}

// The lock is held for 20 seconds, longer than the wait. The insert gives up after about five
// seconds with the engine's "database is locked".
TEST(DbLocks, TheWaitEndsAfterFiveSecondsWithTheEnginesMessage) {
  std::string dir = tempDir(), path = dir + "/l.db";
  pid_t child = holdWriteLock(path, 20000);
  int64_t db = tolvo_db_öffne(text(path), 1, 1);
  ASSERT_EQ(takeError(), "");
  auto start = std::chrono::steady_clock::now();
  run(db, "INSERT INTO t VALUES ('wir')");
  int64_t waited = msSince(start);
  EXPECT_EQ(takeError(), "db.ausführe: database is locked");
  // The lower bound allows 100 ms of timer slack below five seconds. The upper bound keeps a wait
  // that never ends from passing.
  EXPECT_GE(waited, 4900);
  EXPECT_LT(waited, 15000);
  // Killing the child ends its connection without a commit. The engine drops the row, and the
  // table made before BEGIN is left empty.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The lock went with the other process; its row was never committed.
  EXPECT_EQ(count(db, "t"), 0);
  tolvo_db_schließe(db, 1, 1);
  std::filesystem::remove_all(dir);
}

// ---- Threads --------------------------------------------------------------------------------

TEST(DbThreads, CallsOnOneIdRunOneAfterAnother) {
  // Four threads, 300 rounds each, share one id. Every insert must be counted, so the end total is
  // 4 × 300 = 1200.
  int64_t db = speicher();
  runOk(db, "CREATE TABLE t(x)");
  // Made here: the other threads make no records.
  uintptr_t insert = text("INSERT INTO t VALUES (1)");
  uintptr_t select = text("SELECT count(*) FROM t");
  constexpr int threads = 4, each = 300;
  std::vector<std::thread> ts;
  for (int k = 0; k < threads; ++k)
    ts.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        tolvo_db_ausführe(db, insert, 0, 2, 1, 1);
        tolvo_db_letzte_id(db, 1, 1);
      }
    });
  for (std::thread &t : ts) t.join();
  keepReachable(insert, select);
  // No thread left a message behind.
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(count(db, "t"), threads * each);
}
