// Window keys, shortcuts, focus and timers on logical windows (no display).
// Covers gui/taste.cpp, gui/timer.cpp and gui/tk/keys.cpp.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gui/taste.h"
#include "model_util.h"
#include "testutil.h"
#include "tolvo/tolvo.h"

namespace {
using Calls = std::vector<std::pair<int64_t, int64_t>>;

// A window record built into a logical window.
tk::Window *buildWindow(int64_t id) { return guiMaterializeWindow(guiGet(id), false); }

// Returns the window's last reported key as a std::string; it is "" while no key has been reported
// yet.
std::string lastKey(int64_t win) { return tt::str(tolvo_gui_letzte_taste(win)); }
}  // namespace

// Each GLFW code goes through two steps: tk::keyName gives the key name, and germanKeyName maps
// that to the language name. Keys with no language name, such as letters, F5 and the comma, keep
// their key name. For example, GLFW_KEY_KP_ENTER becomes "KP_Enter" and then "eingabe", the same
// name as the main Enter key.
TEST(GuiKeys, KeyNamesAndLanguageNames) {
  struct {
    int key;
    const char *name, *language;
  } cases[] = {{GLFW_KEY_PAGE_UP, "Prior", "bild_hoch"},
               {GLFW_KEY_KP_ENTER, "KP_Enter", "eingabe"},
               {GLFW_KEY_BACKSPACE, "BackSpace", "rücktaste"},
               {GLFW_KEY_A, "A", "A"},
               {GLFW_KEY_F5, "F5", "F5"},
               {GLFW_KEY_SPACE, "Space", "leer"},
               {GLFW_KEY_LEFT, "Left", "links"},
               {GLFW_KEY_COMMA, ",", ","}};
  for (auto &c : cases) {
    // ASSERT rather than EXPECT, because a wrong key name would make the language check on the
    // next line meaningless.
    ASSERT_STREQ(tk::keyName(c.key), c.name);
    EXPECT_EQ(germanKeyName(c.name), c.language);
  }
  // A single letter outside ASCII counts as printable, while a named function key does not.
  EXPECT_TRUE(printableKey("ä"));
  EXPECT_FALSE(printableKey("F5"));
}

// Modifiers may be written in German or English, in any case, with spaces around the parts, and
// the key comes back upper-cased ("z" becomes "Z"). An unknown modifier like "Hyper" still parses,
// with no modifier bits set. A trailing "+" with no key, or an empty text, gives no shortcut.
TEST(GuiKeys, ShortcutTexts) {
  auto s = parseShortcut("Strg+S");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->key, "S");
  EXPECT_EQ(s->mods, tk::ModControl);
  s = parseShortcut(" ctrl + shift + z ");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->key, "Z");
  EXPECT_EQ(s->mods, tk::ModControl | tk::ModShift);
  s = parseShortcut("Hyper+Q");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mods, 0);
  EXPECT_FALSE(parseShortcut("strg+"));
  EXPECT_FALSE(parseShortcut(""));
}

// Shortcut keys and the text functions share one case mapping and differ only on ß: a key
// takes the capital sharp s, a text keeps ß.
TEST(GuiKeys, ShortcutKeysTakeTheCapitalSharpSWhereTextsKeepIt) {
  const struct {
    const char *in, *key, *text;
  } cases[] = {{"ß", "ẞ", "ß"}, {"straße", "STRAẞE", "STRAßE"}, {"ä", "Ä", "Ä"}, {"ẞ", "ẞ", "ẞ"}};
  for (const auto &c : cases) {
    auto s = parseShortcut(std::string("Strg+") + c.in);
    ASSERT_TRUE(s) << c.in;
    EXPECT_EQ(s->mods, tk::ModControl) << c.in;
    EXPECT_EQ(s->key, c.key) << c.in;
    EXPECT_EQ(tt::str(tolvo_text_großgeschrieben(tt::text(c.in))), c.text) << c.in;
  }
}

// Nothing is reported until tk::runPending runs the posted work, which is why every check comes
// after it.
TEST(GuiKeys, TypedKeysCharactersAndHeldKeys) {
  gt::calls().clear();
  int64_t win = tolvo_gui_fenster_öffne(tt::text("K"), 100, 100);
  tolvo_gui_bei_taste(win, gt::closure(1));
  EXPECT_EQ(lastKey(win), "");
  tk::Window *w = buildWindow(win);
  // Letter a: the key is held as "A", the typed character reports "a".
  w->deliverKey(GLFW_KEY_A, GLFW_PRESS, 0, false);
  w->deliverChar('a', false);
  tk::runPending();
  EXPECT_EQ(lastKey(win), "a");
  EXPECT_EQ(tolvo_gui_taste_gedrückt(win, tt::text("A")), 1);
  EXPECT_EQ(tolvo_gui_taste_gedrückt(win, tt::text("a")), 0);
  w->deliverKey(GLFW_KEY_A, GLFW_RELEASE, 0, false);
  tk::runPending();
  EXPECT_EQ(tolvo_gui_taste_gedrückt(win, tt::text("A")), 0);
  // The press and its character together give one report, and the release gives none.
  EXPECT_EQ(gt::calls().size(), 1u);

  struct {
    int key;
    const char *want;
  } named[] = {{GLFW_KEY_ENTER, "eingabe"},
               {GLFW_KEY_KP_ENTER, "eingabe"},
               {GLFW_KEY_BACKSPACE, "rücktaste"},
               {GLFW_KEY_F5, "F5"},
               {GLFW_KEY_SPACE, "leer"}};
  // Named keys report their language name on the press, and both Enter keys give "eingabe". Space
  // also sends a character between its press and release, yet still gives only one call.
  for (auto &n : named) {
    gt::calls().clear();
    w->deliverKey(n.key, GLFW_PRESS, 0, false);
    if (n.key == GLFW_KEY_SPACE) w->deliverChar(' ', false);
    w->deliverKey(n.key, GLFW_RELEASE, 0, false);
    tk::runPending();
    EXPECT_EQ(lastKey(win), n.want);
    EXPECT_EQ(gt::calls(), (Calls{{1, win}})) << n.want;
  }
  // Control characters are never reported.
  gt::calls().clear();
  // These are DEL, tab and the C1 character NEL. None of them reaches the handler, and the last
  // key stays "leer" from the final loop case.
  w->deliverChar(0x7F, false);
  w->deliverChar(0x09, false);
  w->deliverChar(0x85, false);
  tk::runPending();
  EXPECT_TRUE(gt::calls().empty());
  EXPECT_EQ(lastKey(win), "leer");

  w->deliverKey(GLFW_KEY_LEFT, GLFW_PRESS, 0, false);
  tk::runPending();
  EXPECT_EQ(tolvo_gui_taste_gedrückt(win, tt::text("links")), 1);
  w->deliverKey(GLFW_KEY_LEFT, GLFW_RELEASE, 0, false);
  tk::runPending();
  EXPECT_EQ(tolvo_gui_taste_gedrückt(win, tt::text("links")), 0);
}

// The key handler is connected only when the window is built. If it is set afterwards, no call is
// made and the last key stays "". Held keys are still tracked, and "hoch" stays held because no
// release is delivered.
TEST(GuiKeys, HandlerSetAfterTheBuildIsNotConnected) {
  gt::calls().clear();
  int64_t win = tolvo_gui_fenster_öffne(tt::text("K"), 100, 100);
  tk::Window *w = buildWindow(win);
  tolvo_gui_bei_taste(win, gt::closure(1));
  w->deliverKey(GLFW_KEY_UP, GLFW_PRESS, 0, false);
  tk::runPending();
  EXPECT_TRUE(gt::calls().empty());
  EXPECT_EQ(lastKey(win), "");
  EXPECT_EQ(tolvo_gui_taste_gedrückt(win, tt::text("hoch")), 1);
}

// "strg+" does not parse, so closure 9 never fires. Modifiers must match exactly: Control+Z
// without Shift misses the Control+Shift+Z shortcut, and a plain S misses Strg+S.
TEST(GuiKeys, ShortcutsFireOncePerPress) {
  gt::calls().clear();
  int64_t win = tolvo_gui_fenster_öffne(tt::text("K"), 100, 100);
  tolvo_gui_taste(win, tt::text("strg+c"), gt::closure(1));
  tolvo_gui_taste(win, tt::text("strg+"), gt::closure(9));
  tolvo_gui_taste(win, tt::text("ctrl + shift + z"), gt::closure(2));
  tolvo_gui_taste(win, tt::text("Strg+S"), gt::closure(3));
  tk::Window *w = buildWindow(win);
  w->deliverKey(GLFW_KEY_C, GLFW_PRESS, tk::ModControl, false);
  w->deliverKey(GLFW_KEY_Z, GLFW_PRESS, tk::ModControl | tk::ModShift, false);
  w->deliverKey(GLFW_KEY_Z, GLFW_PRESS, tk::ModControl, false);
  w->deliverKey(GLFW_KEY_S, GLFW_PRESS, tk::ModControl, false);
  w->deliverKey(GLFW_KEY_S, GLFW_PRESS, 0, false);
  tk::runPending();
  EXPECT_EQ(gt::calls(), (Calls{{1, win}, {2, win}, {3, win}}));
}

namespace {
// The smallest object that accepts focus, so that a bare entry record can be a focus target.
struct Focusable : tk::Object {
  bool focusable() override { return true; }
};
}  // namespace

// The focus request goes to the first-opened live window, even though it was built after the
// second one. Releasing the focus clears the request and marks an unfocus as pending.
TEST(GuiKeys, FocusGoesToTheLowestLiveWindow) {
  int64_t first = tolvo_gui_fenster_öffne(tt::text("1"), 10, 10);
  int64_t second = tolvo_gui_fenster_öffne(tt::text("2"), 10, 10);
  int64_t entry = gt::record(guiKindEntry, [](guiWidget &) {});
  auto *obj = new Focusable();
  guiWidget *e = gt::rec(entry);
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    e->obj = obj;
  }
  tolvo_gui_fokussiere(entry);  // no live window: nothing
  tk::Window *w2 = buildWindow(second);
  tk::Window *w1 = buildWindow(first);
  tolvo_gui_fokussiere(entry);
  EXPECT_EQ(w1->focusRequest(), obj);
  EXPECT_EQ(w2->focusRequest(), nullptr);
  tolvo_gui_fokus_lösen(first);
  EXPECT_TRUE(w1->unfocusPending());
  EXPECT_EQ(w1->focusRequest(), nullptr);
}

// With a 16 ms interval, the ticks due during the first 60 ms are dropped, because no application
// exists yet; the test expects them not to arrive later either.
TEST(GuiTimer, TicksAreDroppedUntilTheApplicationExistsThenArriveInOrder) {
  gt::calls().clear();
  auto start = std::chrono::steady_clock::now();
  int64_t t = tolvo_gui_bei_zeit(16, gt::closure(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  tk::runPending();
  EXPECT_TRUE(gt::calls().empty());
  guiApp.store(new tk::App(), std::memory_order_release);
  std::vector<std::chrono::steady_clock::time_point> at;
  auto end = start + std::chrono::seconds(10);
  while (at.size() < 3 && std::chrono::steady_clock::now() < end) {
    size_t before = gt::calls().size();
    tk::runPending();
    for (size_t i = before; i < gt::calls().size(); i++)
      at.push_back(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(at.size(), 3u);
  EXPECT_EQ(gt::calls()[0], (std::pair<int64_t, int64_t>{1, t}));
  // Ticks come on the interval's grid: the k-th not before k intervals after the start.
  EXPECT_GE(at[2] - start, std::chrono::milliseconds(60 + 16));
  // Stopping twice is allowed. A tick already posted may still run during the first 40 ms, but
  // after that the call count must stay fixed.
  tolvo_gui_stoppe_zeit(t);
  tolvo_gui_stoppe_zeit(t);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  tk::runPending();
  size_t n = gt::calls().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  tk::runPending();
  EXPECT_EQ(gt::calls().size(), n);
}

// The negative interval gives a fast timer. Left undrained for one second, it yields exactly 100
// calls, so waiting ticks are capped at 100. The INT64_MAX one-shot contributes none of those
// calls, so its deadline did not wrap around.
TEST(GuiTimer, WaitingTicksAreCappedAndHugeIntervalsDoNotOverflow) {
  gt::calls().clear();
  guiApp.store(new tk::App(), std::memory_order_release);
  int64_t fast = tolvo_gui_bei_zeit(-5, gt::closure(1));
  int64_t never = tolvo_gui_nach_zeit(INT64_MAX, gt::closure(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  tolvo_gui_stoppe_zeit(fast);
  tk::runPending();
  EXPECT_EQ(gt::calls().size(), 100u);
  for (auto &c : gt::calls()) EXPECT_EQ(c, (std::pair<int64_t, int64_t>{1, fast}));
  tolvo_gui_stoppe_zeit(never);
  // Stopping an id that was never made returns 0, as a normal stop does.
  EXPECT_EQ(tolvo_gui_stoppe_zeit(9999), 0);
}

TEST(GuiTimer, OneShotFiresOnce) {
  gt::calls().clear();
  guiApp.store(new tk::App(), std::memory_order_release);
  // A 5 ms one-shot gives exactly one call within 100 ms, and stopping it after it has fired still
  // returns 0.
  int64_t t = tolvo_gui_nach_zeit(5, gt::closure(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tk::runPending();
  EXPECT_EQ(gt::calls(), (Calls{{3, t}}));
  EXPECT_EQ(tolvo_gui_stoppe_zeit(t), 0);
}
