// The GUI's internal interface, what its files offer one another (programs see tolvo/gui.h):
// theme, object construction and its builder table, tooltips, window materialization, the start.
#pragma once

#include <cstdint>
#include <string_view>

#include "gui/model.h"
#include "gui/tk/tk.h"

// ---- Theme ----------------------------------------------------------------------------------

// Parses "#RRGGBB" or "#RRGGBBAA" (the "#" optional, white space around allowed) into
// 0xRRGGBBAA; false when the text is not a colour.
bool parseHexColor(std::string_view text, uint32_t &rgba);
// The variant of the program's theme name: light exactly for "hell".
tk::Variant guiThemeVariant();
// A fresh theme object for the current name and overrides.
tk::Theme *guiMakeTheme();
// Hands a fresh theme object to the toolkit; every open window redraws with it.
void applyTolvoTheme();

// ---- Object construction --------------------------------------------------------------------

// A builder turns one record into a toolkit object (the kind's own widget module registers it
// at load). It reads the fields it needs under guiMu, releases it, builds children with
// buildToolkitObject and stores the object it makes in `obj` with guiStoreObject.
using GuiBuilder = tk::Object *(*)(guiWidget *w);
// Registers the builder of a kind; returns the one it replaces (null for none).
GuiBuilder guiRegisterBuilder(int64_t kind, GuiBuilder fn);

// Builds a record, wrapped in a hover catcher when it has a tooltip.
tk::Object *buildToolkitObject(guiWidget *w);
// Builds a record by its kind's builder; kinds without one give an empty label.
tk::Object *buildToolkitObjectInner(guiWidget *w);
// Stores the live object of a record under guiMu.
void guiStoreObject(guiWidget *w, tk::Object *o);

// Handlers that fire during a build (a check box built checked) are queued and run by
// guiRunBuildFires right after the build, from a frame that owns nothing.
void guiQueueBuildFire(GuiHandler fn, int64_t id);
// Ends the process with a message when a handler call cannot be recorded.
[[noreturn]] void guiOutOfMemory();
void guiRunBuildFires();

// ---- Tooltips -------------------------------------------------------------------------------

constexpr int64_t tooltipDelay = 500;  // ms the pointer rests before a tooltip shows

// Makes the tooltip layer once; later calls return the same layer.
tk::Container *guiEnsureTipLayer();
// Shows the card with the text at (x, y), kept inside a canvas of (cw, ch) when cw > 0.
void guiShowTip(std::string_view text, float x, float y, float cw, float ch);
void guiHideTip();
// Keeps a box of (w, h) inside (cw, ch); the top-left corner always stays visible.
tk::Vec guiTipClamp(float x, float y, float w, float h, float cw, float ch);
// The card and its label (null before the layer exists); for the tests.
tk::Container *guiTipCard();
tk::Label *guiTipLabel();
// A hover catcher for record `wid`: transparent, reports hover only.
tk::Object *guiNewHoverCatcher(int64_t wid);

// ---- Windows --------------------------------------------------------------------------------

// Turns a window record into a toolkit window with its content and handlers (the caller shows
// it). A null application makes a logical window (no display).
tk::Window *guiMaterializeWindow(guiWidget *w, bool tooltipsAllowed);
void applyWindowCloseHandlers(guiWidget *w);
// The record's live window, or null.
tk::Window *dialogParentWindow(int64_t id);
// The work area of the primary monitor in logical units, (0, 0) without one.
void screenWorkareaLogical(int64_t &w, int64_t &h);
// Pixels to logical units with the content scale, brought to one decimal.
void guiScaleToLogical(int pw, int ph, float sx, float sy, int64_t &w, int64_t &h);

// Hooks that the menu and keyboard modules set at load (null until they exist).
struct GuiWindowHooks {
  // Builds the main menu of a menu bar record for a window.
  void (*buildMainMenu)(tk::Window *win, int64_t menuBar) = nullptr;
  // Registers the window's shortcuts, copied from GuiKeyState::shortKeys as the window is built.
  void (*installShortcuts)(tk::Window *win, int64_t windowId) = nullptr;
  // Installs the typed-key hooks (only when a key handler is set) and the key-down/up hooks.
  void (*installKeyHooks)(tk::Window *win, int64_t windowId, bool hasKeyHandler) = nullptr;
};
extern GuiWindowHooks guiHooks;

// ---- Menus ----------------------------------------------------------------------------------

namespace tk {
struct MainMenu;
struct Menu;
}  // namespace tk

// The main menu of a menu bar record as its records are now (item handlers captured); null
// when the bar names no record.
tk::MainMenu *guiBuildMainMenu(int64_t barID);
// The rows of a context-menu record as a menu; false without rows or for other records.
bool guiBuildKontextMenue(int64_t menuID, tk::Menu &out);

// ---- Dialogs --------------------------------------------------------------------------------

// "#rrggbb" of a colour, lower-case.
std::string guiColorToHex(tk::Color c);

// ---- Desktop --------------------------------------------------------------------------------

// The argument for xdg-open: a path beginning with "-" gets "./" in front (no "--" there).
std::string guiOpenerArgument(std::string arg);

// ---- Start ----------------------------------------------------------------------------------

void guiStarteHeadless();
// Reverse-domain identifier of the application: one fixed text for every program built on the
// runtime, so it names no program in particular.
constexpr const char *guiAppID = "org.tolvo.programm";

// ---- Buttons, labels, entries and display widgets -------------------------------------------

namespace tk {
struct Bitmap;
enum class Importance;
}  // namespace tk

// A click event of a button or tool button (a = record id): calls the record's click handler
// as it is when the click arrives.
void guiClickEvent(int64_t id, int64_t);
// The button importance of an importance word (matched byte for byte; medium otherwise).
tk::Importance importanceFor(std::string_view word);
// The rendered theme icon of an icon name, or null when the name is not in the table.
tk::Bitmap *iconResource(std::string_view name);
// The record's icon: the image file of `iconPath` when set (null when it cannot be loaded),
// else iconResource of `icon`. Reads the record under guiMu.
tk::Bitmap *customIconResource(guiWidget *w);
// The image of a loaded image resource, decoded once; null when it is no readable image.
tk::Bitmap *guiImageOf(const GuiResource *res);
// How premultiplied pixels turn straight: canvas images and tab icons round to the nearest
// value, as the toolkit's textures do; the other icons and the cursors truncate, as the image
// module does.
enum class GuiUnpremul { rounded, truncated };
// Premultiplied RGBA to straight, in place.
void guiStraighten(uint8_t *rgba, size_t bytes, GuiUnpremul how);
struct BildDecoded;
// A decoded image as straight RGBA pixels for the toolkit; takes the decoder's pixels.
tk::Bitmap *guiBitmapOf(BildDecoded &d, GuiUnpremul how);
// The resource's image decoded into a new bitmap; null when it is no readable image.
tk::Bitmap *guiDecodeBitmap(const GuiResource *res, GuiUnpremul how);
// Minimum height of a multi-line entry of the rows (8 for rows <= 0, clamped to 2..40).
float textareaHeightFor(int64_t rows);
// A container with a minimum height of minH around the object.
tk::Object *wrapMinHeight(tk::Object *o, float minH);

// ---- Choice widgets -------------------------------------------------------------------------

// What tolvo_gui_setze_wert and tolvo_gui_setze_text do to a live selection box or check box:
// choose an option (reported even when it was chosen already; other texts change nothing) or
// change the caption. False when the object is not of that kind. Selecting calls the handler:
// call it from a frame that owns nothing.
bool guiChoiceSelectLive(tk::Object *o, std::string_view text);
bool guiChoiceCaptionLive(tk::Object *o, std::string_view text);

// ---- Layouts --------------------------------------------------------------------------------

// Every object at (w, h), centred in the container (it may stick out of a smaller one); the
// minimum is (w, h). Fixed-size wrappers and sortable table headers.
struct fixedSizeLayout : tk::Layout {
  fixedSizeLayout(float width, float height) : w(width), h(height) {}
  tk::Vec minSize(const std::vector<tk::Object *> &objects) override;
  void layout(const std::vector<tk::Object *> &objects, tk::Vec size) override;
  float w, h;
};
// Every object over the whole container; the minimum is the widest object's minimum width and
// minH. Multi-line entries, lists and tables.
struct minHeightLayout : tk::Layout {
  explicit minHeightLayout(float minHeight) : minH(minHeight) {}
  tk::Vec minSize(const std::vector<tk::Object *> &objects) override;
  void layout(const std::vector<tk::Object *> &objects, tk::Vec size) override;
  float minH;
};

// ---- Lists, trees and tables ----------------------------------------------------------------

// Minimum height of a list of `entries` entries: 46 per entry, counted 3..8.
float listHeightFor(int64_t entries);
// Width of a table column whose longest text has `longest` bytes: 28 + 9 per byte, 80..320.
float colWidthFor(int64_t longest);
// Minimum height of a table of `rows` rows: 46 per row, counted 2..8, and one for the titles.
float tableHeightFor(int64_t rows);
// Drops the selection of a live list (other objects are left alone).
void guiListUnselectLive(tk::Object *o);
