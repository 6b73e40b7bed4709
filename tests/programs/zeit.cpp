// Time values as a compiled program uses them: made from components, written by a pattern and
// as RFC 3339, read back from both, compared; a caught impossible date, then an uncaught
// pattern error.
#include <csetjmp>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  uintptr_t t = tolvo_zeit_von_komponenten(2024, 3, 5, 7, 8, 9, 6, 1, 1);
  TOLVO_CHECK();
  uintptr_t muster = tolvo_c_text("Wochentag, TT. Monatsname JJJJ hh:mm:ss");
  uintptr_t geschrieben = tolvo_zeit_formatiert(t, muster);
  tolvo_sag_text(geschrieben);
  tolvo_sag_zeit(t);
  uintptr_t gelesen = tolvo_zeit_geparst(geschrieben, muster, 5, 1);
  TOLVO_CHECK();
  tolvo_sag_bool(tolvo_zeit_ist_gleich(t, gelesen));

  uintptr_t p = tolvo_zeit_geparst_iso(tolvo_c_text("2024-03-05T23:30:00+02:00"), 8, 1);
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_zeit_stunde(p));
  tolvo_sag_text(tolvo_zeit_formatiert_iso(p));
  tolvo_sag_bool(tolvo_zeit_ist_nach(p, t));
  tolvo_sag_int(tolvo_zeit_unix_ms(tolvo_zeit_von_unix_ms(-500)));
  tolvo_sag_int(tolvo_zeit_wochentag(tolvo_zeit_von_unix(0)));

  // versuche { zeit.von_komponenten(2023, 2, 29) } fange e { sag e }
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_zeit_von_komponenten(2023, 2, 29, 0, 0, 0, 3, 16, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_zeit_geparst(tolvo_c_text("31.04.2024"), tolvo_c_text("TT.MM.JJJJ"), 26, 3);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
