// Failed allocations, one at a time: a table of calls from every module runs with the Nth
// collector allocation failing, then with the Nth operator new throwing, then with GMP's Nth
// allocation failing (once, and from the Nth on), for N = 1, 2, ... until
// the call no longer reaches the failing one. Each run must end with the right result or the
// promised failure (the neutral result; in the modules that report it, the pending error
// "<modul>.<fn>: Speicher erschöpft"; for klang.lade its warning), never an abort or a hang, and
// the same call on the same values must work right after it: nothing was left half changed or
// locked. TOLVO_TEST_OOM_SWEEP=1 runs the longer sweep: every collector failure also as a
// lasting one (every allocation after the Nth fails too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include <gc.h>

#include "core/dezimal_intern.h"
#include "core/heap.h"
#include "countdown.h"
#include "failing_new.h"
#include "testutil.h"

// ---- operator new that fails on request ---------------------------------------------------
// Replaced for the whole program, so that it also counts the allocations of the libraries the
// runtime calls (the C++ library's strings, RE2, fmt). Only the arming thread counts; the
// threads' tests fail the allocations of the other threads instead (failing_new.h).
namespace {
// Armed by oomFailNew and consulted only while newCounting is set on the current thread.
FailCountdown newFail;
// Thread-local, so allocations made by other threads never move the countdown.
thread_local bool newCounting = false;
// The failures still to be handed to other threads; a value of 0 or below hands out none.
std::atomic<int64_t> offThreadFails{0};
// How many allocations on other threads were actually failed, for oomFailedOffThread.
std::atomic<int64_t> offThreadFailed{0};
// Set on the thread that armed the off-thread failures, which is itself exempt from them.
thread_local bool offThreadArmer = false;

// The load check first keeps fetch_sub from pulling the counter further below zero on every
// allocation. Only a fetch_sub that saw a positive value claims a failure, so with n = 2 and three
// threads racing, fetch_sub returns 2, 1 and 0 and exactly two allocations fail.
bool newShouldFail() {
  if (!offThreadArmer && offThreadFails.load(std::memory_order_relaxed) > 0 &&
      offThreadFails.fetch_sub(1, std::memory_order_relaxed) > 0) {
    offThreadFailed.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  // Otherwise only the arming thread, while counting, fails by its countdown.
  return newCounting && newFail.fails();
}

void *newAlloc(size_t n, size_t align) {
  // Returns nullptr for a failure; the throwing forms turn this into bad_alloc.
  if (newShouldFail()) return nullptr;
  // Size 0 is raised to 1, because malloc(0) may return nullptr, which would be taken for a
  // failure.
  if (n == 0) n = 1;
  // The plain forms pass an alignment of 0, so they and any alignment malloc already meets go to
  // malloc; larger ones go to posix_memalign.
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
  void *p = nullptr;
  return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
void *newOrThrow(size_t n, size_t align) {
  void *p = newAlloc(n, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

// All eight forms of operator new go through newAlloc, so no allocation escapes the counting.
void *operator new(size_t n) { return newOrThrow(n, 0); }
void *operator new[](size_t n) { return newOrThrow(n, 0); }
void *operator new(size_t n, std::align_val_t a) { return newOrThrow(n, size_t(a)); }
void *operator new[](size_t n, std::align_val_t a) { return newOrThrow(n, size_t(a)); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return newAlloc(n, 0); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return newAlloc(n, 0); }
void *operator new(size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
  return newAlloc(n, size_t(a));
}
void *operator new[](size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
  return newAlloc(n, size_t(a));
}
// The failed count is zeroed before the failures are published, so that no failure on another
// thread is counted and then wiped.
void oomFailOffThread(int64_t n) {
  offThreadArmer = true;
  offThreadFailed.store(0);
  offThreadFails.store(n);
}
int64_t oomFailedOffThread() { return offThreadFailed.load(); }
void oomFailOffThreadEnd() { offThreadFails.store(0); }
// Counting starts only after arming, so the countdown's own setup is not counted.
void oomFailNew(int64_t n, bool lasting) {
  newFail.arm(n, lasting);
  newCounting = true;
}
bool oomFailNewEnd() {
  // Counting stops before disarm, so disarm's own work cannot consume or trip the countdown; its
  // result tells whether the failure was reached.
  newCounting = false;
  return newFail.disarm();
}

// Every block came from malloc or posix_memalign, and free releases both, whatever size or
// alignment the delete form receives.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {
using tt::str;
using tt::text;

// ---- Showing a result -----------------------------------------------------------------------

std::string hexOf(const unsigned char *p, int64_t n) {
  // Two lowercase digits per byte, high half first: the byte 0xA5 becomes "a5".
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int64_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// A value as text, deep, so that two results compare by content (never by address).
std::string show(uint32_t kind, uint64_t raw);
std::string showHandle(uintptr_t h) {
  if (h == 0) return "null";
  // The first 32 bits of every runtime object hold its tag, which selects how it is shown.
  uint32_t tag = *reinterpret_cast<const uint32_t *>(h);
  switch (tag) {
    case tolvoTagText:
      return "\"" + str(h) + "\"";
    case tolvoTagBytes:
    case tolvoTagZeit:
    case tolvoTagDezimal: {
      // Bytes, time and decimal objects are shown as their tag plus their raw bytes, so two of
      // them compare equal only byte for byte.
      auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
      return std::to_string(tag) + ":" + hexOf(r->bytes, r->len);
    }
    case tolvoTagWert:
      return "wert(" + str(tolvo_text_boxed_value(h)) + ")";
    case tolvoTagListe: {
      auto *l = reinterpret_cast<const tolvoListObj *>(h);
      std::string s = "[";
      // Each element is shown by the list's element kind, so nested lists and maps are compared by
      // content.
      for (int64_t i = 0; i < l->len; ++i) s += (i ? "," : "") + show(l->elemKind, l->dataPtr[i]);
      return s + "]";
    }
    case tolvoTagKarte: {
      auto *m = reinterpret_cast<const tolvoMapObj *>(h);
      std::string s = "{";
      for (int64_t i = 0; i < m->len; ++i)
        s += (i ? "," : "") + showHandle(m->keys[i]) + ":" + show(m->elemKind, m->values[i]);
      return s + "}";
    }
    default:
      return "tag" + std::to_string(tag);
  }
}
std::string show(uint32_t kind, uint64_t raw) {
  switch (kind) {
    case listElemGanz:
      // The raw slot is read by the element kind; a kind that is not handled shows as "nichts".
      return std::to_string(static_cast<int64_t>(raw));
    case listElemBool:
      return raw ? "wahr" : "falsch";
    case listElemKomma: {
      double d;
      // A floating-point slot holds the bits of a double, copied out with memcpy; std::to_string
      // prints it with six decimals.
      std::memcpy(&d, &raw, 8);
      return std::to_string(d);
    }
    case listElemHandle:
      return showHandle(static_cast<uintptr_t>(raw));
    default:
      return "nichts";
  }
}

// ---- The table ------------------------------------------------------------------------------

// What a call returned, shown only once the failing has ended (showing allocates).
struct Raw {
  // kind decides how shown() reads v: a handle, a number, an image id, or the handle of a path or
  // variable name to look up.
  enum Kind { handle, number, image, file, env } kind;
  uint64_t v;
};
Raw handle(uintptr_t h) { return {Raw::handle, h}; }
Raw number(int64_t n) { return {Raw::number, static_cast<uint64_t>(n)}; }
Raw image(int64_t id) { return {Raw::image, static_cast<uint64_t>(id)}; }
// What a writer left: the file at the path (the text handle), or the environment variable.
Raw file(uintptr_t pathH) { return {Raw::file, pathH}; }
Raw env(uintptr_t nameH) { return {Raw::env, nameH}; }
// What a file holds before a writer runs: its neutral result leaves it so.
const std::string fileBefore = "vorher";

// Whether it is the call's neutral result, and its shown form.
struct Got {
  bool neutral;
  std::string shown;
};
// Reads the outcome of a call after the failing has ended, because reading files, the environment
// or images allocates.
Got shown(Raw r) {
  switch (r.kind) {
    case Raw::handle:
      // A null handle and the number 0 are the neutral results of calls that return them.
      return {r.v == 0, showHandle(static_cast<uintptr_t>(r.v))};
    case Raw::number:
      return {r.v == 0, std::to_string(static_cast<int64_t>(r.v))};
    case Raw::file: {
      // A file that cannot be read yields empty content, which is not the neutral "vorher".
      std::ifstream in(str(static_cast<uintptr_t>(r.v)), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return {content == fileBefore, content};
    }
    case Raw::env: {
      const char *value = std::getenv(str(static_cast<uintptr_t>(r.v)).c_str());
      // An unset variable is the neutral result, since prepare removes it before each call.
      return {value == nullptr, value != nullptr ? value : "(nicht gesetzt)"};
    }
    case Raw::image: {
      auto id = static_cast<int64_t>(r.v);
      // Image id 0 is neutral; any other image is shown by its width and height.
      if (id == 0) return {true, "0"};
      return {false, std::to_string(tolvo_bild_breite(id, 1, 1)) + "x" +
                         std::to_string(tolvo_bild_höhe(id, 1, 1))};
    }
  }
  // Reached only for a kind that is not listed above; it counts as neutral with no text.
  return {true, ""};
}

// neutral: a failure gives only the neutral result and no error; raises: the neutral result plus
// the pending "<name>: Speicher erschöpft"; warns: no error, but a warning on stderr.
enum class OnFailure { neutral, raises, warns };

struct Case {
  const char *name;  // the language's name, as the messages give it
  OnFailure onFailure;
  std::function<Raw()> call;                // makes nothing but what the call itself makes
  // Runs outside the failing window and restores the state the call relies on, such as the target
  // file's old content.
  std::function<void()> prepare = nullptr;  // before each call, not failing
};

std::string fixtureDir() {
  // Made once per process and named after its pid, so runs in parallel processes do not share
  // files.
  static const std::string dir = [] {
    std::string d =
        std::filesystem::temp_directory_path() / ("tolvo-oom-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Returns the path so that the caller can wrap it in a text handle directly.
std::string writeWav(const std::string &path, int n) {
  tt::writeToneWav(path, static_cast<uint32_t>(n));
  return path;
}

// Values and arguments the calls work on, made once, before any failing, and kept reachable
// from an uncollectable block.
struct Values {
  uintptr_t words, sentence, e, ee, space, json, parsed, csv, zeit, zeitPattern, zeitInput,
      zeitInputPattern, boxed, ganzMap, textMap, zip, zipFile, bytes, gz, dez1, dez2, x, sql1, sql2,
      wordPattern, pairPattern, firstPattern, spacePattern, letterPattern, swap, angled, wav, png,
      lines, linesGz, soundPath, geld1, geld2, dezimalList, dezimalRecords, target, zipFiles,
      envName;
  // The id of the in-memory database that the db cases query.
  int64_t db;
};
Values *values() {
  static Values *v = [] {
    // The collector scans this block but never frees it, so the handles stored in it stay alive
    // through any collection that a failing run triggers.
    auto *x = static_cast<Values *>(GC_MALLOC_UNCOLLECTABLE(sizeof(Values)));
    x->words = text("Straße, Öl und Bäume; ÄÖÜ äöü — 12 Zeichen");
    x->sentence = text("eins zwei drei vier fünf sechs sieben acht neun zehn");
    x->e = text("e");
    x->ee = text("EE");
    x->space = text(" ");
    x->json = text(R"({"a": [1, 2.5, "drei", true, null], "b": {"c": "ö", "d": [[], {}]}})");
    // The parsed value is input for the second json.erzeugt case.
    x->parsed = tolvo_json_geparst(x->json, 1, 1);
    x->csv = text("name,zahl\nAnna,1\n\"B, b\",2\nCäsar,3\n");
    x->zeit = tolvo_zeit_geparst(text("05.03.2024 10:00"), text("TT.MM.JJJJ hh:mm"), 1, 1);
    x->zeitPattern = text("JJJJ-MM-TT hh:mm Wochentag Monatsname");
    x->zeitInput = text("17.12.2026 09:30");
    x->zeitInputPattern = text("TT.MM.JJJJ hh:mm");
    x->boxed = tolvo_list_create();
    // A list of boxed integers, not sorted, so that sorting and reversing have work to do.
    for (int64_t n : {5, 3, 9, 1, 7, 2, 8}) tolvo_list_append_text(x->boxed, tolvo_wert_ganz(n));
    x->ganzMap = tolvo_map_create();
    x->textMap = tolvo_map_create();
    for (int i = 0; i < 12; ++i) {
      std::string k = "k" + std::to_string(i);
      tolvo_map_set_ganz(x->ganzMap, text(k), i * 3);
      tolvo_map_set_text(x->textMap, text(k), text("wert " + k));
    }
    x->bytes = tolvo_bytes_von_text(x->sentence);
    // The compressed bytes are input for pack.entgzip.
    x->gz = tolvo_pack_gzip(x->bytes, 0, 1, 1, 1);
    uintptr_t files = tolvo_map_create();
    tolvo_map_set_text(files, text("a.txt"),
                       tolvo_wert_bytes(tolvo_bytes_von_text(text("Inhalt von a"))));
    tolvo_map_set_text(files, text("b/c.txt"), tolvo_wert_bytes(x->bytes));
    // A zip with two entries, one of them in a subdirectory; it is also written to a file for
    // pack.zip_einträge.
    x->zip = tolvo_pack_zip_von_bytes(files, 0, 1, 1, 1);
    x->zipFile = text(fixtureDir() + "/archiv.zip");
    tolvo_datei_schreibe_bytes(x->zipFile, x->zip, 1, 1);
    x->dez1 = tolvo_dezimal_from_text(text("12345678901234567890.125"), 1, 1);
    x->dez2 = tolvo_dezimal_from_text(text("-7.5"), 1, 1);
    x->x = text("x");
    x->target = text(fixtureDir() + "/ziel");
    x->envName = text("TOLVO_OOM_TEST_VARIABLE_MIT_LANGEM_NAMEN");
    x->geld1 = tolvo_geld_neu(x->dez1, text("EUR"));
    x->geld2 = tolvo_geld_neu(x->dez2, text("EUR"));
    x->dezimalList = tolvo_list_create();
    for (const char *d : {"12345678901234567890.125", "-7.5", "0.001"})
      tolvo_list_append_text(x->dezimalList, tolvo_wert_dezimal(text(d)));
    x->dezimalRecords = tolvo_list_create();
    tolvo_list_append_text(x->dezimalRecords, x->dez1);
    tolvo_list_append_text(x->dezimalRecords, x->dez2);
    // A table with five rows, so that the queries return several rows and a joined text.
    x->db = tolvo_db_öffne_speicher(1, 1);
    tolvo_db_ausführe(x->db, text("CREATE TABLE t(a INTEGER, b TEXT)"), 0, 2, 1, 1);
    for (int i = 0; i < 5; ++i) {
      uintptr_t row = tolvo_list_create();
      tolvo_list_append_text(row, tolvo_wert_ganz(i));
      tolvo_list_append_text(row, tolvo_wert_text(text("zeile " + std::to_string(i))));
      tolvo_db_ausführe(x->db, text("INSERT INTO t(a, b) VALUES (?, ?)"), tolvo_wert_liste(row), 3,
                        1, 1);
    }
    x->sql1 = text("SELECT a, b, a * 2.5 FROM t ORDER BY a");
    x->sql2 = text("SELECT group_concat(b, '|') FROM t");
    x->wordPattern = text("(\\w+) (\\w+)");
    x->swap = text("$2-$1");
    x->firstPattern = text("e(.)");
    x->angled = text("<$1>");
    x->letterPattern = text("\\pL+");
    x->spacePattern = text("\\s+");
    x->pairPattern = text("(\\w)(\\w*)");
    x->wav = text(writeWav(fixtureDir() + "/ton.wav", 2000));
    std::string png = fixtureDir() + "/bild.png";
    x->png = text(png);
    // A small image with a coloured block, written as the PNG that bild.lade reads back.
    int64_t img = tolvo_bild_neu(6, 4, 1, 1);
    tolvo_bild_setze_block(img, 1, 1, 3, 2, 200, 100, 50, 1, 1);
    tolvo_bild_schreibe_png(img, x->png, 1, 1);
    std::string lines = fixtureDir() + "/zeilen.txt";
    // The lines include an empty one and a non-ASCII letter.
    std::ofstream(lines) << "erste\nzweite Zeile\n\ndritte ä\n";
    x->lines = text(lines);
    x->linesGz = text(lines + ".gz");
    // The compressed copy of the lines is input for pack.entgzip_datei.
    tolvo_pack_gzip_datei(x->lines, x->linesGz, 0, 2, 1, 1);
    x->zipFiles = tolvo_list_create();
    tolvo_list_append_text(x->zipFiles, tolvo_wert_text(x->lines));
    // Building the fixtures must raise no error; otherwise every later comparison is meaningless.
    EXPECT_EQ(tt::takeError(), "");
    return x;
  }();
  return v;
}

// Leaves "vorher" at the target, the content that shown() treats as the neutral result of a
// writer.
void prepareTarget(Values *v) { std::ofstream(str(v->target), std::ios::binary) << fileBefore; }

// Every call of table() builds fresh cases over the same shared values. json.erzeugt appears
// twice, with different inputs, because the message names only the function.
std::vector<Case> table() {
  Values *v = values();
  using O = OnFailure;
  return {
      // texts
      {"text.großgeschrieben", O::neutral,
       [v] { return handle(tolvo_text_großgeschrieben(v->words)); }},
      {"text.kleingeschrieben", O::neutral,
       [v] { return handle(tolvo_text_kleingeschrieben(v->words)); }},
      {"text.ersetzt", O::neutral,
       [v] { return handle(tolvo_text_ersetzt(v->sentence, v->e, v->ee, 1, 2)); }},
      {"text.zerlegt", O::neutral,
       [v] { return handle(tolvo_text_zerlegt(v->sentence, v->space, 1, 2)); }},
      {"text.umgekehrt", O::neutral, [v] { return handle(tolvo_text_umgekehrt(v->words)); }},
      // byte strings
      {"bytes.als_hex", O::raises, [v] { return handle(tolvo_bytes_als_hex(v->bytes)); }},
      {"bytes.als_ganze", O::raises, [v] { return handle(tolvo_bytes_als_ganze(v->bytes)); }},
      // lists and maps
      {"liste.sortiert", O::raises, [v] { return handle(tolvo_liste_sortiert(v->boxed, 1, 2)); }},
      {"liste.umgekehrt", O::neutral, [v] { return handle(tolvo_liste_umgekehrt(v->boxed)); }},
      {"liste.gefüllt", O::raises,
       [v] { return handle(tolvo_liste_gefüllt_text(20, v->x, 1, 2)); }},
      {"map.keys_snapshot", O::neutral,
       [v] { return handle(tolvo_map_keys_snapshot(v->textMap)); }},
      {"map.promote_ganz_to_any", O::neutral,
       [v] { return handle(tolvo_map_promote_ganz_to_any(v->ganzMap)); }},
      // decimals
      {"dezimal.mul", O::neutral, [v] { return handle(tolvo_dezimal_mul(v->dez1, v->dez2)); }},
      {"dezimal.div", O::raises, [v] { return handle(tolvo_dezimal_div(v->dez1, v->dez2, 1, 2)); }},
      {"text.dezimal", O::neutral, [v] { return handle(tolvo_text_dezimal(v->dez1)); }},
      {"geld.add", O::raises, [v] { return handle(tolvo_geld_add(v->geld1, v->geld2, 1, 2)); }},
      {"geld.mul_scalar", O::neutral,
       [v] { return handle(tolvo_geld_mul_scalar(v->geld1, v->dez2)); }},
      {"liste.summe", O::raises, [v] { return handle(tolvo_liste_summe(v->dezimalList, 1, 2)); }},
      {"json.erzeugt", O::raises,
       [v] { return handle(tolvo_json_erzeugt(v->dezimalRecords, 1, 2)); }},
      // regular expressions
      {"regex.ersetzt", O::neutral,
       [v] { return handle(tolvo_regex_ersetzt(v->wordPattern, v->sentence, v->swap, 1, 2)); }},
      {"regex.ersetzt_erstes", O::neutral,
       [v] {
         return handle(tolvo_regex_ersetzt_erstes(v->firstPattern, v->sentence, v->angled, 1, 2));
       }},
      {"regex.treffer_alle", O::neutral,
       [v] { return handle(tolvo_regex_treffer_alle(v->letterPattern, v->words, 1, 2)); }},
      {"regex.zerlegt", O::neutral,
       [v] { return handle(tolvo_regex_zerlegt(v->spacePattern, v->sentence, 1, 2)); }},
      {"regex.treffer_alle_gruppen", O::neutral,
       [v] { return handle(tolvo_regex_treffer_alle_gruppen(v->pairPattern, v->sentence, 1, 2)); }},
      // JSON and CSV
      {"json.geparst", O::raises, [v] { return handle(tolvo_json_geparst(v->json, 1, 2)); }},
      {"json.erzeugt", O::raises, [v] { return handle(tolvo_json_erzeugt(v->parsed, 1, 2)); }},
      {"csv.zeilen", O::raises, [v] { return handle(tolvo_csv_zeilen(v->csv, 0, 1, 1, 2)); }},
      {"csv.karten", O::raises, [v] { return handle(tolvo_csv_karten(v->csv, 0, 1, 1, 2)); }},
      // archives
      {"pack.zip_zu_bytes", O::raises,
       [v] { return handle(tolvo_pack_zip_zu_bytes(v->zip, 1, 2)); }},
      {"pack.zip_einträge", O::raises,
       [v] { return handle(tolvo_pack_zip_einträge(v->zipFile, 1, 2)); }},
      {"pack.entgzip", O::raises, [v] { return handle(tolvo_pack_entgzip(v->gz, 1, 2)); }},
      // database
      {"db.abfrage", O::raises,
       [v] { return handle(tolvo_db_abfrage(v->db, v->sql1, 0, 2, 1, 2)); }},
      {"db.ein_wert", O::raises,
       [v] { return handle(tolvo_db_ein_wert(v->db, v->sql2, 0, 2, 1, 2)); }},
      // files
      // writers: the file at the target holds what was there before when they fail
      {"datei.schreibe", O::raises,
       [v] { return tolvo_datei_schreibe(v->target, v->sentence, 1, 2), file(v->target); },
       [v] { prepareTarget(v); }},
      {"datei.schreibe_bytes", O::raises,
       [v] { return tolvo_datei_schreibe_bytes(v->target, v->bytes, 1, 2), file(v->target); },
       [v] { prepareTarget(v); }},
      {"datei.kopiere", O::raises,
       [v] { return tolvo_datei_kopiere(v->lines, v->target, 1, 2), file(v->target); },
       [v] { prepareTarget(v); }},
      {"pack.zip_erstelle", O::raises,
       [v] { return tolvo_pack_zip_erstelle(v->target, v->zipFiles, 0, 2, 1, 2), file(v->target); },
       [v] { prepareTarget(v); }},
      {"pack.gzip_datei", O::raises,
       [v] { return tolvo_pack_gzip_datei(v->lines, v->target, 0, 2, 1, 2), file(v->target); },
       [v] { prepareTarget(v); }},
      {"pack.entgzip_datei", O::raises,
       [v] { return tolvo_pack_entgzip_datei(v->linesGz, v->target, 1, 2), file(v->target); },
       [v] { prepareTarget(v); }},
      {"umgebung.setze", O::raises,
       [v] { return tolvo_umgebung_setze(v->envName, v->sentence, 1, 2), env(v->envName); },
       [v] { tolvo_umgebung_entferne(v->envName); }},
      {"datei.zeilen", O::raises, [v] { return handle(tolvo_datei_zeilen(v->lines, 1, 2)); }},
      {"datei.inhalt", O::raises, [v] { return handle(tolvo_datei_inhalt(v->lines, 1, 2)); }},
      {"datei.bytes_inhalt", O::raises,
       [v] { return handle(tolvo_datei_bytes_inhalt(v->lines, 1, 2)); }},
      // time
      {"zeit.formatiert", O::neutral,
       [v] { return handle(tolvo_zeit_formatiert(v->zeit, v->zeitPattern)); }},
      {"zeit.geparst", O::neutral,
       [v] { return handle(tolvo_zeit_geparst(v->zeitInput, v->zeitInputPattern, 1, 2)); }},
      // images
      {"bild.lade", O::raises, [v] { return image(tolvo_bild_lade(v->png, 1, 2)); }},
      // sound
      {"klang.lese_samples", O::raises,
       [v] { return handle(tolvo_klang_lese_samples(v->wav, 1, 2)); }},
      {"klang.lese_abtastrate", O::raises,
       [v] { return number(tolvo_klang_lese_abtastrate(v->wav, 1, 2)); }},
      // klang.lade remembers what it loaded under a path: each call gets a file of its own.
      {"klang.lade", O::warns, [v] { return number(tolvo_klang_lade(v->soundPath) != 0); },
       [v] {
         // The counter keeps growing across sweeps and parameters, so each call, reference calls
         // included, loads a path never loaded before.
         static int k = 0;
         v->soundPath = text(writeWav(fixtureDir() + "/lade" + std::to_string(++k) + ".wav", 500));
       }},
  };
}

enum class Failing { collector, collectorLasting, operatorNew, gmp, gmpLasting };

// GMP and the collector can fail once or lastingly; operator new fails only once.
void arm(Failing f, int64_t n) {
  if (f == Failing::gmp || f == Failing::gmpLasting) {
    dezimalTestFailAllocation(n, f == Failing::gmpLasting);
  } else if (f == Failing::operatorNew) {
    oomFailNew(n, false);
  } else {
    gcTestFailAllocation(n, f == Failing::collectorLasting);
  }
}
// Ends the failing; true when the failure was reached.
bool disarm(Failing f) {
  // Whether the failure was reached is read before disarming, since disarming with 0 resets the
  // state.
  if (f == Failing::gmp || f == Failing::gmpLasting) {
    bool reached = dezimalTestFailureReached();
    dezimalTestFailAllocation(0);
    return reached;
  }
  if (f == Failing::operatorNew) return oomFailNewEnd();
  // For the collector, the failure was reached when none is still ahead.
  bool reached = !gcTestFailureAhead();
  gcTestFailAllocation(0);
  return reached;
}

const char *failingName(Failing f) {
  return f == Failing::collector          ? "collector allocation"
         : f == Failing::collectorLasting ? "collector allocation (lasting)"
         : f == Failing::gmp              ? "GMP allocation"
         : f == Failing::gmpLasting       ? "GMP allocation (lasting)"
                                          : "operator new";
}

// Runs one case for N = 1, 2, ... and checks every run; returns the number of runs.
int64_t sweep(const Case &c, Failing f) {
  // A reference run without any failing: it must succeed with a result that is not neutral, or
  // failed runs could not be told apart from good ones.
  tolvo_thrown_clear();
  if (c.prepare) c.prepare();
  Got want = shown(c.call());
  EXPECT_EQ(tt::takeError(), "") << c.name;
  EXPECT_FALSE(want.neutral) << c.name << ": the reference call failed";
  const std::string oom = std::string(c.name) + ": Speicher erschöpft";
  for (int64_t n = 1;; ++n) {
    // A bound on N, so that a call that never runs out of allocations ends as a test failure
    // rather than a loop.
    if (n > 100000) {
      ADD_FAILURE() << c.name << " never got past the failing " << failingName(f);
      return n;
    }
    tolvo_thrown_clear();
    if (c.prepare) c.prepare();
    // Capturing starts before arming and ends after disarming, so gtest's own allocations for the
    // capture are never counted.
    testing::internal::CaptureStderr();
    arm(f, n);
    Raw raw = c.call();
    // Disarm right after the call, before shown(), which allocates.
    bool reached = disarm(f);
    Got got = shown(raw);
    std::string warned = testing::internal::GetCapturedStderr();
    std::string err = tt::takeError();
    std::string where =
        std::string(c.name) + " with " + failingName(f) + " " + std::to_string(n) + " failing";
    // Not reached means that the call made fewer than n allocations: it must give the reference
    // result, and the sweep is done.
    if (!reached) {
      EXPECT_EQ(got.shown, want.shown) << where;
      EXPECT_EQ(err, "") << where;
      return n;
    }
    // Reaching the failure may still give the right result when the failed allocation was
    // absorbed; only a different result or a pending error must take the promised form.
    if (got.shown != want.shown || !err.empty()) {
      EXPECT_TRUE(got.neutral) << where
                               << ": neither the result nor the neutral one: " << got.shown;
      switch (c.onFailure) {
        case OnFailure::neutral:
          EXPECT_EQ(err, "") << where;
          break;
        case OnFailure::raises:
          EXPECT_EQ(err, oom) << where;
          break;
        case OnFailure::warns:
          EXPECT_EQ(err, "") << where;
          EXPECT_NE(warned.find("klang.lade: "), std::string::npos) << where << ": " << warned;
          EXPECT_NE(warned.find("nicht ladbar (Speicher erschöpft)"), std::string::npos)
              << where << ": " << warned;
          break;
      }
    }
    // The same call on the same values, with memory to spare, works as before.
    if (c.prepare) c.prepare();
    Got again = shown(c.call());
    EXPECT_EQ(again.shown, want.shown) << where << ", then the next call";
    EXPECT_EQ(tt::takeError(), "") << where << ", then the next call";
    // Stops at the first failing N, so one fault does not repeat itself across thousands of runs.
    if (testing::Test::HasFailure()) return n;
  }
}

class AllocFailure : public testing::TestWithParam<Failing> {
 protected:
  void SetUp() override {
    // A lock left held would make a later call wait for ever.
    alarm(tt::underStress ? 280 : 100);
  }
  // Cancels the alarm so that it cannot fire during a later test.
  void TearDown() override { alarm(0); }
};

bool longSweep() {
  const char *e = std::getenv("TOLVO_TEST_OOM_SWEEP");
  return e != nullptr && std::string(e) == "1";
}

TEST_P(AllocFailure, EveryCallEndsWithItsResultOrItsFailure) {
  // Lasting collector failures are skipped unless TOLVO_TEST_OOM_SWEEP is exactly "1".
  if (GetParam() == Failing::collectorLasting && !longSweep())
    GTEST_SKIP() << "the lasting failures run in the long sweep (TOLVO_TEST_OOM_SWEEP=1)";
  for (const Case &c : table()) {
    SCOPED_TRACE(c.name);
    sweep(c, GetParam());
    // Ends at the first case with a failure, leaving its messages as the last ones.
    if (HasFailure()) return;
  }
}

// The empty prefix leaves only the suite and the names from the lambda below, such as
// AllocFailure/EveryCallEndsWithItsResultOrItsFailure/Gmp.
INSTANTIATE_TEST_SUITE_P(, AllocFailure,
                         testing::Values(Failing::collector, Failing::collectorLasting,
                                         Failing::operatorNew, Failing::gmp, Failing::gmpLasting),
                         [](const testing::TestParamInfo<Failing> &i) {
                           switch (i.param) {
                             case Failing::collector:
                               return "Collector";
                             case Failing::collectorLasting:
                               return "CollectorLasting";
                             case Failing::operatorNew:
                               return "OperatorNew";
                             case Failing::gmp:
                               return "Gmp";
                             case Failing::gmpLasting:
                               return "GmpLasting";
                           }
                           // Reached only for a value outside the enum.
                           return "";
                         });

// A copy that fails (here its source cannot be read) while each allocation in turn fails, the
// making of its error text included: its temporary file never stays beside the target.
TEST(AllocFailureFiles, AFailedCopyLeavesNoTemporaryFile) {
  const std::string dir = fixtureDir() + "/kopie";
  std::filesystem::create_directories(dir);
  // Reading /proc/self/mem from its start fails with an I/O error, so every copy from it fails
  // after the target's temporary file may have been made.
  uintptr_t src = text("/proc/self/mem"), dst = text(dir + "/ziel.txt");
  auto leftOver = [&] {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    return names;
  };
  // Each allocation in turn fails, up to 999; the loop ends once the failure is no longer reached.
  for (int64_t n = 1; n < 1000; ++n) {
    tolvo_thrown_clear();
    arm(Failing::operatorNew, n);
    tolvo_datei_kopiere(src, dst, 1, 2);
    bool reached = disarm(Failing::operatorNew);
    // After each run the directory must be empty: no temporary file and no target.
    EXPECT_EQ(leftOver(), std::vector<std::string>{}) << "operator new " << n << " failing";
    if (!reached || HasFailure()) break;
  }
  // With no failing, the copy reports the read error itself and still leaves nothing behind.
  tolvo_datei_kopiere(src, dst, 1, 2);
  EXPECT_EQ(tt::takeError(), "datei.kopiere: read /proc/self/mem: input/output error");
  EXPECT_EQ(leftOver(), std::vector<std::string>{});
  std::filesystem::remove_all(dir);
}

}  // namespace
