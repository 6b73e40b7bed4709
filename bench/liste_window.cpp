// A list of 100,000 entries and a read-only table of 100,000 rows x 5 columns in a real window:
// building and showing them, and one frame while scrolling, each against the same window with
// an empty list or table (the partner "/baseline"). Only the visible rows are filled and drawn,
// so a frame should cost about the same whatever the row count. Needs a display; run it under
// the test X server (scripts/with-test-env).
#include <benchmark/benchmark.h>
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/listmap.h"
#include "core/rt.h"
#include "gui/gui_intern.h"
#include "gui/tk/rowviews.h"
#include "gui/tk/native.h"
#include "support/ratio_reporter.h"
#include "tolvo/tolvo.h"

namespace {
constexpr int64_t rowCount = 100000;

tk::App *app() {
  static tk::App *a = [] {
    tk::App *made = tk::App::create(guiAppID);
    if (made != nullptr) guiApp.store(made);
    return made;
  }();
  return a;
}

void settle() {
  glfwPollEvents();
  tk::runPending();
  tk::renderDirtyWindows();
}

tk::Window *window() {
  static tk::Window *w = [] {
    auto *win = new tk::Window(app(), "Listen 100000");
    win->resize({600, 400});
    win->setContent(new tk::Label(""));
    win->show();
    for (int i = 0; i < 20; i++) settle();
    return win;
  }();
  return w;
}

// The program's lists, made once (pinned: they are the program's, not the benchmark's cost).
uintptr_t entryList(int64_t n) {
  uintptr_t l = textBuildListOfStrings({});
  tolvo_gui_pin_closure(static_cast<int64_t>(l));
  for (int64_t i = 0; i < n; i++)
    tolvo_list_append_text(l, registerString("Eintrag " + std::to_string(i)));
  return l;
}

std::vector<uintptr_t> *rowLists() {
  static auto *rows = [] {
    auto *v = new std::vector<uintptr_t>();
    for (int64_t i = 0; i < rowCount; i++) {
      std::string n = std::to_string(i);
      uintptr_t r = textBuildListOfStrings({"Zeile " + n, "Name " + n, "Ort", n, "Ende"});
      tolvo_gui_pin_closure(static_cast<int64_t>(r));
      v->push_back(r);
    }
    return v;
  }();
  return rows;
}

uintptr_t titles() {
  static uintptr_t t = [] {
    uintptr_t l = textBuildListOfStrings({"Zeile", "Name", "Ort", "Nummer", "Ende"});
    tolvo_gui_pin_closure(static_cast<int64_t>(l));
    return l;
  }();
  return t;
}

int64_t makeList(int64_t n) {
  static uintptr_t full = entryList(rowCount), empty = entryList(0);
  return tolvo_gui_liste_anzeige(n > 0 ? full : empty);
}

int64_t makeTable(int64_t n) {
  int64_t t = tolvo_gui_tabelle_wählbar(titles());
  for (int64_t i = 0; i < n; i++)
    tolvo_gui_zeile_anhängen(t, (*rowLists())[static_cast<size_t>(i)]);
  return t;
}

// Shows a record's widget as the window's content and draws its first frame.
void show(int64_t id) {
  window()->setContent(buildToolkitObject(guiGet(id)));
  settle();
}

bool ready(benchmark::State &st) {
  if (std::getenv("DISPLAY") == nullptr) {
    st.SkipWithError("no display: run under scripts/with-test-env");
    return false;
  }
  if (app() == nullptr) {
    st.SkipWithError("no window system");
    return false;
  }
  window();
  return true;
}

void buildBench(benchmark::State &st, int64_t (*make)(int64_t), int64_t n) {
  if (!ready(st)) return;
  if (make == makeTable) rowLists();
  makeList(0);
  for (auto _ : st) show(make(n));
}

// One frame after scrolling a few rows further, drawing the rows that came into view.
void frameBench(benchmark::State &st, int64_t (*make)(int64_t), int64_t n) {
  if (!ready(st)) return;
  if (make == makeTable) rowLists();
  int64_t id = make(n);
  show(id);
  tk::Object *o = guiGet(id)->obj;
  int64_t row = 0, drawn = 0, frames = 0;
  for (auto _ : st) {
    row = (row + 7) % (n > 0 ? n : 1);
    if (auto *l = dynamic_cast<tk::List *>(o)) {
      l->scrollToRow(row);
      settle();
      drawn += l->lastDrawnRows();
    } else if (auto *t = dynamic_cast<tk::Table *>(o)) {
      t->scrollToRow(row);
      settle();
      drawn += t->lastDrawnRows();
    }
    frames++;
  }
  st.counters["rows_drawn"] =
      frames > 0 ? static_cast<double>(drawn) / static_cast<double>(frames) : 0;
}

void BM_ListBuild(benchmark::State &st) { buildBench(st, makeList, rowCount); }
void BM_ListBuildEmpty(benchmark::State &st) { buildBench(st, makeList, 0); }
void BM_TableBuild(benchmark::State &st) { buildBench(st, makeTable, rowCount); }
void BM_TableBuildEmpty(benchmark::State &st) { buildBench(st, makeTable, 0); }
void BM_ListFrame(benchmark::State &st) { frameBench(st, makeList, rowCount); }
void BM_ListFrameEmpty(benchmark::State &st) { frameBench(st, makeList, 0); }
void BM_TableFrame(benchmark::State &st) { frameBench(st, makeTable, rowCount); }
void BM_TableFrameEmpty(benchmark::State &st) { frameBench(st, makeTable, 0); }

BENCHMARK(BM_ListBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBuildEmpty)->Name("BM_ListBuild/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableBuildEmpty)->Name("BM_TableBuild/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListFrameEmpty)->Name("BM_ListFrame/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableFrameEmpty)->Name("BM_TableFrame/baseline")->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char **argv) { return runWithRatios(argc, argv, false); }
