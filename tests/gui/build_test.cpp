// Object construction by kind and tooltips.
// Covers gui/build.cpp and gui/tooltip.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "model_util.h"
#include "testutil.h"

using tt::text;

namespace {
// A stand-in builder: a stack of the children's objects, stored in the record.
tk::Object *stackOfChildren(guiWidget *w) {
  std::vector<int64_t> ids;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    ids = w->children;
  }
  std::vector<tk::Object *> objs;
  for (int64_t id : ids) {
    if (guiWidget *c = guiGet(id)) objs.push_back(buildToolkitObject(c));
  }
  tk::Object *o = tk::newStack(objs);
  guiStoreObject(w, o);
  return o;
}

// Installs the stand-in for a kind for one test and puts the earlier builder back.
struct ScopedBuilder {
  ScopedBuilder(int64_t k, GuiBuilder fn) : kind(k), old(guiRegisterBuilder(k, fn)) {}
  ~ScopedBuilder() { guiRegisterBuilder(kind, old); }
  int64_t kind;
  GuiBuilder old;
};

bool isEmptyLabel(tk::Object *o) {
  auto *l = dynamic_cast<tk::Label *>(o);
  return l != nullptr && l->text().empty();
}
}  // namespace

TEST(GuiBuild, KindsWithoutBuilderBecomeAnUnstoredEmptyLabel) {
  for (int64_t kind : {0, 10, 11, 12, 13, 19, 24, 34, 45, 99, -1}) {
    int64_t id = guiNew(kind, "x");
    guiWidget *w = guiGet(id);
    tk::Object *o = buildToolkitObject(w);
    EXPECT_TRUE(isEmptyLabel(o)) << kind;
    EXPECT_EQ(w->obj, nullptr) << kind;
  }
}

TEST(GuiBuild, BuilderOfTheKindIsUsedAndEachBuildReplacesObj) {
  ScopedBuilder sb(guiKindTabs, stackOfChildren);
  int64_t child = guiNew(guiKindTimer, "");
  int64_t id = gt::record(guiKindTabs, [&](guiWidget &w) { w.children = {child, child}; });
  guiWidget *w = guiGet(id);
  tk::Object *first = buildToolkitObject(w);
  auto *c = dynamic_cast<tk::Container *>(first);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->children().size(), 2u);
  EXPECT_TRUE(isEmptyLabel(c->children()[0]));
  EXPECT_EQ(w->obj, first);
  tk::Object *second = buildToolkitObject(w);
  EXPECT_NE(second, first);
  EXPECT_EQ(w->obj, second);
}

TEST(GuiBuild, RecordContainingItselfIsBuiltOnce) {
  ScopedBuilder sb(guiKindTabs, stackOfChildren);
  // a -> b -> a and a -> a: the inner occurrences become empty labels.
  int64_t a = guiNew(guiKindTabs, "");
  int64_t b = gt::record(guiKindTabs, [&](guiWidget &w) { w.children = {a}; });
  gt::rec(a)->children = {b, a};
  tk::Object *o = buildToolkitObject(gt::rec(a));
  auto *ca = dynamic_cast<tk::Container *>(o);
  ASSERT_NE(ca, nullptr);
  ASSERT_EQ(ca->children().size(), 2u);
  auto *cb = dynamic_cast<tk::Container *>(ca->children()[0]);
  ASSERT_NE(cb, nullptr);
  ASSERT_EQ(cb->children().size(), 1u);
  EXPECT_TRUE(isEmptyLabel(cb->children()[0]));
  EXPECT_TRUE(isEmptyLabel(ca->children()[1]));
  EXPECT_EQ(gt::rec(a)->obj, o);
  // The same record placed twice side by side is built twice (no cycle).
  int64_t leaf = gt::record(guiKindTabs, [](guiWidget &) {});
  int64_t twice = gt::record(guiKindTabs, [&](guiWidget &w) { w.children = {leaf, leaf}; });
  auto *ct = dynamic_cast<tk::Container *>(buildToolkitObject(gt::rec(twice)));
  ASSERT_NE(ct, nullptr);
  EXPECT_NE(dynamic_cast<tk::Container *>(ct->children()[0]), nullptr);
  EXPECT_NE(dynamic_cast<tk::Container *>(ct->children()[1]), nullptr);
  EXPECT_EQ(gt::rec(leaf)->obj, ct->children()[1]);
}

TEST(GuiBuild, TooltipWrapsTheObjectWithAHoverCatcherOnTop) {
  int64_t id = guiNew(guiKindLabel, "");
  EXPECT_EQ(tolvo_gui_setze_tooltip(id, text("")), 0);
  EXPECT_TRUE(isEmptyLabel(buildToolkitObject(gt::rec(id))));
  EXPECT_EQ(tolvo_gui_setze_tooltip(id, text("Hilfe")), 0);
  EXPECT_EQ(gt::rec(id)->tooltip, "Hilfe");
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    EXPECT_TRUE(guiHasTooltips);
  }
  auto *s = dynamic_cast<tk::Container *>(buildToolkitObject(gt::rec(id)));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->children().size(), 2u);
  EXPECT_TRUE(isEmptyLabel(s->children()[0]));
  EXPECT_TRUE(s->children()[1]->hoverable());
  s->resize({120, 30});
  EXPECT_EQ(s->children()[1]->size(), (tk::Vec{120, 30}));
}

TEST(GuiTooltip, ClampKeepsTheCardInside) {
  struct {
    float x, y, w, h, cw, ch, wx, wy;
  } cases[] = {
      {10, 10, 50, 20, 200, 100, 10, 10},    // fits
      {180, 10, 50, 20, 200, 100, 150, 10},  // moved left to end at the edge
      {10, 90, 50, 20, 200, 100, 10, 80},    // moved up
      {10, 10, 300, 20, 200, 100, 0, 10},    // wider than the canvas: starts at 0
      {10, 10, 50, 150, 200, 100, 10, 0},
  };
  for (auto &c : cases) {
    tk::Vec p = guiTipClamp(c.x, c.y, c.w, c.h, c.cw, c.ch);
    EXPECT_EQ(p, (tk::Vec{c.wx, c.wy})) << c.x << "," << c.y;
  }
}

TEST(GuiTooltip, ShowsAfterTheDelayBelowTheWidgetAndHidesOnLeave) {
  int64_t label = guiNew(guiKindLabel, "");
  tolvo_gui_setze_tooltip(label, text("Speichert alles"));
  int64_t win = tolvo_gui_fenster_öffne(text("Tipps"), 300, 200);
  tolvo_gui_zeige(win, label);
  tk::Window *tw = guiMaterializeWindow(gt::rec(win), true);
  tw->show();
  tw->layoutContent();
  // Content: a stack of the catcher-wrapped label and the tooltip layer on top.
  auto *top = dynamic_cast<tk::Container *>(tw->content());
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->children().size(), 2u);
  EXPECT_EQ(top->children()[1], guiEnsureTipLayer());
  auto *wrapped = dynamic_cast<tk::Container *>(top->children()[0]);
  ASSERT_NE(wrapped, nullptr);
  tk::Object *catcher = wrapped->children()[1];
  tk::Container *card = guiTipCard();
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->visible());

  // Leaving before the delay shows nothing.
  catcher->mouseIn();
  tk::runPending();
  catcher->mouseOut();
  std::this_thread::sleep_for(std::chrono::milliseconds(tooltipDelay + 100));
  tk::runPending();
  EXPECT_FALSE(card->visible());

  // Resting: shown 2 units below the widget's bottom edge, kept inside the window.
  catcher->mouseIn();
  tk::runPending();
  EXPECT_FALSE(card->visible());
  std::this_thread::sleep_for(std::chrono::milliseconds(tooltipDelay + 100));
  tk::runPending();
  EXPECT_TRUE(card->visible());
  EXPECT_EQ(guiTipLabel()->text(), "Speichert alles");
  tk::Vec m = card->minSize();
  EXPECT_EQ(card->size(), m);
  tk::Vec want = guiTipClamp(0, 200 + 2, m.x, m.y, 300, 200);
  EXPECT_EQ(card->position(), want);
  catcher->mouseOut();
  EXPECT_FALSE(card->visible());

  // A changed text is shown the next time.
  tolvo_gui_setze_tooltip(label, text("Neu"));
  guiShowTip("", 0, 0, 0, 0);
  EXPECT_FALSE(card->visible());
  catcher->mouseIn();
  std::this_thread::sleep_for(std::chrono::milliseconds(tooltipDelay + 100));
  tk::runPending();
  EXPECT_EQ(guiTipLabel()->text(), "Neu");
  catcher->mouseOut();
  tw->close();
  tk::runPending();
}
