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
#include <cerrno>
#include <cfloat>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "core/alloc_guard.h"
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
unsigned generation = 1;
bool bakeAgain = false;      // the last bake ran short of memory
bool atlasUnusable = false;  // and did not finish
bool atlasShared = false;    // a window's ImGui uses the atlas

bool inBase(unsigned c) {
  for (const ImWchar *r = baseRanges; r[0] != 0; r += 2) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}

// The base ranges and each asked page, for the faces; the asked pages
// alone for the fallback, which only fills what a face lacks.
void makeRanges() {
  // Made aside: the atlas's configurations point at the lists until they are made anew.
  std::vector<ImWchar> face(baseRanges, baseRanges + sizeof baseRanges / sizeof *baseRanges - 1);
  std::vector<ImWchar> fallback;
  for (unsigned page : *asked) {
    for (std::vector<ImWchar> *v : {&face, &fallback}) {
      v->push_back(static_cast<ImWchar>(page));
      v->push_back(static_cast<ImWchar>(page + pageSize - 1));
    }
  }
  // An empty list would mean "the default ranges" to ImGui: a range that no font has instead.
  if (fallback.empty()) fallback.assign({0xFFFF, 0xFFFF});
  face.push_back(0);
  fallback.push_back(0);
  faceRanges->swap(face);
  fallbackRanges->swap(fallback);
}

// The lists of asked pages and ranges, made once, whole or not at all. Under fontMu.
void makeTables() {
  if (asked != nullptr) return;
  auto a = std::make_unique<std::set<unsigned>>();
  auto p = std::make_unique<std::vector<unsigned>>();
  auto f = std::make_unique<std::vector<ImWchar>>();
  auto b = std::make_unique<std::vector<ImWchar>>();
  asked = a.release();
  pending = p.release();
  faceRanges = f.release();
  fallbackRanges = b.release();
}

// A font file's bytes in memory ImGui frees, or null (missing, or no memory: then
// *refused is set). The atlas keeps them and frees them with itself.
void *loadFontFile(const char *path, int *size, bool *refused) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    *refused = errno == ENOMEM;
    return nullptr;
  }
  void *data = nullptr;
  long n = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  if (n > 0 && n < INT_MAX && std::fseek(f, 0, SEEK_SET) == 0) {
    data = allocGuardMalloc(static_cast<size_t>(n));
    if (data == nullptr || allocGuardFailed() ||
        std::fread(data, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
      IM_FREE(data);
      data = nullptr;
    }
  }
  std::fclose(f);
  *refused = *refused || allocGuardFailed();
  *size = static_cast<int>(n);
  return data;
}

// The name that tells the fallback's configurations from the others when ranges are renewed.
constexpr const char *fallbackName = "fallback";

// Adds a font whose bytes the atlas takes as they are: ImGui copies bytes it does not own, once
// per size, so each file is handed over once and its other sizes point at the same bytes.
ImFont *addFont(ImFontAtlas *a, void *data, int size, float px, ImFontConfig cfg,
                const ImWchar *ranges, bool owns) {
  cfg.FontDataOwnedByAtlas = true;
  ImFont *font = a->AddFontFromMemoryTTF(data, size, px, &cfg, ranges);
  // Freed once, with the size that brought them.
  a->ConfigData.back().FontDataOwnedByAtlas = owns;
  return font;
}

// Neither Dear ImGui nor its FreeType glue checks an allocation, and neither is safe against
// an exception. So a refused allocation is served from the runtime's reserve (core/alloc_guard.h),
// ImGui goes on as if nothing happened, and the atlas it made is dropped whole once it returns.
// A build needs up to some 17 MB, more than the reserve holds; only when the reserve runs out is
// std::bad_alloc thrown through ImGui (its code and FreeType's have unwind tables), and what it
// was making is then abandoned, never touched or freed again.
thread_local bool imAbandoned = false;
void *imAlloc(size_t n, void *) {
  void *p = allocGuardMalloc(n);
  if (p == nullptr) {
    imAbandoned = true;
    throw std::bad_alloc();
  }
  return p;
}
void imFree(void *p, void *) { allocGuardFree(p); }

// Makes the atlas and its faces: true when they are made whole. When memory runs out on the
// way, nothing of them is kept and the next call tries again.
bool buildAtlas() {
  ImGui::SetAllocatorFunctions(imAlloc, imFree);
  ImGuiFreeType::SetAllocatorFunctions(imAlloc, imFree);
  makeTables();
  makeRanges();
  auto *made = new std::vector<Face>{
      {TextStyle::regular, "DejaVuSans.ttf", {14, 16, 20, 24, 32, 48, 64}, {}},
      {TextStyle::bold, "DejaVuSans-Bold.ttf", {14, 18, 24, 32}, {}},
      {TextStyle::italic, "DejaVuSans-Oblique.ttf", {14}, {}},
      {TextStyle::mono, "DejaVuSansMono.ttf", {14}, {}},
  };
  allocGuardBegin();
  imAbandoned = false;
  ImFontAtlas *a = nullptr;
  bool refused = false, built = false;
  try {
    a = IM_NEW(ImFontAtlas)();
    a->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    a->FontBuilderFlags = 0;
    int fallbackSize = 0;
    void *fallback = loadFontFile(fallbackFont, &fallbackSize, &refused);
    // The regular face fills what the other faces lack (Arabic in the oblique one, most scripts
    // in the mono one), before the fallback font.
    int regularSize = 0;
    void *regular = refused ? nullptr
                            : loadFontFile((std::string(fontDir) + "DejaVuSans.ttf").c_str(),
                                           &regularSize, &refused);
    bool fallbackHeld = false, regularHeld = false;
    for (Face &f : *made) {
      std::string path = std::string(fontDir) + f.file;
      int size = 0;
      void *data = refused ? nullptr : loadFontFile(path.c_str(), &size, &refused);
      bool held = false;
      for (float s : f.sizes) {
        if (refused) break;
        ImFontConfig cfg;
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        cfg.PixelSnapH = true;
        ImFont *font =
            data == nullptr ? nullptr : addFont(a, data, size, s, cfg, faceRanges->data(), !held);
        held = held || font != nullptr;
        f.fonts.push_back(font);
        // A character comes from the first of these that has it.
        cfg.MergeMode = true;
        if (font != nullptr && regular != nullptr && f.style != TextStyle::regular) {
          addFont(a, regular, regularSize, s, cfg, faceRanges->data(), !regularHeld);
          regularHeld = true;
        }
        if (font != nullptr && fallback != nullptr) {
          std::snprintf(cfg.Name, sizeof cfg.Name, "%s", fallbackName);
          addFont(a, fallback, fallbackSize, s, cfg, fallbackRanges->data(), !fallbackHeld);
          fallbackHeld = true;
        }
        refused = refused || allocGuardFailed();
      }
      if (!held) IM_FREE(data);
    }
    if (!fallbackHeld) IM_FREE(fallback);
    if (!regularHeld) IM_FREE(regular);
    if (!refused && a->Fonts.empty()) a->AddFontDefault();
    built = !refused && !allocGuardFailed() && a->Build() && !allocGuardFailed();
  } catch (const std::bad_alloc &) {
    built = false;
  }
  if (!built) {
    if (a != nullptr && !imAbandoned) IM_DELETE(a);
    delete made;
    return false;
  }
  atlas = a;
  faces = made;
  pending->clear();
  return true;
}

// The atlas, made on first use; null while it cannot be made for want of memory.
ImFontAtlas *ensureAtlas() {
  // FreeType is opened here, not under the font lock.
  lazyRequireOrExit(lazyGuiFont, "gui");
  std::lock_guard<std::mutex> lock(fontMu);
  if (atlas == nullptr) buildAtlas();
  return atlas;
}

// Bakes the pending characters; only while no frame uses the atlas (ImGui locks it from a
// frame's start to its end). Under fontMu. A bake that ran short of memory is done again by the
// next call: until then a bake that failed leaves nothing to measure with, and one that ImGui
// finished on the reserve gives the reserve back. An atlas no window has taken yet is dropped
// and made again instead.
bool rebuildLocked() {
  if ((pending->empty() && !bakeAgain) || atlas->Locked) return false;
  makeRanges();
  for (ImFontConfig &cfg : atlas->ConfigData)
    cfg.GlyphRanges =
        std::strcmp(cfg.Name, fallbackName) == 0 ? fallbackRanges->data() : faceRanges->data();
  allocGuardBegin();
  imAbandoned = false;
  atlas->ClearTexData();
  bool built = false;
  try {
    built = atlas->Build();
  } catch (const std::bad_alloc &) {
  }
  bakeAgain = !built || allocGuardFailed();
  atlasUnusable = !built;
  generation++;
  if (bakeAgain && !atlasShared) {
    if (!imAbandoned) IM_DELETE(atlas);
    atlas = nullptr;
    delete faces;
    faces = nullptr;
    bakeAgain = atlasUnusable = false;
    return true;
  }
  pending->clear();
  return true;
}

// Whether texts can be measured now: the atlas is made and holds what it should.
bool measurable() {
  if (ensureAtlas() == nullptr) return false;
  std::lock_guard<std::mutex> lock(fontMu);
  return atlas != nullptr && !atlasUnusable;
}
}  // namespace

ImFontAtlas *fontAtlas() {
  ImFontAtlas *a = ensureAtlas();
  if (a == nullptr) throw std::bad_alloc();
  std::lock_guard<std::mutex> lock(fontMu);
  atlasShared = true;
  return a;
}

void noteGlyphs(std::string_view text) {
  // Most texts are ASCII, and those are always baked.
  if (std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) return;
  ensureAtlas();
  std::lock_guard<std::mutex> lock(fontMu);
  // Noted also while there is no atlas: the next one is made with them.
  makeTables();
  const char *p = text.data(), *end = p + text.size();
  while (p < end) {
    unsigned c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    p += n > 0 ? n : 1;
    // ImGui's characters are 16-bit here: what lies beyond cannot be baked.
    if (c < 0x80 || c > 0xFFFF || inBase(c)) continue;
    // Room first: a page asked for is always baked.
    pending->reserve(pending->size() + 1);
    if (asked->insert(c & ~(pageSize - 1)).second) pending->push_back(c);
  }
  if (atlas != nullptr) rebuildLocked();
}

bool fontBakeAsked() {
  if (ensureAtlas() == nullptr) return false;
  std::lock_guard<std::mutex> lock(fontMu);
  return atlas != nullptr && rebuildLocked();
}

unsigned fontAtlasGeneration() {
  std::lock_guard<std::mutex> lock(fontMu);
  return generation;
}

FontChoice fontFor(float size, TextStyle style) {
  if (ensureAtlas() == nullptr) throw std::bad_alloc();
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

// A text that cannot be measured for want of memory measures 0.
Vec textSize(std::string_view text, float size, TextStyle style) {
  if (size <= 0) size = themeSize("text");
  noteGlyphs(text);
  if (!measurable()) return {0, 0};
  FontChoice fc = fontFor(size, style);
  const char *b = textBegin(text);
  ImVec2 v = fc.font->CalcTextSizeA(fc.size, FLT_MAX, 0.0f, b, b + text.size());
  return {v.x, v.y};
}

float textWidthAt(std::string_view text, float size) {
  noteGlyphs(text);
  if (!measurable()) return 0;
  FontChoice fc = fontFor(size, TextStyle::regular);
  const char *b = textBegin(text);
  return fc.font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, b + text.size()).x;
}

float lineHeight(float size, TextStyle) {
  if (size <= 0) size = themeSize("text");
  return size;
}

}  // namespace tk
