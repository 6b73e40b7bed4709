// Desktop services: opening URLs and folders with the desktop's opener, the window system's
// clipboard and desktop notifications. All but showing a folder need the running GUI.
#include <GLFW/glfw3.h>
#include <libnotify/notify.h>

#include "core/init.h"
#include "core/lazy.h"
#include "core/paths.h"
#include "core/records.h"
#include "gui/gui_intern.h"
#include "gui/helper_programs.h"
#include "gui/tk/native.h"
#include "gui/tk/widgets.h"
#include "tolvo/gui.h"

namespace {
// The clipboard belongs to a window of the window system; ours is the hidden one that owns
// the shared GL objects, so it outlives every shown window.
GLFWwindow *clipboardOwner() {
  if (!guiRunning() || !tk::nativeReady()) return nullptr;
  return tk::nativeShareWindow();
}

void openWithDesktop(const std::string &url) { guiSpawnDetached("xdg-open", {url}); }
}  // namespace

TOLVO_LOAD_INIT(guiDesktopInit) { tk::setDesktopUrlOpener(openWithDesktop); }

std::string guiOpenerArgument(std::string arg) {
  // xdg-open takes no "--": a relative path that looks like an option is made explicit.
  if (!arg.empty() && arg[0] == '-') return "./" + arg;
  return arg;
}

extern "C" int64_t tolvo_gui_öffne_url(uintptr_t url) {
  rtEnter();
  std::string u = guiText(url);
  // A URL that starts like an option has no scheme: xdg-open would take it as one.
  if (!guiRunning() || u.empty() || u[0] == '-' || !tk::parseUrl(u)) return 0;
  tk::openUrl(u);
  return 0;
}

extern "C" int64_t tolvo_gui_kopiere_text(uintptr_t text) {
  rtEnter();
  if (GLFWwindow *w = clipboardOwner()) glfwSetClipboardString(w, guiText(text).c_str());
  return 0;
}

extern "C" uintptr_t tolvo_gui_hole_text(void) {
  rtEnter();
  const char *s = nullptr;
  if (GLFWwindow *w = clipboardOwner()) s = glfwGetClipboardString(w);
  return registerString(s != nullptr ? std::string_view(s) : std::string_view());
}

extern "C" int64_t tolvo_gui_benachrichtige(uintptr_t title, uintptr_t text) {
  rtEnter();
  if (!guiRunning()) return 0;
  lazyRequireOrExit(lazyGuiNotify, "gui.benachrichtige");
  static bool inited = notify_init(guiAppID);
  if (!inited) return 0;
  NotifyNotification *n =
      notify_notification_new(guiText(title).c_str(), guiText(text).c_str(), nullptr);
  if (n == nullptr) return 0;
  GError *err = nullptr;
  // Without a notification service this fails; that is no error of the program's.
  notify_notification_show(n, &err);
  if (err != nullptr) g_error_free(err);
  g_object_unref(G_OBJECT(n));
  return 0;
}

extern "C" int64_t tolvo_gui_zeige_im_ordner(uintptr_t path) {
  rtEnter();
  std::string p = guiText(path);
  if (p.empty()) return 0;
  guiSpawnDetached("xdg-open", {guiOpenerArgument(pathDir(p))});
  return 0;
}
