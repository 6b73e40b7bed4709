// The drawing canvas: retained primitives appended by the program, the canvas's first build,
// and the coalesced rebuild 16 ms after the first change, on the main thread.
#include "gui/leinwand.h"

#include <cmath>

#include "core/init.h"
#include "core/records.h"
#include "gui/maus.h"
#include "media/bild.h"
#include "tolvo/gui.h"

// The shared redraw batch, made at load time; canvasRefresh marks ids into it and
// flushDirtyCanvases drains it on the main thread, so both sides go through its mutex.
Coalescer *canvasBatch = nullptr;

TOLVO_LOAD_INIT(canvasBatchInit) { canvasBatch = new Coalescer(); }

// Only the first mark after a drain returns true, so one flush is posted per batch. Example: marks
// of ids 3, 5, 3 before the flush return true, false, false and leave {3, 5} in the set.
bool Coalescer::Mark(int64_t id) {
  std::lock_guard<std::mutex> lock(mu);
  dirty.insert(id);
  if (scheduled) return false;
  scheduled = true;
  return true;
}

// Swaps in a fresh set and clears scheduled under the same lock, so a mark that arrives after this
// drain schedules a new flush and is not lost.
std::vector<int64_t> Coalescer::Drain() {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<int64_t> ids(dirty.begin(), dirty.end());
  dirty = std::unordered_set<int64_t>();
  scheduled = false;
  return ids;
}

namespace {
// A built canvas: its children are made from primitives; objects of the previous build are
// kept by kind and reused, so that a canvas redrawn every tick does not grow the heap.
class CanvasBox : public tk::Container {
 public:
  // Children are clipped to the box, so primitives placed partly outside the canvas are cut at its
  // edge.
  explicit CanvasBox(tk::Layout *l) : tk::Container(l) { setClipsChildren(true); }
  // Spare objects by kind, free for reuse at the next build; objects are never freed, so each pool
  // grows to the largest count of that kind in any one build.
  std::vector<tk::Rect *> rects;
  std::vector<tk::Circle *> circles;
  std::vector<tk::Line *> lines;
  std::vector<tk::Text *> texts;
  std::vector<tk::Image *> images;
  // Objects of the current children, by kind, for the next rebuild.
  std::vector<tk::Rect *> usedRects;
  std::vector<tk::Circle *> usedCircles;
  std::vector<tk::Line *> usedLines;
  std::vector<tk::Text *> usedTexts;
  std::vector<tk::Image *> usedImages;

  // Moves every object of the previous build back into the spare pools; buildObjects calls it
  // first, before taking objects for the new snapshot.
  void recycle() {
    auto back = [](auto &spare, auto &used) {
      spare.insert(spare.end(), used.begin(), used.end());
      used.clear();
    };
    back(rects, usedRects);
    back(circles, usedCircles);
    back(lines, usedLines);
    back(texts, usedTexts);
    back(images, usedImages);
  }
};

// Pops the last spare object or makes a new one, and records it as used either way so the next
// recycle returns it. A reused object keeps its old properties, so callers must set everything
// they rely on.
template <typename T, typename Make>
T *take(std::vector<T *> &spare, std::vector<T *> &used, Make make) {
  T *o;
  if (spare.empty()) {
    o = make();
  } else {
    o = spare.back();
    spare.pop_back();
  }
  used.push_back(o);
  return o;
}

// Fixed-size canvas: its minimum size is the size given at creation, and layout places nothing
// because primitives carry absolute coordinates.
class canvasLayout : public tk::Layout {
 public:
  canvasLayout(float w, float h) : w_(w), h_(h) {}
  tk::Vec minSize(const std::vector<tk::Object *> &) override { return {w_, h_}; }
  void layout(const std::vector<tk::Object *> &, tk::Vec) override {}

 private:
  float w_, h_;
};

// Elastic canvas: asks for at least 120 by 120 and takes whatever size it is given.
class elasticCanvasLayout : public tk::Layout {
 public:
  explicit elasticCanvasLayout(int64_t id) : id_(id) {}
  tk::Vec minSize(const std::vector<tk::Object *> &) override { return {120, 120}; }
  // Truncates the given size to whole pixels and stores it in the record only when it changed.
  // Example: 300.7 by 200.2 becomes 300 by 200; a later 300.4 by 200.9 is the same and posts
  // nothing.
  void layout(const std::vector<tk::Object *> &, tk::Vec size) override {
    auto w = static_cast<int64_t>(std::trunc(size.x));
    auto h = static_cast<int64_t>(std::trunc(size.y));
    GuiHandler fn = 0;
    guiWithAny<GuiCanvasState>(id_, [&](guiWidget &r, GuiCanvasState &s) {
      // An unchanged size ends here, so layouts that keep the size never call the resize handler.
      if (w == s.lastCanvasW && h == s.lastCanvasH) return;
      s.lastCanvasW = r.width = w;
      s.lastCanvasH = r.height = h;
      fn = guiStateAnyLocked<GuiPointerState>(&r)->resizeHandler;
    });
    // The resize handler is posted with the canvas id after canvasFlushInterval ms, once
    // guiWithAny has returned.
    if (fn != 0) tk::postDelayed({guiCallHandlerEvent, fn, id_}, canvasFlushInterval);
  }

 private:
  int64_t id_;
};

// Texture caches keyed by pointer; each image or resource gets one texture, and entries are never
// removed.
std::map<BildImage *, tk::Texture *> *pixelTextures = nullptr;         // main thread
std::map<const GuiResource *, tk::Texture *> *fileTextures = nullptr;  // main thread

// The first use makes a texture over the image's pixel buffer; later calls return the same
// texture, and buildObjects marks it changed so new pixels show.
tk::Texture *textureOfImage(BildImage *img) {
  if (pixelTextures == nullptr) pixelTextures = new std::map<BildImage *, tk::Texture *>();
  tk::Texture *&t = (*pixelTextures)[img];
  if (t == nullptr) t = new tk::Texture(img->pix, int(img->width), int(img->height), true);
  return t;
}

// A file image decoded once; null when the bytes are no image.
tk::Texture *textureOfFile(const GuiResource *res) {
  // Null results are cached too, so bytes that are no image are not decoded again.
  if (fileTextures == nullptr) fileTextures = new std::map<const GuiResource *, tk::Texture *>();
  auto it = fileTextures->find(res);
  if (it != fileTextures->end()) return it->second;
  tk::Texture *t = nullptr;
  // The bitmap stays with the texture, which reads its pixels at every upload.
  if (tk::Bitmap *b = guiDecodeBitmap(res, GuiUnpremul::rounded))
    t = new tk::Texture(b->rgba.data(), b->width, b->height, false);
  (*fileTextures)[res] = t;
  return t;
}

// Transparent when no colour was parsed, so a round rectangle with an unreadable fill draws only
// its border.
tk::Color colorOf(bool has, uint32_t rgba) {
  return has ? tk::colorFromRGBA(rgba) : tk::Color{0, 0, 0, 0};
}

float f32(int64_t v) { return static_cast<float>(v); }

// Returns a pooled object set up for one primitive, or null for an unknown kind or a missing
// texture. Pixel-image textures go into marked for buildObjects to flag after the loop.
tk::Object *buildPrimitive(CanvasBox *box, const canvasPrim &p,
                           std::vector<tk::Texture *> &marked) {
  switch (p.kind) {
    case primRect: {
      tk::Rect *r = take(box->rects, box->usedRects, [] { return new tk::Rect({}); });
      r->fill = tk::colorFromRGBA(p.col);
      // Reset because the pooled rect may last have been a rounded one with a border.
      r->radius = 0;
      r->strokeWidth = 0;
      r->move({f32(p.x), f32(p.y)});
      r->resize({f32(p.w), f32(p.h)});
      return r;
    }
    case primRoundRect: {
      tk::Rect *r = take(box->rects, box->usedRects, [] { return new tk::Rect({}); });
      r->fill = colorOf(p.hasCol, p.col);
      r->radius = f32(p.radius);
      // A border needs both a parsed colour and a positive width; otherwise colour and width are
      // both zeroed so a reused rect loses any old border.
      bool border = p.hasStrokeCol && p.stroke > 0;
      r->stroke = border ? tk::colorFromRGBA(p.strokeCol) : tk::Color{0, 0, 0, 0};
      r->strokeWidth = border ? f32(p.stroke) : 0;
      r->move({f32(p.x), f32(p.y)});
      r->resize({f32(p.w), f32(p.h)});
      return r;
    }
    case primCircle: {
      tk::Circle *c = take(box->circles, box->usedCircles, [] { return new tk::Circle({}); });
      c->fill = tk::colorFromRGBA(p.col);
      // p.x, p.y is the centre and p.w the radius. Example: centre (50, 40), radius 10 gives
      // position (40, 30) and size 20 by 20.
      c->move({f32(p.x - p.w), f32(p.y - p.w)});
      c->resize({f32(2 * p.w), f32(2 * p.w)});
      return c;
    }
    case primLine: {
      tk::Line *l = take(box->lines, box->usedLines, [] { return new tk::Line({}, 1, {}, {}); });
      l->color = tk::colorFromRGBA(p.col);
      // A width of zero or below draws at 1.
      l->width = p.stroke > 0 ? f32(p.stroke) : 1.0f;
      l->setPoints({f32(p.x), f32(p.y)}, {f32(p.x2), f32(p.y2)});
      return l;
    }
    case primText: {
      tk::Text *t = take(box->texts, box->usedTexts, [] { return new tk::Text("", {}, 0); });
      t->text = p.text;
      t->color = tk::colorFromRGBA(p.col);
      // A size of zero or below takes the theme's text size.
      t->size = p.size > 0 ? f32(p.size) : tk::themeSize("text");
      t->move({f32(p.x), f32(p.y)});
      return t;
    }
    case primImage:
    case primPixels: {
      tk::Texture *tex = nullptr;
      if (p.kind == primImage && p.res != nullptr) tex = textureOfFile(p.res);
      if (p.kind == primPixels && p.img != nullptr) {
        tex = textureOfImage(p.img);
        // Shows the image's pixels as they are at this rebuild.
        marked.push_back(tex);
      }
      // Returning before take leaves the pools untouched, so a missing image costs no object.
      if (tex == nullptr) return nullptr;
      tk::Image *i = take(box->images, box->usedImages, [] { return new tk::Image(nullptr); });
      i->texture = tex;
      i->move({f32(p.x), f32(p.y)});
      i->resize({f32(p.w), f32(p.h)});
      return i;
    }
    default:
      return nullptr;
  }
}

// The object list of a snapshot, in drawing order.
std::vector<tk::Object *> buildObjects(CanvasBox *box, const std::vector<canvasPrim> &prims,
                                       tk::Image *fest, bool festChanged) {
  // Recycle first so the previous build's objects are reused; setChildren by the caller then
  // replaces the old children.
  box->recycle();
  std::vector<tk::Object *> objs;
  objs.reserve(prims.size());
  std::vector<tk::Texture *> marked;
  for (const canvasPrim &p : prims) {
    // The persistent image is one object per canvas, outside the pools; it is moved only when its
    // position differs.
    if (p.kind == primFestPixels) {
      if (fest == nullptr) continue;
      tk::Vec at{f32(p.x), f32(p.y)};
      if (!(fest->position() == at)) fest->move(at);
      fest->resize({f32(p.w), f32(p.h)});
      objs.push_back(fest);
      continue;
    }
    if (tk::Object *o = buildPrimitive(box, p, marked)) objs.push_back(o);
  }
  // Textures are flagged after all objects exist; an image drawn twice is marked twice. The
  // persistent texture is marked only when the record asked for it.
  for (tk::Texture *t : marked) t->markChanged();
  if (fest != nullptr && festChanged) fest->texture->markChanged();
  return objs;
}

void flushTask(int64_t, int64_t) { flushDirtyCanvases(); }

// Copies the primitives and sizes under the lock and builds outside it, then stores the box in the
// record under the lock. It consumes festDirty. Any pointer or double-click handler wraps the box
// in the input catcher.
tk::Object *buildCanvas(guiWidget *w) {
  std::vector<canvasPrim> prims;
  int64_t width = 0, height = 0, id = 0;
  tk::Image *fest = nullptr;
  bool elastisch = false, festDirty = false;
  guiLocked([&] {
    GuiCanvasState *s = guiStateLocked<GuiCanvasState>(w);
    // A record without a primitive list builds an empty canvas.
    if (s->prims != nullptr) prims = *s->prims;
    width = w->width;
    height = w->height;
    id = w->id;
    fest = static_cast<tk::Image *>(s->festBild);
    elastisch = s->elastisch;
    festDirty = s->festDirty;
    s->festDirty = false;
  });
  // An elastic canvas ignores the record size and gets no clip limit.
  tk::Layout *layout = elastisch ? static_cast<tk::Layout *>(new elasticCanvasLayout(id))
                                 : new canvasLayout(f32(width), f32(height));
  auto *box = new CanvasBox(layout);
  if (!elastisch) box->setClipLimit({f32(width), f32(height)});
  box->setChildren(buildObjects(box, prims, fest, festDirty));
  bool anyHandler = guiLocked([&] {
    const GuiPointerState *p = guiStateLocked<GuiPointerState>(w);
    // The record keeps the inner box, not the catcher, which rebuildCanvas's cast to CanvasBox and
    // canvasRefresh's container test rely on.
    w->obj = box;
    return p->mouseHandler != 0 || p->moveHandler != 0 || p->dragHandler != 0 ||
           p->losHandler != 0 || p->radHandler != 0 || p->rechtsHandler != 0 ||
           w->doubleClickHandler != 0;
  });
  if (!anyHandler) return box;
  return canvasMakeCatcher(w, box);
}

TOLVO_LOAD_INIT(canvasBuilderInit) { guiRegisterBuilder(guiKindCanvas, buildCanvas); }

// Appends a primitive to a canvas record (nothing for other ids) and marks it.
void canvasAppend(int64_t id, canvasPrim &&p) {
  guiWidget *w = nullptr;
  bool canvas = guiWith<GuiCanvasState>(id, [&](guiWidget &r, GuiCanvasState &s) {
    if (s.prims == nullptr) s.prims = new std::vector<canvasPrim>();
    s.prims->push_back(std::move(p));
    w = &r;
  });
  if (canvas) canvasRefresh(w);
}

// A colour text, opaque black when it is not one.
uint32_t colorOrBlack(uintptr_t h) {
  uint32_t c;
  return parseHexColor(lookupString(h), c) ? c : 0x000000FFu;
}
}  // namespace

// Before the GUI runs or before the first build nothing is marked, since that build reads every
// primitive anyway. Example: a hundred appends within 5 ms post one flush.
void canvasRefresh(guiWidget *w) {
  int64_t id = 0;
  bool built = false;
  guiLocked([&] {
    id = w->id;
    built = dynamic_cast<tk::Container *>(w->obj) != nullptr;
  });
  if (!guiRunning() || !built) return;
  if (canvasBatch->Mark(id)) tk::postDelayed({flushTask, 0, 0}, canvasFlushInterval);
}

// Draining first means marks made during these rebuilds schedule a new flush.
void flushDirtyCanvases() {
  std::vector<int64_t> ids = canvasBatch->Drain();
  for (int64_t id : ids) rebuildCanvas(id);
}

// Copies the primitives only when the record holds a built box, then rebuilds the box's children
// outside the lock.
void rebuildCanvas(int64_t id) {
  CanvasBox *box = nullptr;
  std::vector<canvasPrim> prims;
  tk::Image *fest = nullptr;
  bool festDirty = false;
  guiWithAny<GuiCanvasState>(id, [&](guiWidget &w, GuiCanvasState &s) {
    box = dynamic_cast<CanvasBox *>(w.obj);
    if (box != nullptr && s.prims != nullptr) prims = *s.prims;
    fest = static_cast<tk::Image *>(s.festBild);
    festDirty = s.festDirty;
    s.festDirty = false;
  });
  if (box == nullptr) return;
  box->setChildren(buildObjects(box, prims, fest, festDirty));
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_leinwand(int64_t breite, int64_t höhe) {
  rtEnter();
  // A fixed canvas of the given size, with its primitive list made now.
  return guiNewWith<GuiCanvasState>(guiKindCanvas, "", [&](guiWidget &w, GuiCanvasState &s) {
    w.width = breite;
    w.height = höhe;
    s.prims = new std::vector<canvasPrim>();
  });
}

extern "C" int64_t tolvo_gui_leinwand_elastisch(void) {
  rtEnter();
  // Elastic: its size comes from layout.
  return guiNewWith<GuiCanvasState>(guiKindCanvas, "", [](guiWidget &, GuiCanvasState &s) {
    s.elastisch = true;
    s.prims = new std::vector<canvasPrim>();
  });
}

extern "C" int64_t tolvo_gui_rechteck(int64_t id, int64_t x, int64_t y, int64_t breite,
                                      int64_t höhe, uintptr_t farbeH) {
  rtEnter();
  canvasPrim p;
  p.kind = primRect;
  p.x = x, p.y = y, p.w = breite, p.h = höhe;
  p.hasCol = true;
  // An unreadable colour draws opaque black.
  p.col = colorOrBlack(farbeH);
  canvasAppend(id, std::move(p));
  return 0;
}

extern "C" int64_t tolvo_gui_rechteck_rund(int64_t id, int64_t x, int64_t y, int64_t breite,
                                           int64_t höhe, int64_t radius, uintptr_t füllH,
                                           uintptr_t randH, int64_t randDicke) {
  rtEnter();
  canvasPrim p;
  p.kind = primRoundRect;
  p.x = x, p.y = y, p.w = breite, p.h = höhe, p.radius = radius, p.stroke = randDicke;
  // An unparsed fill is transparent and an unparsed border colour draws no border.
  p.hasCol = parseHexColor(lookupString(füllH), p.col);
  p.hasStrokeCol = parseHexColor(lookupString(randH), p.strokeCol);
  canvasAppend(id, std::move(p));
  return 0;
}

extern "C" int64_t tolvo_gui_kreis(int64_t id, int64_t x, int64_t y, int64_t radius,
                                   uintptr_t farbeH) {
  rtEnter();
  canvasPrim p;
  p.kind = primCircle;
  // The radius travels in w.
  p.x = x, p.y = y, p.w = radius;
  p.hasCol = true;
  p.col = colorOrBlack(farbeH);
  canvasAppend(id, std::move(p));
  return 0;
}

extern "C" int64_t tolvo_gui_linie(int64_t id, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                   uintptr_t farbeH, int64_t dicke) {
  rtEnter();
  canvasPrim p;
  p.kind = primLine;
  // A thickness of zero or below is drawn as 1.
  p.x = x1, p.y = y1, p.x2 = x2, p.y2 = y2, p.stroke = dicke;
  p.hasCol = true;
  p.col = colorOrBlack(farbeH);
  canvasAppend(id, std::move(p));
  return 0;
}

extern "C" int64_t tolvo_gui_text_an(int64_t id, int64_t x, int64_t y, uintptr_t textH,
                                     uintptr_t farbeH, int64_t größe) {
  rtEnter();
  canvasPrim p;
  p.kind = primText;
  p.x = x, p.y = y, p.size = größe;
  p.text = std::string(lookupString(textH));
  p.hasCol = true;
  p.col = colorOrBlack(farbeH);
  canvasAppend(id, std::move(p));
  return 0;
}

extern "C" int64_t tolvo_gui_bild_an(int64_t id, uintptr_t pfadH, int64_t x, int64_t y,
                                     int64_t breite, int64_t höhe) {
  rtEnter();
  guiWidget *w = guiGet(id);
  // The kind is checked before the file is loaded, so other ids load nothing.
  if (w == nullptr || w->kind != guiKindCanvas) return 0;
  canvasPrim p;
  p.kind = primImage;
  p.x = x, p.y = y, p.w = breite, p.h = höhe;
  p.path = std::string(lookupString(pfadH));
  p.res = loadImage(p.path);
  canvasAppend(id, std::move(p));
  return 0;
}

extern "C" int64_t tolvo_gui_leinwand_bild(int64_t id, int64_t bildID, int64_t x, int64_t y,
                                           int64_t breite, int64_t höhe) {
  rtEnter();
  BildImage *img = bildGet(bildID);
  if (img == nullptr) return 0;
  canvasPrim p;
  p.kind = primPixels;
  p.x = x, p.y = y, p.w = breite, p.h = höhe;
  // Only the pointer is kept; its pixels are read and flagged at every rebuild.
  p.img = img;
  canvasAppend(id, std::move(p));
  return 0;
}

// One persistent image per canvas: the first call makes it, later calls replace its texture
// source. Each call also appends a primitive placing it.
extern "C" int64_t tolvo_gui_leinwand_bild_fest(int64_t id, int64_t bildID, int64_t x, int64_t y,
                                                int64_t breite, int64_t höhe, int64_t neu) {
  rtEnter();
  BildImage *img = bildGet(bildID);
  if (img == nullptr) return 0;
  guiWidget *w = nullptr;
  tk::Image *fest = nullptr;
  bool canvas = guiWith<GuiCanvasState>(id, [&](guiWidget &r, GuiCanvasState &s) {
    w = &r;
    fest = static_cast<tk::Image *>(s.festBild);
  });
  if (!canvas) return 0;
  // The toolkit object is made or changed outside guiMu; the record takes it afterwards.
  bool made = fest == nullptr;
  if (made) {
    fest = new tk::Image(new tk::Texture(img->pix, int(img->width), int(img->height), true));
  } else {
    fest->texture->setSource(img->pix, int(img->width), int(img->height), true);
  }
  guiLocked([&] {
    GuiCanvasState *s = guiStateLocked<GuiCanvasState>(w);
    if (made) s->festBild = fest;
    // With neu 0 on an existing image the next build does not mark its texture changed.
    if (made || neu != 0) s->festDirty = true;
    canvasPrim p;
    p.kind = primFestPixels;
    p.x = x, p.y = y, p.w = breite, p.h = höhe;
    if (s->prims == nullptr) s->prims = new std::vector<canvasPrim>();
    s->prims->push_back(std::move(p));
  });
  canvasRefresh(w);
  return 0;
}

extern "C" int64_t tolvo_gui_leeren(int64_t id) {
  rtEnter();
  guiWidget *w = nullptr;
  bool canvas = guiWith<GuiCanvasState>(id, [&](guiWidget &r, GuiCanvasState &s) {
    // Swapping with an empty vector also releases the list's capacity.
    if (s.prims != nullptr) std::vector<canvasPrim>().swap(*s.prims);
    w = &r;
  });
  if (!canvas) return 0;
  canvasRefresh(w);
  return 0;
}

extern "C" int64_t tolvo_gui_text_breite(uintptr_t textH, int64_t größe) {
  rtEnter();
  std::string_view t = lookupString(textH);
  float width = tk::textWidthAt(t, static_cast<float>(größe));
  // Adding 0.5 before truncating rounds: 12.4 gives 12, 12.5 gives 13.
  return static_cast<int64_t>(std::trunc(width + 0.5f));
}
