// Fonts: DejaVu faces baked through FreeType into one ImGui font atlas shared by every window.
// The atlas is built on first use on the CPU, so text can be measured before any window
// exists and without a display; measuring and drawing use the same baked font and scale.
// It holds the common Latin, punctuation and symbol ranges from the start and grows by every
// other character a text asks for (from the face itself, else from the regular face, else from
// a fallback font with CJK), rebuilt between frames; a frame that asked is built again.
#include "gui/tk/font.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "core/lazy.h"

namespace tk {
namespace {
constexpr const char *fontDir = "/usr/share/fonts/truetype/dejavu/";
// Letters of scripts the faces lack (CJK among them).
constexpr const char *fallbackFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Latin-1, Latin Extended-A, General Punctuation, currency signs, arrows, box drawing and
// geometric shapes, check marks.
const ImWchar baseRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190,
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
// Pages of 128 characters beyond the base ranges that texts asked for (each once, whether a
// font has them or not; a whole page, since every build bakes all sizes again and a text of a
// script seldom stays on one letter), those not yet baked, and the glyph ranges the atlas's
// configurations point at.
constexpr unsigned pageSize = 128;
std::set<unsigned> *asked = nullptr;
std::vector<unsigned> *pending = nullptr;
std::vector<ImWchar> *faceRanges = nullptr;
std::vector<ImWchar> *fallbackRanges = nullptr;
std::vector<char> *fallbackData = nullptr;
// The regular face fills what the other faces lack (Arabic in the oblique one, most scripts
// in the mono one), before the fallback font.
std::vector<char> *regularData = nullptr;
unsigned generation = 1;

bool inBase(unsigned c) {
  for (const ImWchar *r = baseRanges; r[0] != 0; r += 2) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}

// The base ranges and each asked page, for the faces; the asked pages
// alone for the fallback, which only fills what a face lacks.
void makeRanges() {
  faceRanges->assign(baseRanges, baseRanges + sizeof baseRanges / sizeof *baseRanges - 1);
  fallbackRanges->clear();
  for (unsigned page : *asked) {
    for (std::vector<ImWchar> *v : {faceRanges, fallbackRanges}) {
      v->push_back(static_cast<ImWchar>(page));
      v->push_back(static_cast<ImWchar>(page + pageSize - 1));
    }
  }
  // An empty list would mean "the default ranges" to ImGui: a range that no font has instead.
  if (fallbackRanges->empty()) fallbackRanges->assign({0xFFFF, 0xFFFF});
  faceRanges->push_back(0);
  fallbackRanges->push_back(0);
}

bool loadFile(const char *path, std::vector<char> *into) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) into->insert(into->end(), buf, buf + n);
  std::fclose(f);
  return !into->empty();
}

// Merges a font file already in memory into the font last added, for `ranges`; the name tells
// the fallback's configurations from the others when the ranges are renewed.
constexpr const char *fallbackName = "fallback";
void mergeFrom(std::vector<char> *data, const ImFontConfig &cfg, float size, const ImWchar *ranges,
               const char *name) {
  ImFontConfig merge = cfg;
  merge.MergeMode = true;
  std::snprintf(merge.Name, sizeof merge.Name, "%s", name);
  merge.FontDataOwnedByAtlas = false;  // one copy of the file serves every size
  atlas->AddFontFromMemoryTTF(data->data(), static_cast<int>(data->size()), size, &merge, ranges);
}

void buildAtlas() {
  atlas = IM_NEW(ImFontAtlas)();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = 0;
  asked = new std::set<unsigned>();
  pending = new std::vector<unsigned>();
  faceRanges = new std::vector<ImWchar>();
  fallbackRanges = new std::vector<ImWchar>();
  fallbackData = new std::vector<char>();
  regularData = new std::vector<char>();
  makeRanges();
  bool fallback = loadFile(fallbackFont, fallbackData);
  bool regular = loadFile((std::string(fontDir) + "DejaVuSans.ttf").c_str(), regularData);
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
      ImFont *font = atlas->AddFontFromFileTTF(path.c_str(), s, &cfg, faceRanges->data());
      f.fonts.push_back(font);
      if (font == nullptr) continue;
      // A character comes from the first of these that has it.
      if (regular && f.style != TextStyle::regular)
        mergeFrom(regularData, cfg, s, faceRanges->data(), "regular");
      if (fallback) mergeFrom(fallbackData, cfg, s, fallbackRanges->data(), fallbackName);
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

// Bakes the pending characters; only while no frame uses the atlas (ImGui locks it from a
// frame's start to its end). Under fontMu.
bool rebuildLocked() {
  if (pending->empty() || atlas->Locked) return false;
  pending->clear();
  makeRanges();
  for (ImFontConfig &cfg : atlas->ConfigData)
    cfg.GlyphRanges =
        std::strcmp(cfg.Name, fallbackName) == 0 ? fallbackRanges->data() : faceRanges->data();
  atlas->ClearTexData();
  atlas->Build();
  generation++;
  return true;
}
}  // namespace

ImFontAtlas *fontAtlas() { return ensureAtlas(); }

void noteGlyphs(std::string_view text) {
  // Most texts are ASCII, and those are always baked.
  if (std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) return;
  ensureAtlas();
  std::lock_guard<std::mutex> lock(fontMu);
  const char *p = text.data(), *end = p + text.size();
  while (p < end) {
    unsigned c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    p += n > 0 ? n : 1;
    // ImGui's characters are 16-bit here: what lies beyond cannot be baked.
    if (c < 0x80 || c > 0xFFFF || inBase(c) || !asked->insert(c & ~(pageSize - 1)).second) continue;
    pending->push_back(c);
  }
  rebuildLocked();
}

bool fontBakeAsked() {
  ensureAtlas();
  std::lock_guard<std::mutex> lock(fontMu);
  return rebuildLocked();
}

unsigned fontAtlasGeneration() {
  std::lock_guard<std::mutex> lock(fontMu);
  return generation;
}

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

namespace {
// ImGui reads a null begin as a C string to measure with strlen; a null view is the empty text.
const char *textBegin(std::string_view text) { return text.data() != nullptr ? text.data() : ""; }
}  // namespace

Vec textSize(std::string_view text, float size, TextStyle style) {
  if (size <= 0) size = themeSize("text");
  noteGlyphs(text);
  FontChoice fc = fontFor(size, style);
  const char *b = textBegin(text);
  ImVec2 v = fc.font->CalcTextSizeA(fc.size, FLT_MAX, 0.0f, b, b + text.size());
  return {v.x, v.y};
}

float textWidthAt(std::string_view text, float size) {
  noteGlyphs(text);
  FontChoice fc = fontFor(size, TextStyle::regular);
  const char *b = textBegin(text);
  return fc.font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, b + text.size()).x;
}

float lineHeight(float size, TextStyle) {
  if (size <= 0) size = themeSize("text");
  return size;
}

}  // namespace tk
