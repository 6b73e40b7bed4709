// The language's icons (their names in gui/icon_table.h) and the rendering of their theme icons
// (Adwaita symbolic SVGs through librsvg), tinted to one colour.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

#include "core/lazy.h"
#include "gui/icon_table.h"
#include "gui/model.h"

namespace {
constexpr const char *iconThemeDir = "/usr/share/icons/Adwaita/scalable/";
}  // namespace

const char *guiIconThemeName(std::string_view name) {
  for (const auto &e : guiIconTable) {
    if (name == e.name) return e.themeIcon;
  }
  return nullptr;
}

bool guiRenderIcon(const char *themeName, int size, uint32_t rgba, std::vector<uint8_t> &out) {
  if (themeName == nullptr || size <= 0) return false;
  lazyRequireOrExit(lazyGuiSvg, "gui");
  std::string path = std::string(iconThemeDir) + themeName + "-symbolic.svg";
  GError *err = nullptr;
  RsvgHandle *svg = rsvg_handle_new_from_file(path.c_str(), &err);
  if (svg == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  std::vector<uint8_t> drawn;
  bool ok = guiRenderSvg(svg, size, drawn);
  g_object_unref(svg);
  if (!ok) return false;
  // Symbolic icons are drawn in one grey; only their coverage is kept and the colour applied.
  out.assign(static_cast<size_t>(size) * size * 4, 0);
  uint8_t r = rgba >> 24, g = (rgba >> 16) & 0xff, b = (rgba >> 8) & 0xff, a = rgba & 0xff;
  for (size_t i = 0; i < out.size(); i += 4) {
    uint32_t coverage = drawn[i + 3];
    out[i] = r;
    out[i + 1] = g;
    out[i + 2] = b;
    out[i + 3] = static_cast<uint8_t>(coverage * a / 255);
  }
  return true;
}

bool guiRenderSvg(RsvgHandle *svg, int size, std::vector<uint8_t> &out) {
  cairo_surface_t *surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t *cr = cairo_create(surf);
  RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
  GError *err = nullptr;
  bool ok = rsvg_handle_render_document(svg, cr, &viewport, &err);
  if (err != nullptr) g_error_free(err);
  cairo_destroy(cr);
  // Cairo keeps native-endian ARGB words: turned into RGBA bytes.
  cairo_surface_flush(surf);
  const unsigned char *data = cairo_image_surface_get_data(surf);
  int stride = cairo_image_surface_get_stride(surf);
  out.resize(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; y++) {
    const auto *row = reinterpret_cast<const uint32_t *>(data + y * stride);
    for (int x = 0; x < size; x++) {
      uint32_t p = row[x];
      uint8_t *d = &out[(static_cast<size_t>(y) * size + x) * 4];
      d[0] = (p >> 16) & 0xff, d[1] = (p >> 8) & 0xff, d[2] = p & 0xff, d[3] = p >> 24;
    }
  }
  cairo_surface_destroy(surf);
  return ok;
}
