// Decimal texts: any text parses or fails cleanly, and the text of a parsed value is
// canonical: it parses to an equal value whose text is the same.
#include "fuzz.h"
#include "tolvo/dezimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Digits beyond the decimal's own limit only fail, and slowly; a few thousand say as much.
  if (size > 4096) return 0;
  uintptr_t t = fuzz::text(fuzz::whole(data, size));
  uintptr_t d = tolvo_dezimal_from_text(t, 1, 1);
  if (fuzz::raised()) return 0;
  uintptr_t s = tolvo_text_dezimal(d);
  uintptr_t d2 = tolvo_dezimal_from_text(s, 1, 1);
  fuzz::check(!fuzz::raised(), "the text of a decimal parses", fuzz::view(t), fuzz::view(s));
  fuzz::check(tolvo_dezimal_eq(d, d2) == 1, "text -> decimal -> text keeps the value",
              fuzz::view(t), fuzz::view(s));
  uintptr_t s2 = tolvo_text_dezimal(d2);
  fuzz::check(fuzz::view(s) == fuzz::view(s2), "the text of a decimal is canonical", fuzz::view(s),
              fuzz::view(s2));
  // Arithmetic on what was read must stay within its own limits too.
  tolvo_dezimal_mul(d, d2);
  tolvo_dezimal_add(d, tolvo_dezimal_neg(d2));
  tolvo_dezimal_div(d, d2, 1, 1);
  fuzz::raised();
  return 0;
}
