#include <string_view>

#include "core/listmap.h"
#include "core/werte.h"
#include "testing/hooks.h"

// A map's display is "{", its entries and "}"; with one entry under the empty key, what stands
// after the key is the value in the form a map gives it.
std::string displayBoxedMapValue(const TypedItem &item) {
  constexpr std::string_view head = "{\"\": ";
  std::string shown = displayBoxedMap(registerMap({{"", item}}));
  if (shown.size() < head.size() + 1 || !shown.starts_with(head) || !shown.ends_with('}'))
    return shown;
  return shown.substr(head.size(), shown.size() - head.size() - 1);
}
