// Child processes as compiled code runs them: a command's output, exit codes, a map of both
// streams with standard input fed, a caught time-out and an uncaught failing command.
#include <csetjmp>

#include "tolvo/compiled.h"

// Builds an argument list of the program and up to two arguments; each NULL argument is skipped,
// so befehl("true", NULL, NULL) gives the one-element list ["true"].
static uintptr_t befehl(const char *prog, const char *a, const char *b) {
  uintptr_t l = tolvo_list_create();
  tolvo_list_append_text(l, tolvo_c_text(prog));
  if (a != NULL) tolvo_list_append_text(l, tolvo_c_text(a));
  if (b != NULL) tolvo_list_append_text(l, tolvo_c_text(b));
  return l;
}

extern "C" void tolvo_main_body() {
  tolvo_sag_text(tolvo_prozess_ausgabe(befehl("sh", "-c", "echo hallo; echo welt"), 0, 1, 3, 18));
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_prozess_exit_code(befehl("sh", "-c", "exit 3"), 0, 1, 4, 12));
  TOLVO_CHECK();
  tolvo_sag_bool(tolvo_prozess_erfolgreich(befehl("true", NULL, NULL), 0, 1, 5, 13));
  TOLVO_CHECK();

  // The options feed "birne\napfel\n" to sort as its standard input and allow it 20000
  // milliseconds.
  uintptr_t opts = tolvo_map_create();
  tolvo_map_set_text(opts, tolvo_c_text("eingabe"),
                     tolvo_wert_text(tolvo_c_text("birne\napfel\n")));
  tolvo_map_set_text(opts, tolvo_c_text("zeitlimit_ms"), tolvo_wert_ganz(20000));
  // The result is a map that holds both output streams, printed whole as one boxed value.
  uintptr_t m = tolvo_prozess_ausgeführt(befehl("sort", NULL, NULL), opts, 2, 9, 10);
  TOLVO_CHECK();
  tolvo_sag_boxed_value(tolvo_wert_karte(m));

  // A 100 ms limit against sleep 10 gives the caught time-out the header names.
  uintptr_t kurz = tolvo_map_create();
  tolvo_map_set_text(kurz, tolvo_c_text("zeitlimit_ms"), tolvo_wert_ganz(100));
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    tolvo_prozess_ausgabe(befehl("sleep", "10", NULL), kurz, 2, 16, 5);
    TOLVO_CHECK();
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  // A command that prints and then exits with status 3 is the uncaught failure, so the print after
  // the check is labelled as not reached.
  tolvo_prozess_ausgabe(befehl("sh", "-c", "echo hi; exit 3"), 0, 1, 25, 3);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nicht erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
