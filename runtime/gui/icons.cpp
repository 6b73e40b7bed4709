// The language's icons (their names in gui/icon_table.h) and the rendering of their theme icons
// (Adwaita symbolic SVGs through librsvg), tinted to one colour.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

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
  std::string path = std::string(iconThemeDir) + themeName + "-symbolic.svg";
  GError *err = nullptr;
  RsvgHandle *svg = rsvg_handle_new_from_file(path.c_str(), &err);
  if (svg == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  cairo_surface_t *shape = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t *cr = cairo_create(shape);
  RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
  bool ok = rsvg_handle_render_document(svg, cr, &viewport, &err);
  cairo_destroy(cr);
  g_object_unref(svg);
  if (err != nullptr) g_error_free(err);
  if (!ok) {
    cairo_surface_destroy(shape);
    return false;
  }
  // Symbolic icons are drawn in one grey; only their coverage is kept and the colour applied.
  cairo_surface_flush(shape);
  const unsigned char *data = cairo_image_surface_get_data(shape);
  int stride = cairo_image_surface_get_stride(shape);
  out.assign(static_cast<size_t>(size) * size * 4, 0);
  uint8_t r = rgba >> 24, g = (rgba >> 16) & 0xff, b = (rgba >> 8) & 0xff, a = rgba & 0xff;
  for (int y = 0; y < size; y++) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(data + y * stride);
    for (int x = 0; x < size; x++) {
      uint32_t coverage = row[x] >> 24;
      uint8_t *px = &out[(static_cast<size_t>(y) * size + x) * 4];
      px[0] = r;
      px[1] = g;
      px[2] = b;
      px[3] = static_cast<uint8_t>(coverage * a / 255);
    }
  }
  cairo_surface_destroy(shape);
  return true;
}
