// Object construction: one dispatch on the record's kind to the builder that the kind's module
// registered, an empty label for kinds without one, and a hover catcher over every object whose
// record has a tooltip. A record met again while it is being built (a tab set given its own id
// as content) is not built a second time inside itself: that place gets an empty label.
#include <cstdlib>

#include "core/ausgabe.h"
#include "core/init.h"
#include "gui/gui_intern.h"
#include "tolvo/gui.h"

namespace {
GuiBuilder *builders = nullptr;             // kind -> builder, main thread
std::vector<int64_t> *buildPath = nullptr;  // ids of the records being built, outermost first

// Pending handler calls of the build; plain memory so that the run owns nothing.
fire *buildFires = nullptr;
size_t buildFireCount = 0, buildFireCap = 0;

bool onBuildPath(int64_t id) {
  for (int64_t b : *buildPath) {
    if (b == id) return true;
  }
  return false;
}

bool takeBuildFire(fire *out) {
  if (buildFireCount == 0) return false;
  *out = buildFires[0];
  for (size_t i = 1; i < buildFireCount; i++) buildFires[i - 1] = buildFires[i];
  buildFireCount--;
  return true;
}
}  // namespace

// Widget modules register their builders from load-time initialisers of the same priority,
// which may run before this one: whoever comes first makes the table.
static void guiEnsureBuilders() {
  if (builders == nullptr) builders = new GuiBuilder[guiKindCount]();
}

TOLVO_LOAD_INIT(guiBauInit) {
  guiEnsureBuilders();
  buildPath = new std::vector<int64_t>();
}

GuiBuilder guiRegisterBuilder(int64_t kind, GuiBuilder fn) {
  if (kind < 0 || kind >= guiKindCount) return nullptr;
  guiEnsureBuilders();
  GuiBuilder old = builders[kind];
  builders[kind] = fn;
  return old;
}

void guiStoreObject(guiWidget *w, tk::Object *o) {
  std::lock_guard<GuiMutex> lock(guiMu);
  w->obj = o;
}

tk::Object *buildToolkitObjectInner(guiWidget *w) {
  GuiBuilder fn = nullptr;
  if (w != nullptr && w->kind >= 0 && w->kind < guiKindCount) fn = builders[w->kind];
  // Not stored in the record: such a record stays unbuilt.
  if (fn == nullptr || onBuildPath(w->id)) return new tk::Label("");
  buildPath->push_back(w->id);
  tk::Object *o = fn(w);
  buildPath->pop_back();
  return o != nullptr ? o : new tk::Label("");
}

tk::Object *buildToolkitObject(guiWidget *w) {
  tk::Object *o = buildToolkitObjectInner(w);
  if (w == nullptr) return o;
  bool hasTip;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    hasTip = !w->tooltip.empty();
  }
  if (!hasTip) return o;
  return tk::newStack({o, guiNewHoverCatcher(w->id)});
}

void guiOutOfMemory() {
  // Dropping a handler call silently would be worse than stopping.
  static const char msg[] = "tolvo: gui: kein Speicher\n";
  writeAllFd(2, msg);
  std::abort();
}

void guiQueueBuildFire(GuiHandler fn, int64_t id) {
  if (fn == 0) return;
  if (buildFireCount == buildFireCap) {
    size_t cap = buildFireCap == 0 ? 8 : buildFireCap * 2;
    auto *grown = static_cast<fire *>(std::realloc(buildFires, cap * sizeof(fire)));
    if (grown == nullptr) guiOutOfMemory();
    buildFires = grown;
    buildFireCap = cap;
  }
  buildFires[buildFireCount++] = {fn, id};
}

void guiRunBuildFires() {
  fire f;
  while (takeBuildFire(&f)) guiCallHandler(f.fn, f.id);
}

extern "C" int64_t tolvo_gui_setze_tooltip(int64_t id, uintptr_t text) {
  rtEnter();
  std::string t = guiText(text);
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  if (w == nullptr) return 0;
  if (!t.empty()) guiHasTooltips = true;
  w->tooltip = std::move(t);
  return 0;
}
