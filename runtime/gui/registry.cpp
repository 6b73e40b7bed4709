// The GUI registry: records by id under guiMu, text and id lists read from the program's
// lists, handler registration and the one way handlers are called.
//
// Why nothing the GUI keeps can be lost to the collector. The collector sees the main thread's
// stack, static data and its own blocks; the model, the toolkit, the timers and the sound
// module live in new/malloc memory it never scans. So they hold no record of the program, only
// what stays valid without one:
// - Texts, option lists, colours, paths and canvas texts are copied in (guiText, guiTextList);
//   image, icon and cursor files are bytes or pixels in plain memory. A view from lookupString
//   is used only inside the export that was handed the text.
// - Widgets given as lists arrive as ids (guiIdList); records name one another by id.
// - A handler is a closure address pinned before it is stored anywhere: here in guiSetHandler,
//   and by the form buttons, shortcuts and timers themselves. Pins are never released (they sit
//   in uncollectable blocks reached from a static in the program, see tolvo_gui_pin_closure),
//   and a pin that cannot be had stops the process rather than being skipped.
// Therefore the copies of handlers need no care of their own: the build-time handler queue and
// the headless pass (arrays of handler and id), the toolkit's posted and delayed tasks (close
// intercept, form buttons, shortcuts, the elastic canvas's resize call), a window's key
// target, the canvas input catcher's handler fields and the timer states (read by the main
// thread only; the timer thread sees ids, deadlines and counters).
// Everything else on our side is an id, a toolkit object or malloc state: the task queue, the
// canvas coalescer (ids) and the primitive list a rebuild copies, tooltip catchers (record id),
// the image, icon and cursor caches, the sound registry and its streams. The timer, mixer and
// device threads never allocate from the collector.
// New code: write a handler slot only through guiSetHandler or right after
// tolvo_gui_pin_closure; never keep a program handle (text, list, map, boxed value) in a
// record, task, lambda or std::function; and run the GUI tests under TOLVO_GC_STRESS, where a
// handler kept only in our memory fails at its next call.
#include <sys/mman.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstddef>

#include "core/listmap.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/invariant.h"
#include "core/records.h"
#include "gui/gui_intern.h"
#include "gui/model.h"
#include "tolvo/start.h"

GuiMutex guiMu;
std::map<int64_t, guiWidget *> *guiReg = nullptr;
int64_t guiNextID = 0;
std::string *guiTheme = nullptr;
std::map<std::string, uint32_t> *guiColorOverrides = nullptr;
std::map<std::string, const GuiResource *> *guiImageCache = nullptr;
const GuiResource *requestedAppIcon = nullptr;
bool guiHasTooltips = false;
std::atomic<tk::App *> guiApp{nullptr};

TOLVO_LOAD_INIT(guiRegistryInit) {
  guiReg = new std::map<int64_t, guiWidget *>();
  guiTheme = new std::string("dunkel");
  guiColorOverrides = new std::map<std::string, uint32_t>();
  guiImageCache = new std::map<std::string, const GuiResource *>();
}

int64_t guiNew(int64_t kind, std::string_view text) {
  return guiNewWith(kind, text, [](guiWidget &) {});
}

namespace {
constexpr size_t recordBlockSize = size_t{32} << 20;
constexpr size_t hugePageSize = size_t{2} << 20;
std::mutex recordAllocMu;  // guards the two below; records are made on any thread's call
char *recordBlock = nullptr;
size_t recordBlockUsed = recordBlockSize;
}  // namespace

void *guiRecordAlloc(size_t size) {
  size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  std::lock_guard<std::mutex> lock(recordAllocMu);
  if (recordBlockUsed + size > recordBlockSize) {
    // Aligned to a huge page so the whole block can be backed by them.
    void *p = mmap(nullptr, recordBlockSize + hugePageSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) guiOutOfMemory();
    auto at = reinterpret_cast<uintptr_t>(p);
    recordBlock = reinterpret_cast<char *>((at + hugePageSize - 1) & ~(hugePageSize - 1));
    madvise(recordBlock, recordBlockSize, MADV_HUGEPAGE);
    recordBlockUsed = 0;
#ifdef __SANITIZE_ADDRESS__
    // The records point at memory of their own (maps, vectors); the leak checker is to see it.
    __lsan_register_root_region(recordBlock, recordBlockSize);
#endif
  }
  void *r = recordBlock + recordBlockUsed;
  recordBlockUsed += size;
  return r;
}

guiWidget *guiGetLocked(int64_t id) {
  TOLVO_ASSERT(rtLockHeld(guiMu));
  auto it = guiReg->find(id);
  return it == guiReg->end() ? nullptr : it->second;
}

guiWidget *guiGet(int64_t id) {
  std::lock_guard<GuiMutex> lock(guiMu);
  return guiGetLocked(id);
}

int64_t guiReadInt(int64_t id, int64_t guiWidget::*field, int64_t none) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  return w == nullptr ? none : w->*field;
}

std::string guiText(uintptr_t h) { return std::string(lookupString(h)); }

std::vector<std::string> guiTextList(uintptr_t list) {
  std::vector<std::string> out;
  if (list == 0) return out;
  uint32_t kind = listKind(list);
  if (kind != listElemHandle && kind != listElemGanz) return out;
  const tolvoListObj *l = listObj(list);
  out.reserve(static_cast<size_t>(l->len));
  for (int64_t i = 0; i < l->len; i++) {
    // An integer slot is taken as a text handle too; only values that point at a text record
    // in the heap are read, anything else reads as the empty text.
    auto h = static_cast<uintptr_t>(l->dataPtr[i]);
    if (h != 0 && gcIsHeapPtr(reinterpret_cast<void *>(h)) &&
        (recordTag(h) == tolvoTagText || recordTag(h) == tolvoTagBytes)) {
      out.emplace_back(lookupString(h));
    } else {
      out.emplace_back();
    }
  }
  return out;
}

std::vector<int64_t> guiIdList(uintptr_t list) {
  std::vector<int64_t> out;
  if (list == 0) return out;
  uint32_t kind = listKind(list);
  if (kind != listElemHandle && kind != listElemGanz) return out;
  const tolvoListObj *l = listObj(list);
  out.reserve(static_cast<size_t>(l->len));
  for (int64_t i = 0; i < l->len; i++) out.push_back(static_cast<int64_t>(l->dataPtr[i]));
  return out;
}

guiWidget *guiSetHandler(int64_t id, int64_t closure, GuiHandler guiWidget::*slot) {
  std::lock_guard<GuiMutex> lock(guiMu);
  guiWidget *w = guiGetLocked(id);
  if (w == nullptr) return nullptr;
  // The pin is never released: every closure ever registered stays alive.
  tolvo_gui_pin_closure(closure);
  w->*slot = closure;
  return w;
}

GuiHandler guiPinHandler(int64_t closure) {
  if (closure != 0) tolvo_gui_pin_closure(closure);
  return closure;
}

void guiCallHandler(GuiHandler fn, int64_t id) {
  TOLVO_ASSERT(!rtLockHeld(guiMu));
  rtOwnsNothing();
  if (fn != 0) tolvo_invoke_env_void(fn, id);
}

void guiCallHandlerEvent(int64_t fn, int64_t id) { guiCallHandler(fn, id); }
