// With every descriptor taken (the open-file limit reached), calls that first need a library or
// a file fail in their module's way: klang.lade warns and gives 0, a text's length is 0, regex,
// the database and the digests raise the loader's reason. Once descriptors are free again the
// same calls work: no failure was remembered.
#include <csetjmp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tolvo/compiled.h"
#include "versuche.h"

uintptr_t g_ton asm("tolvo.global.ton");
uintptr_t g_wort asm("tolvo.global.wort");

static void regexErsetzen() {
  uintptr_t r = tolvo_regex_ersetzt(tolvo_c_text("(\\w+) (\\w+)"), tolvo_c_text("eins zwei"),
                                    tolvo_c_text("$2 $1"), 30, 3);
  TOLVO_CHECK();
  tolvo_sag_text(r);
}

static void datenbank() {
  int64_t db = tolvo_db_öffne_speicher(37, 3);
  TOLVO_CHECK();
  tolvo_db_schließe(db, 39, 3);
  TOLVO_CHECK();
}

static void prüfsumme() {
  uintptr_t h = tolvo_hash_sha256(tolvo_c_text("abc"));
  TOLVO_CHECK();
  tolvo_sag_text(h);
}

static void alles() {
  tolvo_sag_int(tolvo_klang_lade(g_ton));
  tolvo_sag_int(tolvo_string_länge(g_wort));
  versuche(regexErsetzen);
  versuche(datenbank);
  versuche(prüfsumme);
}

extern "C" void tolvo_main_body() {
  g_ton = tolvo_c_text("ton.wav");
  g_wort = tolvo_c_text("Straße");
  uintptr_t wav = tolvo_bytes_aus_hex(
      tolvo_c_text("524946462c00000057415645666d74201000000001000100401f0000803e00000200100064"
                   "617461080000000000e80318fc0000"),
      60, 3);
  TOLVO_CHECK();
  tolvo_datei_schreibe_bytes(g_ton, wav, 62, 3);
  TOLVO_CHECK();

  // Every descriptor up to a limit of 64 taken.
  struct rlimit lim = {64, 64};
  setrlimit(RLIMIT_NOFILE, &lim);
  int taken[64], n = 0;
  for (int fd; n < 64 && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken[n++] = fd;
  tolvo_sag_text(tolvo_c_text("ohne Deskriptoren:"));
  alles();
  for (int i = 0; i < n; i++) close(taken[i]);
  tolvo_sag_text(tolvo_c_text("mit Deskriptoren:"));
  alles();
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
