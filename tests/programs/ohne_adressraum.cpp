// With the address space nearly full (its limit just above what the program maps), a call that
// first needs a library fails for want of memory, as a call does without memory: regex gives
// its neutral result, the database raises "Speicher erschöpft". Once the limit is raised the
// same calls load their libraries and work: no failure was remembered.
#include <csetjmp>
#include <cstdio>

#include <sys/resource.h>

#include "tolvo/compiled.h"
#include "versuche.h"

uintptr_t g_muster asm("tolvo.global.muster");
uintptr_t g_satz asm("tolvo.global.satz");
uintptr_t g_vorlage asm("tolvo.global.vorlage");

static void regexErsetzen() {
  uintptr_t r = tolvo_regex_ersetzt(g_muster, g_satz, g_vorlage, 31, 3);
  TOLVO_CHECK();
  tolvo_sag_text(r);
}

static void datenbank() {
  int64_t db = tolvo_db_öffne_speicher(37, 3);
  TOLVO_CHECK();
  tolvo_db_schließe(db, 39, 3);
  TOLVO_CHECK();
}

// The address space in use, in bytes.
static rlim_t inUse() {
  unsigned long pages = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<rlim_t>(pages) * 4096;
}

extern "C" void tolvo_main_body() {
  g_muster = tolvo_c_text("(\\w+) (\\w+)");
  g_satz = tolvo_c_text("eins zwei");
  g_vorlage = tolvo_c_text("$2 $1");
  struct rlimit old;
  getrlimit(RLIMIT_AS, &old);
  struct rlimit eng = {inUse() + (rlim_t{256} << 10), old.rlim_max};
  setrlimit(RLIMIT_AS, &eng);
  tolvo_sag_text(tolvo_c_text("ohne Adressraum:"));
  versuche(regexErsetzen);
  versuche(datenbank);
  setrlimit(RLIMIT_AS, &old);
  tolvo_sag_text(tolvo_c_text("mit Adressraum:"));
  versuche(regexErsetzen);
  versuche(datenbank);
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
