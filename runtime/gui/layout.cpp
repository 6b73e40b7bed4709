// Layouts and containers: boxes, grids, the border layout, frames and cards, fixed-size and
// centring wrappers, spacers, scroll wrappers, tile grids, splits, tab sets and accordions.
// Constructors only record child ids; the builders below turn the records into toolkit
// containers when their window is built. Splits, frames and tab sets can be changed live.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/init.h"
#include "gui/gui_intern.h"
#include "gui/layout.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

namespace {
// Upper bound applied by clampSide to fixed-size wrappers and tile-grid cells. For example, a
// requested side of 10000 becomes 8192, and 0 or a negative side becomes 1.
constexpr int64_t maxSide = 8192;
// guiRenderIcon is asked for a 40 by 40 bitmap, which fills 40*40*4 = 6400 RGBA bytes.
constexpr int tabIconPixels = 40;  // rendered at twice the drawn size, for sharpness

int64_t clampSide(int64_t v) { return std::clamp<int64_t>(v, 1, maxSide); }

// Used where a wrapper needs exactly one child but its id builds nothing, so containers are never
// handed a null object.
tk::Object *emptyLabel() { return new tk::Label(""); }

// The built record of an id, or null when the id names no record.
tk::Object *buildChild(int64_t id) {
  // Id 0 is the "no child" filler that the border and split builders pad with, so it is never
  // looked up. guiGet may also give null for an unknown id.
  guiWidget *w = id != 0 ? guiGet(id) : nullptr;
  return w != nullptr ? buildToolkitObject(w) : nullptr;
}

tk::Object *buildChildOrEmpty(int64_t id) {
  tk::Object *o = buildChild(id);
  return o != nullptr ? o : emptyLabel();
}

// Ids that build nothing are dropped, not replaced. A box of three ids with one unknown therefore
// holds two objects, and the later children move up one place.
std::vector<tk::Object *> buildChildren(const std::vector<int64_t> &ids) {
  std::vector<tk::Object *> out;
  for (int64_t id : ids) {
    if (tk::Object *o = buildChild(id)) out.push_back(o);
  }
  return out;
}

// Wrappers keep their single child at index 0. An empty list gives 0, which buildChildOrEmpty
// turns into an empty label.
int64_t firstChild(const guiWidget &w) { return w.children.empty() ? 0 : w.children[0]; }

// ---- Builders -------------------------------------------------------------------------------

tk::Object *buildBox(guiWidget *w) {
  std::vector<int64_t> ids;
  int64_t columns;
  bool horizontal;
  // Fields are copied while the lock is held, and the children are built only after it is
  // released. Child builders such as buildLabel take the lock themselves.
  guiLocked([&] {
    ids = w->children;
    columns = w->columns;
    horizontal = w->horizontal;
  });
  std::vector<tk::Object *> kids = buildChildren(ids);
  // A positive column count chooses a grid; tolvo_gui_raster always stores at least 1. The count
  // is capped at 2^20 so the cast to int cannot overflow. Any other count chooses a row or a
  // column box by the horizontal flag.
  tk::Layout *l = columns > 0
                      ? tk::gridLayout(static_cast<int>(std::min<int64_t>(columns, 1 << 20)))
                      : tk::boxLayout(horizontal);
  // Not stored: a box has nothing that changes on screen.
  return new tk::Container(l, std::move(kids));
}

tk::Object *buildBorder(guiWidget *w) {
  std::vector<int64_t> ids = guiLocked([&] { return w->children; });
  // Children are stored as centre, top, bottom, left, right. Padding a short list with 0 leaves
  // the missing parts empty, because id 0 builds nothing.
  ids.resize(5, 0);
  tk::Object *centre = buildChild(ids[0]);
  tk::Object *top = buildChild(ids[1]), *bottom = buildChild(ids[2]);
  tk::Object *left = buildChild(ids[3]), *right = buildChild(ids[4]);
  std::vector<tk::Object *> kids;
  // Null parts are left out of the child list, with the centre appended last. borderLayout still
  // receives all four edge pointers, null ones included.
  for (tk::Object *o : {top, bottom, left, right, centre}) {
    if (o != nullptr) kids.push_back(o);
  }
  auto *c = new tk::Container(tk::borderLayout(top, bottom, left, right), std::move(kids));
  guiStoreObject(w, c);
  return c;
}

tk::Object *buildFrame(guiWidget *w) {
  int64_t child, radius, strokeW;
  std::string fill, stroke;
  guiLocked([&] {
    GuiFrameState *s = guiStateLocked<GuiFrameState>(w);
    // A frame's fill colour lives in the record's text, not in GuiFrameState; only radius and
    // stroke are kept there.
    child = firstChild(*w);
    fill = w->text;
    radius = s->cardRadius;
    stroke = s->cardStrokeHex;
    strokeW = s->cardStrokeW;
  });
  tk::Object *inner = buildChildOrEmpty(child);
  auto *padded = new tk::Container(tk::paddedLayout(tk::themeSize("innerPadding")), {inner});
  uint32_t fillRGBA, strokeRGBA;
  tk::Container *stack;
  // A fill that does not parse as a hex colour gives a frame without a rectangle. frameRect then
  // stays null, so tolvo_gui_setze_rahmen_farbe has nothing to recolour. A stroke is added only
  // when its colour parses and its width is positive.
  if (parseHexColor(fill, fillRGBA)) {
    auto *rect = new tk::Rect(tk::colorFromRGBA(fillRGBA), static_cast<float>(radius));
    if (parseHexColor(stroke, strokeRGBA) && strokeW > 0) {
      rect->stroke = tk::colorFromRGBA(strokeRGBA);
      rect->strokeWidth = static_cast<float>(strokeW);
    }
    // The rectangle is stored so tolvo_gui_setze_rahmen_farbe can change its fill on the live
    // frame.
    guiLocked([&] { guiStateLocked<GuiFrameState>(w)->frameRect = rect; });
    stack = tk::newStack({rect, padded});
  } else {
    stack = tk::newStack({padded});
  }
  guiStoreObject(w, stack);
  return stack;
}

tk::Object *buildFixed(guiWidget *w) {
  int64_t child, width, height;
  guiLocked([&] {
    child = firstChild(*w);
    width = w->width;
    height = w->height;
  });
  tk::Object *inner = buildChildOrEmpty(child);
  // Width and height arrive already clamped to 1..8192 by tolvo_gui_feste_größe.
  auto *c = new tk::Container(
      new fixedSizeLayout(static_cast<float>(width), static_cast<float>(height)), {inner});
  guiStoreObject(w, c);
  return c;
}

tk::Object *buildCenter(guiWidget *w) {
  int64_t child = guiLocked([&] { return firstChild(*w); });
  auto *c = new tk::Container(tk::centerLayout(), {buildChildOrEmpty(child)});
  guiStoreObject(w, c);
  return c;
}

tk::Object *buildSpacer(guiWidget *w) {
  auto *s = new tk::Spacer();
  guiStoreObject(w, s);
  return s;
}

tk::Object *buildScroll(guiWidget *w) {
  int64_t child, dir;
  guiLocked([&] {
    child = firstChild(*w);
    dir = guiStateLocked<GuiScrollState>(w)->scrollDir;
  });
  // Direction codes from newScroll: 1 is vertical, 2 is horizontal, and any other value (0 from
  // tolvo_gui_scroll) scrolls both ways.
  tk::ScrollDirection d = dir == 1   ? tk::ScrollDirection::vertical
                          : dir == 2 ? tk::ScrollDirection::horizontal
                                     : tk::ScrollDirection::both;
  auto *s = new tk::Scroll(buildChildOrEmpty(child), d);
  guiStoreObject(w, s);
  return s;
}

tk::Object *buildGridWrap(guiWidget *w) {
  std::vector<int64_t> ids;
  int64_t cw, ch;
  guiLocked([&] {
    GuiTileGridState *s = guiStateLocked<GuiTileGridState>(w);
    ids = w->children;
    cw = s->cellW;
    ch = s->cellH;
  });
  tk::Layout *l = tk::gridWrapLayout({static_cast<float>(cw), static_cast<float>(ch)});
  auto *c = new tk::Container(l, buildChildren(ids));
  guiStoreObject(w, c);
  return c;
}

tk::Object *buildSplit(guiWidget *w) {
  std::vector<int64_t> ids;
  int64_t pos;
  bool horizontal;
  guiLocked([&] {
    ids = w->children;
    pos = guiStateLocked<GuiSplitState>(w)->splitPos;
    horizontal = w->horizontal;
  });
  // A split always has two panes. A missing or unknown id becomes an empty label.
  ids.resize(2, 0);
  tk::Object *a = buildChildOrEmpty(ids[0]);
  tk::Object *b = buildChildOrEmpty(ids[1]);
  auto *s = new tk::Split(horizontal, a, b);
  // The position is a percent, and only 1..99 is used: 30 gives offset 0.3. A value of 0, 100 or a
  // negative one falls back to an even 0.5.
  s->setOffset(pos >= 1 && pos <= 99 ? static_cast<double>(pos) / 100 : 0.5);
  guiStoreObject(w, s);
  return s;
}

// The selection event of a tab set: reads the handler when the tab is selected.
void tabChangeEvent(int64_t id, int64_t) {
  GuiHandler fn = 0;
  // fn stays 0 when the id names no record. Reading at selection time makes a handler set after
  // the build count.
  guiWithAny<GuiTabsState>(id, [&](guiWidget &, GuiTabsState &s) { fn = s.tabChangeFn; });
  guiCallHandler(fn, id);
}

// A tab icon: an icon name of the table, else an image file; null when neither gives one.
tk::Bitmap *tabIcon(const std::string &text) {
  // Tabs added without an icon carry an empty name, which gives no bitmap.
  if (text.empty()) return nullptr;
  if (const char *theme = guiIconThemeName(text)) {
    tk::Color fg = tk::themeColor("foreground");
    // The theme's foreground is packed as 0xRRGGBBAA with full alpha, the form guiRenderIcon
    // unpacks. A foreground of (255,255,255) gives 0xFFFFFFFF.
    uint32_t rgba = (uint32_t{fg.r} << 24) | (uint32_t{fg.g} << 16) | (uint32_t{fg.b} << 8) | 255;
    auto *p = new tk::Bitmap();
    if (guiRenderIcon(theme, tabIconPixels, rgba, p->rgba)) {
      p->width = p->height = tabIconPixels;
      return p;
    }
    // The bitmap is freed when rendering fails, because nothing else receives it.
    delete p;
    return nullptr;
  }
  // A name missing from the icon table is treated as an image path. If loadImage gives null, the
  // tab has no icon.
  const GuiResource *res = loadImage(text);
  if (res == nullptr) return nullptr;
  return guiDecodeBitmap(res, GuiUnpremul::rounded);
}

tk::Object *buildTabs(guiWidget *w) {
  std::vector<std::string> titles, icons;
  std::vector<int64_t> contents;
  GuiHandler changeFn;
  int64_t id;
  guiLocked([&] {
    GuiTabsState *s = guiStateLocked<GuiTabsState>(w);
    titles = s->tabTitles;
    contents = s->tabChildren;
    icons = s->tabIcons;
    changeFn = s->tabChangeFn;
    id = w->id;
  });
  auto *tabs = new tk::Tabs();
  // The loop runs over the contents. Ids that build nothing are skipped, but index i still selects
  // the title and icon, so each stays with its own content. Live tab indices shift past a skipped
  // content, and missing titles or icons become empty.
  for (size_t i = 0; i < contents.size(); i++) {
    tk::Object *o = buildChild(contents[i]);
    if (o == nullptr) continue;
    std::string icon = i < icons.size() ? icons[i] : std::string();
    tabs->append(i < titles.size() ? titles[i] : std::string(), tabIcon(icon), o);
  }
  // The selection callback is attached only when a handler exists at build time.
  // tolvo_gui_bei_reiter_wechsel attaches it later to an already live tab set.
  if (changeFn != 0) tabs->setOnSelected({tabChangeEvent, id, 0});
  guiStoreObject(w, tabs);
  return tabs;
}

tk::Object *buildAccordion(guiWidget *w) {
  std::vector<std::string> titles;
  std::vector<int64_t> ids;
  guiLocked([&] {
    titles = guiStateLocked<GuiAccordionState>(w)->accTitles;
    ids = w->children;
  });
  auto *acc = new tk::Accordion();
  // Unlike tabs, every id makes a section: unknown ids become empty-label sections, and missing
  // titles become empty.
  for (size_t i = 0; i < ids.size(); i++) {
    acc->append(i < titles.size() ? titles[i] : std::string(), buildChildOrEmpty(ids[i]));
  }
  guiStoreObject(w, acc);
  return acc;
}

// ---- Live objects ---------------------------------------------------------------------------

void runBuildFiresEvent(int64_t, int64_t) { guiRunBuildFires(); }

// Builds a tab's content and appends it to the live tab set (main thread, nothing held).
void appendLiveTab(tk::Tabs *tabs, const std::string &title, const std::string &icon,
                   int64_t content) {
  guiWidget *c = guiGet(content);
  if (tabs == nullptr || c == nullptr) return;
  // Building happens here, with no record lock held, because child builders take the lock
  // themselves.
  tk::Object *o = buildToolkitObject(c);
  tabs->append(title, tabIcon(icon), o);
  // Handlers that the build fired run after the current handler, from the loop's frame: this
  // one holds texts.
  tk::queueEvent({runBuildFiresEvent, 0, 0});
}

// Creates a record with empty text whose only child is the given id.
int64_t newWrapper(int64_t kind, int64_t child) {
  return guiNewWith(kind, "", [&](guiWidget &w) { w.children = {child}; });
}
}  // namespace

// Each layout kind gets its builder at load time, before any window of these kinds is built.
TOLVO_LOAD_INIT(guiLayoutInit) {
  guiRegisterBuilder(guiKindContainer, buildBox);
  guiRegisterBuilder(guiKindBorder, buildBorder);
  guiRegisterBuilder(guiKindFrame, buildFrame);
  guiRegisterBuilder(guiKindFixed, buildFixed);
  guiRegisterBuilder(guiKindCenter, buildCenter);
  guiRegisterBuilder(guiKindSpacer, buildSpacer);
  guiRegisterBuilder(guiKindScroll, buildScroll);
  guiRegisterBuilder(guiKindGridWrap, buildGridWrap);
  guiRegisterBuilder(guiKindSplit, buildSplit);
  guiRegisterBuilder(guiKindTabs, buildTabs);
  guiRegisterBuilder(guiKindAccordion, buildAccordion);
}

// ---- Custom layouts -------------------------------------------------------------------------

tk::Vec fixedSizeLayout::minSize(const std::vector<tk::Object *> &) { return {w, h}; }

// Every child gets exactly w by h, centred in the area. In 300×200 with w=100 and h=50, the child
// goes to (100,75). The offsets turn negative when the area is smaller than the child.
void fixedSizeLayout::layout(const std::vector<tk::Object *> &objects, tk::Vec size) {
  for (tk::Object *o : objects) {
    o->move({(size.x - w) / 2, (size.y - h) / 2});
    o->resize({w, h});
  }
}

// The width is the widest child's minimum, and the height is always minH, whatever the children
// ask for.
tk::Vec minHeightLayout::minSize(const std::vector<tk::Object *> &objects) {
  float width = 0;
  for (tk::Object *o : objects) width = std::max(width, o->minSize().x);
  return {width, minH};
}

// Every child fills the whole area from the origin, so several children overlap.
void minHeightLayout::layout(const std::vector<tk::Object *> &objects, tk::Vec size) {
  for (tk::Object *o : objects) {
    o->move({0, 0});
    o->resize(size);
  }
}

// ---- Constructors ---------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_vertikal(uintptr_t ids) {
  rtEnter();
  std::vector<int64_t> kids = guiIdList(ids);
  return guiNewWith(guiKindContainer, "", [&](guiWidget &w) { w.children = std::move(kids); });
}

extern "C" int64_t tolvo_gui_horizontal(uintptr_t ids) {
  rtEnter();
  std::vector<int64_t> kids = guiIdList(ids);
  return guiNewWith(guiKindContainer, "", [&](guiWidget &w) {
    w.children = std::move(kids);
    w.horizontal = true;
  });
}

extern "C" int64_t tolvo_gui_raster(int64_t columns, uintptr_t ids) {
  rtEnter();
  std::vector<int64_t> kids = guiIdList(ids);
  return guiNewWith(guiKindContainer, "", [&](guiWidget &w) {
    w.children = std::move(kids);
    // A column count below 1 becomes 1, so a raster always builds as a grid, never as a box.
    w.columns = columns > 0 ? columns : 1;
  });
}

extern "C" int64_t tolvo_gui_rand_layout(int64_t centre, uintptr_t edges) {
  rtEnter();
  std::vector<int64_t> e = guiIdList(edges);
  // Missing edges are padded with 0, and edges beyond four are dropped. buildBorder reads the four
  // as top, bottom, left, right.
  e.resize(4, 0);
  return guiNewWith(guiKindBorder, "", [&](guiWidget &w) {
    w.children = {centre, e[0], e[1], e[2], e[3]};
  });
}

extern "C" int64_t tolvo_gui_farb_rahmen(int64_t widget, uintptr_t colour) {
  rtEnter();
  std::string c = guiText(colour);
  // The colour becomes the record's text, which buildFrame uses as the fill. No stroke or radius
  // is set here.
  return guiNewWith(guiKindFrame, c, [&](guiWidget &w) { w.children = {widget}; });
}

extern "C" int64_t tolvo_gui_karte(int64_t widget, uintptr_t fill, uintptr_t border, int64_t radius,
                                   int64_t borderWidth) {
  rtEnter();
  std::string f = guiText(fill), b = guiText(border);
  // A card is a frame with extra state. Its stroke shows only when the border colour parses and
  // borderWidth is positive.
  return guiNewWith<GuiFrameState>(guiKindFrame, f, [&](guiWidget &w, GuiFrameState &s) {
    w.children = {widget};
    s.cardStrokeHex = std::move(b);
    s.cardRadius = radius;
    s.cardStrokeW = borderWidth;
  });
}

extern "C" int64_t tolvo_gui_feste_größe(int64_t widget, int64_t width, int64_t height) {
  rtEnter();
  return guiNewWith(guiKindFixed, "", [&](guiWidget &w) {
    w.children = {widget};
    w.width = clampSide(width);
    w.height = clampSide(height);
  });
}

extern "C" int64_t tolvo_gui_zentriert(int64_t widget) {
  rtEnter();
  return newWrapper(guiKindCenter, widget);
}

extern "C" int64_t tolvo_gui_dehnbar(void) {
  rtEnter();
  return guiNew(guiKindSpacer, "");
}

// dir is the scroll code that buildScroll interprets: 0 for both directions, 1 for vertical, 2 for
// horizontal.
static int64_t newScroll(int64_t widget, int64_t dir) {
  return guiNewWith<GuiScrollState>(guiKindScroll, "", [&](guiWidget &w, GuiScrollState &s) {
    w.children = {widget};
    s.scrollDir = dir;
  });
}

extern "C" int64_t tolvo_gui_scroll(int64_t widget) {
  rtEnter();
  return newScroll(widget, 0);
}

extern "C" int64_t tolvo_gui_scroll_vertikal(int64_t widget) {
  rtEnter();
  return newScroll(widget, 1);
}

extern "C" int64_t tolvo_gui_scroll_horizontal(int64_t widget) {
  rtEnter();
  return newScroll(widget, 2);
}

extern "C" int64_t tolvo_gui_kachel_raster(int64_t cellW, int64_t cellH, uintptr_t ids) {
  rtEnter();
  std::vector<int64_t> kids = guiIdList(ids);
  return guiNewWith<GuiTileGridState>(guiKindGridWrap, "", [&](guiWidget &w, GuiTileGridState &s) {
    w.children = std::move(kids);
    s.cellW = clampSide(cellW);
    s.cellH = clampSide(cellH);
  });
}

static int64_t newSplit(int64_t first, int64_t second, int64_t pos, bool horizontal) {
  return guiNewWith<GuiSplitState>(guiKindSplit, "", [&](guiWidget &w, GuiSplitState &s) {
    w.children = {first, second};
    w.horizontal = horizontal;
    // The position is stored unchecked; buildSplit replaces values outside 1..99 with 0.5.
    s.splitPos = pos;
  });
}

extern "C" int64_t tolvo_gui_teiler_h(int64_t first, int64_t second, int64_t pos) {
  rtEnter();
  return newSplit(first, second, pos, true);
}

extern "C" int64_t tolvo_gui_teiler_v(int64_t first, int64_t second, int64_t pos) {
  rtEnter();
  return newSplit(first, second, pos, false);
}

// Starts with no tabs. Tabs are added by tolvo_gui_reiter_hinzufügen and
// tolvo_gui_reiter_hinzufügen_icon.
extern "C" int64_t tolvo_gui_reiter_neu(void) {
  rtEnter();
  return guiNew(guiKindTabs, "");
}

extern "C" int64_t tolvo_gui_akkordeon(void) {
  rtEnter();
  return guiNew(guiKindAccordion, "");
}

// ---- Live operations ------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_setze_rahmen_farbe(int64_t frame, uintptr_t colour) {
  rtEnter();
  std::string c = guiText(colour);
  uint32_t rgba;
  // An invalid colour leaves everything unchanged, the stored text included.
  if (!parseHexColor(c, rgba)) return 0;
  // Only a built frame with a valid fill has a rectangle; any other record keeps its text.
  tk::Rect *rect = nullptr;
  guiWith<GuiFrameState>(frame, [&](guiWidget &w, GuiFrameState &s) {
    // An unbuilt frame, or one whose fill did not parse, keeps its old text here.
    if (s.frameRect == nullptr) return;
    w.text = c;
    rect = s.frameRect;
  });
  if (rect == nullptr) return 0;
  rect->fill = tk::colorFromRGBA(rgba);
  rect->refresh();
  return 0;
}

extern "C" int64_t tolvo_gui_teiler_wert(int64_t split) {
  rtEnter();
  int64_t pos = 0;
  tk::Split *live = nullptr;
  guiWith<GuiSplitState>(split, [&](guiWidget &w, GuiSplitState &s) {
    pos = s.splitPos;
    live = dynamic_cast<tk::Split *>(w.obj);
  });
  // A live split reports its current offset as a rounded percent: 0.337 gives trunc(34.2) = 34.
  // Without a live split, the stored value is returned, limited to 0..100.
  if (live != nullptr) pos = static_cast<int64_t>(std::trunc(100 * live->offset() + 0.5));
  return std::clamp<int64_t>(pos, 0, 100);
}

extern "C" int64_t tolvo_gui_setze_teiler_wert(int64_t split, int64_t percent) {
  rtEnter();
  // Clamping to 1..99 keeps the stored value inside the range buildSplit accepts. For example, 0
  // becomes 1 and 150 becomes 99.
  int64_t p = std::clamp<int64_t>(percent, 1, 99);
  tk::Split *live = nullptr;
  guiWith<GuiSplitState>(split, [&](guiWidget &w, GuiSplitState &s) {
    s.splitPos = p;
    live = dynamic_cast<tk::Split *>(w.obj);
  });
  if (live != nullptr) live->setOffset(static_cast<double>(p) / 100);
  return 0;
}

extern "C" int64_t tolvo_gui_reiter_hinzufügen(int64_t tabs, uintptr_t title, int64_t content) {
  rtEnter();
  std::string t = guiText(title);
  tk::Tabs *live = nullptr;
  // A record of any kind takes the tab; only a live tab set shows it.
  guiWithAny<GuiTabsState>(tabs, [&](guiWidget &w, GuiTabsState &s) {
    // No icon entry is pushed, so tabIcons may fall shorter than tabTitles. buildTabs treats a
    // missing icon as none.
    s.tabTitles.push_back(t);
    s.tabChildren.push_back(content);
    live = dynamic_cast<tk::Tabs *>(w.obj);
  });
  // A content id that names no record gives no live tab, as when the tab set is built.
  if (live != nullptr) appendLiveTab(live, t, std::string(), content);
  return 0;
}

extern "C" int64_t tolvo_gui_reiter_hinzufügen_icon(int64_t tabs, uintptr_t title, uintptr_t icon,
                                                    int64_t content) {
  rtEnter();
  std::string t = guiText(title), i = guiText(icon);
  tk::Tabs *live = nullptr;
  guiWith<GuiTabsState>(tabs, [&](guiWidget &w, GuiTabsState &s) {
    // tabIcons is first padded with empty names up to the number of titles, so the new icon lands
    // at its title's index. After two plain tabs, the icons become "", "", then i.
    if (s.tabIcons.size() < s.tabTitles.size()) s.tabIcons.resize(s.tabTitles.size());
    s.tabTitles.push_back(t);
    s.tabIcons.push_back(i);
    s.tabChildren.push_back(content);
    live = dynamic_cast<tk::Tabs *>(w.obj);
  });
  if (live != nullptr) appendLiveTab(live, t, i, content);
  return 0;
}

extern "C" int64_t tolvo_gui_gewählter_reiter(int64_t tabs) {
  rtEnter();
  tk::Tabs *live = guiLive<tk::Tabs>(tabs);
  // Without a live tab set the answer is 0, which looks the same as the first tab being selected.
  return live != nullptr ? live->selected() : 0;
}

extern "C" int64_t tolvo_gui_setze_reiter(int64_t tabs, int64_t index) {
  rtEnter();
  tk::Tabs *live = guiLive<tk::Tabs>(tabs);
  // An index outside the live tab count, or a tab set that is not built, is ignored.
  if (live != nullptr && index >= 0 && index < live->count()) live->select(static_cast<int>(index));
  return 0;
}

extern "C" int64_t tolvo_gui_bei_reiter_wechsel(int64_t tabs, int64_t closure) {
  rtEnter();
  // The handler is stored first, so tabChangeEvent finds it. A live tab set gets the callback now;
  // an unbuilt one gets it in buildTabs.
  guiSetStateHandler(tabs, closure, &GuiTabsState::tabChangeFn);
  tk::Tabs *live = guiLive<tk::Tabs>(tabs);
  if (live != nullptr) live->setOnSelected({tabChangeEvent, tabs, 0});
  return 0;
}

extern "C" int64_t tolvo_gui_akkordeon_abschnitt(int64_t accordion, uintptr_t title,
                                                 int64_t content) {
  rtEnter();
  std::string t = guiText(title);
  // The section is only recorded; no live accordion object is looked up or changed here.
  guiWith<GuiAccordionState>(accordion, [&](guiWidget &w, GuiAccordionState &s) {
    s.accTitles.push_back(std::move(t));
    w.children.push_back(content);
  });
  return 0;
}
