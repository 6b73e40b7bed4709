// Buttons, labels, entries and display widgets without a display: records, builders, live
// setters and getters, change and click events, validation, dates, Markdown and wrapping.
// Covers gui/knopf.cpp, gui/eingabe.cpp, gui/anzeige.cpp, gui/tk/widgets.cpp, gui/tk/entry.cpp and
// gui/tk/markdown.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/anzeige.h"
#include "gui/eingabe.h"
#include "gui/knopf.h"
#include "gui/tk/widgets.h"
#include "media/bild.h"
#include "model_util.h"
#include "testutil.h"

using tt::str;
using tt::text;

namespace {
// Returns whatever buildToolkitObject made for the record with this id. That can be a wrapper
// around the widget, as with text areas and coloured buttons, so tests that need the widget itself
// go through live instead.
tk::Object *build(int64_t id) { return buildToolkitObject(gt::rec(id)); }

// Downcasts the object the record holds in obj. The dynamic_cast yields nullptr when the record
// has no object or it is not a T, which the tests check with ASSERT_NE before they use it.
template <typename T>
T *live(int64_t id) {
  return dynamic_cast<T *>(gt::rec(id)->obj);
}

// The value tolvo_gui_wert reports, as a std::string. For an unknown id this is "".
std::string wert(int64_t id) { return str(tolvo_gui_wert(id)); }

// Builds a runtime list holding the given texts in order. Combo fields keep them in that same
// order as their options.
uintptr_t textList(std::initializer_list<const char *> items) {
  uintptr_t l = tolvo_list_create();
  for (const char *i : items) tolvo_list_append_text(l, text(i));
  return l;
}

// Runs the events of a "frame" (what the toolkit does after drawing).
void afterFrame() { tk::runPending(); }

// Filled by recordOpen, which the hyperlink test installs with setUrlOpener, so each URL a tapped
// link asks to open is appended here.
std::vector<std::string> *opened = new std::vector<std::string>();
void recordOpen(const std::string &url) { opened->push_back(url); }
}  // namespace

// ---- Records ------------------------------------------------------------------------------------

TEST(GuiWidgets, ConstructorsRecordKindAndFields) {
  // Each constructor returns the new record's id. The tests below read back the record's kind and
  // text, and the extra fields each kind keeps in its own state.
  int64_t b = tolvo_gui_knopf_neu(text("Los"));
  int64_t bi = tolvo_gui_knopf_icon(text("Sichern"), text("speichern"));
  int64_t bb = tolvo_gui_knopf_bild(text("Bild"), text("x.png"));
  int64_t l = tolvo_gui_etikett_neu(text("Punkte: 0"));
  int64_t e = tolvo_gui_eingabefeld(text("Name"));
  int64_t p = tolvo_gui_passwortfeld(text("Geheim"));
  int64_t m = tolvo_gui_markdown(text("# T"));
  int64_t v = tolvo_gui_verweis(text("Hilfe"), text("https://example.org/"));
  int64_t s = tolvo_gui_symbol(text("info"));
  int64_t sb = tolvo_gui_symbol_bild(text("i.png"));
  int64_t t = tolvo_gui_trennlinie();
  int64_t d = tolvo_gui_datumsfeld();
  int64_t k = tolvo_gui_titelkarte(text("Titel"), text("Unter"), l);
  // A title card with 0 for both subtitle and content gets no children, unlike k, whose content l
  // becomes its only child.
  int64_t k0 = tolvo_gui_titelkarte(text("Leer"), 0, 0);

  // An entry or password field keeps its argument as the placeholder in its entry state, not as
  // the record's text, so its expected text is empty.
  struct Want {
    int64_t id, kind;
    const char *text;
  } cases[] = {
      {b, guiKindButton, "Los"},      {bi, guiKindButton, "Sichern"}, {bb, guiKindButton, "Bild"},
      {l, guiKindLabel, "Punkte: 0"}, {e, guiKindEntry, ""},          {p, guiKindEntry, ""},
      {m, guiKindMarkdown, "# T"},    {v, guiKindHyperlink, "Hilfe"}, {s, guiKindIcon, ""},
      {sb, guiKindIcon, ""},          {t, guiKindSeparator, ""},      {d, guiKindDateEntry, ""},
      {k, guiKindTitleCard, "Titel"}, {k0, guiKindTitleCard, "Leer"}};
  for (auto &c : cases) {
    EXPECT_EQ(gt::rec(c.id)->kind, c.kind) << c.id;
    EXPECT_EQ(gt::rec(c.id)->text, c.text) << c.id;
  }
  // Theme icon names and image paths go to separate fields. ButtonIconsFromThemeAndFiles sets both
  // on one record to see which one wins.
  EXPECT_EQ(gt::rec(bi)->icon, "speichern");
  EXPECT_EQ(gt::rec(bb)->iconPath, "x.png");
  EXPECT_EQ(gt::state<GuiEntryState>(e)->placeholder, "Name");
  EXPECT_FALSE(gt::state<GuiEntryState>(e)->password);
  EXPECT_TRUE(gt::state<GuiEntryState>(p)->password);
  EXPECT_EQ(gt::state<GuiEntryState>(p)->placeholder, "Geheim");
  EXPECT_EQ(gt::state<GuiLinkState>(v)->linkURL, "https://example.org/");
  EXPECT_EQ(gt::rec(s)->icon, "info");
  EXPECT_EQ(gt::rec(sb)->iconPath, "i.png");
  EXPECT_EQ(gt::state<GuiTitleCardState>(k)->subtitle, "Unter");
  EXPECT_EQ(gt::rec(k)->children, (std::vector<int64_t>{l}));
  EXPECT_TRUE(gt::rec(k0)->children.empty());
}

// A text area's stored row count and the height it asks for. Past the default of 8 rows (224
// high), each row adds 26: 12 rows give 224 + 4×26 = 328. 41 rows already give the same 1056 as
// 100 rows.
TEST(GuiWidgets, TextAreaRowsAndHeights) {
  struct {
    int64_t rows;
    // How many arguments the call passes. With 1, the rows argument counts as absent and the
    // default of 8 is stored. Rows of 0 or below also become 8.
    int8_t argc;
    int64_t stored;
    float height;
  } cases[] = {{1, 2, 1, 68},  {100, 2, 100, 1056}, {5, 1, 8, 224},
               {0, 2, 8, 224}, {-3, 2, 8, 224},     {12, 2, 12, 328}};
  for (auto &c : cases) {
    int64_t id = tolvo_gui_textbereich(text("Notiz"), c.rows, c.argc);
    guiWidget *w = gt::rec(id);
    EXPECT_TRUE(gt::state<GuiEntryState>(id)->multiline);
    EXPECT_EQ(gt::state<GuiEntryState>(id)->entryRows, c.stored) << c.rows;
    tk::Object *o = build(id);
    // The result wraps the entry; the entry itself is the record's object.
    EXPECT_NE(o, w->obj);
    // The record's own object is the multi-line entry, while the object that build returns wraps
    // it.
    ASSERT_NE(live<tk::Entry>(id), nullptr);
    EXPECT_EQ(live<tk::Entry>(id)->kind(), tk::EntryKind::multiline);
    EXPECT_EQ(o->minSize().y, c.height) << c.rows;
  }
  // textareaHeightFor applies the same default and ceiling directly: 0 rows means 8 (224), and 41
  // rows already reach the 1056 ceiling.
  EXPECT_EQ(textareaHeightFor(0), 224);
  EXPECT_EQ(textareaHeightFor(41), 1056);
}

// Every setter returns 0 and every getter gives an empty result for an id with no record. No call
// here may crash or create a record.
TEST(GuiWidgets, UnknownIdsAreIgnored) {
  int64_t none = 999999;
  int64_t clo = gt::closure(1);
  EXPECT_EQ(tolvo_gui_bei_klick(none, clo), 0);
  EXPECT_EQ(tolvo_gui_bei_änderung(none, clo), 0);
  EXPECT_EQ(tolvo_gui_setze_text(none, text("x")), 0);
  EXPECT_EQ(tolvo_gui_setze_wichtigkeit(none, text("primär")), 0);
  EXPECT_EQ(tolvo_gui_setze_knopf_farbe(none, text("#ff0000")), 0);
  EXPECT_EQ(tolvo_gui_setze_wert(none, text("x")), 0);
  EXPECT_EQ(tolvo_gui_setze_prüfung(none, text("a"), text("b")), 0);
  EXPECT_EQ(tolvo_gui_setze_pflicht(none, text("b")), 0);
  EXPECT_EQ(wert(none), "");
  EXPECT_EQ(str(tolvo_gui_datum_wert(none)), "");
  EXPECT_EQ(guiGet(none), nullptr);
}

// ---- Buttons and labels -------------------------------------------------------------------------

TEST(GuiWidgets, ImportanceWords) {
  // Only these four exact lowercase words pick an importance. Any other spelling, including a
  // different case, and the empty word give medium.
  struct {
    const char *word;
    tk::Importance want;
  } cases[] = {{"primär", tk::Importance::high},     {"gefahr", tk::Importance::danger},
               {"warnung", tk::Importance::warning}, {"erfolg", tk::Importance::success},
               {"Primär", tk::Importance::medium},   {"primäR", tk::Importance::medium},
               {"", tk::Importance::medium},         {"niedrig", tk::Importance::medium}};
  for (auto &c : cases) {
    EXPECT_EQ(importanceFor(c.word), c.want) << c.word;
    int64_t b = tolvo_gui_knopf_neu(text("k"));
    tolvo_gui_setze_wichtigkeit(b, text(c.word));
    // The state keeps the word exactly as given, even when it is unrecognised. The mapping to an
    // importance happens only when the button is built or updated live.
    EXPECT_EQ(gt::state<GuiButtonState>(b)->wichtigkeit, c.word);
    build(b);
    EXPECT_EQ(live<tk::Button>(b)->importance(), c.want) << c.word;
  }
  // A live button changes at once.
  int64_t b = tolvo_gui_knopf_neu(text("k"));
  build(b);
  tolvo_gui_setze_wichtigkeit(b, text("gefahr"));
  EXPECT_EQ(live<tk::Button>(b)->importance(), tk::Importance::danger);
  tolvo_gui_setze_wichtigkeit(b, text("Gefahr"));
  EXPECT_EQ(live<tk::Button>(b)->importance(), tk::Importance::medium);
}

// tap only queues the click. The handler runs when runPending handles the queued event.
TEST(GuiWidgets, ButtonClicksCallTheHandlerReadWhenTheClickArrives) {
  gt::calls().clear();
  int64_t b = tolvo_gui_knopf_neu(text("Los"));
  tolvo_gui_bei_klick(b, gt::closure(7));
  tk::Object *o = build(b);
  auto *btn = dynamic_cast<tk::Button *>(o);
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->text(), "Los");
  // Nothing is queued at build time, so this empty frame proves that building calls no handler.
  afterFrame();
  EXPECT_TRUE(gt::calls().empty());  // building calls nothing
  btn->tap();
  EXPECT_TRUE(gt::calls().empty());  // only after the frame
  afterFrame();
  // The button was built while closure 7 was set. This second tap calls 8, so the handler is
  // looked up on the record when the click is handled, not copied when the button is built.
  tolvo_gui_bei_klick(b, gt::closure(8));
  btn->tap();
  afterFrame();
  EXPECT_EQ(gt::callsFor({b}), (std::vector<std::pair<int64_t, int64_t>>{{7, b}, {8, b}}));
  // Any record stores a click handler.
  int64_t l = tolvo_gui_etikett_neu(text("x"));
  tolvo_gui_bei_klick(l, gt::closure(9));
  EXPECT_NE(gt::rec(l)->handler, 0);
}

TEST(GuiWidgets, ButtonIconsFromThemeAndFiles) {
  // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable char array and
  // not a string literal.
  char tmpl[] = "/tmp/tolvo-knopf-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // A 2x1 BMP-free check: a tiny PNG written by the image module would need it; use a real
  // PNG's bytes instead.
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
      0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::string path = dir + "/rot.png";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(png, 1, sizeof png, f);
  fclose(f);

  // Theme names are matched exactly: "speichern" gives a 64-pixel icon, while "Speichern" gives
  // none.
  int64_t themed = tolvo_gui_knopf_icon(text("a"), text("speichern"));
  int64_t unknown = tolvo_gui_knopf_icon(text("b"), text("Speichern"));
  int64_t file = tolvo_gui_knopf_bild(text("c"), text(path.c_str()));
  int64_t both = tolvo_gui_knopf_bild(text("d"), text(path.c_str()));
  // The name is set on the record after construction, so this button has both an image path and a
  // theme name. The image takes precedence.
  gt::rec(both)->icon = "speichern";
  int64_t broken = tolvo_gui_knopf_bild(text("e"), text((dir + "/fehlt.png").c_str()));
  // The file is missing and the name is not used as a fallback, so this button ends up with no
  // icon at all.
  gt::rec(broken)->icon = "speichern";
  for (int64_t id : {themed, unknown, file, both, broken}) build(id);

  tk::Bitmap *theme = live<tk::Button>(themed)->icon();
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->width, 64);
  EXPECT_EQ(live<tk::Button>(unknown)->icon(), nullptr);
  tk::Bitmap *img = live<tk::Button>(file)->icon();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 1);
  EXPECT_EQ(img->height, 1);
  EXPECT_EQ(live<tk::Button>(both)->icon(), img);        // the image wins over the name
  EXPECT_EQ(live<tk::Button>(broken)->icon(), nullptr);  // and a broken one gives none
  // The icon widget falls back to the question icon.
  int64_t s1 = tolvo_gui_symbol(text("nichtda"));
  int64_t s2 = tolvo_gui_symbol_bild(text((dir + "/fehlt.png").c_str()));
  int64_t s3 = tolvo_gui_symbol(text("info"));
  for (int64_t id : {s1, s2, s3}) build(id);
  tk::Bitmap *question = iconResource("frage");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(live<tk::Icon>(s1)->image(), question);
  EXPECT_EQ(live<tk::Icon>(s2)->image(), question);
  EXPECT_EQ(live<tk::Icon>(s3)->image(), iconResource("info"));
  EXPECT_NE(iconResource("info"), question);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// One premultiplied pixel whose straight red lies between two steps (1 of alpha 4: 63.75):
// button and symbol images truncate it, tab icons round it, as canvas images do.
TEST(GuiWidgets, PremultipliedImagesTurnStraightAsEachUserHadThem) {
  // The pixel is premultiplied RGBA {1, 0, 4, 4}. Straight red is 1×255/4 = 63.75, which truncates
  // to 63 and rounds to 64. Blue is 4×255/4 = 255, and alpha stays 4.
  const std::vector<uint8_t> truncated{63, 0, 255, 4}, rounded{64, 0, 255, 4};
  for (auto [how, want] :
       {std::pair{GuiUnpremul::truncated, truncated}, std::pair{GuiUnpremul::rounded, rounded}}) {
    BildDecoded d;
    d.width = d.height = 1;
    d.pix = static_cast<uint8_t *>(std::malloc(4));
    const uint8_t px[4] = {1, 0, 4, 4};
    std::memcpy(d.pix, px, 4);
    // The flag makes guiBitmapOf divide the colour channels by alpha, using the given mode.
    d.premultiplied = true;
    EXPECT_EQ(guiBitmapOf(d, how)->rgba, want);
  }
  // Through the users, from a TIFF file, which decodes premultiplied.
  char tmpl[] = "/tmp/tolvo-vormult-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string path = dir + "/p.tiff";
  // Writes the same premultiplied pixel into an image and saves it as TIFF. The button, symbol and
  // tab icon below each load that one file, so any difference between them comes from the mode
  // each uses.
  int64_t img = tolvo_bild_neu(1, 1, 1, 1);
  const uint8_t px[4] = {1, 0, 4, 4};
  std::memcpy(bildGet(img)->pix, px, 4);
  tolvo_bild_schreibe_tiff(img, text(path), 1, 1);
  int64_t knopf = tolvo_gui_knopf_bild(text("k"), text(path));
  int64_t symbol = tolvo_gui_symbol_bild(text(path));
  int64_t reiter = tolvo_gui_reiter_neu();
  tolvo_gui_reiter_hinzufügen_icon(reiter, text("R"), text(path), tolvo_gui_dehnbar());
  build(knopf);
  build(symbol);
  auto *tabs = dynamic_cast<tk::Tabs *>(build(reiter));
  ASSERT_NE(live<tk::Button>(knopf)->icon(), nullptr);
  EXPECT_EQ(live<tk::Button>(knopf)->icon()->rgba, truncated);
  EXPECT_EQ(live<tk::Icon>(symbol)->image()->rgba, truncated);
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(tabs->icon(0), nullptr);
  // The tab icon rounds to 64 where the button and the symbol truncate to 63.
  EXPECT_EQ(tabs->icon(0)->rgba, rounded);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A valid colour makes build return a container that has a rounded Rect (radius 6) as its first
// child and the button as its second. The rectangle's fill carries the colour, and the button's
// importance becomes low even though "primär" was set.
TEST(GuiWidgets, ColouredButtonsStandOnARectangle) {
  int64_t b = tolvo_gui_knopf_neu(text("Farbe"));
  tolvo_gui_setze_wichtigkeit(b, text("primär"));
  tolvo_gui_setze_knopf_farbe(b, text("#112233"));
  tk::Object *o = build(b);
  auto *stack = dynamic_cast<tk::Container *>(o);
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->children().size(), 2u);
  auto *rect = dynamic_cast<tk::Rect *>(stack->children()[0]);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(stack->children()[1], gt::rec(b)->obj);
  EXPECT_EQ(gt::state<GuiButtonState>(b)->buttonRect, rect);
  EXPECT_EQ(rect->fill, (tk::Color{0x11, 0x22, 0x33, 0xff}));
  EXPECT_EQ(rect->radius, 6);
  EXPECT_EQ(live<tk::Button>(b)->importance(), tk::Importance::low);

  // Eight hex digits set alpha too. The word "blau" is stored as given but does not parse, so the
  // fill keeps its last value.
  tolvo_gui_setze_knopf_farbe(b, text("#44556680"));
  EXPECT_EQ(rect->fill, (tk::Color{0x44, 0x55, 0x66, 0x80}));
  tolvo_gui_setze_knopf_farbe(b, text("blau"));
  EXPECT_EQ(gt::state<GuiButtonState>(b)->buttonColor, "blau");
  EXPECT_EQ(rect->fill, (tk::Color{0x44, 0x55, 0x66, 0x80}));

  // An invalid colour builds a plain button; other kinds are ignored.
  int64_t plain = tolvo_gui_knopf_neu(text("x"));
  // "#12" is not a valid colour, so build makes a plain Button and no Rect. Setting a valid colour
  // after the build still adds none: the wrapper exists only when a valid colour is present at
  // build time.
  tolvo_gui_setze_knopf_farbe(plain, text("#12"));
  EXPECT_NE(dynamic_cast<tk::Button *>(build(plain)), nullptr);
  EXPECT_EQ(gt::state<GuiButtonState>(plain)->buttonRect, nullptr);
  tolvo_gui_setze_knopf_farbe(plain, text("#ff0000"));
  EXPECT_EQ(gt::state<GuiButtonState>(plain)->buttonRect, nullptr);
  int64_t l = tolvo_gui_etikett_neu(text("x"));
  // Only buttons store a colour. On a label the call leaves buttonColor empty.
  tolvo_gui_setze_knopf_farbe(l, text("#ff0000"));
  EXPECT_EQ(gt::state<GuiButtonState>(l)->buttonColor, "");
}

// Labels and buttons update live. A built link keeps showing its old text, and a built Markdown
// view keeps its old blocks ("alt" from "*alt*"). For both, wert reports the new text.
TEST(GuiWidgets, SetTextReachesLabelsAndButtonsOnly) {
  int64_t l = tolvo_gui_etikett_neu(text("Punkte: 0"));
  int64_t b = tolvo_gui_knopf_neu(text("Start"));
  int64_t v = tolvo_gui_verweis(text("Alt"), text("https://a.example/"));
  int64_t m = tolvo_gui_markdown(text("*alt*"));
  int64_t unbuilt = tolvo_gui_etikett_neu(text("a"));
  for (int64_t id : {l, b, v, m}) build(id);
  EXPECT_EQ(live<tk::Label>(l)->text(), "Punkte: 0");
  tolvo_gui_setze_text(l, text("Punkte: 10"));
  tolvo_gui_setze_text(b, text("Neu"));
  tolvo_gui_setze_text(v, text("Neu verweis"));
  tolvo_gui_setze_text(m, text("**neu**"));
  // The label is not built yet, so only the record's text changes. The build at the end picks that
  // text up.
  tolvo_gui_setze_text(unbuilt, text("b"));
  EXPECT_EQ(live<tk::Label>(l)->text(), "Punkte: 10");
  EXPECT_EQ(live<tk::Button>(b)->text(), "Neu");
  EXPECT_EQ(live<tk::Hyperlink>(v)->text(), "Alt");
  EXPECT_EQ(live<tk::RichText>(m)->blocks()[0].spans[0].text, "alt");
  EXPECT_EQ(wert(v), "Neu verweis");
  EXPECT_EQ(wert(m), "**neu**");
  EXPECT_EQ(wert(unbuilt), "b");
  EXPECT_EQ(wert(l), "Punkte: 10");
  // A label is built with the text set before.
  EXPECT_EQ(dynamic_cast<tk::Label *>(build(unbuilt))->text(), "b");
}

// ---- Entries ------------------------------------------------------------------------------------

TEST(GuiWidgets, EntryEditsStoreTheTextAndCallTheChangeHandler) {
  // The entry is given "Anna" before it gets a handler and before it is built, so the first frame
  // reports nothing.
  gt::calls().clear();
  int64_t e = tolvo_gui_eingabefeld(text("Name"));
  tolvo_gui_setze_wert(e, text("Anna"));
  tolvo_gui_bei_änderung(e, gt::closure(3));
  build(e);
  afterFrame();
  EXPECT_TRUE(gt::callsFor({e}).empty());  // the initial text reports nothing
  auto *entry = live<tk::Entry>(e);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind(), tk::EntryKind::single);
  EXPECT_EQ(entry->placeholder(), "Name");
  EXPECT_EQ(entry->text(), "Anna");

  // A user edit changes the live text at once, and wert reads that live text. The record's text
  // and the change handler catch up only on the next frame.
  entry->userEdit("Anna B");
  EXPECT_EQ(wert(e), "Anna B");  // the live content
  EXPECT_EQ(gt::rec(e)->text, "Anna");
  afterFrame();
  EXPECT_EQ(gt::rec(e)->text, "Anna B");
  EXPECT_EQ(gt::callsFor({e}).size(), 1u);

  // The program's change reports like an edit, at once, and only a real change.
  tolvo_gui_setze_wert(e, text("Berta"));
  EXPECT_EQ(entry->text(), "Berta");
  EXPECT_EQ(gt::callsFor({e}).size(), 2u);
  tolvo_gui_setze_wert(e, text("Berta"));
  EXPECT_EQ(gt::callsFor({e}).size(), 2u);
  tolvo_gui_bei_änderung(e, gt::closure(4));
  // A 0 text counts as empty. Going from "Berta" to "" is a change, so it reports through the
  // handler that is current, closure 4.
  tolvo_gui_setze_wert(e, 0);
  EXPECT_EQ(wert(e), "");
  EXPECT_EQ(gt::callsFor({e}), (std::vector<std::pair<int64_t, int64_t>>{{3, e}, {3, e}, {4, e}}));
}

TEST(GuiWidgets, PasswordAndMultiLineEntries) {
  int64_t p = tolvo_gui_passwortfeld(text("Kennwort"));
  int64_t t = tolvo_gui_textbereich(text("Notiz"), 3, 2);
  // With both flags set, the multi-line kind takes precedence over password.
  gt::state<GuiEntryState>(t)->password = true;  // multi-line wins
  build(p);
  build(t);
  EXPECT_EQ(live<tk::Entry>(p)->kind(), tk::EntryKind::password);
  EXPECT_EQ(live<tk::Entry>(t)->kind(), tk::EntryKind::multiline);
  tolvo_gui_setze_wert(t, text("eins zwei"));
  EXPECT_EQ(wert(t), "eins zwei");
}

// The pattern is searched anywhere in the content, so "ab1c" passes "[0-9]+". An empty message
// becomes "Ungültige Eingabe". A pattern that does not compile, or an empty one, gives no
// validator and an empty result, yet the state still stores it.
TEST(GuiWidgets, ValidationPatternsAndMessages) {
  struct {
    const char *pattern, *message, *content, *want;
  } cases[] = {
      {"[0-9]+", "Zahl!", "ab1c", ""},  // a match anywhere
      {"[0-9]+", "Zahl!", "abc", "Zahl!"},
      {"^[a-z]+$", "", "Abc", "Ungültige Eingabe"},
      {".+", "", "", "Ungültige Eingabe"},
      {"(", "kaputt", "", ""},  // does not compile: no validator
      {"", "leer", "", ""},     // empty pattern: none
  };
  for (auto &c : cases) {
    int64_t e = tolvo_gui_eingabefeld(0);
    build(e);
    tolvo_gui_setze_prüfung(e, text(c.pattern), text(c.message));
    EXPECT_EQ(gt::state<GuiValidationState>(e)->validRegex, c.pattern);
    EXPECT_EQ(gt::state<GuiValidationState>(e)->validReason, c.message);
    tolvo_gui_setze_wert(e, text(c.content));
    // The validator works the same way whether the check is set before or after the entry is
    // built.
    EXPECT_EQ(live<tk::Entry>(e)->validate(), c.want) << c.pattern << " " << c.content;
    // Set before the build, the same.
    int64_t e2 = tolvo_gui_eingabefeld(0);
    tolvo_gui_setze_prüfung(e2, text(c.pattern), text(c.message));
    tolvo_gui_setze_wert(e2, text(c.content));
    build(e2);
    EXPECT_EQ(live<tk::Entry>(e2)->validate(), c.want) << c.pattern;
  }
  // Required with an empty message on a live entry.
  int64_t r = tolvo_gui_eingabefeld(0);
  build(r);
  // Making an entry required stores the pattern ".+", so only an empty content fails.
  tolvo_gui_setze_pflicht(r, 0);
  EXPECT_EQ(gt::state<GuiValidationState>(r)->validRegex, ".+");
  EXPECT_EQ(live<tk::Entry>(r)->validate(), "Ungültige Eingabe");
  tolvo_gui_setze_wert(r, text("x"));
  EXPECT_EQ(live<tk::Entry>(r)->validate(), "");
  // Live combo entries take a validator only when built.
  int64_t c = tolvo_gui_combofeld(0);
  build(c);
  tolvo_gui_setze_pflicht(c, text("nötig"));
  EXPECT_FALSE(live<tk::Entry>(c)->hasValidator());
  build(c);
  EXPECT_EQ(live<tk::Entry>(c)->validate(), "nötig");
}

// The first value, "gelb", is set before the handler and the build, so it reports nothing.
// Choosing option 1 ("grün"), the typed "lila" and the program's "rot" each report once: 3 calls
// in all.
TEST(GuiWidgets, ComboEntriesTypeOrChoose) {
  gt::calls().clear();
  uintptr_t opts = textList({"rot", "grün", "blau"});
  int64_t c = tolvo_gui_combofeld(opts);
  EXPECT_EQ(gt::rec(c)->options, (std::vector<std::string>{"rot", "grün", "blau"}));
  tolvo_gui_setze_wert(c, text("gelb"));
  tolvo_gui_bei_änderung(c, gt::closure(5));
  build(c);
  auto *combo = live<tk::ComboEntry>(c);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->options().size(), 3u);
  EXPECT_EQ(combo->text(), "gelb");
  EXPECT_EQ(combo->placeholder(), "");
  combo->choose(1);
  afterFrame();
  EXPECT_EQ(gt::rec(c)->text, "grün");
  combo->userEdit("lila");
  afterFrame();
  tolvo_gui_setze_wert(c, text("rot"));
  EXPECT_EQ(wert(c), "rot");
  EXPECT_EQ(gt::callsFor({c}).size(), 3u);
}

// Dates read as day.month.year. Day and month take one or two digits and the year exactly four,
// and nothing may follow the year. The calendar is checked: 29.2.2024 is valid but 29.2.2023 and
// 31.4 are not. formatDate pads day and month, so 5.3.2024 becomes 05.03.2024.
TEST(GuiWidgets, DatesReadInDayMonthYear) {
  struct {
    const char *text;
    bool ok;
    const char *formatted;
  } cases[] = {{"5.3.2024", true, "05.03.2024"},
               {"05.03.2024", true, "05.03.2024"},
               {"29.2.2024", true, "29.02.2024"},
               {"29.2.2023", false, ""},
               {"31.4.2024", false, ""},
               {"1.13.2024", false, ""},
               {"0.1.2024", false, ""},
               {"1.1.24", false, ""},
               {"1.1.2024.", false, ""},
               {"a.1.2024", false, ""},
               {"", false, ""},
               {"123.1.2024", false, ""}};
  for (auto &c : cases) {
    auto d = tk::parseDate(c.text);
    EXPECT_EQ(d.has_value(), c.ok) << c.text;
    if (d) {
      EXPECT_EQ(tk::formatDate(*d), c.formatted);
    }
  }
}

TEST(GuiWidgets, DateEntriesReportDatesAndEmptiness) {
  gt::calls().clear();
  int64_t d = tolvo_gui_datumsfeld();
  tolvo_gui_setze_wert(d, text("1.1.2020"));
  // Before the build, the date getter returns whatever text is stored, even one that was never
  // checked as a date.
  EXPECT_EQ(str(tolvo_gui_datum_wert(d)), "1.1.2020");  // not built: the stored text
  tolvo_gui_bei_änderung(d, gt::closure(6));
  build(d);
  auto *de = live<tk::DateEntry>(d);
  ASSERT_NE(de, nullptr);
  // The built field starts empty even though "1.1.2020" was stored before.
  EXPECT_EQ(de->text(), "");  // built empty
  de->userEdit("5.3");
  afterFrame();
  EXPECT_TRUE(gt::callsFor({d}).empty());
  // No date has been accepted yet, so the getter falls back to the typed text.
  EXPECT_EQ(str(tolvo_gui_datum_wert(d)), "5.3");  // only a non-date typed: that text
  de->userEdit("5.3.2024");
  afterFrame();
  // An accepted date is stored in its padded form and reported once.
  EXPECT_EQ(gt::rec(d)->text, "05.03.2024");
  EXPECT_EQ(gt::callsFor({d}).size(), 1u);
  de->userEdit("5.3.20");
  afterFrame();
  EXPECT_EQ(gt::callsFor({d}).size(), 1u);
  // An unfinished date is not reported. The getter keeps the last accepted date while wert shows
  // the live text.
  EXPECT_EQ(str(tolvo_gui_datum_wert(d)), "05.03.2024");  // the last accepted date
  EXPECT_EQ(wert(d), "5.3.20");
  // Emptying the field counts as a change: it is reported and clears the date.
  de->userEdit("");
  afterFrame();
  EXPECT_EQ(gt::rec(d)->text, "");
  EXPECT_EQ(gt::callsFor({d}).size(), 2u);
  EXPECT_EQ(str(tolvo_gui_datum_wert(d)), "");
  // The program's text: reported when empty or a date.
  tolvo_gui_setze_wert(d, text("kein datum"));
  EXPECT_EQ(gt::callsFor({d}).size(), 2u);
  tolvo_gui_setze_wert(d, text("24.12.2025"));
  EXPECT_EQ(gt::callsFor({d}).size(), 3u);
  EXPECT_EQ(gt::rec(d)->text, "24.12.2025");
}

// A headless start calls the change or click handlers of buttons, plain entries and password
// entries once each. The combo, date and label handlers stay uncalled.
TEST(GuiWidgets, HeadlessPassCallsButtonsAndEntriesOnly) {
  gt::calls().clear();
  int64_t b = tolvo_gui_knopf_neu(text("k"));
  int64_t e = tolvo_gui_eingabefeld(0);
  int64_t p = tolvo_gui_passwortfeld(0);
  int64_t c = tolvo_gui_combofeld(textList({"a"}));
  int64_t d = tolvo_gui_datumsfeld();
  int64_t l = tolvo_gui_etikett_neu(text("l"));
  tolvo_gui_bei_klick(b, gt::closure(1));
  tolvo_gui_bei_änderung(e, gt::closure(2));
  tolvo_gui_bei_änderung(p, gt::closure(3));
  tolvo_gui_bei_änderung(c, gt::closure(4));
  tolvo_gui_bei_änderung(d, gt::closure(5));
  tolvo_gui_bei_klick(l, gt::closure(6));
  // The test depends on the headless mode being set in the environment, so it stops here if that
  // setting is absent.
  ASSERT_STREQ(std::getenv("TOLVO_GUI_HEADLESS"), "1");
  tolvo_gui_starte();
  EXPECT_EQ(gt::callsFor({b, e, p, c, d, l}),
            (std::vector<std::pair<int64_t, int64_t>>{{1, b}, {2, e}, {3, p}}));
}

// ---- Display widgets ----------------------------------------------------------------------------

TEST(GuiWidgets, MarkdownBlocksAndSpans) {
  // This parses into 9 blocks: a heading, a paragraph, the items "eins", "zwei", "innen" (indented
  // two spaces, so indent 2) and "3.", a code block, a rule and a quote. An ordered item keeps its
  // own number, the fences and the closing newline are dropped from the code, and "&amp;" turns
  // into "&".
  auto blocks = tk::parseMarkdown(
      "# Titel\n\nEin *schräger* und **fetter** Satz mit `code` und [Link](https://x.example/).\n\n"
      "- eins\n- zwei\n  1. innen\n\n3. drei\n\n```\nint a;\nint b;\n```\n\n---\n\n> Zitat &amp; mehr\n");
  ASSERT_EQ(blocks.size(), 9u);
  EXPECT_EQ(blocks[0].kind, tk::Block::heading);
  EXPECT_EQ(blocks[0].level, 1);
  EXPECT_EQ(blocks[0].spans[0].text, "Titel");
  const auto &p = blocks[1].spans;
  // The 9 paragraph spans alternate plain text with italic, bold, code and link, ending with the
  // plain ".". That is why the styled spans sit at indexes 1, 3, 5 and 7.
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[1].text, "schräger");
  EXPECT_EQ(p[1].style, tk::Span::italic);
  EXPECT_EQ(p[3].text, "fetter");
  EXPECT_EQ(p[3].style, tk::Span::bold);
  EXPECT_EQ(p[5].text, "code");
  EXPECT_EQ(p[5].style, tk::Span::code);
  EXPECT_EQ(p[7].text, "Link");
  EXPECT_EQ(p[7].style, tk::Span::link);
  EXPECT_EQ(p[7].url, "https://x.example/");
  EXPECT_EQ(blocks[2].kind, tk::Block::item);
  EXPECT_EQ(blocks[2].marker, "•");
  EXPECT_EQ(blocks[2].indent, 1);
  EXPECT_EQ(blocks[2].spans[0].text, "eins");
  EXPECT_EQ(blocks[4].marker, "1.");
  EXPECT_EQ(blocks[4].indent, 2);
  EXPECT_EQ(blocks[4].spans[0].text, "innen");
  EXPECT_EQ(blocks[5].marker, "3.");
  EXPECT_EQ(blocks[6].kind, tk::Block::codeBlock);
  EXPECT_EQ(blocks[6].spans[0].text, "int a;\nint b;");
  EXPECT_EQ(blocks[7].kind, tk::Block::rule);
  EXPECT_EQ(blocks[8].kind, tk::Block::quote);
  EXPECT_EQ(blocks[8].spans[0].text, "Zitat & mehr");
}

TEST(GuiWidgets, MarkdownViewWrapsToItsWidthAndFindsLinks) {
  int64_t m =
      tolvo_gui_markdown(text("Viele Wörter in einem langen Absatz, der umbrechen muss, "
                              "wenn der Platz knapp wird. [hier](https://y.example/)"));
  tk::Object *o = build(m);
  auto *r = dynamic_cast<tk::RichText *>(o);
  ASSERT_NE(r, nullptr);
  float wide = r->heightFor(2000), narrow = r->heightFor(150);
  // At 2000 units the paragraph fits on one line. At 150 its text alone (its height minus 2 ×
  // innerPadding) more than triples. Asking for the same width twice gives the same height.
  EXPECT_GT(narrow, 3 * (wide - 2 * tk::themeSize("innerPadding")));
  EXPECT_EQ(r->heightFor(2000), wide);
  r->resize({2000, wide});
  EXPECT_EQ(r->minSize().y, wide);
  // The link sits at the end of the single line.
  tk::Vec t = tk::textSize(
      "Viele Wörter in einem langen Absatz, der umbrechen muss, wenn der "
      "Platz knapp wird. ",
      0);
  // The link begins right after the text before it. Adding 12 to that width, at a height of 14 on
  // the first line, lands inside "hier". x = 20 lands on plain text and finds no link.
  EXPECT_EQ(r->linkAt({t.x + 12, 14}), "https://y.example/");
  EXPECT_EQ(r->linkAt({20, 14}), "");
}

TEST(GuiWidgets, WrappingAtWordBoundaries) {
  float w = tk::textSize("eins zwei", 0).x;
  // A width of exactly "eins zwei" fits both words. With a width of 1 each word gets its own line
  // and no word is split, unlike TextEdit's wrapRows.
  EXPECT_EQ(tk::wrapLines("eins zwei drei", w, 0), (std::vector<std::string>{"eins zwei", "drei"}));
  EXPECT_EQ(tk::wrapLines("eins zwei drei", 1, 0),
            (std::vector<std::string>{"eins", "zwei", "drei"}));
  EXPECT_EQ(tk::wrapLines("a\n\nb", 1000, 0), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(tk::wrapLines("", 100, 0), (std::vector<std::string>{""}));
}

TEST(GuiWidgets, HyperlinkTargetsParseOrOpenNothing) {
  struct {
    const char *url;
    bool ok;
  } cases[] = {{"https://example.org/a?b#c", true},
               {"mailto:a@b.example", true},
               {"relativ/pfad", true},
               {"", false},
               {"http://a b", false},
               {"1http://x", false},
               {"a\x01"
                "b",
                false},
               {":x", false}};
  // A target parses when it has a scheme that starts with a letter, or is a plain relative path.
  // Empty text, spaces, control characters and a leading colon fail.
  for (auto &c : cases) EXPECT_EQ(tk::parseUrl(c.url), c.ok) << c.url;

  opened->clear();
  // The recorder stands in for the opener during this test and is removed at its end, so later
  // tests don't record into opened.
  tk::setUrlOpener(recordOpen);
  int64_t good = tolvo_gui_verweis(text("Gut"), text("https://example.org/"));
  int64_t bad = tolvo_gui_verweis(text("Schlecht"), text("1x://kaputt"));
  build(good);
  build(bad);
  EXPECT_EQ(live<tk::Hyperlink>(good)->url(), "https://example.org/");
  // A target that fails to parse gives the link an empty URL, so tapping it opens nothing and only
  // the good URL is recorded.
  EXPECT_EQ(live<tk::Hyperlink>(bad)->url(), "");
  live<tk::Hyperlink>(good)->tap();
  live<tk::Hyperlink>(bad)->tap();
  afterFrame();
  EXPECT_EQ(*opened, (std::vector<std::string>{"https://example.org/"}));
  tk::setUrlOpener(nullptr);
}

TEST(GuiWidgets, TitleCardsHoldTheirContent) {
  int64_t b = tolvo_gui_knopf_neu(text("Innen"));
  int64_t k = tolvo_gui_titelkarte(text("Titel"), text("Untertitel"), b);
  int64_t leer = tolvo_gui_titelkarte(text("Nur Titel"), 0, 0);
  int64_t fehlt = tolvo_gui_titelkarte(text("Fehlt"), 0, 999999);
  auto *card = dynamic_cast<tk::Card *>(build(k));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->title(), "Titel");
  EXPECT_EQ(card->subtitle(), "Untertitel");
  // The card's content is the child's own live object.
  EXPECT_EQ(card->content(), gt::rec(b)->obj);
  tk::Vec inner = card->content()->minSize();
  // The card's min height exceeds the content's min height plus the header, and after a resize the
  // content sits at or below the header.
  EXPECT_GT(card->minSize().y, inner.y + card->headerHeight());
  card->resize({300, 200});
  EXPECT_GE(card->content()->position().y, card->headerHeight());
  EXPECT_EQ(dynamic_cast<tk::Card *>(build(leer))->content(), nullptr);
  // Both a content id of 0 and an id with no record give a card without content.
  EXPECT_EQ(dynamic_cast<tk::Card *>(build(fehlt))->content(), nullptr);
}

TEST(GuiWidgets, SeparatorsAndIconsAreStored) {
  int64_t s = tolvo_gui_trennlinie();
  int64_t i = tolvo_gui_symbol(text("home"));
  EXPECT_NE(dynamic_cast<tk::Separator *>(build(s)), nullptr);
  // An icon builds without a wrapper: build returns the record's own object. A separator asks for
  // a min height of 1.
  EXPECT_EQ(build(i), gt::rec(i)->obj);
  EXPECT_EQ(tk::Separator().minSize().y, 1);
}
