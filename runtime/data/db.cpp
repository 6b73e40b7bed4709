// The db module: SQLite databases named by ids, statements with bound parameters, and query
// results as lists of row maps of boxed cells.
//
// Each id owns one engine connection behind a mutex of its own, so the calls on one id run one
// after the other on that connection (a transaction spans calls) while ids are independent.
// dbMu guards only the table of ids; it is never held while the engine works, and the two locks
// are never nested. Nothing here calls compiled code, so no frame of this module is ever jumped
// over while it holds a lock.
#include <sqlite3.h>
#include <utf8proc.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/lazy.h"
#include "core/listmap.h"
#include "core/reserve.h"
#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/gc_pause.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/records.h"
#include "core/utf8.h"
#include "core/werte.h"
#include "tolvo/db.h"

namespace {

// ---- Registry -------------------------------------------------------------------------------

// A prepared single-statement text, kept so that a program running the same text again and
// again pays for parsing it once.
struct DbCachedStmt {
  std::string sql;
  sqlite3_stmt *stmt;
};
constexpr size_t dbCacheSize = 16;

struct DbConn {
  std::mutex mu;          // held for every use of db, lastID and cache
  sqlite3 *db = nullptr;  // null once closed
  int64_t lastID = 0;
  std::vector<DbCachedStmt> cache;  // most recently used first
};

std::mutex dbMu;
std::unordered_map<int64_t, std::shared_ptr<DbConn>> *dbReg = nullptr;
int64_t dbNextID = 0;  // the last id given out

TOLVO_LOAD_INIT(dbInit) { dbReg = new std::unordered_map<int64_t, std::shared_ptr<DbConn>>(); }

int64_t dbRegister(std::shared_ptr<DbConn> c) {
  std::lock_guard<std::mutex> lock(dbMu);
  int64_t id = ++dbNextID;
  dbReg->emplace(id, std::move(c));
  return id;
}

// A shared reference, so that a call still working on a connection keeps it while another
// thread closes the id.
std::shared_ptr<DbConn> dbGet(int64_t id) {
  std::lock_guard<std::mutex> lock(dbMu);
  auto it = dbReg->find(id);
  return it == dbReg->end() ? nullptr : it->second;
}

void dbDrop(int64_t id) {
  std::lock_guard<std::mutex> lock(dbMu);
  dbReg->erase(id);
}

std::string dbUnknownText(const char *fn, int64_t id) {
  return fmt::format("db.{}: keine Datenbank mit Handle {}", fn, id);
}

std::shared_ptr<DbConn> dbResolve(const char *fn, int64_t id, int64_t line, int64_t col) {
  std::shared_ptr<DbConn> c = dbGet(id);
  if (c == nullptr) raiseError(dbUnknownText(fn, id), line, col);
  return c;
}

std::string dbEngineText(const char *fn, sqlite3 *db) {
  return fmt::format("db.{}: {}", fn, sqlite3_errmsg(db));
}

// ---- Parameters -----------------------------------------------------------------------------

// One argument as the engine takes it. Texts and byte strings are copies, so that the engine
// never refers to a collected record.
struct DbArg {
  int type = SQLITE_NULL;  // SQLITE_NULL, _INTEGER, _FLOAT, _TEXT or _BLOB
  int64_t i = 0;
  double d = 0;
  std::string bytes;
  // In place of bytes when there are more than the engine ever takes (its length limit is at
  // most SQLite's default of 10^9 bytes): the engine refuses them at binding, before it reads
  // them, so they are not copied first.
  std::string_view beyondLimit;
  std::string name;  // named arguments only
};

struct DbArgs {
  std::vector<DbArg> items;
  bool named = false;  // from a karte
};

const char dbCannotStore[] = "Wert kann nicht in SQLite gespeichert werden";

constexpr size_t dbEngineMaxLength = 1000000000;

void dbSetBytes(DbArg *a, int type, std::string_view b) {
  a->type = type;
  if (b.size() > dbEngineMaxLength) a->beyondLimit = b;
  else a->bytes.assign(b.data(), b.size());
}

// "" or the conversion message.
std::string dbToDriver(const boxedValuePayload *b, DbArg *a) {
  switch (b->inner) {
    case IVNichts:
      a->type = SQLITE_NULL;
      return {};
    case IVGanz:
      a->type = SQLITE_INTEGER, a->i = b->ganzVal;
      return {};
    case IVKomma:
      a->type = SQLITE_FLOAT, a->d = b->kommaVal;
      return {};
    case IVBool:
      a->type = SQLITE_INTEGER, a->i = b->boolVal != 0;
      return {};
    case IVDezimal:
      dbSetBytes(a, SQLITE_TEXT, lookupString(b->dezimalHandle));
      return {};
    case IVText:
      dbSetBytes(a, SQLITE_TEXT, lookupString(b->textHandle));
      return {};
    case IVBytes:
      dbSetBytes(a, SQLITE_BLOB, lookupBytes(b->bytesHandle));
      return {};
    default:
      return fmt::format("{} kann nicht in SQLite gespeichert werden", innerTagName(b->inner));
  }
}

// A raw list or map slot; "" or the conversion message.
std::string dbSlotToDriver(const TypedItem &it, DbArg *a) {
  switch (it.kind) {
    case listElemEmpty:
      a->type = SQLITE_NULL;
      return {};
    case listElemGanz:
      a->type = SQLITE_INTEGER, a->i = it.asGanz();
      return {};
    case listElemBool:
      a->type = SQLITE_INTEGER, a->i = it.asBool();
      return {};
    case listElemKomma:
      a->type = SQLITE_FLOAT, a->d = it.asKomma();
      return {};
    case listElemHandle:
      break;
    default:
      return dbCannotStore;
  }
  uintptr_t h = it.asHandle();
  if (h == 0) {
    a->type = SQLITE_NULL;
    return {};
  }
  uint32_t tag;
  if (!tagOfHandle(h, &tag)) return dbCannotStore;
  switch (tag) {
    case tolvoTagText:
      dbSetBytes(a, SQLITE_TEXT, lookupString(h));
      return {};
    case tolvoTagBytes:
      dbSetBytes(a, SQLITE_BLOB, lookupBytes(h));
      return {};
    case tolvoTagWert:
      return dbToDriver(reinterpret_cast<const boxedValuePayload *>(h), a);
    default:
      return dbCannotStore;
  }
}

bool dbBeginsWithLetter(std::string_view name) {
  if (name.empty()) return false;
  Utf8Char u = utf8Decode(name, 0);
  if (!u.valid) return false;
  switch (utf8proc_category(u.cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

// The statement arguments of paramsH; false after raising.
bool dbParamsFromBoxed(const char *fn, uintptr_t paramsH, int8_t argCount, DbArgs *args,
                       int64_t line, int64_t col) {
  if (argCount <= 2) return true;
  const boxedValuePayload *b = lookupBoxedValue(paramsH);
  unsigned kind = b != nullptr ? b->inner : unsigned{IVNichts};
  if (kind != IVListe && kind != IVKarte) {
    raiseErrorf(line, col, "db.{}: Argument 3 muss liste oder karte sein, bekam {}", fn,
                innerTagName(kind));
    return false;
  }
  if (kind == IVListe) {
    // The slots as they stand (a list of kind 0 with a length holds that many nothings).
    const tolvoListObj *l = b->listHandle != 0 ? listObj(b->listHandle) : nullptr;
    size_t n = l != nullptr ? static_cast<size_t>(l->len) : 0;
    args->items.resize(n);
    for (size_t k = 0; k < n; ++k) {
      TypedItem it{l->elemKind, l->elemKind == listElemEmpty ? 0 : l->dataPtr[k]};
      std::string msg = dbSlotToDriver(it, &args->items[k]);
      if (!msg.empty()) {
        raiseErrorf(line, col, "db.{}: Parameter {}: {}", fn, k + 1, msg);
        return false;
      }
    }
    return true;
  }
  args->named = true;
  std::optional<MapSnapshot> m = lookupMap(b->mapHandle);
  if (!m) return true;
  args->items.resize(m->keys.size());
  for (size_t k = 0; k < m->keys.size(); ++k) {
    std::string_view key = m->keys[k];
    std::string msg = dbBeginsWithLetter(key)
                          ? dbSlotToDriver(m->values[k], &args->items[k])
                          : std::string("Name muss mit einem Buchstaben beginnen");
    if (!msg.empty()) {
      raiseErrorf(line, col, "db.{}: Parameter {}: {}", fn, quoteText(key), msg);
      return false;
    }
    args->items[k].name.assign(key.data(), key.size());
  }
  return true;
}

// The position a "?N" or "$N" parameter names: N written in decimal without leading zeros;
// 0 for anything else.
size_t dbOrdinal(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  size_t n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return 0;
    n = n * 10 + static_cast<size_t>(ch - '0');
  }
  return n;
}

// The argument of parameter i (named as the engine reports it, null for a bare "?"), or null.
const DbArg *dbFindArg(const DbArgs &args, int i, const char *name) {
  if (name == nullptr)
    return static_cast<size_t>(i) <= args.items.size() ? &args.items[static_cast<size_t>(i) - 1]
                                                       : nullptr;
  std::string_view rest(name + 1);
  if (name[0] == '?' || name[0] == '$') {
    size_t n = dbOrdinal(rest);
    if (n > 0) return n <= args.items.size() ? &args.items[n - 1] : nullptr;
  }
  for (const DbArg &a : args.items)
    if (!a.name.empty() && a.name == rest) return &a;
  return nullptr;
}

// A parameter written with a name: ":name", "@name" or "$name" (not "$N").
bool dbIsNamedParam(const char *name) {
  if (name == nullptr || (name[0] != ':' && name[0] != '@' && name[0] != '$')) return false;
  if (name[0] != '$') return true;
  for (const char *p = name + 1; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return true;
  return name[1] == '\0';
}

// Binds every parameter of the statement. A named parameter that a karte does not hold is an
// error: NULL in its place would store wrong data without a word.
bool dbBind(sqlite3 *db, sqlite3_stmt *st, const char *fn, const DbArgs &args, std::string *err) {
  int n = sqlite3_bind_parameter_count(st);
  for (int i = 1; i <= n; ++i) {
    const char *name = sqlite3_bind_parameter_name(st, i);
    const DbArg *a = dbFindArg(args, i, name);
    if (a == nullptr) {
      if (args.named && dbIsNamedParam(name)) {
        *err = fmt::format("db.{}: kein Wert für Parameter {}", fn, quoteText(name));
        return false;
      }
      continue;
    }
    int rc = SQLITE_OK;
    switch (a->type) {
      case SQLITE_INTEGER:
        rc = sqlite3_bind_int64(st, i, a->i);
        break;
      case SQLITE_FLOAT:
        rc = sqlite3_bind_double(st, i, a->d);
        break;
      // data() of an empty string is not null, so an empty text stays a text, not NULL.
      case SQLITE_TEXT:
        rc = !a->beyondLimit.empty()
                 ? sqlite3_bind_text64(st, i, a->beyondLimit.data(), a->beyondLimit.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8)
                 : sqlite3_bind_text64(st, i, a->bytes.data(), a->bytes.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
        break;
      case SQLITE_BLOB:
        rc = !a->beyondLimit.empty()
                 ? sqlite3_bind_blob64(st, i, a->beyondLimit.data(), a->beyondLimit.size(),
                                       SQLITE_TRANSIENT)
                 : sqlite3_bind_blob64(st, i, a->bytes.data(), a->bytes.size(), SQLITE_STATIC);
        break;
      default:
        break;  // NULL: every parameter is NULL after sqlite3_clear_bindings
    }
    if (rc != SQLITE_OK) {
      *err = dbEngineText(fn, db);
      return false;
    }
  }
  return true;
}

// ---- Results --------------------------------------------------------------------------------

// What a cell's first record still needs to become its boxed value.
enum class DbBox : uint8_t { ready, text, bytes };

// The record that holds none of the current row's cell i: its boxed number, truth value or the
// shared nichts, or the text or bytes record that the boxed value is made around later. 0 when
// out of memory.
uintptr_t dbCellRecord(sqlite3_stmt *st, int i, bool boolColumn, DbBox *box) {
  *box = DbBox::ready;
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return nichtsBoxedValue();
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(st, i);
      return boolColumn ? boxedBool(v != 0) : boxedGanz(v);
    }
    case SQLITE_FLOAT:
      return boxedKomma(sqlite3_column_double(st, i));
    default:
      break;
  }
  bool text = sqlite3_column_type(st, i) == SQLITE_TEXT;
  const void *src =
      text ? static_cast<const void *>(sqlite3_column_text(st, i)) : sqlite3_column_blob(st, i);
  int n = sqlite3_column_bytes(st, i);
  if (src == nullptr && n > 0) return 0;
  char *dst;
  uintptr_t h = text ? registerStringUninit(n, &dst) : registerBytesUninit(n, &dst);
  if (h == 0) return 0;
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
  *box = text ? DbBox::text : DbBox::bytes;
  return h;
}

// Rows are read in batches of about this many cells, then built. Collector stress takes small
// batches, so that its collections meet every boundary between them.
size_t dbBatchCells() { return gcStressOn ? 5 : 16384; }

// A query's result while it is read. Each new record goes at once into a scanned slot of a
// record this object holds, and the object lives in the calling frame, whose stack the
// collector scans: nothing made here is unreachable at any allocation.
//
// A batch of rows is read in two steps: add() makes every cell's record that holds no handle
// (numbers, truth values, texts, bytes) and keeps it in a scanned block, build() then makes the
// boxed texts and bytes, the row maps and their arrays. Pointer-free and scanned blocks lie in
// the heap in the order they are made, and the collector's write protection takes one memory
// mapping per stretch of scanned blocks, of which the system allows only so many (65530 by
// default): made cell by cell, a result of a few hundred megabytes would exceed it.
class DbRows {
 public:
  // all: every row becomes a map; else only the first (the other rows are read all the same).
  explicit DbRows(bool all) : all_(all) {}

  bool begun() const { return begun_; }
  // The column names of the statement that gives the rows.
  bool begin(sqlite3_stmt *st);
  bool add(sqlite3_stmt *st);
  // Builds the rows read so far; after the last add().
  bool build();

  // The list of row maps (a new empty list when no statement had columns); 0 when out of memory.
  uintptr_t list() { return begun_ ? list_ : listCreate(); }
  // The first row's map, or 0.
  uintptr_t first() const { return first_; }
  // The first row's cell under the first column's name, or the shared nichts value.
  uintptr_t firstCell() const {
    return first_ == 0 ? nichtsBoxedValue()
                       : static_cast<uintptr_t>(mapObj(first_)->values[slot_[0]]);
  }

 private:
  bool all_;
  bool begun_ = false;
  uint64_t *keys_ = nullptr;  // scanned: the texts of the distinct column names
  int64_t nkeys_ = 0;
  uintptr_t list_ = 0;
  uintptr_t first_ = 0;
  std::vector<int64_t> slot_;  // column → its name's position in the row map
  std::vector<bool> bool_;     // column declared BOOLEAN
  // The batch: the first record of every cell, row after row, and what each still needs.
  uint64_t *cells_ = nullptr;
  size_t cellCap_ = 0, cellsHeld_ = 0;
  std::vector<DbBox> box_;
  // What the batch's records take. A large result reserves its room batch by batch (made
  // present in bulk, its blocks free of one protection call each), in steps of at most 8 MB so
  // that little is left over at its end.
  size_t batchBytes_ = 0;
  GcReserveAhead reserve_{size_t{8} << 20};

  bool buildRow(const uint64_t *cells, const DbBox *box);
};

bool DbRows::begin(sqlite3_stmt *st) {
  begun_ = true;
  int n = sqlite3_column_count(st);
  slot_.assign(static_cast<size_t>(n), 0);
  bool_.assign(static_cast<size_t>(n), false);
  keys_ = static_cast<uint64_t *>(gcAllocScanned(static_cast<size_t>(n) * 8));
  if (keys_ == nullptr) return false;
  for (int i = 0; i < n; ++i) {
    const char *c = sqlite3_column_name(st, i);
    std::string_view name = c != nullptr ? c : "";
    int64_t k = 0;
    while (k < nkeys_ && lookupString(keys_[k]) != name) ++k;
    if (k == nkeys_) {
      keys_[k] = registerString(name);
      if (keys_[k] == 0) return false;
      ++nkeys_;
    }
    slot_[static_cast<size_t>(i)] = k;
    const char *decl = sqlite3_column_decltype(st, i);
    bool_[static_cast<size_t>(i)] = decl != nullptr && strcasecmp(decl, "BOOLEAN") == 0;
  }
  list_ = listCreate();
  return list_ != 0;
}

bool DbRows::add(sqlite3_stmt *st) {
  if (!all_ && first_ != 0) return true;
  size_t n = slot_.size();
  if (cellsHeld_ + n > cellCap_) {
    size_t cap = std::max(cellsHeld_ + n, 2 * cellCap_);
    auto *grown = static_cast<uint64_t *>(gcAllocScanned(std::max<size_t>(cap, 1) * 8));
    if (grown == nullptr) return false;
    if (cellsHeld_ > 0) std::memcpy(grown, cells_, cellsHeld_ * 8);
    cells_ = grown;
    cellCap_ = cap;
  }
  // The collector's block for b bytes: b and the byte it adds, in whole granules.
  auto block = [](size_t b) { return (b + 16) & ~size_t{15}; };
  batchBytes_ += 48 + 2 * block(8 * static_cast<size_t>(nkeys_)) + 16;
  for (size_t i = 0; i < n; ++i) {
    DbBox box;
    uintptr_t v = dbCellRecord(st, static_cast<int>(i), bool_[i], &box);
    if (v == 0) return false;
    cells_[cellsHeld_ + i] = v;
    box_.push_back(box);
    if (box != DbBox::ready) batchBytes_ += 80 + block(16 + lookupString(v).size());
    else if (v != nichtsBoxedValue()) batchBytes_ += 80;
  }
  cellsHeld_ += n;
  return all_ && cellsHeld_ < dbBatchCells() ? true : build();
}

// Rows always have a column: a statement without any gives none.
bool DbRows::build() {
  size_t n = slot_.size();
  if (all_) reserve_.need(batchBytes_);
  batchBytes_ = 0;
  for (size_t r = 0; n > 0 && r < cellsHeld_ / n; ++r)
    if (!buildRow(cells_ + r * n, box_.data() + r * n)) return false;
  cellsHeld_ = 0;
  box_.clear();
  return true;
}

bool DbRows::buildRow(const uint64_t *cells, const DbBox *box) {
  uintptr_t m = mapCreate();
  if (m == 0) return false;
  if (all_) {
    int64_t before = listLen(list_);
    listAppendSlot(list_, listElemHandle, m);
    if (listLen(list_) == before) return false;
  } else {
    first_ = m;
  }
  // The map is reachable from here on; its arrays hang from it as soon as they exist.
  tolvoMapObj *mo = mapObj(m);
  if (nkeys_ == 0) return true;
  mo->keys = static_cast<uint64_t *>(gcAllocScanned(static_cast<size_t>(nkeys_) * 8));
  if (mo->keys == nullptr) return false;
  std::memcpy(mo->keys, keys_, static_cast<size_t>(nkeys_) * 8);
  mo->elemKind = listElemHandle;
  mo->values = allocListData(listElemHandle, nkeys_);
  if (mo->values == nullptr) return false;
  mo->cap = mo->len = nkeys_;
  for (size_t i = 0; i < slot_.size(); ++i) {
    uintptr_t v = box[i] == DbBox::text    ? boxedText(cells[i])
                  : box[i] == DbBox::bytes ? boxedBytes(cells[i])
                                           : cells[i];
    if (v == 0) return false;
    mo->values[slot_[i]] = v;
  }
  return true;
}

// ---- Running statements ---------------------------------------------------------------------

// Binds, steps to the end and resets one statement; the rows go to `rows` when it is the first
// statement with result columns. False with *err set.
// Resets a statement on every way out of a run, a failed allocation too: an unreset statement
// would keep its read lock and its cursor, and its next run would go on where this one stopped.
struct DbStmtReset {
  sqlite3_stmt *st;
  ~DbStmtReset() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

// A statement just prepared, finalised unless it was handed to the cache.
struct DbStmtOwned {
  sqlite3_stmt *st;
  ~DbStmtOwned() { sqlite3_finalize(st); }
};

bool dbRunStmt(sqlite3 *db, sqlite3_stmt *st, const char *fn, const DbArgs &args, DbRows *rows,
               std::string *err) {
  DbStmtReset reset{st};
  bool ok = dbBind(db, st, fn, args, err);
  bool wants = rows != nullptr && !rows->begun(), collect = false;
  while (ok) {
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      *err = dbEngineText(fn, db);
      ok = false;
      break;
    }
    // Columns only after the first step: a changed schema prepares the statement anew there
    // ("SELECT *" of a table that has gained a column).
    if (wants) {
      wants = false;
      collect = sqlite3_column_count(st) > 0;
      if (collect && !rows->begin(st)) {
        ok = false;
        break;
      }
    }
    if (rc == SQLITE_DONE) break;
    if (collect && !rows->add(st)) ok = false;
  }
  if (ok && collect && !rows->build()) ok = false;
  if (!ok && err->empty()) *err = fmt::format("db.{}: Speicher erschöpft", fn);
  return ok;
}

bool dbOnlyBlanks(const char *p, const char *end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f') return false;
  return true;
}

void dbCachePut(DbConn *c, std::string sql, sqlite3_stmt *st) {
  if (c->cache.size() == dbCacheSize) {
    sqlite3_finalize(c->cache.back().stmt);
    c->cache.pop_back();
  }
  c->cache.insert(c->cache.begin(), DbCachedStmt{std::move(sql), st});
}

sqlite3_stmt *dbCacheTake(DbConn *c, std::string_view sql) {
  for (size_t k = 0; k < c->cache.size(); ++k) {
    if (c->cache[k].sql != sql) continue;
    sqlite3_stmt *st = c->cache[k].stmt;
    // To the front: the most recently used are kept longest.
    std::rotate(c->cache.begin(), c->cache.begin() + static_cast<ptrdiff_t>(k),
                c->cache.begin() + static_cast<ptrdiff_t>(k) + 1);
    return st;
  }
  return nullptr;
}

// Runs every statement of the text in order, each with the same arguments. The caller holds
// c->mu. False with *err set; statements before a failing one have run.
bool dbRun(DbConn *c, const char *fn, std::string_view text, const DbArgs &args, DbRows *rows,
           std::string *err) {
  if (sqlite3_stmt *st = dbCacheTake(c, text)) return dbRunStmt(c->db, st, fn, args, rows, err);
  // The engine gets a copy, never the record itself.
  std::string sql(text);
  if (sql.size() > INT_MAX) {
    *err = fmt::format("db.{}: {}", fn, sqlite3_errstr(SQLITE_TOOBIG));
    return false;
  }
  const char *p = sql.data(), *end = p + sql.size();
  bool first = true;
  while (p < end) {
    sqlite3_stmt *st = nullptr;
    const char *tail = end;
    if (sqlite3_prepare_v2(c->db, p, static_cast<int>(end - p), &st, &tail) != SQLITE_OK) {
      *err = dbEngineText(fn, c->db);
      return false;
    }
    // The engine stops at a NUL byte: nothing after it runs.
    bool stuck = tail <= p;
    if (st != nullptr) {
      DbStmtOwned owned{st};
      bool single = first && dbOnlyBlanks(tail, end);
      first = false;
      bool ok = dbRunStmt(c->db, st, fn, args, rows, err);
      if (single) {
        // Only blanks follow, and the text moves into the cache.
        dbCachePut(c, std::move(sql), st);
        owned.st = nullptr;
        return ok;
      }
      if (!ok) return false;
    }
    if (stuck) break;
    p = tail;
  }
  return true;
}

// Finalises every statement and closes the engine connection; false with *err set when the
// engine refuses, and the connection stays open.
bool dbClose(DbConn *c, std::string *err) {
  for (DbCachedStmt &e : c->cache) sqlite3_finalize(e.stmt);
  c->cache.clear();
  int rc = sqlite3_close(c->db);
  if (rc == SQLITE_BUSY) {
    // Statements still open keep the engine from closing: finalise them and close.
    while (sqlite3_stmt *st = sqlite3_next_stmt(c->db, nullptr)) sqlite3_finalize(st);
    rc = sqlite3_close(c->db);
  }
  if (rc != SQLITE_OK) {
    *err = dbEngineText("schließe", c->db);
    return false;
  }
  c->db = nullptr;
  return true;
}

// What one statement call does: the SQL and arguments in, rows or the change count out.
struct DbCall {
  const char *fn;
  int64_t id;
  DbRows *rows = nullptr;      // queries
  int64_t *changes = nullptr;  // tolvo_db_ausführe: also records lastID
};

// Resolves the id, builds the arguments and runs the statements on the id's connection. The
// caller keeps the SQL text's record alive. False after raising.
bool dbStatement(const DbCall &call, std::string_view sql, uintptr_t paramsH, int8_t argCount,
                 int64_t line, int64_t col) {
  std::shared_ptr<DbConn> c = dbResolve(call.fn, call.id, line, col);
  if (c == nullptr) return false;
  DbArgs args;
  if (!dbParamsFromBoxed(call.fn, paramsH, argCount, &args, line, col)) return false;
  std::string err;
  {
    // Every record a query makes belongs to its result (but for the slot arrays the growing list
    // leaves behind).
    GcBuildPause pause(call.rows != nullptr);
    std::lock_guard<std::mutex> lock(c->mu);
    if (c->db == nullptr) {
      err = dbUnknownText(call.fn, call.id);
    } else if (dbRun(c.get(), call.fn, sql, args, call.rows, &err) && call.changes != nullptr) {
      c->lastID = sqlite3_last_insert_rowid(c->db);
      *call.changes = sqlite3_changes64(c->db);
    }
  }
  if (!err.empty()) {
    raiseError(err, line, col);
    return false;
  }
  return true;
}

bool dbQuery(const char *fn, DbRows *rows, int64_t id, uintptr_t sqlH, uintptr_t paramsH,
             int8_t argCount, int64_t line, int64_t col) {
  DbCall call{fn, id, rows};
  bool ok = dbStatement(call, lookupString(sqlH), paramsH, argCount, line, col);
  keepReachable(sqlH, paramsH);
  return ok;
}

int64_t dbSimpleStatement(const char *fn, const char *stmt, int64_t id, int64_t line, int64_t col) {
  dbStatement(DbCall{fn, id}, stmt, 0, 0, line, col);
  return 0;
}

int64_t dbOpenDSN(const char *fn, std::string_view dsn, int64_t line, int64_t col) {
  if (!lazyRequire(lazyDb, fmt::format("db.{}", fn), line, col)) return 0;
  // A NUL byte would cut the name short and open another file.
  if (dsn.find('\0') != std::string_view::npos) {
    raiseErrorf(line, col, "db.{}: {}", fn, sqlite3_errstr(SQLITE_CANTOPEN));
    return 0;
  }
  std::string name(dsn);
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(
      name.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg =
        db != nullptr ? dbEngineText(fn, db) : fmt::format("db.{}: {}", fn, sqlite3_errstr(rc));
    sqlite3_close(db);
    raiseError(msg, line, col);
    return 0;
  }
  // A database another program holds is waited for, as users know it from other bindings.
  sqlite3_busy_timeout(db, 5000);
  auto c = std::make_shared<DbConn>();
  c->db = db;
  return dbRegister(std::move(c));
}

}  // namespace

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_db_öffne(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  int64_t id = dbOpenDSN("öffne", lookupString(pathH), line, col);
  keepReachable(pathH);
  return id;
}

extern "C" int64_t tolvo_db_öffne_speicher(int64_t line, int64_t col) {
  rtEnter();
  return dbOpenDSN("öffne_speicher", ":memory:", line, col);
}

extern "C" int64_t tolvo_db_schließe(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  std::shared_ptr<DbConn> c = dbResolve("schließe", id, line, col);
  if (c == nullptr) return 0;
  std::string err;
  {
    std::lock_guard<std::mutex> lock(c->mu);
    if (c->db == nullptr) err = dbUnknownText("schließe", id);
    else dbClose(c.get(), &err);
  }
  // The id goes only with the connection: one the engine would not close can be closed again.
  if (err.empty()) dbDrop(id);
  else raiseError(err, line, col);
  return 0;
}

extern "C" int64_t tolvo_db_ausführe(int64_t id, uintptr_t sqlH, uintptr_t paramsH, int8_t argCount,
                                     int64_t line, int64_t col) {
  rtEnter();
  int64_t changes = 0;
  DbCall call{"ausführe", id, nullptr, &changes};
  bool ok = dbStatement(call, lookupString(sqlH), paramsH, argCount, line, col);
  keepReachable(sqlH, paramsH);
  return ok ? changes : 0;
}

extern "C" int64_t tolvo_db_letzte_id(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  std::shared_ptr<DbConn> c = dbResolve("letzte_id", id, line, col);
  if (c == nullptr) return 0;
  bool open;
  int64_t v;
  {
    std::lock_guard<std::mutex> lock(c->mu);
    open = c->db != nullptr;
    v = c->lastID;
  }
  if (open) return v;
  raiseError(dbUnknownText("letzte_id", id), line, col);
  return 0;
}

extern "C" uintptr_t tolvo_db_abfrage(int64_t id, uintptr_t sqlH, uintptr_t paramsH,
                                      int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  DbRows rows(true);
  if (!dbQuery("abfrage", &rows, id, sqlH, paramsH, argCount, line, col)) return 0;
  return rows.list();
}

extern "C" uintptr_t tolvo_db_eine_zeile(int64_t id, uintptr_t sqlH, uintptr_t paramsH,
                                         int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  DbRows rows(false);
  if (!dbQuery("eine_zeile", &rows, id, sqlH, paramsH, argCount, line, col)) return 0;
  return rows.first() == 0 ? nichtsBoxedValue() : boxedKarte(rows.first());
}

extern "C" uintptr_t tolvo_db_ein_wert(int64_t id, uintptr_t sqlH, uintptr_t paramsH,
                                       int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  DbRows rows(false);
  if (!dbQuery("ein_wert", &rows, id, sqlH, paramsH, argCount, line, col)) return 0;
  return rows.firstCell();
}

extern "C" int64_t tolvo_db_beginne(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  return dbSimpleStatement("beginne", "BEGIN", id, line, col);
}

extern "C" int64_t tolvo_db_bestätige(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  return dbSimpleStatement("bestätige", "COMMIT", id, line, col);
}

extern "C" int64_t tolvo_db_rolle_zurück(int64_t id, int64_t line, int64_t col) {
  rtEnter();
  return dbSimpleStatement("rolle_zurück", "ROLLBACK", id, line, col);
}
