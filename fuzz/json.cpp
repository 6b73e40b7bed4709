// JSON texts: any text gives a value or an error, and a value written and read back is the
// same value: its text is a fixed point of reading and writing, compact and indented.
#include "fuzz.h"
#include "tolvo/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uintptr_t t = fuzz::text(fuzz::whole(data, size));
  uintptr_t v = tolvo_json_geparst(t, 1, 1);
  if (fuzz::raised()) return 0;
  uintptr_t w = tolvo_json_erzeugt(v, 1, 1);
  fuzz::check(!fuzz::raised(), "a value read from JSON can be written", fuzz::view(t));
  // The first writing may change a number's kind (the komma 2.0 is written 2, which reads as
  // a ganz); from then on the text is a fixed point.
  uintptr_t w2 = tolvo_json_erzeugt(tolvo_json_geparst(w, 1, 1), 1, 1);
  fuzz::check(!fuzz::raised(), "written JSON reads back and is written again", fuzz::view(t),
              fuzz::view(w));
  uintptr_t w3 = tolvo_json_erzeugt(tolvo_json_geparst(w2, 1, 1), 1, 1);
  fuzz::check(!fuzz::raised() && fuzz::view(w2) == fuzz::view(w3), "written and read back is equal",
              fuzz::view(w2), fuzz::view(w3));
  uintptr_t pretty = tolvo_json_erzeugt_schön(tolvo_json_geparst(w2, 1, 1), 0, 1, 1, 1);
  fuzz::check(!fuzz::raised(), "a value read from JSON can be indented", fuzz::view(w2));
  uintptr_t w4 = tolvo_json_erzeugt(tolvo_json_geparst(pretty, 1, 1), 1, 1);
  fuzz::check(!fuzz::raised() && fuzz::view(w2) == fuzz::view(w4), "indented JSON reads back equal",
              fuzz::view(w2), fuzz::view(pretty));
  return 0;
}
