// Fonts: DejaVu faces baked through FreeType into one ImGui font atlas shared by every window.
// The atlas is built on first use on the CPU, so text can be measured before any window
// exists and without a display; measuring and drawing use the same baked font and scale.
#include "gui/tk/font.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <cfloat>
#include <mutex>

#include "core/lazy.h"

namespace tk {
namespace {
constexpr const char *fontDir = "/usr/share/fonts/truetype/dejavu/";

// Latin-1, Latin Extended-A, General Punctuation, currency signs, arrows, box drawing and
// geometric shapes, check marks.
const ImWchar glyphRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190,
                               0x21FF, 0x2500, 0x25FF, 0x2713, 0x2718, 0};

struct Face {
  TextStyle style;
  const char *file;
  std::vector<float> sizes;
  std::vector<ImFont *> fonts;
};

std::mutex fontMu;
ImFontAtlas *atlas = nullptr;
std::vector<Face> *faces = nullptr;

void buildAtlas() {
  atlas = IM_NEW(ImFontAtlas)();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = 0;
  faces = new std::vector<Face>{
      {TextStyle::regular, "DejaVuSans.ttf", {14, 16, 20, 24, 32, 48, 64}, {}},
      {TextStyle::bold, "DejaVuSans-Bold.ttf", {14, 18, 24, 32}, {}},
      {TextStyle::italic, "DejaVuSans-Oblique.ttf", {14}, {}},
      {TextStyle::mono, "DejaVuSansMono.ttf", {14}, {}},
  };
  for (Face &f : *faces) {
    std::string path = std::string(fontDir) + f.file;
    for (float s : f.sizes) {
      ImFontConfig cfg;
      cfg.OversampleH = 1;
      cfg.OversampleV = 1;
      cfg.PixelSnapH = true;
      ImFont *font = atlas->AddFontFromFileTTF(path.c_str(), s, &cfg, glyphRanges);
      f.fonts.push_back(font);
    }
  }
  if (atlas->Fonts.empty()) atlas->AddFontDefault();
  atlas->Build();
}

ImFontAtlas *ensureAtlas() {
  // FreeType is opened here, not under the font lock.
  lazyRequireOrExit(lazyGuiFont, "gui");
  std::lock_guard<std::mutex> lock(fontMu);
  if (atlas == nullptr) buildAtlas();
  return atlas;
}
}  // namespace

ImFontAtlas *fontAtlas() { return ensureAtlas(); }

FontChoice fontFor(float size, TextStyle style) {
  ensureAtlas();
  const Face *face = nullptr;
  for (const Face &f : *faces) {
    if (f.style == style) face = &f;
  }
  if (face == nullptr) face = &(*faces)[0];
  // The smallest baked size not below the wanted one (the largest when none is), so that
  // scaled text is only ever shrunk.
  size_t pick = face->sizes.size() - 1;
  for (size_t i = 0; i < face->sizes.size(); i++) {
    if (face->sizes[i] >= size) {
      pick = i;
      break;
    }
  }
  ImFont *font = face->fonts[pick];
  if (font == nullptr) font = atlas->Fonts[0];
  return {font, size};
}

Vec textSize(std::string_view text, float size, TextStyle style) {
  if (size <= 0) size = themeSize("text");
  FontChoice fc = fontFor(size, style);
  ImVec2 v = fc.font->CalcTextSizeA(fc.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {v.x, v.y};
}

float textWidthAt(std::string_view text, float size) {
  FontChoice fc = fontFor(size, TextStyle::regular);
  return fc.font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

float lineHeight(float size, TextStyle) {
  if (size <= 0) size = themeSize("text");
  return size;
}

}  // namespace tk
