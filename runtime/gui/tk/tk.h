// Our retained toolkit on Dear ImGui, GLFW and OpenGL: objects with a minimum size, position
// and size, containers with layouts, text measurement, windows and the event loop.
//
// Objects are made and changed on the main thread only and live for the process (records keep
// pointers to the objects last built for them). Layout and hit-testing are plain code; drawing
// happens once per frame through ImGui's draw lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImDrawList;

namespace tk {

struct Vec {
  float x = 0, y = 0;
};
inline bool operator==(Vec a, Vec b) { return a.x == b.x && a.y == b.y; }

// Straight 8-bit RGBA.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
inline Color colorFromRGBA(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline bool operator==(Color a, Color b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// ---- Theme ----------------------------------------------------------------------------------

enum class Variant { dark, light };

enum class TextStyle { regular, bold, italic, mono };

// What the toolkit asks of a theme: colours by name, fonts by style, icons by name, sizes.
class Theme {
 public:
  virtual ~Theme() = default;
  virtual Color color(std::string_view name, Variant requested) = 0;
  virtual TextStyle font(TextStyle style) = 0;
  virtual std::string icon(std::string_view name) = 0;
  virtual float size(std::string_view name) = 0;
};

// The built-in theme of the toolkit, one per variant.
Theme *defaultTheme(Variant v);
Color defaultColor(std::string_view name, Variant v);
float defaultSize(std::string_view name);

// The theme in use; the built-in dark theme until one is set. Setting one redraws every window.
Theme *currentTheme();
void setTheme(Theme *t);
Color themeColor(std::string_view name);
float themeSize(std::string_view name);

// ---- Fonts and text measurement ---------------------------------------------------------------

// Size in logical units of one line of text at a pixel size in a style, in the same font that
// draws it. Works before any window exists and without a display.
Vec textSize(std::string_view text, float size, TextStyle style = TextStyle::regular);
// Width of one line of regular text at exactly the size (0 and below measure as they are).
float textWidthAt(std::string_view text, float size);
// Height of one line at the size.
float lineHeight(float size, TextStyle style = TextStyle::regular);

// ---- Objects --------------------------------------------------------------------------------

class Window;
struct Bitmap;
class Container;
struct MainMenu;
class Dialog;

struct DrawContext {
  ImDrawList *list = nullptr;
  Vec origin;  // absolute position of the parent's top-left corner in the window
};

class Object {
 public:
  virtual ~Object() = default;

  virtual Vec minSize() { return {}; }
  // Lays out the object's own children (containers); called after every resize.
  virtual void layout() {}
  // Draws the object at `at` (its absolute top-left corner); children are drawn by containers.
  // It runs inside the window's ImGui frame: widgets may issue ImGui items there (with ids
  // pushed per record) and queue their results with queueEvent.
  virtual void draw(DrawContext &, Vec at) { (void)at; }
  // Asks for a redraw of the window showing the object.
  virtual void refresh();

  // Hover: objects that answer true get mouseIn and mouseOut events, after the frame.
  virtual bool hoverable() { return false; }
  virtual void mouseIn() {}
  virtual void mouseMoved() {}
  virtual void mouseOut() {}

  // Objects that can take the keyboard focus (entries) answer true.
  virtual bool focusable() { return false; }
  // True once when the window showing the object (in its content or in one of its dialogs)
  // holds a focus request for it; the request is then taken.
  bool focusRequested();

  void move(Vec p) { pos_ = p; }
  void resize(Vec s);
  void show() { setHidden(false); }
  void hide() { setHidden(true); }
  bool visible() const { return !hidden_; }

  Vec position() const { return pos_; }
  Vec size() const { return size_; }
  // Position relative to the window's drawing surface.
  Vec absolutePosition() const;
  Container *parent() const { return parent_; }
  // The window whose content holds this object, or null.
  Window *window() const;

 protected:
  virtual void setHidden(bool h);

 private:
  friend class Container;
  friend class Window;
  Vec pos_, size_;
  bool hidden_ = false;
  Container *parent_ = nullptr;
  Window *rootOf_ = nullptr;  // set on the content object of a window
};

// Positions and sizes a container's children.
class Layout {
 public:
  virtual ~Layout() = default;
  virtual Vec minSize(const std::vector<Object *> &objects) = 0;
  virtual void layout(const std::vector<Object *> &objects, Vec size) = 0;
};

// Every child fills the whole area; the minimum is the largest child minimum.
Layout *stackLayout();
// Every child fills the area less a margin on each side.
Layout *paddedLayout(float margin);

// A container draws its visible children in order, later ones on top. Without a layout its
// children keep the positions and sizes they are given.
class Container : public Object {
 public:
  explicit Container(Layout *layout, std::vector<Object *> children = {});
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;

  void add(Object *child);
  // Replaces every child at once (children keep the positions they were given).
  void setChildren(std::vector<Object *> children);
  const std::vector<Object *> &children() const { return children_; }
  // Children are drawn only inside the container's own rectangle (a canvas's primitives).
  void setClipsChildren(bool on) { clips_ = on; }
  // A clipping container cuts its children also at this size when its own is larger (a fixed
  // canvas stretched by its layout cell).
  void setClipLimit(Vec most) { clipLimit_ = most; }

 private:
  Layout *layout_;
  std::vector<Object *> children_;
  bool clips_ = false;
  Vec clipLimit_{1e30f, 1e30f};
};

// A container stacking its children (the stack layout).
Container *newStack(std::vector<Object *> children);

// One line of text in the theme's foreground colour, with the theme's inner padding around.
class Label : public Object {
 public:
  explicit Label(std::string text, float size = 0, TextStyle style = TextStyle::regular);
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  void setText(std::string t);
  const std::string &text() const { return text_; }

 private:
  std::string text_;
  float size_;  // 0: the theme's text size
  TextStyle style_;
};

// A filled rectangle with rounded corners and an optional border.
class Rect : public Object {
 public:
  Rect(Color fill, float radius = 0, Color stroke = {}, float strokeWidth = 0);
  void draw(DrawContext &ctx, Vec at) override;
  Color fill, stroke;
  float radius, strokeWidth;
};

// Applies a new minimum to every ancestor: containers lay out again.
void relayout(Object *o);

// ---- Application, windows and the event loop ------------------------------------------------

// An event queued for the main thread: a plain function with two words. Handlers run as
// events after the frame, one at a time, from a loop frame that owns nothing.
struct Task {
  void (*fn)(int64_t, int64_t) = nullptr;
  int64_t a = 0, b = 0;
};

class App {
 public:
  // Initialises the windowing library; null when there is no display.
  static App *create(const char *appID);
  // Straight RGBA pixels that live for the process; every window of the application shows them.
  void setIcon(const Bitmap *img);
  const Bitmap *icon() const { return icon_; }
  // Runs the event loop until no window is open.
  void run();

 private:
  std::string id_;
  const Bitmap *icon_ = nullptr;
};

// Queues a task for the main thread from any thread and wakes the loop.
void post(Task t);
// Queues n tasks in order with one wake of the loop (a burst of timer ticks).
void postAll(const Task *t, size_t n);
// Queues a task to run after `ms` milliseconds; returns a token for cancel().
uint64_t postDelayed(Task t, int64_t ms);
void cancel(uint64_t token);
// Queues an event of the current frame (main thread).
void queueEvent(Task t);
// Runs every queued event and every task that is due (main thread, nothing held). Also used
// by tests to drive delayed tasks without a loop.
void runPending();
// Monotonic milliseconds, the clock of delayed tasks.
int64_t nowMs();

// Modifier bits of shortcuts and pointer events, as GLFW reports them.
enum : int { ModShift = 1, ModControl = 2, ModAlt = 4, ModSuper = 8 };
// The toolkit's standard editing shortcuts (Control with A, C, V, X, Y, Z).
enum class StandardShortcut { none, selectAll, copy, paste, cut, redo, undo };
// The standard shortcut that Control with the key name stands for, or none.
StandardShortcut standardShortcutFor(std::string_view key);
// The toolkit key name of a GLFW key (the X11 keysym name for named keys, single characters
// for letters, digits and punctuation), null for keys without one.
const char *keyName(int glfwKey);

class Window {
 public:
  Window(App *app, std::string title);

  void setTitle(std::string t);
  const std::string &title() const { return title_; }
  void resize(Vec s);
  Vec requestedSize() const { return requested_; }
  // The size the window opens with: the requested size grown to the content's minimum.
  Vec effectiveSize();
  void setIcon(const Bitmap *img);
  void setContent(Object *o);
  Object *content() const { return content_; }
  void setFixedSize(bool f);
  bool fixedSize() const { return fixed_; }
  void setFullScreen(bool f);
  void centerOnScreen();
  void show();
  // Closes the window; the closed callback follows after the frame.
  void close();
  bool isOpen() const { return state_ != State::closed; }
  bool isShown() const { return state_ == State::shown; }

  // Called instead of closing when the user asks to close the window.
  void setCloseIntercept(Task t) { intercept_ = t; }
  // Called once after the window has closed; replaces an earlier one.
  void setOnClosed(Task t) { onClosed_ = t; }
  // A user's request to close (the window manager's close button).
  void requestClose();

  // Size of the drawing surface in logical units.
  Vec canvasSize();
  void requestRedraw() { dirty_ = true; }

  // Native parts, used by the loop (window.cpp).
  struct Native;
  Native *native() const { return native_; }
  bool dirty() const { return dirty_; }
  void clearDirty() { dirty_ = false; }
  void finishClose();
  void layoutContent();

  // ---- Keyboard (keys.cpp) ----
  // Hooks are tasks queued after the frame: `a` is the caller's, `b` the key name (a static
  // const char *) for typed keys, key down and key up, the code point for typed characters.
  void setTypedKeyHook(Task t);
  void setTypedRuneHook(Task t);
  void setKeyDownHook(Task t);
  void setKeyUpHook(Task t);
  // The drawing surface is a desktop one: it reports key down and key up.
  bool hasKeyUpDown() const { return true; }
  // A shortcut of a key name and modifier bits (ModShift ...); the task is queued once per
  // press that matches it exactly.
  void addShortcut(std::string key, int mods, Task t);
  void addStandardShortcut(StandardShortcut s, Task t);
  // One key event (GLFW key code, action, modifier bits) or typed character as the window's
  // hooks see it. While a widget takes text input, neither reaches the window's hooks.
  void deliverKey(int key, int action, int mods, bool textInput);
  void deliverChar(unsigned int codepoint, bool textInput);
  // Keyboard focus: a request that the focusable object takes on its next frame, and the
  // removal of the focus from whatever holds it.
  void focus(Object *o);
  void unfocus();
  Object *focusRequest() const;
  // Called by a focusable object when it has taken the requested focus.
  void focusTaken(Object *o);
  bool unfocusPending() const;
  void unfocusDone();
  struct KeyState;

  // ---- Main menu and dialogs (menus.cpp, dialogs.cpp) ----
  // The menu bar above the content (null for none); replaces an earlier one.
  void setMainMenu(MainMenu *m);
  MainMenu *mainMenu() const { return mainMenu_; }
  // Modal dialogs over the content, the last one on top.
  void addDialog(Dialog *d);
  void removeDialog(Dialog *d);
  const std::vector<Dialog *> &dialogs() const { return dialogs_; }

 private:
  MainMenu *mainMenu_ = nullptr;
  std::vector<Dialog *> dialogs_;
  KeyState *keys_ = nullptr;
  KeyState &keyState();
  enum class State { created, shown, closing, closed };
  App *app_;
  std::string title_;
  Vec requested_{0, 0};
  const Bitmap *icon_ = nullptr;
  Object *content_ = nullptr;
  bool fixed_ = false, fullScreen_ = false, centred_ = false;
  State state_ = State::created;
  Task intercept_, onClosed_;
  bool dirty_ = true;
  Native *native_ = nullptr;
};

// Windows that are open (shown or created), in creation order.
const std::vector<Window *> &openWindows();
int openWindowCount();

// Work area of the primary monitor in pixels and its content scale; false without one.
bool primaryWorkArea(int &x, int &y, int &w, int &h, float &sx, float &sy);

// ---- Canvas objects -------------------------------------------------------------------------
// Drawing objects of canvases. Positions and sizes are those they are given; none of them is
// laid out, wrapped or clipped.

// A filled circle inscribed in the object's square.
class Circle : public Object {
 public:
  explicit Circle(Color fill) : fill(fill) {}
  void draw(DrawContext &ctx, Vec at) override;
  Color fill;
};

// A straight line between two points given in the parent's coordinates.
class Line : public Object {
 public:
  Line(Color color, float width, Vec from, Vec to) : color(color), width(width) {
    setPoints(from, to);
  }
  void setPoints(Vec from, Vec to);
  Vec from() const { return from_; }
  void draw(DrawContext &ctx, Vec at) override;
  Color color;
  float width;

 private:
  Vec from_, to_;
};

// One line of text with its top-left corner at the object's position, at a pixel size (0: the
// theme's text size), in the regular style.
class Text : public Object {
 public:
  Text(std::string text, Color color, float size)
      : text(std::move(text)), color(color), size(size) {}
  void draw(DrawContext &ctx, Vec at) override;
  std::string text;
  Color color;
  float size;
};

// Uploads packed RGBA pixels into the texture (made first when 0, smoothed or sampled nearest,
// clamped at the edges) and returns its name. A GL context must be current.
unsigned uploadTexture(unsigned texture, const uint8_t *rgba, int width, int height, bool smooth);

// Premultiplied RGBA to straight, each colour rounded to the nearest value; pixels of alpha 0
// and 255 keep their bytes. src and dst may be the same.
void straightenRounded(const uint8_t *src, uint8_t *dst, size_t bytes);

// RGBA pixels shown by image objects, uploaded to the GPU on first use and again after
// markChanged; sampled without smoothing. The pixels are not copied: they must stay valid.
class Texture {
 public:
  Texture(const uint8_t *pixels, int width, int height, bool premultiplied)
      : pix_(pixels), w_(width), h_(height), premul_(premultiplied) {}
  // Points the texture at other pixels; they are read at the next upload.
  void setSource(const uint8_t *pixels, int width, int height, bool premultiplied);
  // The pixels are read again before the next draw.
  void markChanged() { stale_ = true; }
  // Uploads when needed (a GL context must be current); 0 when nothing can be shown.
  unsigned glName();
  int width() const { return w_; }

 private:
  const uint8_t *pix_;
  int w_, h_;
  bool premul_;
  bool stale_ = true;
  unsigned tex_ = 0;
};

// Straight RGBA pixels (icons of buttons, tabs, menus and windows), uploaded to a texture of
// the shared GL group on first draw.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  unsigned int texture = 0;
};
// Uploads the image's pixels once (a GL context must be current).
void ensureTexture(Bitmap *img);

// A texture stretched over the object's rectangle.
class Image : public Object {
 public:
  explicit Image(Texture *t) : texture(t) {}
  void draw(DrawContext &ctx, Vec at) override;
  Texture *texture;
};

// ---- Pointer input and cursors --------------------------------------------------------------

enum class MouseButton { primary = 1, secondary = 2, tertiary = 3 };

struct PointerEvent {
  Vec pos;       // relative to the target's top-left corner
  Vec absolute;  // relative to the window's drawing surface
  Vec delta;     // drag: movement since the previous drag event; scroll: the wheel amounts
  MouseButton button = MouseButton::primary;
  int modifiers = 0;
};

enum class StandardCursor { arrow, hand, text, crosshair };

// A mouse cursor: a standard shape, or an image with a hot spot.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual StandardCursor shape() const { return StandardCursor::arrow; }
  // Straight RGBA pixels (w x h) and the hot spot of an image cursor; false for a shape.
  virtual bool image(const uint8_t *&rgba, int &w, int &h, int &hotX, int &hotY) const {
    (void)rgba, (void)w, (void)h, (void)hotX, (void)hotY;
    return false;
  }
};
// The cursor of a standard shape (one object per shape).
Cursor *standardCursor(StandardCursor s);

// An object that takes pointer input; implement what is needed. The window routes input to
// the topmost visible target under the pointer; a pressed target keeps the pointer until the
// last button is released. A primary press followed by movement is a drag (moves become
// dragged, the release dragEnd instead of tapped); a release over the target after a press
// without drag is a tap. Other moves are pointerMoved, to the pressed target while a button is
// held. Events are queued and reach the target after the frame, in input order.
class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  virtual void tapped(const PointerEvent &) {}
  virtual void tappedSecondary(const PointerEvent &) {}
  virtual void dragged(const PointerEvent &) {}
  virtual void dragEnd() {}
  virtual void scrolled(const PointerEvent &) {}
  virtual void mouseDown(const PointerEvent &) {}
  virtual void mouseUp(const PointerEvent &) {}
  virtual void pointerMoved(const PointerEvent &) {}
  // The cursor shown over the target; null for the arrow.
  virtual Cursor *cursor() { return nullptr; }
};

enum class PointerAction { move, press, release, scroll, leave };
// Raw input of a window, in its drawing surface's coordinates.
struct PointerInput {
  PointerAction action = PointerAction::move;
  Vec pos;
  MouseButton button = MouseButton::primary;
  int modifiers = 0;
  Vec scroll;
};
// Routes one raw input of a window (the window's callbacks call it; tests too).
void pointerInput(Window *w, const PointerInput &in);
// The cursor for the pointer's last position over the window (null for the arrow).
Cursor *pointerCursor(Window *w);

// ---- Layouts and containers (layouts.cpp, panes.cpp) ----------------------------------------

// Space between the objects of boxes, grids, tile grids and border layouts.
float layoutSpacing();

// Takes the free space along the direction of the box it is in; draws nothing.
class Spacer : public Object {};

// Objects one after another at their minimum size along the direction, separated by the
// spacing, stretched across it; spacers share the free space.
Layout *boxLayout(bool horizontal);
// Equal cells, `columns` to a row, filled row by row.
Layout *gridLayout(int columns);
// Top and bottom over the full width at their minimum heights, left and right between them at
// their minimum widths, every other object in the rest. Edges may be null.
Layout *borderLayout(Object *top, Object *bottom, Object *left, Object *right);
// Every object at its minimum size in the middle.
Layout *centerLayout();
// Cells of one size in rows that wrap at the container's width.
Layout *gridWrapLayout(Vec cell);

// A viewport on one object, scrolled by the wheel and by dragging its bars.
enum class ScrollDirection { both, vertical, horizontal };
class Scroll : public Container {
 public:
  Scroll(Object *content, ScrollDirection dir);
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;
  Vec offset() const { return offset_; }
  void scrollTo(Vec offset);
  Object *content() const { return children().front(); }

 private:
  ScrollDirection dir_;
  Vec offset_;
};

// Two objects side by side (horizontal) or stacked, with a divider the user can drag. The
// offset is the share of the space before the divider, 0..1.
class Split : public Container {
 public:
  Split(bool horizontal, Object *leading, Object *trailing);
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;
  double offset() const { return offset_; }
  void setOffset(double offset);

 private:
  bool horizontal_;
  double offset_ = 0.5;
};

// Tabs with a title and optional icon each over the content of the selected one. Adding the
// first tab selects it; a change of the selection queues the selection task with `b` the
// index.
class Tabs : public Container {
 public:
  Tabs();
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;
  void append(std::string title, Bitmap *icon, Object *content);
  int count() const { return static_cast<int>(titles_.size()); }
  const std::string &title(int i) const { return titles_[static_cast<size_t>(i)]; }
  Bitmap *icon(int i) const { return icons_[static_cast<size_t>(i)]; }
  // The selected tab, -1 without tabs.
  int selected() const { return selected_; }
  // Selects a tab; the selected one or an index outside the tabs does nothing.
  void select(int index);
  void setOnSelected(Task t) { onSelected_ = t; }
  float barHeight() const;

 private:
  std::vector<std::string> titles_;
  std::vector<Bitmap *> icons_;
  int selected_ = -1;
  Task onSelected_;
};

// Sections with a title each whose detail shows below it when the section is open; opening
// one closes the others.
class Accordion : public Container {
 public:
  Accordion();
  Vec minSize() override;
  void layout() override;
  void draw(DrawContext &ctx, Vec at) override;
  void append(std::string title, Object *detail);
  int count() const { return static_cast<int>(titles_.size()); }
  const std::string &title(int i) const { return titles_[static_cast<size_t>(i)]; }
  bool isOpen(int i) const { return open_[static_cast<size_t>(i)]; }
  void open(int i);
  void close(int i);
  float headerHeight() const;

 private:
  std::vector<std::string> titles_;
  std::vector<bool> open_;
};

}  // namespace tk
