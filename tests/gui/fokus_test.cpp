// Keyboard focus without a display: every kind of entry takes a focus request, the request
// goes to the lowest-id live window and is taken only by an object that window shows.
// Covers gui/taste.cpp, gui/eingabe.cpp and gui/tk/keys.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;

namespace {
tk::Window *buildWindow(int64_t id) { return guiMaterializeWindow(guiGet(id), false); }

// Windows of earlier tests would be the lowest-id live ones.
void closeAllWindows() {
  std::vector<tk::Window *> open = tk::openWindows();
  for (tk::Window *w : open) w->close();
  tk::runPending();
}

tk::Object *live(int64_t id) { return gt::rec(id)->obj; }
}  // namespace

TEST(GuiFocus, EveryEntryKindTakesTheFocusOfTheWindowShowingIt) {
  closeAllWindows();
  int64_t first = tolvo_gui_fenster_öffne(text("1"), 300, 300);
  int64_t second = tolvo_gui_fenster_öffne(text("2"), 300, 300);
  std::vector<int64_t> entries = {tolvo_gui_eingabefeld(text("a")),
                                  tolvo_gui_passwortfeld(text("b")),
                                  tolvo_gui_textbereich(text("c"), 2, 2),
                                  tolvo_gui_combofeld(gt::texts({"x"})), tolvo_gui_datumsfeld()};
  uintptr_t ids = tolvo_list_create();
  for (int64_t id : entries) tolvo_list_append_ganz(ids, id);
  tolvo_gui_zeige(first, tolvo_gui_vertikal(ids));
  int64_t other = tolvo_gui_eingabefeld(text("anderswo"));
  tolvo_gui_zeige(second, other);
  tk::Window *w1 = buildWindow(first);
  tk::Window *w2 = buildWindow(second);
  ASSERT_NE(w1, nullptr);
  ASSERT_NE(w2, nullptr);

  for (int64_t id : entries) {
    tk::Object *o = live(id);
    ASSERT_NE(o, nullptr) << id;
    EXPECT_TRUE(o->focusable()) << id;
    tolvo_gui_fokussiere(id);
    EXPECT_EQ(w1->focusRequest(), o) << id;
    // Taken once, when the entry is next drawn.
    EXPECT_TRUE(o->focusRequested()) << id;
    EXPECT_FALSE(o->focusRequested()) << id;
    EXPECT_EQ(w1->focusRequest(), nullptr) << id;
  }
  // An entry of the second window: the request still goes to the first, which does not show
  // it, so nothing takes it.
  tolvo_gui_fokussiere(other);
  EXPECT_EQ(w1->focusRequest(), live(other));
  EXPECT_EQ(w2->focusRequest(), nullptr);
  EXPECT_FALSE(live(other)->focusRequested());
  EXPECT_FALSE(live(entries[0])->focusRequested());
  // Removing the focus drops the pending request.
  tolvo_gui_fokus_lösen(first);
  EXPECT_EQ(w1->focusRequest(), nullptr);
  EXPECT_TRUE(w1->unfocusPending());
  closeAllWindows();
}
