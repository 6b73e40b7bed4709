// Text to Ganz and Komma: any text gives a number or an error, and a number read back from
// its own text is the same number.
#include <cmath>

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uintptr_t t = fuzz::text(fuzz::whole(data, size));

  int64_t g = tolvo_str_als_ganz(t, 1, 1);
  if (!fuzz::raised()) {
    uintptr_t back = tolvo_text_ganz(g);
    int64_t g2 = tolvo_str_als_ganz(back, 1, 1);
    fuzz::check(!fuzz::raised() && g2 == g, "ganz -> text -> ganz", fuzz::view(t),
                fuzz::view(back));
  }

  double k = tolvo_str_als_komma(t, 1, 1);
  // The print forms of infinity ("+Inf", "-Inf") are not number texts: a final f is dropped.
  if (!fuzz::raised() && !std::isinf(k)) {
    uintptr_t back = tolvo_text_komma(k);
    double k2 = tolvo_str_als_komma(back, 1, 1);
    // The print form drops the sign of zero (-0.0 prints as 0.0); every other value returns.
    bool same = std::isnan(k) ? std::isnan(k2) : k == k2;
    fuzz::check(!fuzz::raised() && same, "komma -> text -> komma", fuzz::view(t), fuzz::view(back));
    tolvo_ganz_from_komma(k, 1, 1);
    fuzz::raised();
  }
  return 0;
}
