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
#include <stb_image.h>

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
  std::vector<Object *> hovered;
  int extraFrames = 0;
  int openPopups = 0;  // at the end of the last frame
  int savedX = 0, savedY = 0, savedW = 0, savedH = 0;
};

namespace {
constexpr int charEvent = -2;  // key of a queued typed character; its code point in scancode
constexpr float maxWindowSide = 32767;  // X11 coordinates are signed 16-bit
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
  w->native()->keys.push_back({key, scancode, action, mods});
  w->requestRedraw();
}

// Characters go through the key queue too, so that the hooks see them in input order.
void onChar(GLFWwindow *gw, unsigned int c) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  w->native()->keys.push_back({charEvent, static_cast<int>(c), 0, 0});
  w->requestRedraw();
}

void onMouseButton(GLFWwindow *gw, int button, int action, int mods) {
  Window *w = fromGlfw(gw);
  if (w == nullptr) return;
  ImGuiContext *prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(w->native()->ctx);
  ImGui_ImplGlfw_MouseButtonCallback(gw, button, action, mods);
  ImGui::SetCurrentContext(prev);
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

// Our one copy of the font atlas on the GPU, made in the share group's own context.
void ensureFontTexture() {
  if (fontTexture != 0) return;
  ImFontAtlas *atlas = fontAtlas();
  unsigned char *pixels;
  int w, h;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  GLFWwindow *prev = glfwGetCurrentContext();
  glfwMakeContextCurrent(shareWindow);
  fontTexture = uploadTexture(0, pixels, w, h, true);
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

// Feeds the queued key events up to the first one of a key already changed in this frame.
// The window's key hooks see each event as it is fed, with the text-input state of the frame
// before.
void feedKeys(Window *w) {
  Window::Native *n = w->native();
  // Keys that move in an open menu of the bar are the menu's, as typed keys are an entry's.
  MainMenu *menu = w->mainMenu();
  bool textInput = ImGui::GetIO().WantTextInput || (menu != nullptr && menu->state.open >= 0);
  int changed[8];
  int nchanged = 0;
  while (!n->keys.empty()) {
    Window::Native::KeyEvent e = n->keys.front();
    if (e.key == charEvent) {
      n->keys.pop_front();
      ImGui_ImplGlfw_CharCallback(n->gw, static_cast<unsigned int>(e.scancode));
      w->deliverChar(static_cast<unsigned int>(e.scancode), textInput);
      continue;
    }
    bool seen = false;
    for (int i = 0; i < nchanged; i++) seen = seen || changed[i] == e.key;
    if (seen || nchanged == 8) break;
    n->keys.pop_front();
    if (e.action != GLFW_REPEAT) changed[nchanged++] = e.key;
    ImGui_ImplGlfw_KeyCallback(n->gw, e.key, e.scancode, e.action, e.mods);
    w->deliverKey(e.key, e.action, e.mods, textInput);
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
  if (pointerInside && w->content() != nullptr) {
    collectHovered(w->content(), w->content()->position(), p, now);
  }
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
  setFontTexture();
  ImGui_ImplGlfw_NewFrame();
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
  if (settling) n->extraFrames = std::max(n->extraFrames, 1);

  bool inside = glfwGetWindowAttrib(n->gw, GLFW_HOVERED) != 0;
  routeHover(w, inside, {io.MousePos.x, io.MousePos.y});
  pointerApplyCursor(w, n->gw);
}
}  // namespace

// ---- Native start ---------------------------------------------------------------------------

bool nativeReady() { return glfwInited.load(std::memory_order_acquire); }

// GLFW stays initialised once it is: the windows of a later start use it.
static bool ensureGlfw() {
  if (glfwInited.load(std::memory_order_acquire)) return true;
  lazyRequireOrExit(lazyGui, "gui");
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

void App::setIcon(const std::string &bytes) {
  icon_ = bytes;
  for (Window *w : windowList()) w->setIcon(bytes);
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
  glfwSetWindowCloseCallback(gw, onClose);
  glfwSetKeyCallback(gw, onKey);
  glfwSetCharCallback(gw, onChar);
  glfwSetMouseButtonCallback(gw, onMouseButton);
  glfwSetScrollCallback(gw, onScroll);
  glfwSetWindowFocusCallback(gw, onFocus);
  glfwSetCursorEnterCallback(gw, onEnter);
  glfwSetCursorPosCallback(gw, onCursor);
  glfwSetWindowRefreshCallback(gw, onRedraw);
  glfwSetWindowSizeCallback(gw, onSize);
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
  if (!app_->icon().empty()) setIcon(app_->icon());
}

void Window::setTitle(std::string t) {
  title_ = std::move(t);
  if (native_ != nullptr) glfwSetWindowTitle(native_->gw, title_.c_str());
}

void Window::resize(Vec s) {
  requested_ = s;
  if (native_ != nullptr && state_ == State::shown) {
    Vec e = effectiveSize();
    glfwSetWindowSize(native_->gw, static_cast<int>(e.x), static_cast<int>(e.y));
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

void Window::setIcon(const std::string &bytes) {
  iconBytes_ = bytes;
  if (native_ == nullptr || bytes.empty()) return;
  int w, h, ch;
  unsigned char *px = stbi_load_from_memory(reinterpret_cast<const unsigned char *>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &ch, 4);
  if (px == nullptr) return;
  GLFWimage img{w, h, px};
  glfwSetWindowIcon(native_->gw, 1, &img);
  stbi_image_free(px);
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
  int ww = static_cast<int>(e.x), wh = static_cast<int>(e.y);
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
    glfwSetWindowSize(gw, static_cast<int>(e.x), static_cast<int>(e.y));
    if (content_ != nullptr) {
      Vec m = content_->minSize();
      int mw = static_cast<int>(std::clamp(std::ceil(m.x), 1.0f, maxWindowSide));
      int mh = static_cast<int>(std::clamp(std::ceil(m.y), 1.0f, maxWindowSide));
      glfwSetWindowSizeLimits(gw, mw, mh, GLFW_DONT_CARE, GLFW_DONT_CARE);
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
