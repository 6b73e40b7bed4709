// Our side of the everyday works, written as the compiler writes a program: a check after each
// call that can fail, closure records for the higher-order operations. The inputs are made by
// the parent before any run, so that no run pays for them.
#include "frisch/alltag.h"

#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/documents.h"
#include "tolvo/compiled.h"

namespace {
// Row and item counts for the works and their inputs; kLines sizes both zeilen.txt and zahlen.txt,
// and kNumbers is the length of the list in closureWork.
constexpr int64_t kLines = 1000000;
constexpr int64_t kOrders = 1000000;
constexpr int64_t kRows = 1000000;
constexpr int64_t kKeys = 1000000;
constexpr int64_t kNumbers = 5000000;
constexpr int64_t kDates = 1000000;
// kGets is the number of fetches in the http work and kChildren the number of processes. kZipFiles
// files are spread over 20 subfolders, and kPicture is the side length of the square picture.
constexpr int kGets = 1000;
constexpr int kChildren = 200;
constexpr int kZipFiles = 2000;
constexpr int kPicture = 4000;

// ---- Inputs ----------------------------------------------------------------------------------

struct Xorshift {
  // Every generator starts from this state, so makeLines, makeOrders, makeNumbers and
  // makeRandomBytes each draw the same sequence and write the same files on every run. wordText
  // mixes its seed in so that its texts differ.
  uint64_t x = 88172645463325252ULL;
  uint64_t next() {
    // Three shift-xor steps on the 64-bit state; the new state itself is the number returned.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  }
};

// Three entries hold non-ASCII letters and six start with a capital; regexWork's pattern depends
// on those capitalised words.
const char *const kWords[] = {"rakete", "stern", "Planet", "grün", "über",  "Mond",   "komet",
                              "blau",   "Nebel", "Sonne",  "käse", "Licht", "endlos", "Bahn"};
// Element count of the array, 14, used as the modulus when a word is picked.
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Lines of words from a small vocabulary, some with umlauts, up to `bytes`.
std::string wordText(size_t bytes, uint64_t seed) {
  Xorshift r;
  // XOR the seed into the default state so each seed gives a different text; seed 0 leaves the
  // default state, which makeFolder's first file uses.
  r.x ^= seed;
  std::string s;
  // The loop stops only once the size reaches bytes, so the last line overshoots. A line holds at
  // most 16 words of up to 6 bytes, 3 digits and a separator, 160 bytes, which this reserve
  // covers.
  s.reserve(bytes + 200);
  while (s.size() < bytes) {
    // 3 to 16 words per line, since the remainder lies in 0..13.
    int n = 3 + static_cast<int>(r.next() % 14);
    for (int i = 0; i < n; ++i) {
      if (i > 0) s += ' ';
      s += kWords[r.next() % kWordCount];
      // About one word in four gets a number from 0 to 999 appended with no space, as in Mond42.
      if (r.next() % 4 == 0) s += std::to_string(r.next() % 1000);
    }
    s += '\n';
  }
  return s;
}

bool writeFile(const std::string &path, const std::string &content) {
  // The stream's state after the write is the result, so a failed open or a failed write gives
  // false.
  std::ofstream f(path, std::ios::binary);
  f << content;
  return static_cast<bool>(f);
}

bool makeCsv(const std::string &dir) {
  std::ofstream f(dir + "/tabelle.csv", std::ios::binary);
  // The header row comes first, then the shared CSV document; csvWork reads the farbe and betrag
  // columns by these names.
  f << "id,name,betrag,farbe,notiz,datum,saldo,aktiv\n" << benchCsvDocument();
  return static_cast<bool>(f);
}

bool makeLines(const std::string &dir) {
  Xorshift r;
  std::string s;
  for (int64_t i = 0; i < kLines; ++i) {
    s += kWords[r.next() % kWordCount];
    // Each line is a word, a dash and a number below 100,000,000, as in Mond-4711.
    s += '-' + std::to_string(r.next() % 100000000) + '\n';
  }
  return writeFile(dir + "/zeilen.txt", s);
}

bool makeOrders(const std::string &dir) {
  Xorshift r;
  std::string s;
  for (int64_t i = 0; i < kOrders; ++i) {
    // Whole cents below 100,000 give prices from 0.00 to 999.99, and %02 pads the cents, so 705
    // cents with quantity 3 writes 7.05;3. The quantity lies in 1..20.
    uint64_t cents = r.next() % 100000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%" PRIu64 ".%02" PRIu64 ";%" PRIu64 "\n", cents / 100,
                  cents % 100, 1 + r.next() % 20);
    s += buf;
  }
  return writeFile(dir + "/bestellungen.txt", s);
}

bool makeNumbers(const std::string &dir) {
  Xorshift r;
  std::string s;
  // The remainder in 0..1,999,999,999 is shifted down by 1,000,000,000, giving values from
  // -1,000,000,000 to 999,999,999. The cast comes before the subtraction so that negatives do not
  // wrap in unsigned arithmetic.
  for (int64_t i = 0; i < kLines; ++i)
    s += std::to_string(static_cast<int64_t>(r.next() % 2000000000) - 1000000000) + '\n';
  return writeFile(dir + "/zahlen.txt", s);
}

bool makeRandomBytes(const std::string &path, size_t bytes) {
  std::ofstream f(path, std::ios::binary);
  Xorshift r;
  // A 1 MiB buffer is refilled and written whole, so the file grows in whole blocks: 500u << 20
  // asks for exactly 500 of them, and any other size is rounded up to a whole block. The check on
  // f stops the loop after a failed write.
  std::string block(1 << 20, '\0');
  for (size_t done = 0; done < bytes && f; done += block.size()) {
    for (size_t i = 0; i < block.size(); i += 8) {
      uint64_t v = r.next();
      // Each number fills 8 bytes, lowest byte first; the block size is a multiple of 8, so i + k
      // stays in range.
      for (int k = 0; k < 8; ++k) block[i + k] = static_cast<char>(v >> (8 * k));
    }
    f.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  return static_cast<bool>(f);
}

// 2,000 files of about 10 KB of words, in 20 subfolders.
bool makeFolder(const std::string &dir) {
  std::string base = dir + "/ordner";
  for (int i = 0; i < kZipFiles; ++i) {
    // File i lands in folder teil(i % 20), so file 37 goes into teil17 and each folder gets 100
    // files; zipWork counts them back.
    std::string sub = base + "/teil" + std::to_string(i % 20);
    // Called once per file, so each folder is requested 100 times; a failure shows only through
    // the thrown flag checked next.
    tolvo_datei_erstelle_ordner_rekursiv(tolvo_c_text(sub.c_str()), 1, 1);
    if (tolvo_thrown_active_load()) return false;
    if (!writeFile(sub + "/datei" + std::to_string(i) + ".txt",
                   wordText(10000, static_cast<uint64_t>(i))))
      return false;
  }
  return true;
}

// A 4000 x 4000 opaque picture of gradients and noise, written as PNG by our own writer.
bool makePicture(const std::string &dir) {
  int64_t id = tolvo_bild_neu(kPicture, kPicture, 1, 1);
  // An id of 0 or a pending throw means the picture could not be made.
  if (id == 0 || tolvo_thrown_active_load()) return false;
  uintptr_t pixels = tolvo_list_create();
  Xorshift r;
  // Rows are outer and columns inner, so pixel (x, y) sits at index y * 4000 + x among the
  // 16,000,000 appended values.
  for (int y = 0; y < kPicture; ++y)
    for (int x = 0; x < kPicture; ++x)
      tolvo_list_append_ganz(
          pixels, static_cast<int64_t>(((x * 255 / kPicture) << 16) | ((y * 255 / kPicture) << 8) |
                                       (r.next() & 0x3f)));
  tolvo_bild_setze_puffer(id, pixels, 1, 1);
  tolvo_bild_schreibe_png(id, tolvo_c_text((dir + "/bild.png").c_str()), 1, 1);
  // Neither call's result is read, so only the thrown flag tells whether the buffer or the PNG
  // write failed.
  return !tolvo_thrown_active_load();
}

// ---- Our side: helpers as the compiler emits them ------------------------------------------

uintptr_t path(const std::string &dir, const char *name) {
  return tolvo_c_text((dir + "/" + name).c_str());
}

// The text's bytes, for the figures only.
std::string bytesOf(uintptr_t t) {
  // Reads len bytes from the runtime's bytes record, so no terminator is needed; a null handle
  // gives an empty string.
  const auto *o = reinterpret_cast<const tolvoBytesObj *>(t);
  return o == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char *>(o->bytes), static_cast<size_t>(o->len));
}

uintptr_t field(uintptr_t karte, const char *key, int64_t line) {
  // Looks the key up as a boxed value and converts it to text; line is passed through to the
  // conversion.
  uintptr_t t =
      tolvo_wert_als_text(tolvo_map_get_boxed_or_nichts(karte, tolvo_c_text(key)), line, 9);
  TOLVO_CHECK();
  return t;
}

// summen := {}; für zeile in csv.karten(datei.inhalt(p)): summen[zeile["farbe"]] +=
// komma(zeile["betrag"])
int csvWork(const std::string &dir) {
  uintptr_t text = tolvo_datei_inhalt(path(dir, "tabelle.csv"), 1, 9);
  TOLVO_CHECK();
  // Each CSV row becomes a map from header names to values, which lets field look up farbe and
  // betrag.
  uintptr_t karten = tolvo_wert_als_liste(tolvo_csv_karten(text, 0, 1, 2, 9), 2, 9);
  TOLVO_CHECK();
  uintptr_t summen = tolvo_map_create();
  int64_t n = tolvo_list_länge(karten);
  for (int64_t i = 0; i < n; ++i) {
    uintptr_t karte = tolvo_wert_als_karte(tolvo_c_slot_handle(karten, i, 4, 9), 4, 9);
    TOLVO_CHECK();
    uintptr_t farbe = field(karte, "farbe", 5);
    double betrag = tolvo_str_als_komma(field(karte, "betrag", 6), 6, 9);
    TOLVO_CHECK();
    // The first time a colour appears the lookup falls back to 0, so that colour's sum starts at
    // that row's betrag.
    tolvo_map_set_komma(summen, farbe, tolvo_map_get_komma_or(summen, farbe, 0) + betrag);
  }
  std::printf("%" PRId64 " Zeilen\n", n);
  // The figures are read straight from the map's keys and values arrays, in their stored order.
  auto *m = reinterpret_cast<tolvoMapObj *>(summen);
  for (int64_t i = 0; i < m->len; ++i) {
    double v;
    // The slot holds the double's raw 64 bits, and memcpy reinterprets them without breaking
    // aliasing rules.
    std::memcpy(&v, &m->values[i], sizeof v);
    std::printf("%s %.2f\n", bytesOf(m->keys[i]).c_str(), v);
  }
  return 0;
}

// zeilen := sortiert(datei.zeilen(p)); datei.schreibe(q, verkettet(zeilen, "\n"))
int sortLinesWork(const std::string &dir) {
  uintptr_t zeilen = tolvo_datei_zeilen(path(dir, "zeilen.txt"), 1, 9);
  TOLVO_CHECK();
  // The text list is promoted to boxed values for the generic sort; the loop below unboxes each
  // value back to text so the values can be joined.
  uintptr_t sortiert = tolvo_liste_sortiert(tolvo_list_promote_text_to_any(zeilen), 2, 9);
  TOLVO_CHECK();
  int64_t n = tolvo_list_länge(sortiert);
  uintptr_t texte = tolvo_list_create();
  for (int64_t i = 0; i < n; ++i) {
    tolvo_list_append_text(texte,
                           tolvo_wert_als_text(tolvo_c_slot_handle(sortiert, i, 3, 9), 3, 9));
    TOLVO_CHECK();
  }
  // Joined with n - 1 newlines and no trailing one, so three 10-byte lines give 32 bytes.
  uintptr_t ganz = tolvo_text_verkettet(texte, tolvo_c_text("\n"));
  tolvo_datei_schreibe(path(dir, "sortiert.txt"), ganz, 5, 9);
  TOLVO_CHECK();
  std::printf(
      "%" PRId64 " %s %s %" PRId64 "\n", n, bytesOf(tolvo_c_slot_handle(texte, 0, 6, 9)).c_str(),
      bytesOf(tolvo_c_slot_handle(texte, n - 1, 6, 9)).c_str(), tolvo_text_bytes_länge(ganz));
  return 0;
}

int textWork(const std::string &dir) {
  uintptr_t text = tolvo_datei_inhalt(path(dir, "text.txt"), 1, 9);
  TOLVO_CHECK();
  uintptr_t zeilen = tolvo_text_zeilen(text);
  uintptr_t blank = tolvo_c_text(" "), rakete = tolvo_c_text("rakete"), a = tolvo_c_text("a"),
            ae = tolvo_c_text("ä"), en = tolvo_c_text("en"), stern = tolvo_c_text("stern");
  int64_t n = tolvo_list_länge(zeilen), woerter = 0, treffer = 0, gross = 0, ersetzt = 0, zahl = 0,
          stellen = 0;
  for (int64_t i = 0; i < n; ++i) {
    uintptr_t z = tolvo_c_slot_handle(zeilen, i, 4, 9);
    // Split on a single blank; the number of parts on each line is added to woerter.
    uintptr_t teile = tolvo_text_zerlegt(z, blank, 5, 9);
    TOLVO_CHECK();
    woerter += tolvo_list_länge(teile);
    if (tolvo_text_enthält(z, rakete)) treffer += 1;
    // gross and ersetzt add up the lengths of the changed lines, so each call's whole result feeds
    // the printed figures.
    gross += tolvo_text_länge(tolvo_text_großgeschrieben(z));
    uintptr_t neu = tolvo_text_ersetzt(z, a, ae, 8, 9);
    TOLVO_CHECK();
    ersetzt += tolvo_text_länge(neu);
    zahl += tolvo_text_zähle(z, en, 9, 9);
    TOLVO_CHECK();
    // hat is set only when stern occurs, so lines without it add nothing to stellen, whatever
    // stelle holds.
    int8_t hat = 0;
    int64_t stelle = tolvo_text_finde_index(z, stern, &hat);
    if (hat) stellen += stelle;
  }
  std::printf("%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64
              "\n",
              n, woerter, treffer, gross, ersetzt, zahl, stellen);
  return 0;
}

// summe := 0d; für z in zeilen: p, m := zerlegt(z, ";"); netto := p * m; summe += netto + netto *
// 0.19
int decimalWork(const std::string &dir) {
  uintptr_t zeilen = tolvo_datei_zeilen(path(dir, "bestellungen.txt"), 1, 9);
  TOLVO_CHECK();
  uintptr_t semi = tolvo_c_text(";");
  // The rate is parsed once, outside the loop.
  uintptr_t satz = tolvo_dezimal_from_text(tolvo_c_text("0.19"), 2, 9);
  TOLVO_CHECK();
  uintptr_t summe = tolvo_dezimal_from_ganz(0);
  int64_t n = tolvo_list_länge(zeilen);
  for (int64_t i = 0; i < n; ++i) {
    // Each line is price;quantity as makeOrders writes it, so part 0 is the price and part 1 the
    // quantity.
    uintptr_t teile = tolvo_text_zerlegt(tolvo_c_slot_handle(zeilen, i, 5, 9), semi, 5, 9);
    TOLVO_CHECK();
    uintptr_t preis = tolvo_dezimal_from_text(tolvo_c_slot_handle(teile, 0, 6, 9), 6, 9);
    TOLVO_CHECK();
    int64_t menge = tolvo_str_als_ganz(tolvo_c_slot_handle(teile, 1, 7, 9), 7, 9);
    TOLVO_CHECK();
    uintptr_t netto = tolvo_dezimal_mul(preis, tolvo_dezimal_from_ganz(menge));
    uintptr_t steuer = tolvo_dezimal_mul(netto, satz);
    summe = tolvo_dezimal_add(summe, tolvo_dezimal_add(netto, steuer));
  }
  int64_t hundertstel =
      tolvo_ganz_from_dezimal(tolvo_dezimal_mul(summe, tolvo_dezimal_from_ganz(10000)), 10, 9);
  TOLVO_CHECK();
  std::printf("%" PRId64 " %" PRId64 "\n", n, hundertstel);
  return 0;
}

int gzipWork(const std::string &dir) {
  // Compresses gross.dat, unpacks the result into a third file and prints that file's size, which
  // matches gross.dat's size when the round trip holds.
  tolvo_pack_gzip_datei(path(dir, "gross.dat"), path(dir, "gross.dat.gz"), 6, 3, 1, 9);
  TOLVO_CHECK();
  tolvo_pack_entgzip_datei(path(dir, "gross.dat.gz"), path(dir, "gross.aus"), 2, 9);
  TOLVO_CHECK();
  int64_t size = tolvo_datei_größe(path(dir, "gross.aus"), 3, 9);
  TOLVO_CHECK();
  std::printf("%" PRId64 "\n", size);
  return 0;
}

int dbWork(const std::string &dir) {
  // Any database from an earlier run is removed first, so CREATE TABLE starts on a new file; the
  // remove's failure when no file exists is ignored.
  std::remove((dir + "/daten.db").c_str());
  int64_t db = tolvo_db_öffne(path(dir, "daten.db"), 1, 9);
  TOLVO_CHECK();
  tolvo_db_ausführe(db, tolvo_c_text("CREATE TABLE t(a INTEGER, b TEXT, c REAL)"), 0, 2, 2, 9);
  TOLVO_CHECK();
  uintptr_t insert = tolvo_c_text("INSERT INTO t(a, b, c) VALUES (?, ?, ?)");
  uintptr_t prefix = tolvo_c_text("Spieler Nummer ");
  // All the inserts run between beginne and bestätige, as one transaction.
  tolvo_db_beginne(db, 3, 9);
  TOLVO_CHECK();
  for (int64_t i = 0; i < kRows; ++i) {
    uintptr_t l = tolvo_list_create();
    // Row i binds a = i, b = Spieler Nummer i and c = i * 0.5 to the three placeholders, in order.
    tolvo_list_append_text(l, tolvo_wert_ganz(i));
    tolvo_list_append_text(l, tolvo_wert_text(tolvo_string_concat(prefix, tolvo_text_ganz(i))));
    tolvo_list_append_text(l, tolvo_wert_komma(static_cast<double>(i) * 0.5));
    tolvo_db_ausführe(db, insert, tolvo_wert_liste(l), 3, 5, 9);
    TOLVO_CHECK();
  }
  tolvo_db_bestätige(db, 6, 9);
  TOLVO_CHECK();
  uintptr_t zeilen = tolvo_db_abfrage(db, tolvo_c_text("SELECT a, b, c FROM t"), 0, 2, 7, 9);
  TOLVO_CHECK();
  // With all 1,000,000 rows read back, summeA is 499,999,500,000 and laenge is 20,888,890. That is
  // 15,000,000 for the 15-character prefix plus 5,888,890 digits. summeC is 249,999,750,000.0.
  int64_t n = tolvo_list_länge(zeilen), summeA = 0, laenge = 0;
  double summeC = 0;
  for (int64_t i = 0; i < n; ++i) {
    // Rows come back as maps keyed by column name; a and c are unboxed here, and b goes through
    // field.
    uintptr_t karte = tolvo_c_slot_handle(zeilen, i, 9, 9);
    summeA += tolvo_wert_als_ganz(tolvo_map_get_boxed_or_nichts(karte, tolvo_c_text("a")), 10, 9);
    TOLVO_CHECK();
    laenge += tolvo_text_länge(field(karte, "b", 11));
    summeC += tolvo_wert_als_komma(tolvo_map_get_boxed_or_nichts(karte, tolvo_c_text("c")), 12, 9);
    TOLVO_CHECK();
  }
  tolvo_db_schließe(db, 13, 9);
  std::printf("%" PRId64 " %" PRId64 " %" PRId64 " %.1f\n", n, summeA, laenge, summeC);
  return 0;
}

int digestWork(const std::string &dir) {
  uintptr_t b = tolvo_datei_bytes_inhalt(path(dir, "zufall.bin"), 1, 9);
  TOLVO_CHECK();
  uintptr_t digest = tolvo_hash_sha256_bytes(b);
  uintptr_t b64 = tolvo_bytes_als_base64(b);
  std::printf("%s %" PRId64 "\n", bytesOf(digest).c_str(), tolvo_text_bytes_länge(b64));
  return 0;
}

int httpWork(const std::string &url) {
  uintptr_t u = tolvo_c_text(url.c_str());
  int64_t summe = 0;
  for (int i = 0; i < kGets; ++i) {
    // The same URL is fetched kGets times in turn, and only each body's byte length is kept.
    uintptr_t body = tolvo_netz_hole_text(u, 0, 1, 2, 9);
    TOLVO_CHECK();
    summe += tolvo_text_bytes_länge(body);
  }
  std::printf("%d %" PRId64 "\n", kGets, summe);
  return 0;
}

int pictureWork(const std::string &dir) {
  int64_t id = tolvo_bild_lade(path(dir, "bild.png"), 1, 9);
  TOLVO_CHECK();
  int64_t w = tolvo_bild_breite(id, 2, 9);
  TOLVO_CHECK();
  int64_t h = tolvo_bild_höhe(id, 3, 9);
  TOLVO_CHECK();
  // Prints the width, the height and the four slots of the pixel record at 1234, 2345 of the
  // picture makePicture wrote.
  uintptr_t p = tolvo_bild_hole_pixel(id, 1234, 2345, 4, 9);
  TOLVO_CHECK();
  std::printf("%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", w, h,
              tolvo_c_slot_ganz(p, 0, 5, 9), tolvo_c_slot_ganz(p, 1, 5, 9),
              tolvo_c_slot_ganz(p, 2, 5, 9), tolvo_c_slot_ganz(p, 3, 5, 9));
  return 0;
}

int jsonWork(const std::string &dir) {
  uintptr_t text = tolvo_datei_inhalt(path(dir, "daten.json"), 1, 9);
  TOLVO_CHECK();
  uintptr_t wert = tolvo_json_geparst(text, 2, 9);
  TOLVO_CHECK();
  // The value is written back out as JSON; the conversion to a list afterwards expects the
  // document's top level to be an array.
  uintptr_t aus = tolvo_json_erzeugt(wert, 3, 9);
  TOLVO_CHECK();
  tolvo_datei_schreibe(path(dir, "aus.json"), aus, 4, 9);
  TOLVO_CHECK();
  uintptr_t liste = tolvo_wert_als_liste(wert, 5, 9);
  TOLVO_CHECK();
  std::printf("%" PRId64 "\n", tolvo_list_länge(liste));
  return 0;
}

int sortNumbersWork(const std::string &dir) {
  uintptr_t zeilen = tolvo_datei_zeilen(path(dir, "zahlen.txt"), 1, 9);
  TOLVO_CHECK();
  uintptr_t zahlen = tolvo_list_create();
  int64_t n = tolvo_list_länge(zeilen);
  for (int64_t i = 0; i < n; ++i) {
    tolvo_list_append_ganz(zahlen, tolvo_str_als_ganz(tolvo_c_slot_handle(zeilen, i, 3, 9), 3, 9));
    TOLVO_CHECK();
  }
  uintptr_t sortiert = tolvo_liste_sortiert(tolvo_list_promote_ganz_to_any(zahlen), 4, 9);
  TOLVO_CHECK();
  int64_t probe = 0;
  // Every thousandth sorted value, at indices 0, 1000, …, 999000, is added to probe. These 1,000
  // samples reflect the order of the whole list, not just its ends.
  for (int64_t i = 0; i < n; i += 1000) {
    probe += tolvo_wert_als_ganz(tolvo_c_slot_handle(sortiert, i, 5, 9), 5, 9);
    TOLVO_CHECK();
  }
  int64_t erste = tolvo_wert_als_ganz(tolvo_c_slot_handle(sortiert, 0, 6, 9), 6, 9);
  TOLVO_CHECK();
  int64_t letzte = tolvo_wert_als_ganz(tolvo_c_slot_handle(sortiert, n - 1, 7, 9), 7, 9);
  TOLVO_CHECK();
  std::printf("%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", n, erste, letzte, probe);
  return 0;
}

int zipWork(const std::string &dir) {
  // Packs the folder that makeFolder filled into archiv.zip.
  tolvo_pack_zip_aus_ordner(path(dir, "archiv.zip"), path(dir, "ordner"), 0, 2, 1, 9);
  TOLVO_CHECK();
  tolvo_datei_lösche_ordner_rekursiv(path(dir, "entpackt"), 2, 9);
  // Clearing the thrown state after deleting entpackt lets a missing folder, as on the first run,
  // pass without failing the work.
  tolvo_thrown_clear();
  tolvo_pack_zip_entpacke(path(dir, "archiv.zip"), path(dir, "entpackt"), 3, 9);
  TOLVO_CHECK();
  // The top level holds the teil folders, and files are counted one level down: 20 folders of 100
  // files give 2,000.
  uintptr_t teile = tolvo_datei_einträge(path(dir, "entpackt"), 4, 9);
  TOLVO_CHECK();
  int64_t dateien = 0;
  for (int64_t i = 0; i < tolvo_list_länge(teile); ++i) {
    std::string sub = dir + "/entpackt/" + bytesOf(tolvo_c_slot_handle(teile, i, 5, 9));
    uintptr_t innen = tolvo_datei_einträge(tolvo_c_text(sub.c_str()), 6, 9);
    TOLVO_CHECK();
    dateien += tolvo_list_länge(innen);
  }
  std::printf("%" PRId64 "\n", dateien);
  return 0;
}

int mapWork() {
  uintptr_t karte = tolvo_map_create();
  uintptr_t prefix = tolvo_c_text("schlüssel-");
  for (int64_t i = 0; i < kKeys; ++i)
    tolvo_map_set_ganz(karte, tolvo_string_concat(prefix, tolvo_text_ganz(i)), i);
  int64_t summe = 0;
  for (int64_t i = 0; i < kKeys; i += 1)
    summe += tolvo_map_get_ganz_or(karte, tolvo_string_concat(prefix, tolvo_text_ganz(i)), 0);
  std::printf("%" PRId64 " %" PRId64 "\n", tolvo_map_länge(karte), summe);
  return 0;
}
}  // namespace

extern "C" {
// x -> x * 3 + 1
int64_t tolvo_closure_1(uintptr_t, int64_t x) asm("tolvo.closure.1");
// x -> x % 2 == 0
int8_t tolvo_closure_2(uintptr_t, int64_t x) asm("tolvo.closure.2");
// (acc, x) -> acc + x
int64_t tolvo_closure_3(uintptr_t, int64_t acc, int64_t x) asm("tolvo.closure.3");

// The asm labels give these functions the symbol names tolvo.closure.N, which a C++ identifier
// cannot hold. None of the three uses its first parameter.
int64_t tolvo_closure_1(uintptr_t, int64_t x) {
  // Computes 3 * x + 1 through the runtime's arithmetic helpers rather than plain operators.
  return tolvo_c_add(tolvo_c_mul(x, 3, 1, 30), 1, 1, 30);
}
// True for even x; 3x + 1 is even exactly when x is odd.
int8_t tolvo_closure_2(uintptr_t, int64_t x) { return tolvo_c_mod(x, 2, 2, 30) == 0; }
int64_t tolvo_closure_3(uintptr_t, int64_t acc, int64_t x) { return tolvo_c_add(acc, x, 3, 30); }
}

namespace {
int closureWork() {
  uintptr_t zahlen = tolvo_list_create();
  for (int64_t i = 0; i < kNumbers; ++i) tolvo_list_append_ganz(zahlen, i);
  uintptr_t mal = tolvo_liste_abgebildet_ganz(zahlen, tolvo_c_closure((void *)tolvo_closure_1, 0));
  TOLVO_CHECK();
  // Keeps the 2,500,000 values 3x + 1 for odd x: 4, 10, 16 and so on.
  uintptr_t gerade = tolvo_liste_gefiltert_ganz(mal, tolvo_c_closure((void *)tolvo_closure_2, 0));
  TOLVO_CHECK();
  // Folding from 0 gives 3 times the sum of the odd numbers below 5,000,000, which is 3 *
  // 2,500,000² = 18,750,000,000,000. Adding 2,500,000 for the +1s gives 18,750,002,500,000.
  int64_t summe =
      tolvo_liste_gesammelt_ganz(gerade, 0, tolvo_c_closure((void *)tolvo_closure_3, 0));
  TOLVO_CHECK();
  std::printf("%" PRId64 " %" PRId64 "\n", tolvo_list_länge(gerade), summe);
  return 0;
}

int regexWork(const std::string &dir) {
  uintptr_t text = tolvo_datei_inhalt(path(dir, "regex.txt"), 1, 9);
  TOLVO_CHECK();
  // The pattern needs a capital, lower-case letters and then digits, as in Planet42. In wordText's
  // output only the six capitalised words with a number appended qualify.
  uintptr_t treffer = tolvo_regex_treffer_alle(tolvo_c_text("[A-Z][a-z]+[0-9]+"), text, 2, 9);
  TOLVO_CHECK();
  int64_t n = tolvo_list_länge(treffer), laenge = 0;
  for (int64_t i = 0; i < n; ++i)
    laenge += tolvo_text_bytes_länge(tolvo_c_slot_handle(treffer, i, 4, 9));
  std::printf("%" PRId64 " %" PRId64 "\n", n, laenge);
  return 0;
}

int dateWork() {
  uintptr_t muster = tolvo_c_text("TT.MM.JJJJ hh:mm:ss");
  int64_t summe = 0;
  for (int64_t i = 0; i < kDates; ++i) {
    // The times step by 7919 seconds from 1,000,000,000, so i = 2 gives 1,000,015,838.
    uintptr_t t = tolvo_zeit_von_unix(1000000000 + i * 7919);
    uintptr_t geschrieben = tolvo_zeit_formatiert(t, muster);
    uintptr_t gelesen = tolvo_zeit_geparst(geschrieben, muster, 4, 9);
    TOLVO_CHECK();
    // When each format and parse returns the same second, summe is 7919 * 499,999,500,000 =
    // 3,959,496,040,500,000, well inside int64.
    summe += tolvo_zeit_unix(gelesen) - 1000000000;
  }
  std::printf("%" PRId64 "\n", summe);
  return 0;
}

int childrenWork() {
  uintptr_t befehl = tolvo_list_create();
  // A one-element command list that runs the true program; gut reaches 200 when every run
  // succeeds.
  tolvo_list_append_text(befehl, tolvo_c_text("true"));
  int64_t gut = 0;
  for (int i = 0; i < kChildren; ++i) {
    gut += tolvo_prozess_erfolgreich(befehl, 0, 1, 3, 9);
    TOLVO_CHECK();
  }
  std::printf("%" PRId64 "\n", gut);
  return 0;
}
}  // namespace

const std::vector<AlltagWork> &alltagWorks() {
  // Built once, on the first call. Each name must match a branch in alltagRun; the label is only
  // the text the table shows.
  static const std::vector<AlltagWork> works = {
      {"csv", "csv.karten 100 MB, summed by column"},
      {"zeilen", "1M lines sorted and written"},
      {"text", "100 MB text: split, find, case, replace"},
      {"dezimal", "1M order lines, 4M decimal ops"},
      {"gzip", "200 MB gzip and gunzip, files"},
      {"db", "1M rows inserted, selected as maps"},
      {"digest", "SHA-256 and base64 of 500 MB"},
      {"http", "1,000 HTTP GETs, local server"},
      {"png", "4000 x 4000 PNG decoded"},
      {"json", "JSON 50 MB parsed and written"},
      {"zahlen", "1M integers sorted"},
      {"zip", "zip of 2,000 files and unpack"},
      {"karte", "1M-key text map built and read"},
      {"closures", "map/filter/fold over 5M numbers"},
      {"regex", "regex find-all over 50 MB"},
      {"datum", "1M dates formatted and parsed"},
      {"prozesse", "200 child processes"},
  };
  return works;
}

bool alltagMakeInputs(const std::string &dir) {
  // The && chain stops at the first input that fails, leaving the later ones unmade. The text
  // sizes are byte targets of 100,000,000, 200,000,000 and 50,000,000, each slightly exceeded.
  return makeCsv(dir) && makeLines(dir) && writeFile(dir + "/text.txt", wordText(100000000, 1)) &&
         makeOrders(dir) && writeFile(dir + "/gross.dat", wordText(200000000, 2)) &&
         makeRandomBytes(dir + "/zufall.bin", 500u << 20) && makePicture(dir) &&
         writeFile(dir + "/daten.json", benchJsonDocument()) && makeNumbers(dir) &&
         makeFolder(dir) && writeFile(dir + "/regex.txt", wordText(50000000, 3));
}

int alltagRun(const std::string &name, const std::string &dir, const std::string &url) {
  if (name == "csv") return csvWork(dir);
  if (name == "zeilen") return sortLinesWork(dir);
  if (name == "text") return textWork(dir);
  if (name == "dezimal") return decimalWork(dir);
  if (name == "gzip") return gzipWork(dir);
  if (name == "db") return dbWork(dir);
  if (name == "digest") return digestWork(dir);
  if (name == "http") return httpWork(url);
  if (name == "png") return pictureWork(dir);
  if (name == "json") return jsonWork(dir);
  if (name == "zahlen") return sortNumbersWork(dir);
  if (name == "zip") return zipWork(dir);
  if (name == "karte") return mapWork();
  if (name == "closures") return closureWork();
  if (name == "regex") return regexWork(dir);
  if (name == "datum") return dateWork();
  if (name == "prozesse") return childrenWork();
  // An unknown work name gives exit status 2.
  return 2;
}
