// The registry: ids, misuse of ids, lists of texts and ids, handler registration, asset paths,
// the image cache and the icon table.
// Covers gui/registry.cpp and gui/icons.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/listmap.h"
#include "core/invariant.h"
#include "gui/assets.h"
#include "gui/fenster.h"
#include "model_util.h"
#include "testing/hooks.h"
#include "testutil.h"

using tt::text;

// Each new record takes the next id whatever its kind, so a window, a button and a timer made in a
// row get w, w+1 and w+2; the window record also keeps its title, width and height.
TEST(GuiModel, IdsAreConsecutiveAcrossKinds) {
  int64_t w = tolvo_gui_fenster_öffne(text("Fenster"), 100, 50);
  int64_t b = guiNew(guiKindButton, "Knopf");
  int64_t t = guiNew(guiKindTimer, "");
  EXPECT_GT(w, 0);
  EXPECT_EQ(b, w + 1);
  EXPECT_EQ(t, b + 1);
  guiWidget *r = guiGet(w);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, guiKindWindow);
  EXPECT_EQ(r->text, "Fenster");
  EXPECT_EQ(r->width, 100);
  EXPECT_EQ(r->height, 50);
  EXPECT_EQ(guiGet(b)->text, "Knopf");
}

TEST(GuiModel, TextsAreCopiedIn) {
  char buf[] = "Titel";
  // The text record is built from the five bytes of buf; writing to its first byte after the
  // window is opened shows that the record holds its own copy.
  uintptr_t h = tolvo_string_create(buf, 5);
  int64_t w = tolvo_gui_fenster_öffne(h, 1, 1);
  // Changing the program's text record afterwards does not reach the record.
  reinterpret_cast<tolvoBytesObj *>(h)->bytes[0] = 'X';
  EXPECT_EQ(guiGet(w)->text, "Titel");
  // A text handle of 0 reads as the empty text and still yields a window record.
  EXPECT_EQ(guiGet(tolvo_gui_fenster_öffne(0, 0, 0))->text, "");
}

TEST(GuiModel, UnknownIdsDoNothing) {
  int64_t before = guiNew(guiKindLabel, "");
  // Three ids that name no record: zero, a negative one, and one 1000 past the last made; every
  // setter returns 0 for them and none of them creates a record, as the next id afterwards shows.
  for (int64_t id : {int64_t{0}, int64_t{-3}, before + 1000}) {
    EXPECT_EQ(tolvo_gui_zeige(id, before), 0);
    EXPECT_EQ(tolvo_gui_fenster_schließe(id), 0);
    EXPECT_EQ(tolvo_gui_fenster_fest(id, 1), 0);
    EXPECT_EQ(tolvo_gui_vollbild(id, 1), 0);
    EXPECT_EQ(tolvo_gui_maximiere(id), 0);
    EXPECT_EQ(tolvo_gui_setze_tooltip(id, text("x")), 0);
    EXPECT_EQ(tolvo_gui_bei_fenster_schließen(id, gt::closure(1)), 0);
    EXPECT_EQ(tolvo_gui_bei_fenster_geschlossen(id, gt::closure(1)), 0);
    EXPECT_EQ(guiGet(id), nullptr);
  }
  // No record was made by the calls.
  EXPECT_EQ(guiNew(guiKindLabel, ""), before + 1);
}

TEST(GuiModel, TextListsTakeHandleAndIntegerSlots) {
  uintptr_t texts = textBuildListOfStrings({"a", "", "ü"});
  EXPECT_EQ(guiTextList(texts), (std::vector<std::string>{"a", "", "ü"}));
  // Handle 0 stands for an empty list.
  EXPECT_TRUE(guiTextList(0).empty());
  TypedItem bools[] = {TypedItem::wahr(true), TypedItem::wahr(false)};
  // Lists of booleans or decimals are not converted to texts; they read as an empty list.
  EXPECT_TRUE(guiTextList(registerList(bools, 2)).empty());
  TypedItem doubles[] = {TypedItem::komma(1.5)};
  EXPECT_TRUE(guiTextList(registerList(doubles, 1)).empty());
  // Integer slots are read as text handles; one that names no text reads as the empty text.
  uintptr_t t = text("x");
  // The slot holding 7 is not a text handle, so it reads as "" while the list keeps its length of
  // two.
  TypedItem ints[] = {TypedItem::ganz(static_cast<int64_t>(t)), TypedItem::ganz(7)};
  EXPECT_EQ(guiTextList(registerList(ints, 2)), (std::vector<std::string>{"x", ""}));
}

TEST(GuiModel, IdListsTakeIntegerAndHandleSlots) {
  TypedItem ints[] = {TypedItem::ganz(4), TypedItem::ganz(2)};
  // Integer slots are read as ids in list order, so {4, 2} stays {4, 2}.
  EXPECT_EQ(guiIdList(registerList(ints, 2)), (std::vector<int64_t>{4, 2}));
  TypedItem bools[] = {TypedItem::wahr(true)};
  EXPECT_TRUE(guiIdList(registerList(bools, 1)).empty());
  EXPECT_TRUE(guiIdList(0).empty());
}

// Setting a second close handler replaces the stored one, but the first closure must also stay
// alive.
TEST(GuiModel, SecondHandlerReplacesFirstAndBothStayPinned) {
  int64_t w = tolvo_gui_fenster_öffne(text("w"), 1, 1);
  int64_t a = gt::closure(11), b = gt::closure(12);
  EXPECT_EQ(tolvo_gui_bei_fenster_geschlossen(w, a), 0);
  EXPECT_EQ(gt::state<GuiWindowState>(w)->winClosedFn, a);
  EXPECT_EQ(tolvo_gui_bei_fenster_geschlossen(w, b), 0);
  EXPECT_EQ(gt::state<GuiWindowState>(w)->winClosedFn, b);
  auto *pa = reinterpret_cast<int64_t *>(a);
  auto *pb = reinterpret_cast<int64_t *>(b);
  // pa and pb are kept only to read the closure words afterwards; a and b are zeroed so the ids no
  // longer sit in those variables.
  a = b = 0;
  // Only the pins reach the closures now; they must survive collections and new allocations.
  for (int i = 0; i < 3; i++) {
    // Three rounds, each a collection followed by 20000 sixteen-byte allocations filled with -1,
    // so memory freed by a lost closure would be reused and overwritten before the words are
    // checked.
    GC_gcollect();
    for (int j = 0; j < 20000; j++) {
      auto *junk = static_cast<int64_t *>(GC_MALLOC(16));
      junk[0] = junk[1] = -1;
    }
  }
  EXPECT_EQ(pa[1], 11);
  EXPECT_EQ(pb[1], 12);
  // Word 0 of a closure is its code pointer and word 1 its tag; both intact means the pinned
  // closure survived.
  EXPECT_EQ(pa[0], reinterpret_cast<int64_t>(&gt::logCode));
}

TEST(GuiModel, HandlersAreCalledWithTheRecordId) {
  gt::calls().clear();
  // The closure is called with the record id as its argument, so tag 5 with id 42 logs (5, 42);
  // handle 0 is skipped without a call.
  guiCallHandler(gt::closure(5), 42);
  guiCallHandler(0, 43);
  EXPECT_EQ(gt::calls(), (std::vector<std::pair<int64_t, int64_t>>{{5, 42}}));
}

namespace {
// Each test gets a fresh directory from mkdtemp, which replaces the XXXXXX, with a subdirectory a
// holding b.png of the seven bytes PNGDATA.
class AssetPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-gui-XXXXXX";
    dir = mkdtemp(tmpl);
    base = dir + "/a";
    mkdir(base.c_str(), 0755);
    int fd = ::open((base + "/b.png").c_str(), O_CREAT | O_WRONLY, 0644);
    (void)!::write(fd, "PNGDATA", 7);
    ::close(fd);
  }
  void TearDown() override {
    // Clearing the base directory keeps later tests resolving paths as given.
    tolvo_gui_set_basedir(nullptr);
    unlink((base + "/b.png").c_str());
    rmdir(base.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, base;
};
}  // namespace

TEST_F(AssetPaths, ResolveAgainstBaseDirectory) {
  tolvo_gui_set_basedir(nullptr);
  // With no base directory a relative path comes back unchanged.
  EXPECT_EQ(resolveAssetPath("b.png"), "b.png");
  tolvo_gui_set_basedir(base.c_str());
  // Worked cases: b.png exists under the base and is joined to it; c.png does not, so it stays as
  // given; an absolute path is kept; the empty path gives the base itself; ../a/./b.png and
  // .//b.png normalise to base/b.png.
  struct {
    std::string in, want;
  } cases[] = {
      {"b.png", base + "/b.png"},        {"c.png", "c.png"},
      {"/x/b.png", "/x/b.png"},          {"", base},
      {"../a/./b.png", base + "/b.png"}, {".//b.png", base + "/b.png"},
  };
  for (auto &c : cases) EXPECT_EQ(resolveAssetPath(c.in), c.want) << c.in;
}

TEST_F(AssetPaths, ImagesAreCachedAndAMissingOneWarnsOnce) {
  tolvo_gui_set_basedir(base.c_str());
  const GuiResource *img = loadImage("b.png");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->name, "b.png");
  EXPECT_EQ(img->bytes, "PNGDATA");
  unlink((base + "/b.png").c_str());
  // The image is read once; after the file is deleted the same cached pointer still comes back.
  EXPECT_EQ(loadImage("b.png"), img);  // read once, never reloaded

  std::string missing = dir + "/fehlt.png";
  // Both calls for the missing file return null, yet the captured stderr must hold exactly one
  // warning line, so the warning is printed once per path.
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadImage(missing), nullptr);
  EXPECT_EQ(loadImage(missing), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "tolvo: bild_an: \"" + missing + "\" nicht ladbar (open " + missing +
                     ": no such file or directory)\n");
}

TEST(GuiIcons, TableHasTheTwentyEightNamesAndEachRenders) {
  // The table holds exactly the 28 names listed below.
  EXPECT_EQ(guiIconCount(), 28);
  const char *names[] = {"speichern",   "öffnen",     "neu",          "löschen",       "hinzufügen",
                         "entfernen",   "kopieren",   "einfügen",     "einstellungen", "suchen",
                         "start",       "stopp",      "pause",        "info",          "warnung",
                         "fehler",      "frage",      "zurück",       "vor",           "rückgängig",
                         "wiederholen", "hoch",       "runter",       "home",          "menü",
                         "schließen",   "bestätigen", "aktualisieren"};
  for (const char *n : names) {
    const char *theme = guiIconThemeName(n);
    ASSERT_NE(theme, nullptr) << n;
    std::vector<uint8_t> px;
    // Each icon renders as 24 by 24 RGBA pixels, 2304 bytes, in the colour 0xFF0000FF.
    ASSERT_TRUE(guiRenderIcon(theme, 24, 0xFF0000FF, px)) << n;
    ASSERT_EQ(px.size(), 24u * 24 * 4);
    int covered = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
      if (px[i + 3] > 0) {
        covered++;
        // Every pixel with nonzero alpha must have red 255 and green 0, which ties the colour's
        // first byte to red.
        EXPECT_EQ(px[i], 255);
        EXPECT_EQ(px[i + 1], 0);
      }
    }
    // More than ten covered pixels shows each icon actually draws something.
    EXPECT_GT(covered, 10) << n;
  }
  // Names match byte for byte.
  EXPECT_EQ(guiIconThemeName("Speichern"), nullptr);
  EXPECT_EQ(guiIconThemeName("speichern "), nullptr);
  EXPECT_EQ(guiIconThemeName(""), nullptr);
}

// The lock rules of the model, checked where invariants are checked.
TEST(GuiModel, LockedLookupsNeedGuiMuAndHandlersRunWithoutIt) {
#if TOLVO_ASSERTS
  // The threadsafe style runs each death test in a freshly started child, which suits code that
  // takes locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int64_t b = guiNew(guiKindButton, "Knopf");
  EXPECT_DEATH(guiGetLocked(b), "invariant broken: rtLockHeld\\(guiMu\\)");
  // Calling a handler while holding guiMu aborts even for handle 0, so the lock check comes before
  // the zero check.
  EXPECT_DEATH(
      {
        std::lock_guard<GuiMutex> lock(guiMu);
        guiCallHandler(0, b);
      },
      "invariant broken: !rtLockHeld\\(guiMu\\)");
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    EXPECT_TRUE(rtLockHeld(guiMu));
    EXPECT_EQ(guiGetLocked(b)->text, "Knopf");
  }
  // Once the lock_guard's scope ends, the mutex reports itself released.
  EXPECT_FALSE(rtLockHeld(guiMu));
#else
  GTEST_SKIP() << "invariants are not checked in this build";
#endif
}

namespace {
// Two module states of the shape the widget modules declare: one for tables only, one that any
// record may carry.
struct TableOnly : GuiKindState {
  // forKind decides which record kinds guiWith may reach: here only tables.
  static bool forKind(int64_t kind) { return kind == guiKindTable; }
  int64_t rows = 0;
};
struct AnyRecord : GuiKindState {
  // Accepting every kind lets this state be carried by any record.
  static bool forKind(int64_t) { return true; }
  std::string note;
};
}  // namespace

TEST(GuiModel, KindStatesAreReachedOnlyFromTheirKinds) {
  int64_t table = guiNew(guiKindTable, "");
  int64_t button = guiNew(guiKindButton, "");
  auto bump = [](guiWidget &, TableOnly &s) { s.rows++; };
  // Two bumps on the table raise rows from 0 to 2; the button and the unknown id are refused with
  // false.
  EXPECT_TRUE(guiWith<TableOnly>(table, bump));
  EXPECT_TRUE(guiWith<TableOnly>(table, bump));
  EXPECT_FALSE(guiWith<TableOnly>(button, bump));
  EXPECT_FALSE(guiWith<TableOnly>(987654321, bump));
  EXPECT_EQ(
      guiRead<TableOnly>(table, int64_t{-1}, [](guiWidget &, TableOnly &s) { return s.rows; }), 2);
  // A refused read yields the given fallback, here -1.
  EXPECT_EQ(
      guiRead<TableOnly>(button, int64_t{-1}, [](guiWidget &, TableOnly &s) { return s.rows; }),
      -1);
  // A wrong-kind call made no state, and a record keeps one state of each type however often it
  // is asked for, beside states of other types.
  EXPECT_EQ(guiGet(button)->states, nullptr);
  // guiWithAny ignores forKind and adds the state to the button as well.
  EXPECT_TRUE(guiWithAny<TableOnly>(button, bump));
  EXPECT_TRUE(guiWith<AnyRecord>(table, [](guiWidget &, AnyRecord &s) { s.note = "x"; }));
  int chained = 0;
  // States are chained through next; the table carries TableOnly and AnyRecord, two in all, and
  // asking for TableOnly again did not add a third.
  for (GuiKindState *s = guiGet(table)->states; s != nullptr; s = s->next) chained++;
  EXPECT_EQ(chained, 2);
  EXPECT_EQ(
      guiRead<TableOnly>(table, int64_t{-1}, [](guiWidget &, TableOnly &s) { return s.rows; }), 2);
  // The fill runs with the record's text already set, and the state it writes is stored with the
  // new record.
  int64_t made = guiNewWith<TableOnly>(guiKindTable, "t", [](guiWidget &w, TableOnly &s) {
    EXPECT_EQ(w.text, "t");
    s.rows = 7;
  });
  EXPECT_EQ(guiRead<TableOnly>(made, int64_t{-1}, [](guiWidget &, TableOnly &s) { return s.rows; }),
            7);
}

TEST(GuiModel, AnyKindReadsSeeWhatAnyKindWritesStored) {
  int64_t button = guiNew(guiKindButton, "");
  auto rows = [](guiWidget &, TableOnly &s) { return s.rows; };
  // A record of another kind reads as a fresh state, not as `none`.
  EXPECT_EQ(guiReadAny<TableOnly>(button, int64_t{-1}, rows), 0);
  EXPECT_TRUE(guiWithAny<TableOnly>(button, [](guiWidget &, TableOnly &s) { s.rows = 3; }));
  EXPECT_EQ(guiReadAny<TableOnly>(button, int64_t{-1}, rows), 3);
  // The kind-checked read still refuses the button even though it now carries the state.
  EXPECT_EQ(guiRead<TableOnly>(button, int64_t{-1}, rows), -1);
  // An id naming no record gives the fallback.
  EXPECT_EQ(guiReadAny<TableOnly>(987654321, int64_t{-1}, rows), -1);
}
