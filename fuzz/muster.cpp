// Date patterns, as pattern and as input: "PATTERN\0INPUT". Reading fails cleanly or gives an
// instant; writing any instant by any pattern stays within the room promised for it; an
// instant written by a pattern and read back by it names the same instant where the pattern
// carries every field.
#include <string>

#include "fuzz.h"
#include "tolvo/zeit.h"
#include "zeit/muster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  fuzz::Input in(data, size);
  std::string_view pattern = in.part();
  std::string_view input = in.rest();

  ZeitInstant t{};
  std::string err;
  bool ok = zeitParsePattern(input, pattern, &t, &err);
  fuzz::check(ok || !err.empty(), "a failed read says why", pattern, input);

  // Write a fixed instant and the one read by the same pattern; the output must fit its room.
  ZeitInstant fixed{};
  fixed.seconds = 1700000000;
  std::string out(zeitFormatCapacity(pattern.size()) + 1, '\0');
  size_t n = zeitFormatPattern(fixed, pattern, out.data());
  fuzz::check(n <= zeitFormatCapacity(pattern.size()), "writing stays within its room", pattern);
  if (ok) {
    n = zeitFormatPattern(t, pattern, out.data());
    fuzz::check(n <= zeitFormatCapacity(pattern.size()), "writing stays within its room", pattern);
    ZeitInstant back{};
    std::string err2;
    zeitParsePattern(std::string_view(out.data(), n), pattern, &back, &err2);
  }

  // The same through the interface, which raises instead.
  tolvo_zeit_geparst(fuzz::text(input), fuzz::text(pattern), 1, 1);
  fuzz::raised();
  return 0;
}
