// What the canvas files share: the retained primitive, the redraw coalescer, the rebuild and
// the input catcher.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "gui/gui_intern.h"

struct BildImage;

enum primKind : int {
  primRect = 0,
  primCircle = 1,
  primLine = 2,
  primText = 3,
  primImage = 4,
  primPixels = 5,
  primRoundRect = 6,
  primFestPixels = 7,
};

struct canvasPrim {
  int kind = primRect;
  int64_t x = 0, y = 0, w = 0, h = 0, x2 = 0, y2 = 0;
  std::string text;
  int64_t size = 0;
  int64_t stroke = 0;
  bool hasCol = false;
  uint32_t col = 0;  // 0xRRGGBBAA, straight
  std::string path;
  const GuiResource *res = nullptr;
  BildImage *img = nullptr;
  int64_t radius = 0;
  bool hasStrokeCol = false;
  uint32_t strokeCol = 0;
};

// A canvas's state: its primitives, the persistent image and the size it was last laid out at.
struct GuiCanvasState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindCanvas; }
  std::vector<canvasPrim> *prims = nullptr;  // made by the canvas module
  void *festBild = nullptr;
  bool festDirty = false;
  bool elastisch = false;
  int64_t lastCanvasW = 0;
  int64_t lastCanvasH = 0;
};

constexpr int64_t canvasFlushInterval = 16;  // ms

// The set of canvases awaiting redraw and whether a flush is pending, under its own lock.
struct Coalescer {
  std::mutex mu;
  std::unordered_set<int64_t> dirty;
  bool scheduled = false;
  // Adds the id; true when this mark must schedule the flush.
  bool Mark(int64_t id);
  // The ids marked since the last drain (in no order); the next mark schedules again.
  std::vector<int64_t> Drain();
};
extern Coalescer *canvasBatch;

// Marks a canvas dirty when the GUI runs and the canvas is built; schedules the flush.
void canvasRefresh(guiWidget *w);
void flushDirtyCanvases();
void rebuildCanvas(int64_t id);

// Makes the input catcher around a built canvas container (maus.cpp).
tk::Object *canvasMakeCatcher(guiWidget *w, tk::Container *inner);
// The cursor of a name (cursor.cpp).
tk::Cursor *cursorByName(const std::string &name);
// Sets the cursor of a live catcher.
void canvasCatcherSetCursor(tk::Object *catcher, tk::Cursor *c);
// The clock of the double-tap test (Unix ms); replaceable by tests.
extern int64_t (*canvasNowMs)();
