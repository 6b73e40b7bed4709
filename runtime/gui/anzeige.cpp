// Display widgets: Markdown views, hyperlinks, title cards, icons and separator lines, and the
// icon images that buttons, icons, toolbar items and tabs show.
#include <cstdlib>
#include <map>

#include "core/init.h"
#include "gui/anzeige.h"
#include "gui/gui_intern.h"
#include "gui/tk/widgets.h"
#include "media/bild.h"
#include "tolvo/gui.h"

namespace {
constexpr int iconPixels = 64;  // rendered once, drawn scaled down

// Main thread only (builders), but cheap to guard; never held while anything else runs.
std::mutex iconMu;
std::map<std::string, tk::Bitmap *> *themeIcons = nullptr;
std::map<const GuiResource *, tk::Bitmap *> *fileIcons = nullptr;

// Each builder copies the widget's fields inside guiLocked and then creates the toolkit object
// outside it, so the GUI lock is not held while toolkit code runs.
tk::Object *buildMarkdown(guiWidget *w) {
  std::string text = guiLocked([&] { return w->text; });
  auto *r = new tk::RichText(text);
  guiStoreObject(w, r);
  return r;
}

tk::Object *buildHyperlink(guiWidget *w) {
  std::string text, url;
  guiLocked([&] {
    text = w->text;
    url = guiStateLocked<GuiLinkState>(w)->linkURL;
  });
  // A URL that tk::parseUrl rejects is passed on as an empty string, so the link still shows its
  // text.
  auto *h = new tk::Hyperlink(text, tk::parseUrl(url) ? url : std::string());
  guiStoreObject(w, h);
  return h;
}

tk::Object *buildTitleCard(guiWidget *w) {
  std::string title, subtitle;
  int64_t child = 0;
  guiLocked([&] {
    title = w->text;
    subtitle = guiStateLocked<GuiTitleCardState>(w)->subtitle;
    // Only the first child becomes the card's content. Id 0 stands for no child.
    if (!w->children.empty()) child = w->children[0];
  });
  tk::Object *content = nullptr;
  if (child != 0) {
    // The child is built outside the lock. If its id no longer resolves through guiGet, the card
    // gets null content.
    if (guiWidget *c = guiGet(child)) content = buildToolkitObject(c);
  }
  auto *card = new tk::Card(title, subtitle, content);
  guiStoreObject(w, card);
  return card;
}

tk::Object *buildIcon(guiWidget *w) {
  // A custom path or name comes first. Theme icon "frage" is the fallback, and it can itself be
  // null if no theme icon maps to it.
  tk::Bitmap *img = customIconResource(w);
  if (img == nullptr) img = iconResource("frage");
  auto *i = new tk::Icon(img);
  guiStoreObject(w, i);
  return i;
}

tk::Object *buildSeparator(guiWidget *w) {
  auto *s = new tk::Separator();
  guiStoreObject(w, s);
  return s;
}
}  // namespace

// Both caches are allocated here, before the builders are registered. iconResource and guiImageOf
// dereference them without a null check, so they must not run before this init.
TOLVO_LOAD_INIT(guiAnzeigeInit) {
  themeIcons = new std::map<std::string, tk::Bitmap *>();
  fileIcons = new std::map<const GuiResource *, tk::Bitmap *>();
  guiRegisterBuilder(guiKindMarkdown, buildMarkdown);
  guiRegisterBuilder(guiKindHyperlink, buildHyperlink);
  guiRegisterBuilder(guiKindTitleCard, buildTitleCard);
  guiRegisterBuilder(guiKindIcon, buildIcon);
  guiRegisterBuilder(guiKindSeparator, buildSeparator);
}

// ---- Icon images ----------------------------------------------------------------------------

tk::Bitmap *iconResource(std::string_view name) {
  const char *theme = guiIconThemeName(name);
  if (theme == nullptr) return nullptr;
  std::string key(name);
  {
    std::lock_guard<std::mutex> lock(iconMu);
    // A cached null is returned as well, so a name whose render failed is not rendered again.
    auto it = themeIcons->find(key);
    if (it != themeIcons->end()) return it->second;
  }
  // Packs the foreground colour big-endian as RGBA: r=0x20, g=0x40, b=0x60, a=0xFF gives
  // 0x204060FF. The cache key is the name alone, so the colour in effect at the first render stays
  // with that icon.
  tk::Color fg = tk::themeColor("foreground");
  uint32_t rgba = (uint32_t{fg.r} << 24) | (uint32_t{fg.g} << 16) | (uint32_t{fg.b} << 8) | fg.a;
  auto *img = new tk::Bitmap();
  if (guiRenderIcon(theme, iconPixels, rgba, img->rgba)) {
    img->width = img->height = iconPixels;
  } else {
    delete img;
    img = nullptr;
  }
  // Rendering ran without the lock. The result, null included, is stored with operator[], so a
  // second store for the same name replaces the first.
  std::lock_guard<std::mutex> lock(iconMu);
  (*themeIcons)[key] = img;
  return img;
}

// The cache is keyed by the resource's address, not its bytes. A failed decode is cached as null
// too.
tk::Bitmap *guiImageOf(const GuiResource *res) {
  if (res == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(iconMu);
    auto it = fileIcons->find(res);
    if (it != fileIcons->end()) return it->second;
  }
  tk::Bitmap *img = guiDecodeBitmap(res, GuiUnpremul::truncated);
  std::lock_guard<std::mutex> lock(iconMu);
  (*fileIcons)[res] = img;
  return img;
}

void guiStraighten(uint8_t *rgba, size_t bytes, GuiUnpremul how) {
  // The rounded mode hands the whole buffer to the toolkit. Otherwise each pixel's three colour
  // bytes are unpremultiplied by its alpha, alpha itself is left as it is, and bytes past the last
  // full group of four are untouched.
  if (how == GuiUnpremul::rounded) {
    tk::straightenRounded(rgba, rgba, bytes);
    return;
  }
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    for (size_t c = 0; c < 3; c++) rgba[i + c] = bildUnpremul(rgba[i + c], rgba[i + 3]);
  }
}

tk::Bitmap *guiBitmapOf(BildDecoded &d, GuiUnpremul how) {
  auto *img = new tk::Bitmap();
  img->width = static_cast<int>(d.width);
  img->height = static_cast<int>(d.height);
  // Copies width*height*4 bytes, for example 16x16 gives 1024, then frees the decoder's buffer
  // with std::free. d.pix is cleared so the caller's d keeps no pointer to freed memory.
  img->rgba.assign(d.pix, d.pix + static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 4);
  std::free(d.pix);
  d.pix = nullptr;
  if (d.premultiplied) guiStraighten(img->rgba.data(), img->rgba.size(), how);
  return img;
}

tk::Bitmap *guiDecodeBitmap(const GuiResource *res, GuiUnpremul how) {
  BildDecoded d;
  std::string err;
  // The decoder's error text is dropped; the caller sees only nullptr.
  if (!bildDecode(reinterpret_cast<const uint8_t *>(res->bytes.data()), res->bytes.size(), &d,
                  &err))
    return nullptr;
  return guiBitmapOf(d, how);
}

tk::Bitmap *customIconResource(guiWidget *w) {
  std::string path, name;
  guiLocked([&] {
    path = w->iconPath;
    name = w->icon;
  });
  // A set path wins over the name. guiImageOf turns a null resource into a null image.
  if (!path.empty()) return guiImageOf(loadImage(path));
  return iconResource(name);
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_markdown(uintptr_t text) {
  // rtEnter runs before any other runtime call in each export.
  rtEnter();
  return guiNew(guiKindMarkdown, guiText(text));
}

extern "C" int64_t tolvo_gui_verweis(uintptr_t text, uintptr_t url) {
  rtEnter();
  // The URL is converted to a string before guiNewWith, and the callback copies it into the link
  // state.
  std::string u = guiText(url);
  return guiNewWith<GuiLinkState>(guiKindHyperlink, guiText(text),
                                  [&](guiWidget &, GuiLinkState &s) { s.linkURL = u; });
}

extern "C" int64_t tolvo_gui_titelkarte(uintptr_t titel, uintptr_t untertitel, int64_t inhalt) {
  rtEnter();
  std::string sub = guiText(untertitel);
  return guiNewWith<GuiTitleCardState>(guiKindTitleCard, guiText(titel),
                                       [&](guiWidget &w, GuiTitleCardState &s) {
                                         s.subtitle = sub;
                                         // Content 0 leaves children empty, which buildTitleCard
                                         // reads as a card without content.
                                         if (inhalt != 0) w.children = {inhalt};
                                       });
}

extern "C" int64_t tolvo_gui_symbol(uintptr_t alias) {
  rtEnter();
  std::string name = guiText(alias);
  return guiNewWith(guiKindIcon, "", [&](guiWidget &w) { w.icon = name; });
}

extern "C" int64_t tolvo_gui_symbol_bild(uintptr_t pfad) {
  rtEnter();
  std::string p = guiText(pfad);
  // The same icon kind as tolvo_gui_symbol, but it sets iconPath, which customIconResource checks
  // before the name.
  return guiNewWith(guiKindIcon, "", [&](guiWidget &w) { w.iconPath = p; });
}

extern "C" int64_t tolvo_gui_trennlinie(void) {
  rtEnter();
  return guiNew(guiKindSeparator, "");
}
