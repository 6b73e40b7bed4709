// The icon-name table of the language and the rendering of its theme icons (Adwaita symbolic
// SVGs through librsvg), tinted to one colour.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

#include "core/rt.h"
#include "gui/model.h"

namespace {
struct IconEntry {
  const char *name;
  const char *themeIcon;  // path below the theme's scalable folder, without "-symbolic.svg"
};

const IconEntry iconTable[] = {
    {"speichern", "actions/document-save"},
    {"öffnen", "status/folder-open"},
    {"neu", "actions/document-new"},
    {"löschen", "actions/edit-delete"},
    {"hinzufügen", "actions/list-add"},
    {"entfernen", "actions/list-remove"},
    {"kopieren", "actions/edit-copy"},
    {"einfügen", "actions/edit-paste"},
    {"einstellungen", "emblems/emblem-system"},
    {"suchen", "actions/system-search"},
    {"start", "actions/media-playback-start"},
    {"stopp", "actions/media-playback-stop"},
    {"pause", "actions/media-playback-pause"},
    {"info", "status/dialog-information"},
    {"warnung", "status/dialog-warning"},
    {"fehler", "status/dialog-error"},
    {"frage", "status/dialog-question"},
    {"zurück", "actions/go-previous"},
    {"vor", "actions/go-next"},
    {"rückgängig", "actions/edit-undo"},
    {"wiederholen", "actions/edit-redo"},
    {"hoch", "actions/go-up"},
    {"runter", "actions/go-down"},
    {"home", "actions/go-home"},
    {"menü", "actions/open-menu"},
    {"schließen", "ui/window-close"},
    {"bestätigen", "actions/object-select"},
    {"aktualisieren", "actions/view-refresh"},
};
constexpr const char *iconThemeDir = "/usr/share/icons/Adwaita/scalable/";
}  // namespace

const char *guiIconThemeName(std::string_view name) {
  for (const auto &e : iconTable) {
    if (name == e.name) return e.themeIcon;
  }
  return nullptr;
}

int guiIconCount() { return static_cast<int>(sizeof iconTable / sizeof iconTable[0]); }

bool guiRenderIcon(const char *themeName, int size, uint32_t rgba, std::vector<uint8_t> &out) {
  if (themeName == nullptr || size <= 0) return false;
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
