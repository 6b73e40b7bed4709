// Cursors of canvases: the named ones, the built-in pipette, and cursors made from SVG or
// raster image files (28 x 28 with a light halo), cached by path and hot spot.
#include "gui/cursor.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <strings.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/lazy.h"
#include "core/records.h"
#include "gui/assets.h"
#include "gui/leinwand.h"
#include "media/bild.h"
#include "tolvo/gui.h"

// Every image cursor has this size: SVGs are rendered at it and larger raster images are cut to
// its top-left corner.
constexpr int cursorImgSize = 28;

namespace {
// An image cursor: straight RGBA pixels and the hot spot.
class customCursor : public tk::Cursor {
 public:
  customCursor(std::vector<uint8_t> px, int w, int h, int hx, int hy)
      : img(std::move(px)), w(w), h(h), hotX(hx), hotY(hy) {}
  // Hands out a pointer into img, valid as long as the cursor lives; always succeeds.
  bool image(const uint8_t *&rgba, int &ow, int &oh, int &hx, int &hy) const override {
    rgba = img.data();
    ow = w, oh = h, hx = hotX, hy = hotY;
    return true;
  }
  std::vector<uint8_t> img;
  int w, h, hotX, hotY;
};

// Guards the single creation of the pipette cursor, which all callers share.
std::once_flag cursorOnce;
tk::Cursor *cursorPipette = nullptr;
std::mutex cursorCacheMu;
// Keyed by path and hot spot; made at load time, and entries are never removed.
std::map<std::string, tk::Cursor *> *cursorImgCache = nullptr;

// Overwrites, without blending, every pixel within radius r of (cx, cy) and inside the size × size
// image. Example: r = 1 sets the centre and its four direct neighbours.
void disc(std::vector<uint8_t> &px, int size, int cx, int cy, int r, const uint8_t c[4]) {
  for (int j = -r; j <= r; j++) {
    for (int i = -r; i <= r; i++) {
      int x = cx + i, y = cy + j;
      if (i * i + j * j > r * r || x < 0 || y < 0 || x >= size || y >= size) continue;
      for (int k = 0; k < 4; k++) px[(static_cast<size_t>(y) * size + x) * 4 + k] = c[k];
    }
  }
}

void thickLine(std::vector<uint8_t> &px, int size, int x0, int y0, int x1, int y1, int r,
               const uint8_t c[4]) {
  // 41 discs at evenly spaced points from start to end, each centre rounded to the nearest pixel;
  // for the pipette's 12-pixel run they lie about 0.3 pixels apart.
  for (int k = 0; k <= 40; k++) {
    double t = k / 40.0;
    disc(px, size, static_cast<int>(x0 + t * (x1 - x0) + 0.5),
         static_cast<int>(y0 + t * (y1 - y0) + 0.5), r, c);
  }
}

// Each light shape is drawn one pixel wider than the dark one drawn over it, leaving a light rim.
// The last light dot marks the tip at (3, 20), which is also the hot spot.
tk::Cursor *makePipetteCursor() {
  std::vector<uint8_t> px(24 * 24 * 4, 0);
  const uint8_t light[4] = {245, 245, 245, 255}, dark[4] = {25, 25, 30, 255};
  thickLine(px, 24, 3, 20, 15, 8, 3, light);
  disc(px, 24, 17, 6, 5, light);
  thickLine(px, 24, 3, 20, 15, 8, 2, dark);
  disc(px, 24, 17, 6, 4, dark);
  disc(px, 24, 3, 20, 1, light);
  return new customCursor(std::move(px), 24, 24, 3, 20);
}

void warn(const std::string &line) { writeAllFd(2, line); }

// The halo and the source composited over it, premultiplied 8-bit in and out.
std::vector<uint8_t> haloizeCursor(const uint8_t *src, int sw, int sh, int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4, 0);
  int w = std::min(sw, size), h = std::min(sh, size);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // Widened to 16 bits; only pixels with 8-bit alpha of 64 or more cast a halo (64 × 257 >
      // 0x4000, 63 × 257 is not).
      uint32_t a16 = src[(static_cast<size_t>(y) * sw + x) * 4 + 3] * 0x101u;
      if (a16 <= 0x4000) continue;
      for (int j = y - 1; j <= y + 1; j++) {
        for (int i = x - 1; i <= x + 1; i++) {
          if (i < 0 || j < 0 || i >= size || j >= size) continue;
          uint8_t *d = &out[(static_cast<size_t>(j) * size + i) * 4];
          // Each such pixel makes the 3 × 3 square around it opaque near-white.
          d[0] = d[1] = d[2] = 250;
          d[3] = 255;
        }
      }
    }
  }
  const uint32_t m = 0xffff;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const uint8_t *s = &src[(static_cast<size_t>(y) * sw + x) * 4];
      uint8_t *d = &out[(static_cast<size_t>(y) * size + x) * 4];
      uint32_t sa = s[3] * 0x101u;
      uint32_t a = (m - sa) * 0x101u;
      for (int k = 0; k < 4; k++) {
        uint32_t sc = s[k] * 0x101u;
        // Source over halo, in premultiplied form: the halo keeps the share 1 − source alpha, and
        // the source is added. An opaque pixel has a = 0 and replaces the halo with its own bytes.
        // The largest product, 255 × 0xffff × 0x101, still fits in 32 bits.
        d[k] = static_cast<uint8_t>((d[k] * a / m + sc) >> 8);
      }
    }
  }
  return out;
}

bool endsWithSvg(const std::string &p) {
  // Case does not matter: "A.SVG" counts as SVG.
  return p.size() >= 4 && strcasecmp(p.c_str() + p.size() - 4, ".svg") == 0;
}

// A cursor image from a file, or null after its warning line.
tk::Cursor *rasterizeCursorImage(const std::string &path, int hotX, int hotY) {
  std::string resolved = resolveAssetPath(path);
  GuiResource res;
  int err = 0;
  const char *op = "open";
  if (!guiReadResource(resolved, res, err, &op)) {
    warn("tolvo: setze_cursor_bild: " + quoteText(path) + " nicht ladbar (" +
         systemErrorText(op, resolved, err) + ")\n");
    return nullptr;
  }
  std::vector<uint8_t> pre;
  int sw = 0, sh = 0;
  if (endsWithSvg(resolved)) {
    lazyRequireOrExit(lazyGuiSvg, "gui");
    GError *gerr = nullptr;
    RsvgHandle *svg = rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(res.bytes.data()),
                                                res.bytes.size(), &gerr);
    if (svg == nullptr) {
      std::string msg = gerr != nullptr ? gerr->message : "unbekannter Fehler";
      if (gerr != nullptr) g_error_free(gerr);
      // The parser's message ends in a newline of its own; a warning is one line.
      while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
      std::replace(msg.begin(), msg.end(), '\n', ' ');
      warn("tolvo: setze_cursor_bild: SVG " + quoteText(path) + " fehlerhaft (" + msg + ")\n");
      return nullptr;
    }
    // A fault part way still shows what was drawn.
    guiRenderSvg(svg, cursorImgSize, pre);
    g_object_unref(svg);
    sw = sh = cursorImgSize;
  } else {
    BildDecoded dec;
    std::string derr;
    if (!bildDecode(reinterpret_cast<const uint8_t *>(res.bytes.data()), res.bytes.size(), &dec,
                    &derr)) {
      warn("tolvo: setze_cursor_bild: Bild " + quoteText(path) + " fehlerhaft (" + derr + ")\n");
      return nullptr;
    }
    // A raster image keeps its own size here; haloizeCursor later cuts it to cursorImgSize.
    sw = int(dec.width), sh = int(dec.height);
    size_t n = static_cast<size_t>(sw) * sh * 4;
    pre.assign(dec.pix, dec.pix + n);
    std::free(dec.pix);
    // Decoded straight pixels are premultiplied first, so the compositing below treats both
    // formats alike.
    if (!dec.premultiplied) {
      for (size_t i = 0; i < n; i += 4) {
        for (int k = 0; k < 3; k++) pre[i + k] = bildPremul(pre[i + k], pre[i + 3]);
      }
    }
  }
  std::vector<uint8_t> out = haloizeCursor(pre.data(), sw, sh, cursorImgSize);
  // The window system takes straight alpha.
  guiStraighten(out.data(), out.size(), GuiUnpremul::truncated);
  return new customCursor(std::move(out), cursorImgSize, cursorImgSize, hotX, hotY);
}

// Example key: "a.png|3|20". The same file with another hot spot gets its own cursor. Failures are
// not cached, so each later call reads the file again and warns again.
tk::Cursor *cursorFromImage(const std::string &path, int64_t hotX, int64_t hotY) {
  char num[64];
  std::snprintf(num, sizeof num, "|%lld|%lld", static_cast<long long>(hotX),
                static_cast<long long>(hotY));
  std::string key = path + num;
  {
    std::lock_guard<std::mutex> lock(cursorCacheMu);
    auto it = cursorImgCache->find(key);
    if (it != cursorImgCache->end()) return it->second;
  }
  // Rasterised outside the cache lock, so a slow file does not block other lookups.
  tk::Cursor *c = rasterizeCursorImage(path, static_cast<int>(hotX), static_cast<int>(hotY));
  if (c == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(cursorCacheMu);
  (*cursorImgCache)[key] = c;
  return c;
}
}  // namespace

// The cache exists before any export can look it up.
TOLVO_LOAD_INIT(cursorCacheInit) { cursorImgCache = new std::map<std::string, tk::Cursor *>(); }

// Any other name, the empty one included, gives the arrow.
tk::Cursor *cursorByName(const std::string &name) {
  if (name == "hand") return tk::standardCursor(tk::StandardCursor::hand);
  if (name == "text") return tk::standardCursor(tk::StandardCursor::text);
  if (name == "kreuz") return tk::standardCursor(tk::StandardCursor::crosshair);
  if (name == "pipette") {
    std::call_once(cursorOnce, [] { cursorPipette = makePipetteCursor(); });
    return cursorPipette;
  }
  return tk::standardCursor(tk::StandardCursor::arrow);
}

extern "C" int64_t tolvo_gui_setze_cursor(int64_t id, uintptr_t nameH) {
  rtEnter();
  std::string name(lookupString(nameH));
  tk::Object *catcher = nullptr;
  // Any record takes a cursor; only a canvas's catcher shows it.
  bool found = guiWithAny<GuiCursorState>(id, [&](guiWidget &, GuiCursorState &s) {
    // Any image cursor set before is dropped, so the record now holds only the name.
    s.cursorName = name;
    s.cursorObj = nullptr;
    catcher = s.tapWidget;
  });
  if (!found) return 0;
  if (catcher != nullptr) canvasCatcherSetCursor(catcher, cursorByName(name));
  return 0;
}

extern "C" int64_t tolvo_gui_setze_cursor_bild(int64_t id, uintptr_t pathH, int64_t hotX,
                                               int64_t hotY) {
  rtEnter();
  // An unknown id returns before any file is read.
  if (guiGet(id) == nullptr) return 0;
  tk::Cursor *c = cursorFromImage(std::string(lookupString(pathH)), hotX, hotY);
  // When the image cannot be loaded, the cursor set before stays.
  if (c == nullptr) return 0;
  tk::Object *catcher = nullptr;
  guiWithAny<GuiCursorState>(id, [&](guiWidget &, GuiCursorState &s) {
    s.cursorObj = c;
    catcher = s.tapWidget;
  });
  if (catcher != nullptr) canvasCatcherSetCursor(catcher, c);
  return 0;
}
