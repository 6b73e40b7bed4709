// Regex patterns and subjects: "PATTERN\0SUBJECT\0REPLACEMENT". Any pattern compiles or fails
// with a message, every operation on any subject ends, and the pattern cache keeps giving
// the same answers whether a pattern is cached, evicted or new. The escaped form of a text
// matches that text.
// The cache keeps every pattern it compiles, so each new pattern looks to libFuzzer like a
// leak worth a full leak scan, which would slow it to a few runs a second; the cache itself is
// reachable from a static.
// fuzz-options: -detect_leaks=0
#include "fuzz.h"
#include "text/regex_cache.h"
#include "tolvo/liste.h"
#include "tolvo/regex.h"
#include "tolvo/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  // Fills the cache past its capacity once, so that from then on every new pattern evicts one
  // and every hit may meet an entry on its way out.
  static bool filled = false;
  if (!filled) {
    for (size_t i = 0; i < regexCacheCapacity + 8; ++i)
      tolvo_regex_gültig(fuzz::text("x" + std::to_string(i)));
    filled = true;
  }
  fuzz::Input in(data, size);
  uint8_t choice = in.byte();
  uintptr_t pat = fuzz::text(in.part());
  uintptr_t subj = fuzz::text(in.part());
  uintptr_t repl = fuzz::text(in.rest());

  int8_t valid = tolvo_regex_gültig(pat);
  int8_t first = tolvo_regex_passt(pat, subj, 1, 1);
  fuzz::check(fuzz::raised() != (valid == 1), "an invalid pattern raises, a valid one does not",
              fuzz::view(pat));
  if (valid) {
    // A second call is served by the cache; it must agree with the first.
    int8_t again = tolvo_regex_passt(pat, subj, 1, 1);
    fuzz::check(!fuzz::raised() && again == first, "the cache gives the same answer",
                fuzz::view(pat), fuzz::view(subj));
    switch (choice % 6) {
      case 0: {
        int8_t has = 0;
        tolvo_regex_treffer(pat, subj, &has, 1, 1);
        fuzz::check(has == first, "a match exists exactly when the pattern fits", fuzz::view(pat),
                    fuzz::view(subj));
        break;
      }
      case 1:
        tolvo_regex_treffer_alle(pat, subj, 1, 1);
        break;
      case 2:
        tolvo_regex_gruppen(pat, subj, 1, 1);
        break;
      case 3:
        tolvo_regex_treffer_alle_gruppen(pat, subj, 1, 1);
        break;
      case 4:
        tolvo_regex_ersetzt(pat, subj, repl, 1, 1);
        tolvo_regex_ersetzt_erstes(pat, subj, repl, 1, 1);
        break;
      default:
        tolvo_regex_zerlegt(pat, subj, 1, 1);
        break;
    }
    fuzz::raised();
  }
  // The escaped subject is a valid pattern that finds the subject in itself (escaping copies
  // every byte but 14, so a subject that is not UTF-8 stays no valid pattern).
  uintptr_t quoted = tolvo_regex_maskiert(subj);
  if (fuzz::utf8(fuzz::view(subj)))
    fuzz::check(tolvo_regex_passt(quoted, subj, 1, 1) == 1 && !fuzz::raised(),
                "the escaped text matches the text", fuzz::view(subj), fuzz::view(quoted));
  return 0;
}
