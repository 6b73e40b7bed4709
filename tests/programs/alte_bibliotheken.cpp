// Run by the loading test (tests/core/lazy_test.cpp) with older versions of libcurl, libpng and
// ALSA first on the loader's path, each lacking the functions the runtime takes from it: HTTP
// and images raise the missing function as they raise an absent library, and sound warns once
// that the speaker is not available, as it does without ALSA. The first argument names the
// folder to write in.
#include <csetjmp>

#include "tolvo/compiled.h"
#include "versuche.h"

uintptr_t g_ordner asm("tolvo.global.ordner");

static void netzHolen() {
  tolvo_netz_hole(tolvo_c_text("http://127.0.0.1:9/"), 0, 1, 28, 3);
  TOLVO_CHECK();
}

static void bildSchreiben() {
  int64_t bild = tolvo_bild_neu(2, 2, 33, 3);
  TOLVO_CHECK();
  tolvo_bild_schreibe_png(bild, tolvo_string_concat(g_ordner, tolvo_c_text("/bild.png")), 35, 3);
  TOLVO_CHECK();
}

static void klangSpielen() {
  uintptr_t pfad = tolvo_string_concat(g_ordner, tolvo_c_text("/ton.wav"));
  uintptr_t wav = tolvo_bytes_aus_hex(
      tolvo_c_text("524946462c00000057415645666d74201000000001000100401f0000803e00000200100064"
                   "617461080000000000e80318fc0000"),
      42, 3);
  TOLVO_CHECK();
  tolvo_datei_schreibe_bytes(pfad, wav, 45, 3);
  TOLVO_CHECK();
  int64_t id = tolvo_klang_lade(pfad);
  tolvo_sag_int(id);
  tolvo_klang_spiele(id);
  tolvo_klang_spiele(id);
}

extern "C" void tolvo_main_body() {
  g_ordner = static_cast<uintptr_t>(*tolvo_c_slot(tolvo_umgebung_argumente(), 0, 56, 3));
  versuche(netzHolen);
  versuche(bildSchreiben);
  versuche(klangSpielen);
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
