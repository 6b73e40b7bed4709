// Bytes, digests and regular expressions as a compiled program uses them: a checksum and a
// signature, a base64 round trip, reading key=value pairs with groups, a template
// replacement, a caught decoding error and, at the end, an invalid pattern nobody catches.
#include <csetjmp>

#include "tolvo/compiled.h"

extern "C" void tolvo_main_body() {
  uintptr_t inhalt = tolvo_c_text("Ravolin 1.0 — Highscores");
  tolvo_sag_text(tolvo_hash_sha256(inhalt));
  tolvo_sag_text(tolvo_hash_hmac_sha256(inhalt, tolvo_c_text("geheim")));

  uintptr_t roh = tolvo_bytes_von_text(inhalt);
  uintptr_t b64 = tolvo_bytes_als_base64(roh);
  tolvo_sag_text(b64);
  uintptr_t zurück = tolvo_bytes_aus_base64(b64, 9, 3);
  TOLVO_CHECK();
  tolvo_sag_bool(tolvo_bytes_ist_gleich(zurück, roh));
  tolvo_sag_bytes(tolvo_bytes_scheibe(roh, 0, 7, 11, 5));
  TOLVO_CHECK();
  tolvo_sag_int(tolvo_bytes_byte_bei(roh, -1, 12, 5));
  TOLVO_CHECK();

  // für jedes paar in regex.treffer_alle_gruppen(...) { sag paar[1] + " -> " + paar[2] }
  uintptr_t paare = tolvo_regex_treffer_alle_gruppen(
      tolvo_c_text("(\\w+)=(\\d+)"), tolvo_c_text("leben=3 punkte=1200 stufe=7"), 15, 9);
  TOLVO_CHECK();
  tolvoListObj *pl = (tolvoListObj *)paare;
  for (int64_t i = 0; i < pl->len; ++i) {
    uintptr_t paar = tolvo_c_slot_handle(paare, i, 16, 5);
    uintptr_t zeile =
        tolvo_string_concat(tolvo_c_slot_handle(paar, 1, 16, 9), tolvo_c_text(" -> "));
    tolvo_sag_text(tolvo_string_concat(zeile, tolvo_c_slot_handle(paar, 2, 16, 30)));
  }
  tolvo_sag_boxed_value(
      tolvo_regex_gruppen(tolvo_c_text("(\\d+):(\\d+)"), tolvo_c_text("Zeit 12:05"), 18, 3));
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_regex_ersetzt(tolvo_c_text("(\\w+)@(\\w+)"),
                                     tolvo_c_text("an max@ort, eva@dorf"), tolvo_c_text("$2:$1"),
                                     19, 3));
  TOLVO_CHECK();
  tolvo_sag_list_text(
      tolvo_regex_zerlegt(tolvo_c_text("\\s*;\\s*"), tolvo_c_text("a ; b;c ;"), 20, 3));
  TOLVO_CHECK();

  // versuche { hash.hex_dekodiert("ff") } fange e { sag e }
  void *frame = tolvo_try_push();
  if (setjmp(*(jmp_buf *)frame) == 0) {
    uintptr_t t = tolvo_hash_hex_dekodiert(tolvo_c_text("ff"), 23, 7);
    TOLVO_CHECK();
    tolvo_sag_text(t);
    tolvo_try_pop();
  } else {
    tolvo_try_pop();
    uintptr_t e = tolvo_thrown_handle_load();
    tolvo_thrown_clear();
    tolvo_sag_fehler(e);
  }
  tolvo_sag_bool(tolvo_regex_gültig(tolvo_c_text("[a-")));
  tolvo_regex_passt(tolvo_c_text("[a-"), inhalt, 27, 4);
  TOLVO_CHECK();
  tolvo_sag_text(tolvo_c_text("nie erreicht"));
}

int main() {
  tolvo_run_with_unwind();
  tolvo_emit_gc_stats();
  return 0;
}
