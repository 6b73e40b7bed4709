// Menus, toolbars, status bars and context menus: records, the main menu built from them,
// their toolkit objects, the handlers their actions call, and the headless pass.
// Covers gui/menue.cpp and gui/tk/menus.cpp.
#include <gtest/gtest.h>

#include "core/listmap.h"
#include "gui/fenster.h"
#include "gui/menue.h"
#include "gui/tk/menus.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;
using Calls = std::vector<std::pair<int64_t, int64_t>>;

namespace {
// A window record with a logical toolkit window (no display), as if it were shown.
int64_t liveWindow(tk::Window **out = nullptr) {
  int64_t id = tolvo_gui_fenster_öffne(text("Probe"), 300, 200);
  auto *win = new tk::Window(nullptr, "Probe");
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    guiGetLocked(id)->win = win;
  }
  if (out != nullptr) *out = win;
  return id;
}
}  // namespace

TEST(GuiMenu, RecordsAttachToTheirParents) {
  int64_t win = tolvo_gui_fenster_öffne(text("F"), 10, 10);
  int64_t bar = tolvo_gui_menü_leiste(win);
  EXPECT_EQ(gt::rec(bar)->kind, guiKindMenuBar);
  EXPECT_EQ(gt::state<GuiWindowState>(win)->menuBar, bar);
  int64_t datei = tolvo_gui_menü_hinzufügen(bar, text("Datei"));
  int64_t neu = tolvo_gui_menü_eintrag(datei, text("Neu"), gt::closure(1));
  EXPECT_EQ(tolvo_gui_menü_trenner(datei), 0);
  int64_t ende = tolvo_gui_menü_eintrag(datei, text("Beenden"), gt::closure(2));
  EXPECT_EQ(gt::rec(bar)->children, (std::vector<int64_t>{datei}));
  ASSERT_EQ(gt::rec(datei)->children.size(), 3u);
  EXPECT_EQ(gt::rec(datei)->children[0], neu);
  EXPECT_EQ(gt::rec(gt::rec(datei)->children[1])->kind, guiKindMenuSep);
  EXPECT_EQ(gt::rec(datei)->children[2], ende);
  EXPECT_EQ(gt::rec(neu)->text, "Neu");
  EXPECT_EQ(gt::rec(neu)->kind, guiKindMenuItem);
  // Misuse is silent: the records exist without a parent.
  int64_t lost = tolvo_gui_menü_hinzufügen(987654, text("X"));
  EXPECT_EQ(gt::rec(lost)->kind, guiKindMenu);
  EXPECT_NE(tolvo_gui_menü_leiste(987654), 0);
}

TEST(GuiMenu, MainMenuCapturesHandlersWhenBuilt) {
  gt::calls().clear();
  int64_t bar = tolvo_gui_menü_leiste(0);
  int64_t datei = tolvo_gui_menü_hinzufügen(bar, text("Datei"));
  int64_t neu = tolvo_gui_menü_eintrag(datei, text("Neu"), gt::closure(1));
  tolvo_gui_menü_trenner(datei);
  int64_t ohne = tolvo_gui_menü_eintrag(datei, text("Ohne"), 0);
  int64_t hilfe = tolvo_gui_menü_hinzufügen(bar, text("Hilfe"));
  tk::MainMenu *mm = guiBuildMainMenu(bar);
  ASSERT_NE(mm, nullptr);
  ASSERT_EQ(mm->menus.size(), 2u);
  EXPECT_EQ(mm->menus[0].title, "Datei");
  EXPECT_EQ(mm->menus[1].title, "Hilfe");
  EXPECT_TRUE(mm->menus[1].entries.empty());
  ASSERT_EQ(mm->menus[0].entries.size(), 3u);
  EXPECT_EQ(mm->menus[0].entries[0].caption, "Neu");
  EXPECT_TRUE(mm->menus[0].entries[1].separator);
  EXPECT_EQ(mm->menus[0].entries[2].action.fn, nullptr);
  // A handler changed after the build reaches the menu only when it is built again.
  tolvo_gui_bei_klick(neu, gt::closure(7));
  tk::chooseMenuEntry(mm->menus[0], 0);
  tk::chooseMenuEntry(mm->menus[0], 1);
  tk::chooseMenuEntry(mm->menus[0], 2);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({neu, ohne, hilfe}), (Calls{{1, neu}}));
  tk::chooseMenuEntry(guiBuildMainMenu(bar)->menus[0], 0);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({neu}), (Calls{{1, neu}, {7, neu}}));
  EXPECT_EQ(guiBuildMainMenu(987654), nullptr);
}

TEST(GuiMenu, AnwendenOnlyForALiveWindowWithABar) {
  tk::Window *win;
  int64_t id = liveWindow(&win);
  tolvo_gui_menü_anwenden(id);
  EXPECT_EQ(win->mainMenu(), nullptr);
  int64_t bar = tolvo_gui_menü_leiste(id);
  int64_t m = tolvo_gui_menü_hinzufügen(bar, text("Datei"));
  tolvo_gui_menü_anwenden(id);
  ASSERT_NE(win->mainMenu(), nullptr);
  EXPECT_EQ(win->mainMenu()->menus[0].entries.size(), 0u);
  tolvo_gui_menü_eintrag(m, text("Neu"), 0);
  tolvo_gui_menü_anwenden(id);
  EXPECT_EQ(win->mainMenu()->menus[0].entries.size(), 1u);
  // The content starts below the bar.
  auto *content = new tk::Label("x");
  win->setContent(content);
  EXPECT_EQ(content->position().y, tk::menuBarHeight());
  // A recorded window that is not live gets nothing.
  int64_t rec = tolvo_gui_fenster_öffne(text("R"), 10, 10);
  tolvo_gui_menü_leiste(rec);
  EXPECT_EQ(tolvo_gui_menü_anwenden(rec), 0);
}

TEST(GuiMenu, MaterializedWindowGetsItsMainMenu) {
  int64_t id = tolvo_gui_fenster_öffne(text("M"), 100, 100);
  int64_t bar = tolvo_gui_menü_leiste(id);
  tolvo_gui_menü_hinzufügen(bar, text("Datei"));
  tk::Window *win = guiMaterializeWindow(gt::rec(id), false);
  ASSERT_NE(win->mainMenu(), nullptr);
  EXPECT_EQ(win->mainMenu()->menus[0].title, "Datei");
}

TEST(GuiToolbar, OnlyToolKindsMakeAToolbar) {
  gt::calls().clear();
  int64_t a = tolvo_gui_werkzeug_knopf(text("speichern"), gt::closure(1));
  int64_t sep = tolvo_gui_werkzeug_trenner();
  int64_t b = tolvo_gui_werkzeug_knopf(text("gibt-es-nicht"), gt::closure(2));
  int64_t sp = tolvo_gui_werkzeug_abstand();
  int64_t bar = tolvo_gui_werkzeug_leiste(tt::ganze({a, sep, b, sp}));
  EXPECT_TRUE(gt::rec(bar)->horizontal);
  EXPECT_EQ(gt::rec(a)->icon, "speichern");
  tk::Object *o = buildToolkitObject(gt::rec(bar));
  auto *tb = dynamic_cast<tk::Toolbar *>(o);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(gt::rec(bar)->obj, o);
  ASSERT_EQ(tb->items().size(), 4u);
  EXPECT_EQ(tb->items()[1].kind, tk::Toolbar::ItemKind::separator);
  EXPECT_EQ(tb->items()[3].kind, tk::Toolbar::ItemKind::spacer);
  EXPECT_EQ(tb->items()[0].icon, iconResource("speichern"));
  // A name missing from the table shows the question icon.
  EXPECT_EQ(tb->items()[2].icon, iconResource("frage"));
  // Handlers are read at each click.
  tb->tap(0);
  tolvo_gui_bei_klick(b, gt::closure(5));
  tb->tap(2);
  tb->tap(1);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({a, b}), (Calls{{1, a}, {5, b}}));
  // A spacer takes the free width: what follows it moves right when the bar grows.
  tb->resize({200, 40});
  float before = tb->itemX(3), after = tb->itemX(4);
  tb->resize({400, 40});
  EXPECT_EQ(tb->itemX(3), before);
  EXPECT_FLOAT_EQ(tb->itemX(4), after + 200);
}

TEST(GuiToolbar, AnyOtherChildMakesAPlainBox) {
  int64_t a = tolvo_gui_werkzeug_knopf(text("neu"), 0);
  int64_t label = tolvo_gui_etikett_neu(text("L"));
  int64_t bar = tolvo_gui_werkzeug_leiste(tt::ganze({a, 987654, label}));
  tk::Object *o = buildToolkitObject(gt::rec(bar));
  auto *box = dynamic_cast<tk::Container *>(o);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(dynamic_cast<tk::Toolbar *>(o), nullptr);
  // The missing id is left out; the tool button outside a toolbar is an empty label.
  ASSERT_EQ(box->children().size(), 2u);
  EXPECT_EQ(gt::rec(label)->obj, box->children()[1]);
  EXPECT_EQ(gt::rec(bar)->obj, nullptr);
  // No children: also a plain box.
  int64_t empty = tolvo_gui_werkzeug_leiste(0);
  EXPECT_EQ(dynamic_cast<tk::Toolbar *>(buildToolkitObject(gt::rec(empty))), nullptr);
  // Separator and spacer outside a toolbar.
  EXPECT_NE(
      dynamic_cast<tk::Separator *>(buildToolkitObject(gt::rec(tolvo_gui_werkzeug_trenner()))),
      nullptr);
  EXPECT_NE(dynamic_cast<tk::Spacer *>(buildToolkitObject(gt::rec(tolvo_gui_werkzeug_abstand()))),
            nullptr);
}

TEST(GuiStatus, ItalicLabelThatSetzeTextChanges) {
  int64_t s = tolvo_gui_status_leiste(text("Bereit"));
  EXPECT_EQ(gt::rec(s)->kind, guiKindStatus);
  auto *l = dynamic_cast<tk::Label *>(buildToolkitObject(gt::rec(s)));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text(), "Bereit");
  tolvo_gui_setze_text(s, text("Fertig"));
  EXPECT_EQ(l->text(), "Fertig");
  EXPECT_EQ(l->minSize().x,
            tk::textSize("Fertig", 0, tk::TextStyle::italic).x + 2 * tk::themeSize("innerPadding"));
}

TEST(GuiContextMenu, RowsReadAtEachRightClickAndHandlersGetTheMenuId) {
  gt::calls().clear();
  int64_t label = tolvo_gui_etikett_neu(text("Ziel"));
  int64_t menu = tolvo_gui_kontext_menü(label);
  auto *wrap = dynamic_cast<tk::ContextWrapper *>(buildToolkitObject(gt::rec(menu)));
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(gt::rec(menu)->obj, wrap);
  EXPECT_EQ(gt::rec(label)->obj, wrap->content());
  // No rows: nothing opens.
  wrap->secondaryTap();
  tk::runPending();
  EXPECT_FALSE(wrap->menuOpen());
  // Rows added after the build count at the next right click.
  tolvo_gui_kontext_eintrag(menu, text("Kopieren"), gt::closure(1));
  tolvo_gui_kontext_trenner(menu);
  tolvo_gui_kontext_eintrag(menu, text("Löschen"), gt::closure(2));
  wrap->secondaryTap();
  tk::runPending();
  ASSERT_TRUE(wrap->menuOpen());
  ASSERT_EQ(wrap->menu().entries.size(), 3u);
  EXPECT_TRUE(wrap->menu().entries[1].separator);
  EXPECT_EQ(wrap->menu().entries[2].caption, "Löschen");
  tk::chooseMenuEntry(wrap->menu(), 2);
  tk::chooseMenuEntry(wrap->menu(), 1);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({menu, label}), (Calls{{2, menu}}));
  // Other kinds are ignored.
  tolvo_gui_kontext_eintrag(label, text("X"), gt::closure(3));
  EXPECT_TRUE(gt::state<GuiContextMenuState>(label)->ctxTitles.empty());
  // Without a child the content is an empty label.
  int64_t bare = gt::record(guiKindContextMenu, [](guiWidget &) {});
  auto *w2 = dynamic_cast<tk::ContextWrapper *>(buildToolkitObject(gt::rec(bare)));
  ASSERT_NE(w2, nullptr);
  EXPECT_NE(dynamic_cast<tk::Label *>(w2->content()), nullptr);
}

TEST(GuiMenu, HeadlessPassCallsItemsAndToolButtonsNotContextRows) {
  gt::calls().clear();
  int64_t bar = tolvo_gui_menü_leiste(0);
  int64_t m = tolvo_gui_menü_hinzufügen(bar, text("M"));
  int64_t item = tolvo_gui_menü_eintrag(m, text("I"), gt::closure(1));
  int64_t tool = tolvo_gui_werkzeug_knopf(text("neu"), gt::closure(2));
  int64_t ctx = tolvo_gui_kontext_menü(0);
  tolvo_gui_kontext_eintrag(ctx, text("K"), gt::closure(3));
  guiStarteHeadless();
  EXPECT_EQ(gt::callsFor({item, tool, ctx}), (Calls{{1, item}, {2, tool}}));
}

TEST(GuiMenu, HandlersStayAliveWhenOnlyTheModelHasThem) {
  gt::calls().clear();
  // Closures made here and not pinned by the test: the runtime's pins must keep them.
  auto make = [](int64_t tag) {
    int8_t *payload;
    auto *c = reinterpret_cast<int64_t *>(tolvo_class_alloc(8, 1000, &payload));
    c[0] = reinterpret_cast<int64_t>(gt::logCode);
    c[1] = tag;
    return reinterpret_cast<int64_t>(c);
  };
  int64_t m = tolvo_gui_menü_hinzufügen(0, text("M"));
  int64_t item = tolvo_gui_menü_eintrag(m, text("I"), make(11));
  int64_t tool = tolvo_gui_werkzeug_knopf(text("neu"), make(12));
  int64_t ctx = tolvo_gui_kontext_menü(0);
  tolvo_gui_kontext_eintrag(ctx, text("K"), make(13));
  for (int i = 0; i < 3; i++) GC_gcollect();
  // Overwrite freed memory with fresh records.
  int8_t *payload;
  for (int i = 0; i < 1000; i++) tolvo_class_alloc(8, 1000, &payload);
  guiStarteHeadless();
  tk::Menu km;
  ASSERT_TRUE(guiBuildKontextMenue(ctx, km));
  tk::chooseMenuEntry(km, 0);
  tk::runPending();
  EXPECT_EQ(gt::callsFor({item, tool, ctx}), (Calls{{11, item}, {12, tool}, {13, ctx}}));
}

namespace {
// A menu of entries written as a pattern: 'a' an entry, 'x' a disabled one, '-' a separator.
tk::Menu menuOf(const std::string &pattern) {
  tk::Menu m;
  for (char c : pattern) {
    tk::MenuEntry e;
    e.caption = std::string(1, c);
    e.separator = c == '-';
    e.disabled = c == 'x';
    m.entries.push_back(e);
  }
  return m;
}
}  // namespace

TEST(GuiMenuKeys, StepsSkipSeparatorsAndDisabledEntries) {
  struct {
    const char *pattern;
    int from, dir, want;
  } cases[] = {
      {"-ax-a", -1, 1, 1}, {"-ax-a", 1, 1, 4},  {"-ax-a", 4, 1, 1}, {"-ax-a", -1, -1, 4},
      {"-ax-a", 4, -1, 1}, {"-ax-a", 1, -1, 4}, {"a", 0, 1, 0},     {"a", 0, -1, 0},
      {"-x-", -1, 1, -1},  {"-x-", -1, -1, -1}, {"", -1, 1, -1},    {"aa", 7, 1, 0},
  };
  for (auto &c : cases) {
    EXPECT_EQ(tk::menuStep(menuOf(c.pattern), c.from, c.dir), c.want)
        << c.pattern << " " << c.from << " " << c.dir;
  }
}

TEST(GuiMenuKeys, KeysMoveBetweenAndWithinMenusAndReturnChooses) {
  gt::calls().clear();
  auto action = [](int64_t tag) {
    return tk::Task{[](int64_t t, int64_t) { gt::calls().push_back({t, 0}); }, tag, 0};
  };
  tk::MainMenu mm;
  mm.menus = {menuOf("a-a"), menuOf("-xa"), menuOf("")};
  mm.menus[0].entries[0].action = action(10);
  mm.menus[0].entries[2].action = action(12);
  mm.menus[1].entries[1].action = action(21);  // disabled
  mm.menus[1].entries[2].action = action(22);
  using K = tk::MenuKey;
  struct Step {
    K key;
    int open, entry;
  };
  auto run = [&](tk::MenuBarState from, std::vector<Step> steps) {
    mm.state = from;
    for (auto &s : steps) {
      tk::menuBarKey(mm, s.key);
      EXPECT_EQ(mm.state.open, s.open) << static_cast<int>(s.key);
      EXPECT_EQ(mm.state.entry, s.entry) << static_cast<int>(s.key);
    }
    tk::runPending();
  };
  // Without an open menu keys do nothing.
  run({}, {{K::down, -1, -1}, {K::right, -1, -1}, {K::enter, -1, -1}});
  // Down and Up wrap over the choosable entries; Return chooses and closes.
  run({0, -1},
      {{K::down, 0, 0}, {K::down, 0, 2}, {K::down, 0, 0}, {K::up, 0, 2}, {K::enter, -1, -1}});
  // Left and Right wrap around the bar; an empty menu has nothing to highlight.
  run({0, 2}, {{K::left, 2, -1},
               {K::down, 2, -1},
               {K::enter, 2, -1},
               {K::right, 0, -1},
               {K::right, 1, -1},
               {K::up, 1, 2},
               {K::up, 1, 2},
               {K::enter, -1, -1}});
  // Escape closes without choosing; Return on nothing highlighted stays open.
  run({1, -1}, {{K::enter, 1, -1}, {K::down, 1, 2}, {K::escape, -1, -1}, {K::enter, -1, -1}});
  // A disabled entry is never chosen, also when the state names it.
  run({1, 1}, {{K::enter, 1, 1}});
  tk::chooseMenuEntry(mm.menus[1], 1);
  tk::runPending();
  EXPECT_EQ(gt::calls(), (Calls{{12, 0}, {22, 0}}));
}
