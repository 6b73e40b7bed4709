// Pointer input on canvases: the input catcher that turns the toolkit's pointer events into
// calls of the canvas's handlers, the pointer state the handlers read, and the cursor setters.
#include "gui/maus.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/init.h"
#include "gui/cursor.h"
#include "gui/leinwand.h"
#include "tolvo/gui.h"
#include "tolvo/start.h"

// Two taps count as a double tap when the second comes at most this many milliseconds after the
// first and lies within canvasDoubleTapSlop pixels of it on each axis.
constexpr int64_t canvasDoubleTapMs = 400;
constexpr int64_t canvasDoubleTapSlop = 4;

static int64_t unixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
// The clock the double-tap test reads; it is a pointer so that another millisecond source can take
// the place of wall-clock time.
int64_t (*canvasNowMs)() = unixMs;

namespace {
// Truncates toward zero, so a pointer at 12.9 reports 12 and one at -0.7 reports 0.
int64_t trunc64(float v) { return static_cast<int64_t>(std::trunc(v)); }

// Wraps the canvas container; its handlers are those set when the canvas was built. Each
// forwarding step writes the record under guiMu and calls compiled code after releasing it;
// the catcher's frames hold nothing with a destructor while a handler runs.
class canvasTapWidget : public tk::Container, public tk::PointerTarget {
 public:
  canvasTapWidget(guiWidget *rec, tk::Container *in)
      : tk::Container(tk::stackLayout(), {in}), w(rec), inner(in) {}

  guiWidget *w;
  int64_t id = 0;
  tk::Container *inner;
  // These are copied from the record by canvasMakeCatcher, and 0 means no handler: the forwarding
  // steps skip on it or call a no-op.
  GuiHandler tapFn = 0, doubleFn = 0, rightFn = 0, moveFn = 0, dragFn = 0, endFn = 0, wheelFn = 0;
  // The last single tap, kept for the double-tap test; lastTapMs is 0 when no tap is waiting for a
  // partner.
  int64_t lastTapMs = 0, lastTapX = 0, lastTapY = 0;
  tk::Cursor *cur = nullptr;
  // A secondary-button press is tracked here by hand: rightX/rightY hold the last position seen,
  // and rightDragged stays set from the first move until the next secondary press.
  bool rightDown = false, rightDragged = false;
  int64_t rightX = 0, rightY = 0;
  bool ctrlHeld = false, shiftHeld = false;

  // Runs fn on the record's pointer state under guiMu.
  template <typename F>
  void store(F &&fn) {
    guiLocked([&] { fn(*guiStateAnyLocked<GuiPointerState>(w)); });
  }
  void storePos(int64_t x, int64_t y) {
    store([&](GuiPointerState &s) {
      s.lastMouseX = x;
      s.lastMouseY = y;
    });
  }
  void onButton(int64_t b) {
    store([&](GuiPointerState &s) { s.lastMouseBtn = b; });
  }
  // Without a handler the position is not stored either, so the readers keep the coordinates of an
  // earlier event.
  void onPos(GuiHandler fn, int64_t x, int64_t y) {
    if (fn == 0) return;
    storePos(x, y);
    guiCallHandler(fn, id);
  }
  void onDrag(int64_t x, int64_t y, int64_t dx, int64_t dy) {
    if (dragFn == 0) return;
    store([&](GuiPointerState &s) {
      s.lastMouseX = x;
      s.lastMouseY = y;
      s.lastDragDX = dx;
      s.lastDragDY = dy;
    });
    guiCallHandler(dragFn, id);
  }
  void onDragEnd() { guiCallHandler(endFn, id); }

  // The tap handler runs for every tap, the second of a pair included, before the double-tap test.
  // Example: taps at (10,10) at 1000 ms and at (12,13) at 1300 ms give 300 <= 400, 2 <= 4 and 3 <=
  // 4, so doubleFn runs and lastTapMs resets; a third tap then starts a new pair.
  void tapped(const tk::PointerEvent &e) override {
    int64_t x = trunc64(e.pos.x), y = trunc64(e.pos.y);
    onButton(1);
    onPos(tapFn, x, y);
    int64_t now = canvasNowMs();
    if (lastTapMs != 0 && now - lastTapMs <= canvasDoubleTapMs &&
        std::llabs(x - lastTapX) <= canvasDoubleTapSlop &&
        std::llabs(y - lastTapY) <= canvasDoubleTapSlop) {
      lastTapMs = 0;
      onPos(doubleFn, x, y);
    } else {
      lastTapMs = now;
      lastTapX = x;
      lastTapY = y;
    }
  }
  // A secondary press that moved has already been reported as a drag, so it is not reported as a
  // right click as well.
  void tappedSecondary(const tk::PointerEvent &e) override {
    if (rightDragged) return;
    onButton(2);
    onPos(rightFn, trunc64(e.pos.x), trunc64(e.pos.y));
  }
  void mouseDown(const tk::PointerEvent &e) override {
    // The modifiers of each press, on either button, are kept for the Ctrl and Shift queries
    // below.
    ctrlHeld = (e.modifiers & tk::ModControl) != 0;
    shiftHeld = (e.modifiers & tk::ModShift) != 0;
    if (e.button == tk::MouseButton::secondary) {
      rightDown = true;
      rightDragged = false;
      rightX = trunc64(e.pos.x);
      rightY = trunc64(e.pos.y);
      onButton(2);
    } else {
      onButton(1);
    }
  }
  void mouseUp(const tk::PointerEvent &e) override {
    // Only the release of a tracked secondary press matters here; a primary drag ends through
    // dragEnd.
    if (e.button != tk::MouseButton::secondary || !rightDown) return;
    rightDown = false;
    if (rightDragged) onDragEnd();
  }
  // While the secondary button is held, moves become drags whose deltas are taken from the last
  // position: a press at (5,5) and then a move to (8,4) give dx 3 and dy -1. A move that lands on
  // the same whole pixel is dropped, so no drag has a zero delta.
  void pointerMoved(const tk::PointerEvent &e) override {
    int64_t x = trunc64(e.pos.x), y = trunc64(e.pos.y);
    if (!rightDown) {
      onPos(moveFn, x, y);
      return;
    }
    if (x == rightX && y == rightY) return;
    rightDragged = true;
    int64_t px = rightX, py = rightY;
    rightX = x;
    rightY = y;
    onButton(2);
    onDrag(x, y, x - px, y - py);
  }
  // Primary drags take the toolkit's own delta rather than one computed here.
  void dragged(const tk::PointerEvent &e) override {
    onButton(1);
    onDrag(trunc64(e.pos.x), trunc64(e.pos.y), trunc64(e.delta.x), trunc64(e.delta.y));
  }
  void dragEnd() override { onDragEnd(); }
  // Wheel deltas are stored only when a wheel handler exists, so without one the readers keep
  // older values.
  void scrolled(const tk::PointerEvent &e) override {
    if (wheelFn == 0) return;
    store([&](GuiPointerState &s) {
      s.lastRadDX = trunc64(e.delta.x);
      s.lastRadDY = trunc64(e.delta.y);
    });
    guiCallHandler(wheelFn, id);
  }
  // The toolkit asks this for the pointer's shape over the canvas.
  tk::Cursor *cursor() override { return cur; }
};

// Any record takes the handlers and gives its pointer state, as it always has; only a canvas's
// catcher calls them and changes that state.
void canvasSetHandler(int64_t id, int64_t closure, GuiHandler GuiPointerState::*slot) {
  guiSetStateHandler(id, closure, slot);
}

// Gives 0 when the id names no record; on a record of another kind the state is made on the spot
// and its fields read as 0.
int64_t readField(int64_t id, int64_t GuiPointerState::*f) {
  return guiRead(id, int64_t{0},
                 [&](guiWidget &w) { return guiStateAnyLocked<GuiPointerState>(&w)->*f; });
}
}  // namespace

// The explicit cursor object takes precedence over the named one, and the name lookup runs between
// the two locked sections, outside guiMu.
tk::Object *canvasMakeCatcher(guiWidget *w, tk::Container *inner) {
  auto *c = new canvasTapWidget(w, inner);
  std::string name;
  tk::Cursor *obj = nullptr;
  guiLocked([&] {
    const GuiPointerState *p = guiStateAnyLocked<GuiPointerState>(w);
    const GuiCursorState *k = guiStateAnyLocked<GuiCursorState>(w);
    c->id = w->id;
    c->tapFn = p->mouseHandler;
    c->doubleFn = w->doubleClickHandler;
    c->rightFn = p->rechtsHandler;
    c->moveFn = p->moveHandler;
    c->dragFn = p->dragHandler;
    c->endFn = p->losHandler;
    c->wheelFn = p->radHandler;
    name = k->cursorName;
    obj = static_cast<tk::Cursor *>(k->cursorObj);
  });
  c->cur = obj != nullptr ? obj : cursorByName(name);
  // Recording the catcher in the cursor state lets catcherOf and the cursor setters find it by id.
  guiLocked([&] { guiStateAnyLocked<GuiCursorState>(w)->tapWidget = c; });
  return c;
}

void canvasCatcherSetCursor(tk::Object *catcher, tk::Cursor *cur) {
  // Any other object is ignored; refresh makes the toolkit pick up the new cursor.
  auto *c = dynamic_cast<canvasTapWidget *>(catcher);
  if (c == nullptr) return;
  c->cur = cur;
  c->refresh();
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" int64_t tolvo_gui_bei_maus_klick(int64_t id, int64_t closure) {
  rtEnter();
  // Any record accepts the handler, but only a canvas's catcher calls it, and only when the
  // handler was set before the catcher was made.
  canvasSetHandler(id, closure, &GuiPointerState::mouseHandler);
  return 0;
}
extern "C" int64_t tolvo_gui_bei_maus_bewegung(int64_t id, int64_t closure) {
  rtEnter();
  canvasSetHandler(id, closure, &GuiPointerState::moveHandler);
  return 0;
}
extern "C" int64_t tolvo_gui_bei_maus_ziehen(int64_t id, int64_t closure) {
  rtEnter();
  canvasSetHandler(id, closure, &GuiPointerState::dragHandler);
  return 0;
}
extern "C" int64_t tolvo_gui_bei_maus_los(int64_t id, int64_t closure) {
  rtEnter();
  canvasSetHandler(id, closure, &GuiPointerState::losHandler);
  return 0;
}
extern "C" int64_t tolvo_gui_bei_maus_rechts(int64_t id, int64_t closure) {
  rtEnter();
  canvasSetHandler(id, closure, &GuiPointerState::rechtsHandler);
  return 0;
}
extern "C" int64_t tolvo_gui_bei_maus_rad(int64_t id, int64_t closure) {
  rtEnter();
  canvasSetHandler(id, closure, &GuiPointerState::radHandler);
  return 0;
}
extern "C" int64_t tolvo_gui_bei_größe(int64_t id, int64_t closure) {
  rtEnter();
  canvasSetHandler(id, closure, &GuiPointerState::resizeHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_maus_taste(int64_t id) {
  rtEnter();
  // Holds 1 after primary input and 2 after secondary input, and 0 before any.
  return readField(id, &GuiPointerState::lastMouseBtn);
}
extern "C" int64_t tolvo_gui_maus_x(int64_t id) {
  rtEnter();
  return readField(id, &GuiPointerState::lastMouseX);
}
extern "C" int64_t tolvo_gui_maus_y(int64_t id) {
  rtEnter();
  return readField(id, &GuiPointerState::lastMouseY);
}
extern "C" int64_t tolvo_gui_zieh_dx(int64_t id) {
  rtEnter();
  return readField(id, &GuiPointerState::lastDragDX);
}
extern "C" int64_t tolvo_gui_zieh_dy(int64_t id) {
  rtEnter();
  return readField(id, &GuiPointerState::lastDragDY);
}
extern "C" int64_t tolvo_gui_rad_dx(int64_t id) {
  rtEnter();
  return readField(id, &GuiPointerState::lastRadDX);
}
extern "C" int64_t tolvo_gui_rad_dy(int64_t id) {
  rtEnter();
  return readField(id, &GuiPointerState::lastRadDY);
}

// Null when the id names no record or when no catcher has been built for it.
static canvasTapWidget *catcherOf(int64_t id) {
  return guiRead(id, static_cast<canvasTapWidget *>(nullptr), [](guiWidget &w) {
    return dynamic_cast<canvasTapWidget *>(guiStateAnyLocked<GuiCursorState>(&w)->tapWidget);
  });
}

extern "C" int64_t tolvo_gui_strg_beim_klick(int64_t id) {
  rtEnter();
  canvasTapWidget *c = catcherOf(id);
  // Reports the modifiers of the last button press on the canvas, or 0 before any press or
  // catcher.
  return c != nullptr && c->ctrlHeld ? 1 : 0;
}
extern "C" int64_t tolvo_gui_umschalt_beim_klick(int64_t id) {
  rtEnter();
  canvasTapWidget *c = catcherOf(id);
  return c != nullptr && c->shiftHeld ? 1 : 0;
}

// Prefers the live object's laid-out size; a canvas not yet laid out (size 0) or not yet built
// falls back to the record's stored width or height, and an unknown id gives 0. A laid-out width
// of 299.6 gives 299.
static int64_t canvasSide(int64_t id, bool width) {
  tk::Object *o = nullptr;
  int64_t stored = 0;
  bool found = guiWith(id, [&](guiWidget &w) {
    o = w.obj;
    stored = width ? w.width : w.height;
  });
  if (!found) return 0;
  if (o != nullptr) {
    float v = width ? o->size().x : o->size().y;
    if (v > 0) return static_cast<int64_t>(std::trunc(v));
  }
  return stored;
}

extern "C" int64_t tolvo_gui_leinwand_breite(int64_t id) {
  rtEnter();
  return canvasSide(id, true);
}
extern "C" int64_t tolvo_gui_leinwand_höhe(int64_t id) {
  rtEnter();
  return canvasSide(id, false);
}
