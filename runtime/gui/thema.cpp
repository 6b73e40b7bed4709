// Theme name and colour overrides by role, the theme object handed to the toolkit, and the
// parser of colour texts.
#include <map>

#include "core/init.h"
#include "core/records.h"
#include "core/utf8.h"
#include "gui/gui_intern.h"
#include "gui/model.h"
#include "gui/tk/tk.h"
#include "tolvo/gui.h"

namespace {
// Maps toolkit colour names to the program's role names. Several toolkit names share "flaeche", so
// one override for that role colours buttons, inputs, menus and overlays alike. Only guiThemeInit
// writes it; color() reads it without a lock.
std::map<std::string, std::string> *colorNameToRole = nullptr;
constexpr uint32_t accentOrange = 0xD97757FF;  // 217, 119, 87, 255

// Gives -1 for any character that is not a hex digit, which parseHexColor treats as a failed
// parse.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The theme the program chose: overrides by role first, the orange accent, and otherwise the
// toolkit's defaults for the program's own variant (the variant the toolkit asks for is
// ignored, so everything follows the program's choice of light or dark).
class tolvoTheme : public tk::Theme {
 public:
  explicit tolvoTheme(tk::Variant v) : variant(v) {}
  // The override is looked up under guiMu and wins over the orange accent, so setting "akzent"
  // replaces it. For example, "button" maps to "flaeche", and an override for "flaeche" gives that
  // colour.
  tk::Color color(std::string_view name, tk::Variant) override {
    auto role = colorNameToRole->find(std::string(name));
    if (role != colorNameToRole->end()) {
      std::lock_guard<GuiMutex> lock(guiMu);
      auto o = guiColorOverrides->find(role->second);
      if (o != guiColorOverrides->end()) return tk::colorFromRGBA(o->second);
    }
    if (name == "primary") return tk::colorFromRGBA(accentOrange);
    return tk::defaultColor(name, variant);
  }
  tk::TextStyle font(tk::TextStyle s) override { return tk::defaultTheme(variant)->font(s); }
  std::string icon(std::string_view name) override { return tk::defaultTheme(variant)->icon(name); }
  float size(std::string_view name) override { return tk::defaultTheme(variant)->size(name); }

  tk::Variant variant;
};
}  // namespace

TOLVO_LOAD_INIT(guiThemeInit) {
  colorNameToRole = new std::map<std::string, std::string>{
      {"primary", "akzent"},
      {"background", "hintergrund"},
      {"foreground", "text"},
      {"error", "gefahr"},
      {"separator", "rahmen"},
      {"button", "flaeche"},
      {"inputBackground", "flaeche"},
      {"menuBackground", "flaeche"},
      {"overlayBackground", "flaeche"},
  };
}

// Takes an optional '#' and then 6 or 8 hex digits, packed pair by pair into RRGGBBAA. Six digits
// get alpha 0xFF, so "#102030" gives 0x102030FF. Any other length or a non-hex digit fails and
// leaves rgba unchanged.
bool parseHexColor(std::string_view text, uint32_t &rgba) {
  std::string_view s = utf8TrimWhiteSpace(text);
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (s.size() != 6 && s.size() != 8) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    v = (v << 8) | static_cast<uint32_t>(hi * 16 + lo);
  }
  if (s.size() == 6) v = (v << 8) | 0xFF;
  rgba = v;
  return true;
}

tk::Variant guiThemeVariant() {
  std::lock_guard<GuiMutex> lock(guiMu);
  // Any name but "hell", an empty one included, gives the dark variant.
  return *guiTheme == "hell" ? tk::Variant::light : tk::Variant::dark;
}

// The variant is fixed when the theme is built, so each change of name or colour applies a newly
// built theme.
tk::Theme *guiMakeTheme() { return new tolvoTheme(guiThemeVariant()); }

void applyTolvoTheme() { tk::setTheme(guiMakeTheme()); }

extern "C" int64_t tolvo_gui_thema(uintptr_t name) {
  rtEnter();
  {
    // The scope ends before applyTolvoTheme, because guiMakeTheme takes guiMu again through
    // guiThemeVariant.
    std::lock_guard<GuiMutex> lock(guiMu);
    *guiTheme = guiText(name);
  }
  if (guiRunning()) applyTolvoTheme();
  return 0;
}

extern "C" int64_t tolvo_gui_setze_farbe(uintptr_t role, uintptr_t colour) {
  rtEnter();
  uint32_t rgba;
  // A colour text that does not parse is ignored without an error and keeps any earlier override
  // for the role.
  if (!parseHexColor(lookupString(colour), rgba)) return 0;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    (*guiColorOverrides)[guiText(role)] = rgba;
  }
  if (guiRunning()) applyTolvoTheme();
  return 0;
}
