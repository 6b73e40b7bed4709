// A canvas of 300 primitives on a real window: one frame as a game tick makes it (clear, draw
// every primitive again, the flush's rebuild, the window's render and buffer swap). Needs a
// display; run it under the test X server (scripts/with-test-env).
#include <benchmark/benchmark.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

#include "core/records.h"
#include "gui/leinwand.h"
#include "gui/tk/native.h"
#include "support/ratio_reporter.h"
#include "tolvo/tolvo.h"

namespace {
constexpr int count = 300;

uintptr_t t(const char *s) { return registerString(s); }

struct Scene {
  int64_t c = 0;
  tk::Window *win = nullptr;
  uintptr_t red, blue, white, label;
};

Scene *scene() {
  static Scene *s = [] {
    tk::App *app = tk::App::create(guiAppID);
    if (app == nullptr) return static_cast<Scene *>(nullptr);
    guiApp.store(app);
    auto *sc = new Scene();
    sc->red = t("#ff0000");
    sc->blue = t("#2040ff");
    sc->white = t("#ffffff");
    sc->label = t("Punkte 1234");
    sc->c = tolvo_gui_leinwand(800, 600);
    sc->win = new tk::Window(app, "Leinwand 300");
    sc->win->resize({800, 600});
    sc->win->setContent(buildToolkitObject(guiGet(sc->c)));
    sc->win->show();
    // Let the window map and draw its first frames.
    for (int i = 0; i < 20; i++) {
      glfwPollEvents();
      tk::runPending();
      tk::renderDirtyWindows();
    }
    return sc;
  }();
  return s;
}

void drawScene(Scene *s, int shift) {
  tolvo_gui_leeren(s->c);
  for (int i = 0; i < count; i++) {
    int x = (i * 37 + shift) % 780, y = (i * 53) % 580;
    switch (i % 3) {
      case 0:
        tolvo_gui_rechteck(s->c, x, y, 12, 8, s->red);
        break;
      case 1:
        tolvo_gui_kreis(s->c, x, y, 4, s->blue);
        break;
      default:
        tolvo_gui_text_an(s->c, x, y, s->label, s->white, 16);
        break;
    }
  }
}

void BM_CanvasWindowFrame(benchmark::State &st) {
  if (std::getenv("DISPLAY") == nullptr) {
    st.SkipWithError("no display: run under scripts/with-test-env");
    return;
  }
  Scene *s = scene();
  if (s == nullptr) {
    st.SkipWithError("no window system");
    return;
  }
  int shift = 0;
  int64_t idle = 0;
  for (auto _ : st) {
    drawScene(s, shift++);
    // The flush that the 16 ms timer would run, then the frame it asks for.
    flushDirtyCanvases();
    glfwPollEvents();
    tk::runPending();
    if (!tk::anyWindowDirty()) idle++;
    tk::renderDirtyWindows();
  }
  // Frames in which the rebuild did not ask for a redraw (should stay 0).
  st.counters["idle"] = static_cast<double>(idle);
}
BENCHMARK(BM_CanvasWindowFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char **argv) { return runWithRatios(argc, argv, false); }
