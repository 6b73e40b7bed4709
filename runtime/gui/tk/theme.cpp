// The toolkit's built-in theme (dark and light palettes, sizes) and the theme in use.
#include <atomic>

#include "gui/tk/tk.h"

namespace tk {
namespace {
// Colours are packed as 0xRRGGBBAA, with red in the top byte and alpha in the lowest, as
// colorFromRGBA reads them.
struct NamedColor {
  const char *name;
  uint32_t dark, light;
};

// Neutral greys with an orange accent; "primary" is the accent of both variants.
const NamedColor palette[] = {
    {"background", 0x17171AFF, 0xF5F5F5FF},
    {"foreground", 0xF3F3F3FF, 0x1E1E1EFF},
    {"button", 0x33343AFF, 0xE2E2E4FF},
    {"disabledButton", 0x28292DFF, 0xEBEBEBFF},
    {"disabled", 0x5E5E63FF, 0xB0B0B0FF},
    {"error", 0xF44336FF, 0xD32F2FFF},
    {"focus", 0xD9775780, 0xD9775780},
    {"hover", 0xFFFFFF14, 0x0000000F},
    {"pressed", 0xFFFFFF28, 0x00000021},
    {"inputBackground", 0x232428FF, 0xFFFFFFFF},
    {"inputBorder", 0x3D3E44FF, 0xC8C8CCFF},
    {"menuBackground", 0x232428FF, 0xFFFFFFFF},
    {"overlayBackground", 0x1E1F22FF, 0xFFFFFFFF},
    {"placeholder", 0x8A8A90FF, 0x888888FF},
    {"primary", 0xD97757FF, 0xD97757FF},
    {"scrollBar", 0xFFFFFF60, 0x00000060},
    {"selection", 0xD9775740, 0xD9775740},
    {"separator", 0x3A3B40FF, 0xD6D6D8FF},
    {"shadow", 0x00000066, 0x00000033},
    {"success", 0x43A047FF, 0x388E3CFF},
    {"warning", 0xFF9800FF, 0xF57C00FF},
    {"headerBackground", 0x26272BFF, 0xEAEAECFF},
    {"hyperlink", 0xD97757FF, 0xB85A3CFF},
};

struct NamedSize {
  const char *name;
  float value;
};
const NamedSize sizes[] = {
    {"text", 14},           {"headingText", 24}, {"subHeadingText", 18},    {"captionText", 11},
    {"padding", 4},         {"innerPadding", 8}, {"lineSpacing", 4},        {"iconInline", 20},
    {"inputRadius", 5},     {"inputBorder", 1},  {"separatorThickness", 1}, {"scrollBar", 12},
    {"selectionRadius", 3},
};

class DefaultTheme : public Theme {
 public:
  explicit DefaultTheme(Variant v) : v_(v) {}
  // The requested variant is ignored in favour of the one this theme was built with.
  Color color(std::string_view name, Variant) override { return defaultColor(name, v_); }
  TextStyle font(TextStyle s) override { return s; }
  // The icon name is returned unchanged.
  std::string icon(std::string_view name) override { return std::string(name); }
  float size(std::string_view name) override { return defaultSize(name); }

 private:
  Variant v_;
};

// Null means no theme has been set. Acquire and release ordering lets another thread read a theme
// only after it has been published.
std::atomic<Theme *> current{nullptr};
}  // namespace

// This is a linear search by name, and an unknown name gives {0,0,0,0}, a fully transparent
// colour.
Color defaultColor(std::string_view name, Variant v) {
  for (const auto &c : palette) {
    if (name == c.name) return colorFromRGBA(v == Variant::light ? c.light : c.dark);
  }
  return {0, 0, 0, 0};
}

float defaultSize(std::string_view name) {
  for (const auto &s : sizes) {
    if (name == s.name) return s.value;
  }
  // An unknown size name gives 0.
  return 0;
}

Theme *defaultTheme(Variant v) {
  // Each instance is made once on first call and never deleted, so the returned pointers stay
  // valid for the process.
  static Theme *dark = new DefaultTheme(Variant::dark);
  static Theme *light = new DefaultTheme(Variant::light);
  return v == Variant::light ? light : dark;
}

Theme *currentTheme() {
  Theme *t = current.load(std::memory_order_acquire);
  return t != nullptr ? t : defaultTheme(Variant::dark);
}

// The pointer is stored as given, and null brings back the built-in dark theme. Each open window
// is then marked for redraw.
void setTheme(Theme *t) {
  current.store(t, std::memory_order_release);
  for (Window *w : openWindows()) w->requestRedraw();
}

// The dark variant is always requested, and the built-in theme ignores it anyway.
Color themeColor(std::string_view name) { return currentTheme()->color(name, Variant::dark); }
float themeSize(std::string_view name) { return currentTheme()->size(name); }

}  // namespace tk
