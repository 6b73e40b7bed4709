// Windows: one GLFW window and one ImGui context each, all in one GL share group owned by a
// hidden window, so that closing a window frees nothing the others use (the font texture is
// ours). Our GLFW callbacks switch to the window's context and forward to ImGui's backend.
// A window made without an application is logical only: it keeps its state, sizes and
// content, which is what the layout code and the tests without a display need.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <deque>

#include "core/lazy.h"
#include "gui/tk/dialogs.h"
#include "gui/tk/font.h"
#include "gui/tk/menus.h"
#include "gui/tk/native.h"
#include "gui/tk/tk.h"
#include "gui/tk/widgets.h"

namespace tk {

struct Window::Native {
  GLFWwindow *gw = nullptr;
  ImGuiContext *ctx = nullptr;
  bool backendsReady = false;
  bool deviceReady = false;
  // Key events of one poll, fed to ImGui one state change per key and frame (ImGui 1.86 has
  // no input queue: a press and release seen in one frame would be lost).
  struct KeyEvent {
    int key, scancode, action, mods;
  };
  std::deque<KeyEvent> keys;
  bool ownChars = false;  // the last press's characters are ours (keymap.cpp), not GLFW's
  // Who holds the keyboard for text input at the end of the last frame (null for none), and
  // a focus the program asked for that ImGui has not given yet: keys wait for it a few frames.
  Object *textFocus = nullptr;
  Object *focusTarget = nullptr, *focusSeen = nullptr;
  int focusWait = 0;
  std::vector<Object *> hovered;
  int extraFrames = 0;
  int openPopups = 0;  // at the end of the last frame
  int savedX = 0, savedY = 0, savedW = 0, savedH = 0;
};

namespace {
constexpr int charEvent = -2;   // key of a queued typed character; its code point in scancode
constexpr int mouseEvent = -3;  // key of a queued mouse button; the button in scancode
constexpr int focusWaitFrames = 4;
Object *frameTextFocus = nullptr;       // what noteTextFocus heard in the frame being drawn
constexpr float maxWindowSide = 32767;  // X11 coordinates are signed 16-bit

// What the native window is given: within what the GPU renders (its largest viewport) and
// the screens show (a window beyond them is never seen, and its frame buffer alone could take
// gigabytes); the content keeps its own size and the window shows what fits.
int nativeSide(float v, bool horizontal) {
  static GLint gpu[2] = {0, 0};
  if (gpu[0] <= 0 && glfwGetCurrentContext() != nullptr) glGetIntegerv(GL_MAX_VIEWPORT_DIMS, gpu);
  float limit =
      std::min(maxWindowSide, gpu[0] > 0 ? static_cast<float>(std::min(gpu[0], gpu[1])) : 16384.0f);
  int count = 0;
  GLFWmonitor **monitors = glfwGetMonitors(&count);
  int screens = 0;
  for (int i = 0; i < count; i++) {
    int x, y;
    glfwGetMonitorPos(monitors[i], &x, &y);
    if (const GLFWvidmode *m = glfwGetVideoMode(monitors[i]))
      screens = std::max(screens, horizontal ? x + m->width : y + m->height);
  }
  if (screens > 0) limit = std::min(limit, static_cast<float>(screens));
  if (std::isnan(v)) return 1;
  return static_cast<int>(std::clamp(std::ceil(v), 1.0f, limit));
}
std::atomic<bool> glfwInited{false};
bool glfwUp = false;  // GLFW and the share window are ready
GLFWwindow *shareWindow = nullptr;
unsigned int fontTexture = 0;
std::vector<Window *> *windows = nullptr;

std::vector<Window *> &windowList() {
  if (windows == nullptr) windows = new std::vector<Window *>();
  return *windows;
}

Window *fromGlfw(GLFWwindow *gw) { return static_cast<Window *>(glfwGetWindowUserPointer(gw)); }

// Makes the window's GL and ImGui contexts current.
void makeCurrent(Window::Native *n) {
  glfwMakeContextCurrent(n->gw);
  ImGui::SetCurrentContext(n->ctx);
}

void onClose(GLFWwindow *gw) {
  glfwSetWindowShouldClose(gw, GLFW_FALSE);
  if (Window *w = fromGlfw(gw)) w->requestClose();
}

void onKey(GLFWwindow *gw, int key, int scancode, int action, int mods) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  Window::Native *n = w->native();
  n->keys.push_back({key, scancode, action, mods});
  // GLFW reports the characters of a press right after it; for a key whose map changed while
  // we ran they come from the map of the press's moment instead.
  n->ownChars = false;
  if (action != GLFW_RELEASE) {
    uint32_t chars[2];
    int count = 0;
    n->ownChars = keymapTyped(gw, scancode, chars, &count);
    for (int i = 0; i < count; i++)
      n->keys.push_back({charEvent, static_cast<int>(chars[i]), 0, 0});
  }
  w->requestRedraw();
}

// Characters go through the key queue too, so that the hooks see them in input order.
void onChar(GLFWwindow *gw, unsigned int c) {
  Window *w = fromGlfw(gw);
  if (w == nullptr || w->native()->ownChars) return;
  w->native()->keys.push_back({charEvent, static_cast<int>(c), 0, 0});
  w->requestRedraw();
}

// ImGui takes a button through the key queue, in order with the keys: a click that moves the
// keyboard focus comes before the keys typed after it.
void onMouseButton(GLFWwindow *gw, int button, int action, int mods) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  w->native()->keys.push_back({mouseEvent, button, action, mods});
  double x, y;
  glfwGetCursorPos(gw, &x, &y);
  PointerInput in;
  in.action = action == GLFW_PRESS ? PointerAction::press : PointerAction::release;
  in.pos = {static_cast<float>(x), static_cast<float>(y)};
  in.button = button == GLFW_MOUSE_BUTTON_LEFT    ? MouseButton::primary
              : button == GLFW_MOUSE_BUTTON_RIGHT ? MouseButton::secondary
                                                  : MouseButton::tertiary;
  in.modifiers = mods;
  pointerInput(w, in);
  w->requestRedraw();
}

void onScroll(GLFWwindow *gw, double dx, double dy) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  ImGuiContext *prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(w->native()->ctx);
  ImGui_ImplGlfw_ScrollCallback(gw, dx, dy);
  ImGui::SetCurrentContext(prev);
  double x, y;
  glfwGetCursorPos(gw, &x, &y);
  PointerInput in;
  in.action = PointerAction::scroll;
  in.pos = {static_cast<float>(x), static_cast<float>(y)};
  in.scroll = {static_cast<float>(dx), static_cast<float>(dy)};
  pointerInput(w, in);
  w->requestRedraw();
}

void onFocus(GLFWwindow *gw, int focused) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  ImGuiContext *prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(w->native()->ctx);
  ImGui_ImplGlfw_WindowFocusCallback(gw, focused);
  ImGui::SetCurrentContext(prev);
  w->requestRedraw();
}

void onEnter(GLFWwindow *gw, int entered) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  ImGuiContext *prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(w->native()->ctx);
  ImGui_ImplGlfw_CursorEnterCallback(gw, entered);
  ImGui::SetCurrentContext(prev);
  if (entered == 0) pointerInput(w, {PointerAction::leave, {}, MouseButton::primary, 0, {}});
  w->requestRedraw();
}

void onRedraw(GLFWwindow *gw) {
  if (Window *w = fromGlfw(gw)) w->requestRedraw();
}
void onCursor(GLFWwindow *gw, double x, double y) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  PointerInput in;
  in.pos = {static_cast<float>(x), static_cast<float>(y)};
  pointerInput(w, in);
  w->requestRedraw();
}
void onSize(GLFWwindow *gw, int, int) { onRedraw(gw); }

// GLFW calls these from inside its event polling, through its own C frames: an event that cannot
// be handled for want of memory is dropped here instead of thrown through them.
template <auto F>
struct GlfwGuard;
template <typename... A, void (*F)(A...)>
struct GlfwGuard<F> {
  static void call(A... a) noexcept {
    try {
      F(a...);
    } catch (...) {
    }
  }
};

// Our one copy of the font atlas on the GPU, made in the share group's own context.
// Uploaded again into the same texture when the atlas has grown.
void ensureFontTexture() {
  static unsigned uploaded = 0;
  if (fontTexture != 0 && uploaded == fontAtlasGeneration()) return;
  ImFontAtlas *atlas = fontAtlas();
  uploaded = fontAtlasGeneration();
  unsigned char *pixels;
  int w, h;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  GLFWwindow *prev = glfwGetCurrentContext();
  glfwMakeContextCurrent(shareWindow);
  fontTexture = uploadTexture(fontTexture, pixels, w, h, true);
  glFlush();
  glfwMakeContextCurrent(prev);
}

ImFontAtlas *placeholderAtlas() {
  static ImFontAtlas *a = [] {
    auto *atlas = IM_NEW(ImFontAtlas)();
    atlas->AddFontDefault();
    atlas->Build();
    return atlas;
  }();
  return a;
}

void setFontTexture() {
  fontAtlas()->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture)));
}

// Feeds the queued input to ImGui and the window's key hooks. Each key goes where the keyboard
// is at the moment it is fed: to the entry being edited (or the open menu, or the topmost
// dialog) or else to the window's hooks. A press can move the focus (Escape or Return leave
// an entry, a click lands elsewhere, a handler focuses another widget), so one press is fed
// per frame, and its handlers run before the next one is routed; a press and the characters
// it types go together. Keys also wait while a focus the program asked for is on its way.
void feedKeys(Window *w) {
  Window::Native *n = w->native();
  Object *asked = w->focusRequest();
  if (asked == nullptr) {
    n->focusSeen = nullptr;
  } else if (asked != n->focusSeen) {
    n->focusSeen = n->focusTarget = asked;
    n->focusWait = focusWaitFrames;
  }
  if (w->unfocusPending() || n->textFocus == n->focusTarget || n->focusWait <= 0)
    n->focusTarget = nullptr;
  if (n->focusTarget != nullptr) {
    n->focusWait--;
    if (!n->keys.empty()) n->extraFrames = std::max(n->extraFrames, 1);
    return;
  }
  // The window's focus removal is applied in this frame before any item sees the keys.
  MainMenu *menu = w->mainMenu();
  bool textInput = (n->textFocus != nullptr && !w->unfocusPending()) ||
                   (menu != nullptr && menu->state.open >= 0) || !w->dialogs().empty();
  int changed[8];
  int nchanged = 0;
  bool pressed = false;
  while (!n->keys.empty()) {
    Window::Native::KeyEvent e = n->keys.front();
    if (e.key == charEvent) {
      n->keys.pop_front();
      ImGui_ImplGlfw_CharCallback(n->gw, static_cast<unsigned int>(e.scancode));
      w->deliverChar(static_cast<unsigned int>(e.scancode), textInput);
      continue;
    }
    if (e.key == mouseEvent) {
      if (e.action == GLFW_PRESS && pressed) break;
      n->keys.pop_front();
      ImGui_ImplGlfw_MouseButtonCallback(n->gw, e.scancode, e.action, e.mods);
      pressed = pressed || e.action == GLFW_PRESS;
      continue;
    }
    bool seen = false;
    for (int i = 0; i < nchanged; i++) seen = seen || changed[i] == e.key;
    if (seen || nchanged == 8) break;
    bool press = e.action != GLFW_RELEASE && !keyIsModifier(e.key);
    if (press && pressed) break;
    n->keys.pop_front();
    if (e.action != GLFW_REPEAT) changed[nchanged++] = e.key;
    ImGui_ImplGlfw_KeyCallback(n->gw, e.key, e.scancode, e.action, e.mods);
    // F10 is the menu bar's key when the window has one.
    bool menuKey =
        e.key == GLFW_KEY_F10 && menu != nullptr && !menu->menus.empty() && w->dialogs().empty();
    w->deliverKey(e.key, e.action, e.mods, textInput || menuKey);
    pressed = pressed || press;
  }
  if (!n->keys.empty()) n->extraFrames = std::max(n->extraFrames, 1);
}

void collectHovered(Object *o, Vec at, Vec p, std::vector<Object *> &out) {
  if (!o->visible()) return;
  Vec s = o->size();
  bool inside = p.x >= at.x && p.y >= at.y && p.x < at.x + s.x && p.y < at.y + s.y;
  if (o->hoverable() && inside) out.push_back(o);
  if (auto *c = dynamic_cast<Container *>(o)) {
    for (Object *child : c->children()) {
      Vec cp = child->position();
      collectHovered(child, {at.x + cp.x, at.y + cp.y}, p, out);
    }
  }
}

void hoverEvent(int64_t obj, int64_t in) {
  auto *o = reinterpret_cast<Object *>(obj);
  if (in != 0) {
    o->mouseIn();
  } else {
    o->mouseOut();
  }
}

// Queues mouse-out and mouse-in events for the objects the pointer left and entered.
void routeHover(Window *w, bool pointerInside, Vec p) {
  Window::Native *n = w->native();
  std::vector<Object *> now;
  // Under a dialog only the topmost one's content takes the pointer, and so its hover.
  Object *top = w->dialogs().empty() ? w->content() : w->dialogs().back()->content();
  if (pointerInside && top != nullptr) collectHovered(top, top->position(), p, now);
  for (Object *o : n->hovered) {
    if (std::find(now.begin(), now.end(), o) == now.end()) {
      queueEvent({hoverEvent, reinterpret_cast<int64_t>(o), 0});
    }
  }
  for (Object *o : now) {
    if (std::find(n->hovered.begin(), n->hovered.end(), o) == n->hovered.end()) {
      queueEvent({hoverEvent, reinterpret_cast<int64_t>(o), 1});
    }
  }
  n->hovered = std::move(now);
}

// Builds one frame's draw data, from the layout to ImGui's Render.
void buildFrame(Window *w) {
  Window::Native *n = w->native();
  frameTextFocus = nullptr;
  ImGuiIO &io = ImGui::GetIO();
  ensureFontTexture();
  setFontTexture();
  ImGui_ImplGlfw_NewFrame();
  // A frame built again at once may find no time passed, which ImGui refuses.
  if (io.DeltaTime <= 0) io.DeltaTime = 1e-4f;
  ImGui::NewFrame();
  if (w->unfocusPending()) {
    ImGui::SetWindowFocus(nullptr);
    w->unfocusDone();
  }

  w->layoutContent();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##content", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  if (Object *c = w->content()) {
    DrawContext ctx{ImGui::GetWindowDrawList(), {0, 0}};
    if (c->visible()) c->draw(ctx, c->position());
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  // After the content, whose window covers the whole surface: ImGui stacks windows in the
  // order they are first begun.
  if (MainMenu *m = w->mainMenu()) drawMainMenu(*m);
  drawDialogs(w);
  ImGui::Render();
  n->textFocus = frameTextFocus;
  frameTextFocus = nullptr;
}

void renderWindow(Window *w) {
  Window::Native *n = w->native();
  makeCurrent(n);
  feedKeys(w);
  ImGuiIO &io = ImGui::GetIO();
  if (!n->deviceReady) {
    // The backend makes its device objects and a font texture on its first frame; it gets a
    // tiny atlas for that, so that the shared one is not uploaded again for every window.
    io.Fonts = placeholderAtlas();
    ImGui_ImplOpenGL3_NewFrame();
    io.Fonts = fontAtlas();
    n->deviceReady = true;
  } else {
    ImGui_ImplOpenGL3_NewFrame();
  }
  // Characters that texts asked for while another frame was drawing are baked before this one.
  fontBakeAsked();
  buildFrame(w);
  // A frame whose texts asked for characters the atlas lacked would show them as "?": they
  // are baked, and the frame is built again with them before anything is shown (the input
  // it took stays taken; the second build sees no new input).
  for (int again = 0; again < 2 && fontBakeAsked(); again++) buildFrame(w);

  int fw, fh;
  glfwGetFramebufferSize(n->gw, &fw, &fh);
  glViewport(0, 0, fw, fh);
  Color bg = themeColor("background");
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(n->gw);
  // A popup opened in this frame stays hidden while ImGui measures it, and one closed in it
  // was still drawn: either shows only in a further frame, which no input may bring.
  ImGuiContext &g = *ImGui::GetCurrentContext();
  bool settling = g.OpenPopupStack.Size != n->openPopups;
  for (ImGuiWindow *iw : g.Windows) {
    if (iw->Active && (iw->HiddenFramesCanSkipItems > 0 || iw->HiddenFramesCannotSkipItems > 0))
      settling = true;
  }
  n->openPopups = g.OpenPopupStack.Size;
  // So is a frame that still showed characters the atlas did not hold: they are baked now.
  if (fontBakeAsked()) settling = true;
  if (settling) n->extraFrames = std::max(n->extraFrames, 1);

  bool inside = glfwGetWindowAttrib(n->gw, GLFW_HOVERED) != 0;
  routeHover(w, inside, {io.MousePos.x, io.MousePos.y});
  pointerApplyCursor(w, n->gw);
}
}  // namespace

void noteTextFocus(Object *o) { frameTextFocus = o; }

// ---- Native start ---------------------------------------------------------------------------

bool nativeReady() { return glfwInited.load(std::memory_order_acquire); }

// GLFW stays initialised once it is: the windows of a later start use it.
static bool ensureGlfw() {
  if (glfwInited.load(std::memory_order_acquire)) return true;
  lazyRequireOrExit(lazyGui, "gui");
  nativeEndWithDisplay();
  if (!glfwInit()) return false;
  glfwInited.store(true, std::memory_order_release);
  return true;
}

bool nativeInit() {
  if (glfwUp) return true;
  if (!ensureGlfw()) return false;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  shareWindow = glfwCreateWindow(1, 1, "", nullptr, nullptr);
  if (shareWindow == nullptr) return false;
  glfwUp = true;
  ensureFontTexture();
  return true;
}

GLFWwindow *nativeShareWindow() { return shareWindow; }

bool primaryWorkArea(int &x, int &y, int &w, int &h, float &sx, float &sy) {
  if (!ensureGlfw()) return false;
  GLFWmonitor *m = glfwGetPrimaryMonitor();
  if (m == nullptr) return false;
  glfwGetMonitorWorkarea(m, &x, &y, &w, &h);
  glfwGetMonitorContentScale(m, &sx, &sy);
  return true;
}

App *App::create(const char *appID) {
  if (!nativeInit()) return nullptr;
  auto *app = new App();
  app->id_ = appID;
  return app;
}

void App::setIcon(const Bitmap *img) {
  icon_ = img;
  for (Window *w : windowList()) w->setIcon(img);
}

const std::vector<Window *> &openWindows() { return windowList(); }
int openWindowCount() { return static_cast<int>(windowList().size()); }

bool anyWindowDirty() {
  for (Window *w : windowList()) {
    if (w->isShown() && w->native() != nullptr && (w->dirty() || w->native()->extraFrames > 0)) {
      return true;
    }
  }
  return false;
}

void renderDirtyWindows() {
  std::vector<Window *> list = windowList();
  for (Window *w : list) {
    if (!w->isShown() || w->native() == nullptr) continue;
    Window::Native *n = w->native();
    if (!w->dirty() && n->extraFrames == 0) continue;
    // ImGui settles hover and active states one frame after an input.
    if (w->dirty()) {
      n->extraFrames = 1;
    } else {
      n->extraFrames--;
    }
    w->clearDirty();
    renderWindow(w);
  }
}

void reapClosedWindows() {
  std::vector<Window *> list = windowList();
  for (Window *w : list) w->finishClose();
}

// ---- Window ---------------------------------------------------------------------------------

Window::Window(App *app, std::string title) : app_(app), title_(std::move(title)) {
  windowList().push_back(this);
  if (app_ == nullptr || !glfwUp) return;
  native_ = new Native();
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  native_->gw = glfwCreateWindow(64, 64, title_.c_str(), nullptr, shareWindow);
  if (native_->gw == nullptr) {
    delete native_;
    native_ = nullptr;
    return;
  }
  GLFWwindow *gw = native_->gw;
  glfwSetWindowUserPointer(gw, this);
  glfwSetWindowCloseCallback(gw, GlfwGuard<onClose>::call);
  glfwSetKeyCallback(gw, GlfwGuard<onKey>::call);
  glfwSetCharCallback(gw, GlfwGuard<onChar>::call);
  glfwSetMouseButtonCallback(gw, GlfwGuard<onMouseButton>::call);
  glfwSetScrollCallback(gw, GlfwGuard<onScroll>::call);
  glfwSetWindowFocusCallback(gw, GlfwGuard<onFocus>::call);
  glfwSetCursorEnterCallback(gw, GlfwGuard<onEnter>::call);
  glfwSetCursorPosCallback(gw, GlfwGuard<onCursor>::call);
  glfwSetWindowRefreshCallback(gw, GlfwGuard<onRedraw>::call);
  glfwSetWindowSizeCallback(gw, GlfwGuard<onSize>::call);
  keymapWatch(gw);
  glfwMakeContextCurrent(gw);
  glfwSwapInterval(0);

  ImGuiContext *prev = ImGui::GetCurrentContext();
  native_->ctx = ImGui::CreateContext(fontAtlas());
  ImGui::SetCurrentContext(native_->ctx);
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Cursors are ours, not ImGui's.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  io.FontDefault = fontFor(themeSize("text"), TextStyle::regular).font;
  // Our callbacks forward to the backend, so it must exist before the first event arrives.
  ImGui_ImplGlfw_InitForOpenGL(gw, false);
  ImGui_ImplOpenGL3_Init("#version 330");
  native_->backendsReady = true;
  ImGui::SetCurrentContext(prev);
  if (app_->icon() != nullptr) setIcon(app_->icon());
}

void Window::setTitle(std::string t) {
  title_ = std::move(t);
  if (native_ != nullptr) glfwSetWindowTitle(native_->gw, title_.c_str());
}

void Window::resize(Vec s) {
  requested_ = s;
  if (native_ != nullptr && state_ == State::shown) {
    Vec e = effectiveSize();
    glfwSetWindowSize(native_->gw, nativeSide(e.x, true), nativeSide(e.y, false));
  }
  requestRedraw();
}

Vec Window::effectiveSize() {
  Vec s = requested_;
  if (content_ != nullptr) {
    Vec m = content_->minSize();
    s.x = std::max(s.x, m.x);
    s.y = std::max(s.y, m.y + (mainMenu_ != nullptr ? menuBarHeight() : 0));
  }
  // A window is at least one unit in each direction and no larger than the window system can
  // address; sizes outside would also not convert to the integers GLFW takes.
  s.x = std::clamp(std::ceil(s.x), 1.0f, maxWindowSide);
  s.y = std::clamp(std::ceil(s.y), 1.0f, maxWindowSide);
  if (std::isnan(s.x)) s.x = 1;
  if (std::isnan(s.y)) s.y = 1;
  return s;
}

void Window::setIcon(const Bitmap *img) {
  icon_ = img;
  if (native_ == nullptr || img == nullptr || img->width <= 0 || img->height <= 0) return;
  GLFWimage g{img->width, img->height, const_cast<unsigned char *>(img->rgba.data())};
  glfwSetWindowIcon(native_->gw, 1, &g);
}

void Window::setContent(Object *o) {
  if (content_ != nullptr) content_->rootOf_ = nullptr;
  content_ = o;
  if (o != nullptr) o->rootOf_ = this;
  layoutContent();
  requestRedraw();
}

void Window::setFixedSize(bool f) {
  fixed_ = f;
  if (native_ != nullptr)
    glfwSetWindowAttrib(native_->gw, GLFW_RESIZABLE, f ? GLFW_FALSE : GLFW_TRUE);
}

void Window::setFullScreen(bool f) {
  if (f == fullScreen_) return;
  fullScreen_ = f;
  if (native_ == nullptr || state_ != State::shown) return;
  GLFWwindow *gw = native_->gw;
  if (f) {
    GLFWmonitor *m = glfwGetPrimaryMonitor();
    if (m == nullptr) return;
    glfwGetWindowPos(gw, &native_->savedX, &native_->savedY);
    glfwGetWindowSize(gw, &native_->savedW, &native_->savedH);
    const GLFWvidmode *mode = glfwGetVideoMode(m);
    if (mode == nullptr) return;
    glfwSetWindowMonitor(gw, m, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else {
    glfwSetWindowMonitor(gw, nullptr, native_->savedX, native_->savedY, native_->savedW,
                         native_->savedH, 0);
  }
  requestRedraw();
}

void Window::centerOnScreen() {
  centred_ = true;
  if (native_ == nullptr || state_ != State::shown) return;
  int x, y, w, h;
  float sx, sy;
  if (!primaryWorkArea(x, y, w, h, sx, sy)) return;
  // The size just asked for; the server may not have applied it yet.
  Vec e = effectiveSize();
  int ww = nativeSide(e.x, true), wh = nativeSide(e.y, false);
  if (fullScreen_) return;
  glfwSetWindowPos(native_->gw, x + (w - ww) / 2, y + (h - wh) / 2);
}

void Window::show() {
  if (state_ == State::closing || state_ == State::closed) return;
  bool first = state_ == State::created;
  state_ = State::shown;
  if (native_ != nullptr && first) {
    Vec e = effectiveSize();
    GLFWwindow *gw = native_->gw;
    glfwSetWindowSize(gw, nativeSide(e.x, true), nativeSide(e.y, false));
    if (content_ != nullptr) {
      Vec m = content_->minSize();
      glfwSetWindowSizeLimits(gw, nativeSide(m.x, true), nativeSide(m.y, false), GLFW_DONT_CARE,
                              GLFW_DONT_CARE);
    }
    glfwSetWindowAttrib(gw, GLFW_RESIZABLE, fixed_ ? GLFW_FALSE : GLFW_TRUE);
    if (centred_) centerOnScreen();
    glfwShowWindow(gw);
    if (fullScreen_) {
      fullScreen_ = false;
      setFullScreen(true);
    }
  }
  requestRedraw();
}

void Window::close() {
  if (state_ == State::closing || state_ == State::closed) return;
  state_ = State::closing;
  if (native_ == nullptr) {
    // Logical windows close at once, closed callback queued.
    finishClose();
  } else {
    glfwHideWindow(native_->gw);
    glfwPostEmptyEvent();
  }
}

void Window::requestClose() {
  if (state_ != State::shown) return;
  if (intercept_.fn != nullptr) {
    queueEvent(intercept_);
    return;
  }
  close();
}

Vec Window::canvasSize() {
  if (native_ != nullptr && state_ == State::shown) {
    int w, h;
    glfwGetWindowSize(native_->gw, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
  }
  return effectiveSize();
}

void Window::layoutContent() {
  if (content_ == nullptr) return;
  float bar = mainMenu_ != nullptr ? menuBarHeight() : 0;
  Vec s = canvasSize();
  content_->move({0, bar});
  content_->resize({s.x, std::max(0.0f, s.y - bar)});
}

void Window::finishClose() {
  if (state_ != State::closing) return;
  state_ = State::closed;
  auto &list = windowList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (native_ != nullptr) {
    Native *n = native_;
    ImGuiContext *prev = ImGui::GetCurrentContext();
    makeCurrent(n);
    if (n->backendsReady) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplGlfw_Shutdown();
    }
    ImGui::DestroyContext(n->ctx);
    ImGui::SetCurrentContext(prev == n->ctx ? nullptr : prev);
    glfwMakeContextCurrent(shareWindow);
    glfwDestroyWindow(n->gw);
    // The backend cleared the atlas's texture when it shut down; ours is still alive.
    setFontTexture();
    native_ = nullptr;
    delete n;
  }
  if (onClosed_.fn != nullptr) queueEvent(onClosed_);
}

}  // namespace tk
