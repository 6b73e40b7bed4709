// Pointer routing: raw button, move and wheel input of a window becomes taps, drags, wheel and
// hover events of the topmost pointer target under the pointer; and the cursor shown there.
// Routing is plain code (windows without a display route too); events are queued and reach
// their targets after the frame, from a frame that owns nothing but plain data.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <map>

#include "gui/tk/dialogs.h"
#include "gui/tk/native.h"
#include "gui/tk/tk.h"

namespace tk {
namespace {
struct PointerState {
  Vec pos;
  bool inside = false;
  Object *capture = nullptr;  // the target that took the press, until all buttons are up
  int buttons = 0;            // bit (1 << button) per button held
  bool dragging = false;
  Vec lastDrag;
  Cursor *shown = nullptr;
  bool shownSet = false;
};

std::map<Window *, PointerState> *states = nullptr;

PointerState &stateOf(Window *w) {
  if (states == nullptr) states = new std::map<Window *, PointerState>();
  return (*states)[w];
}

PointerTarget *asTarget(Object *o) {
  return o != nullptr ? dynamic_cast<PointerTarget *>(o) : nullptr;
}

// The topmost visible target containing p: later children first, deeper before their parents.
Object *targetAt(Object *o, Vec at, Vec p) {
  if (o == nullptr || !o->visible()) return nullptr;
  if (auto *c = dynamic_cast<Container *>(o)) {
    const auto &kids = c->children();
    for (size_t i = kids.size(); i-- > 0;) {
      Vec cp = kids[i]->position();
      if (Object *hit = targetAt(kids[i], {at.x + cp.x, at.y + cp.y}, p)) return hit;
    }
  }
  Vec s = o->size();
  bool inside = p.x >= at.x && p.y >= at.y && p.x < at.x + s.x && p.y < at.y + s.y;
  return inside && asTarget(o) != nullptr ? o : nullptr;
}

// Dialogs are modal: while one is shown, only the content of the topmost one takes pointer
// input, none of the window's own content or of the dialogs beneath.
Object *pointerRoot(Window *w) {
  const std::vector<Dialog *> &ds = w->dialogs();
  return ds.empty() ? w->content() : ds.back()->content();
}

Object *hitTest(Window *w, Vec p) {
  Object *c = pointerRoot(w);
  return c != nullptr ? targetAt(c, c->position(), p) : nullptr;
}

bool contains(Object *o, Vec p) {
  Vec a = o->absolutePosition(), s = o->size();
  return p.x >= a.x && p.y >= a.y && p.x < a.x + s.x && p.y < a.y + s.y;
}

enum class Kind { tap, tapSecondary, drag, dragEnd, scroll, down, up, move };

struct Delivery {
  PointerTarget *target;
  Kind kind;
  PointerEvent ev;
};

void deliver(int64_t p, int64_t) {
  // Copied out first: a handler below may leave by longjmp.
  Delivery d = *reinterpret_cast<Delivery *>(p);
  delete reinterpret_cast<Delivery *>(p);
  switch (d.kind) {
    case Kind::tap:
      d.target->tapped(d.ev);
      break;
    case Kind::tapSecondary:
      d.target->tappedSecondary(d.ev);
      break;
    case Kind::drag:
      d.target->dragged(d.ev);
      break;
    case Kind::dragEnd:
      d.target->dragEnd();
      break;
    case Kind::scroll:
      d.target->scrolled(d.ev);
      break;
    case Kind::down:
      d.target->mouseDown(d.ev);
      break;
    case Kind::up:
      d.target->mouseUp(d.ev);
      break;
    case Kind::move:
      d.target->pointerMoved(d.ev);
      break;
  }
}

void send(Object *o, Kind k, const PointerInput &in, Vec delta = {}) {
  Vec a = o->absolutePosition();
  auto *d = new Delivery{asTarget(o), k, {}};
  d->ev.pos = {in.pos.x - a.x, in.pos.y - a.y};
  d->ev.absolute = in.pos;
  d->ev.delta = delta;
  d->ev.button = in.button;
  d->ev.modifiers = in.modifiers;
  queueEvent({deliver, reinterpret_cast<int64_t>(d), 0});
}

int bit(MouseButton b) { return 1 << static_cast<int>(b); }
}  // namespace

void pointerInput(Window *w, const PointerInput &in) {
  PointerState &st = stateOf(w);
  switch (in.action) {
    case PointerAction::leave:
      st.inside = false;
      break;
    case PointerAction::move: {
      Vec prev = st.pos;
      st.pos = in.pos;
      st.inside = true;
      if (st.capture != nullptr && (st.buttons & bit(MouseButton::primary)) != 0) {
        if (in.pos == prev && !st.dragging) break;
        st.dragging = true;
        Vec delta{in.pos.x - st.lastDrag.x, in.pos.y - st.lastDrag.y};
        st.lastDrag = in.pos;
        send(st.capture, Kind::drag, in, delta);
      } else if (st.capture != nullptr) {
        send(st.capture, Kind::move, in);
      } else if (Object *t = hitTest(w, in.pos)) {
        send(t, Kind::move, in);
      }
      break;
    }
    case PointerAction::press: {
      st.pos = in.pos;
      Object *t = st.capture != nullptr ? st.capture : hitTest(w, in.pos);
      if (t == nullptr) break;
      st.capture = t;
      st.buttons |= bit(in.button);
      if (in.button == MouseButton::primary) {
        st.dragging = false;
        st.lastDrag = in.pos;
      }
      send(t, Kind::down, in);
      break;
    }
    case PointerAction::release: {
      st.pos = in.pos;
      Object *t = st.capture;
      if (t == nullptr || (st.buttons & bit(in.button)) == 0) break;
      st.buttons &= ~bit(in.button);
      send(t, Kind::up, in);
      if (in.button == MouseButton::primary) {
        if (st.dragging) {
          send(t, Kind::dragEnd, in);
        } else if (contains(t, in.pos)) {
          send(t, Kind::tap, in);
        }
        st.dragging = false;
      } else if (in.button == MouseButton::secondary && contains(t, in.pos)) {
        send(t, Kind::tapSecondary, in);
      }
      if (st.buttons == 0) st.capture = nullptr;
      break;
    }
    case PointerAction::scroll:
      st.pos = in.pos;
      if (Object *t = hitTest(w, in.pos)) send(t, Kind::scroll, in, in.scroll);
      break;
  }
}

Cursor *pointerCursor(Window *w) {
  PointerState &st = stateOf(w);
  Object *o = st.capture;
  if (o == nullptr && st.inside) o = hitTest(w, st.pos);
  PointerTarget *t = asTarget(o);
  return t != nullptr ? t->cursor() : nullptr;
}

Cursor *standardCursor(StandardCursor s) {
  struct Shape : Cursor {
    explicit Shape(StandardCursor s) : s(s) {}
    StandardCursor shape() const override { return s; }
    StandardCursor s;
  };
  static Shape *shapes[] = {new Shape(StandardCursor::arrow), new Shape(StandardCursor::hand),
                            new Shape(StandardCursor::text), new Shape(StandardCursor::crosshair)};
  return shapes[static_cast<int>(s)];
}

// GLFW cursors, made once per cursor object (cursor objects live for the process).
static GLFWcursor *glfwCursorFor(Cursor *c) {
  static auto *made = new std::map<Cursor *, GLFWcursor *>();
  auto it = made->find(c);
  if (it != made->end()) return it->second;
  GLFWcursor *g = nullptr;
  const uint8_t *px;
  int w, h, hx, hy;
  if (c->image(px, w, h, hx, hy)) {
    // The X server refuses a hot spot outside the image with an error that ends the program.
    hx = std::clamp(hx, 0, w - 1);
    hy = std::clamp(hy, 0, h - 1);
    GLFWimage img{w, h, const_cast<unsigned char *>(px)};
    g = glfwCreateCursor(&img, hx, hy);
  } else {
    switch (c->shape()) {
      case StandardCursor::arrow:
        g = nullptr;
        break;
      case StandardCursor::hand:
        g = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
        break;
      case StandardCursor::text:
        g = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
        break;
      case StandardCursor::crosshair:
        g = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
        break;
    }
  }
  (*made)[c] = g;
  return g;
}

void pointerApplyCursor(Window *w, GLFWwindow *gw) {
  PointerState &st = stateOf(w);
  Cursor *c = pointerCursor(w);
  if (st.shownSet && c == st.shown) return;
  st.shown = c;
  st.shownSet = true;
  glfwSetCursor(gw, c != nullptr ? glfwCursorFor(c) : nullptr);
}

}  // namespace tk
