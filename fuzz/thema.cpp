// Colour texts: any text is a colour or not; a colour written as #rrggbbaa reads back the
// same, and setting a role's colour from any text never fails.
#include <cstdio>

#include "fuzz.h"
#include "gui/gui_intern.h"
#include "tolvo/gui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text = fuzz::whole(data, size);
  uint32_t rgba = 0;
  if (parseHexColor(text, rgba)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%08x", rgba);
    uint32_t back = 0;
    fuzz::check(parseHexColor(buf, back) && back == rgba, "a colour reads back", text, buf);
  }
  tolvo_gui_setze_farbe(fuzz::text("Akzent"), fuzz::text(text));
  fuzz::raised();
  return 0;
}
