// A canvas of 10,000 mixed primitives: one rebuild plus one frame's drawing, against the same
// primitives drawn straight through ImGui's draw list.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "core/records.h"
#include "gui/leinwand.h"
#include "gui/tk/font.h"
#include "support/ratio_reporter.h"
#include "tolvo/tolvo.h"

namespace {
// Both benchmarks use this count and the same coordinate formulas, so they draw identical
// primitives.
constexpr int count = 10000;

uintptr_t t(const char *s) { return registerString(s); }

// Sets an 800×600 display at 60 frames a second and opens one undecorated window covering it. It
// hands that window's draw list to body, then ends the frame without rendering it. ensureContext
// must run first.
void frame(void (*body)(ImDrawList *, void *), void *arg) {
  ImGuiIO &io = ImGui::GetIO();
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##content", nullptr, ImGuiWindowFlags_NoDecoration);
  body(ImGui::GetWindowDrawList(), arg);
  ImGui::End();
  ImGui::EndFrame();
}

void ensureContext() {
  // The static flag makes every benchmark in the process share one context built on the toolkit's
  // font atlas.
  static bool made = false;
  if (made) return;
  made = true;
  ImGui::CreateContext(tk::fontAtlas());
  tk::fontAtlas()->SetTexID(reinterpret_cast<ImTextureID>(1));
}

// Positions are x = i*37 mod 780 and y = i*53 mod 580; i=25 gives x 145, y 165, and 25 % 3 = 1
// picks a circle. Out of 10,000 primitives, 3,334 are rectangles, 3,333 are circles and 3,333 are
// texts. The colour and label strings are registered once, before the loop.
int64_t makeCanvas() {
  int64_t c = tolvo_gui_leinwand(800, 600);
  uintptr_t red = t("#ff0000"), blue = t("#2040ff"), white = t("#ffffff"), label = t("Punkte 1234");
  for (int i = 0; i < count; i++) {
    int x = (i * 37) % 780, y = (i * 53) % 580;
    switch (i % 3) {
      case 0:
        tolvo_gui_rechteck(c, x, y, 12, 8, red);
        break;
      case 1:
        tolvo_gui_kreis(c, x, y, 4, blue);
        break;
      default:
        tolvo_gui_text_an(c, x, y, label, white, 16);
        break;
    }
  }
  // The toolkit object is built once, after all the primitives are in place.
  buildToolkitObject(guiGet(c));
  return c;
}

void BM_CanvasFlushAndFrame(benchmark::State &st) {
  ensureContext();
  // The static canvas is built on the first call only and then reused for every run of this
  // benchmark.
  static int64_t c = makeCanvas();
  auto *box = dynamic_cast<tk::Container *>(guiGet(c)->obj);
  for (auto _ : st) {
    rebuildCanvas(c);
    // Each iteration times both the rebuild and one frame that draws the rebuilt container.
    frame(
        [](ImDrawList *l, void *b) {
          tk::DrawContext ctx{l, {0, 0}};
          static_cast<tk::Container *>(b)->draw(ctx, {0, 0});
        },
        box);
  }
}
BENCHMARK(BM_CanvasFlushAndFrame)->Unit(benchmark::kMicrosecond);

void BM_CanvasFlushAndFrameBaseline(benchmark::State &st) {
  ensureContext();
  for (auto _ : st) {
    frame(
        [](ImDrawList *l, void *) {
          // The font is looked up once per frame, not once per text.
          tk::FontChoice fc = tk::fontFor(16, tk::TextStyle::regular);
          for (int i = 0; i < count; i++) {
            float x = float((i * 37) % 780), y = float((i * 53) % 580);
            switch (i % 3) {
              case 0:
                // The colours are the byte forms of the canvas's hex strings, and the same size-16
                // label is used.
                l->AddRectFilled(ImVec2(x, y), ImVec2(x + 12, y + 8), IM_COL32(255, 0, 0, 255));
                break;
              case 1:
                l->AddCircleFilled(ImVec2(x, y), 4, IM_COL32(32, 64, 255, 255));
                break;
              default:
                l->AddText(fc.font, 16, ImVec2(x, y), IM_COL32(255, 255, 255, 255), "Punkte 1234");
                break;
            }
          }
        },
        nullptr);
  }
}
// Registered under the canvas benchmark's name with "/baseline", next to the work it is compared
// with.
BENCHMARK(BM_CanvasFlushAndFrameBaseline)
    ->Name("BM_CanvasFlushAndFrame/baseline")
    ->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char **argv) { return runWithRatios(argc, argv, false); }
