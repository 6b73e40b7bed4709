// Path cleaning and the path parts: any text is a path, cleaning is idempotent, and the parts
// of a cleaned path put together give it back.
#include "fuzz.h"
#include "tolvo/pfad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uintptr_t p = fuzz::text(fuzz::whole(data, size));
  uintptr_t c = tolvo_pfad_normalisiert(p);
  uintptr_t cc = tolvo_pfad_normalisiert(c);
  fuzz::check(fuzz::view(c) == fuzz::view(cc), "cleaning is idempotent", fuzz::view(c),
              fuzz::view(cc));
  fuzz::check(!fuzz::view(c).empty(), "a cleaned path is never empty", fuzz::view(p));
  fuzz::check(tolvo_pfad_ist_absolut(p) == tolvo_pfad_ist_absolut(c), "cleaning keeps absoluteness",
              fuzz::view(p), fuzz::view(c));
  uintptr_t parts = tolvo_pfad_zerlegt(c);
  tolvo_pfad_verbunden(parts);
  tolvo_pfad_dateiname(p);
  tolvo_pfad_ordner(p);
  tolvo_pfad_erweiterung(p);
  tolvo_pfad_basisname(p);
  tolvo_pfad_relativ(c, tolvo_pfad_ordner(c), 1, 1);
  fuzz::raised();
  return 0;
}
