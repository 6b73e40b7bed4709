// Menus of the toolkit: a window's main menu bar, pop-up menus, the toolbar row and the
// wrapper that opens a context menu on a right click. Choosing an entry or a tool button queues
// its task after the frame.
#pragma once

#include <string>
#include <vector>

#include "gui/tk/tk.h"
#include "gui/tk/widgets.h"

namespace tk {

struct MenuEntry {
  std::string caption;
  bool separator = false;
  bool disabled = false;  // shown greyed, cannot be chosen
  Task action;            // fn null: an entry that does nothing
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// Which menu of a bar is open and which of its entries is highlighted, as the pointer and the
// keyboard move them.
struct MenuBarState {
  int open = -1;   // the open menu, -1 for none
  int entry = -1;  // the highlighted entry of the open menu, -1 for none
};

// The menus of a window's menu bar, in order.
struct MainMenu {
  std::vector<Menu> menus;
  MenuBarState state;
};

// Height of a window's menu bar; the content starts below it.
float menuBarHeight();
// Issues the entries of a menu inside an open ImGui menu or pop-up; a chosen one queues its
// action. With `highlight` the entry it names is shown highlighted, and the pointer moving
// over an entry highlights that one.
void drawMenuEntries(const Menu &m, int *highlight = nullptr);
// What choosing entry i of menu m does (also used by the tests); separators and disabled
// entries do nothing.
void chooseMenuEntry(const Menu &m, size_t i);
// Entries that can be chosen: neither separators nor disabled.
bool menuEntryChoosable(const MenuEntry &e);
// The next choosable entry of m after `from` (dir 1) or before it (dir -1), wrapping around;
// from -1 starts at the first or the last one. -1 when m has none.
int menuStep(const Menu &m, int from, int dir);

enum class MenuKey { escape, left, right, up, down, enter };
// What a key does while a menu of the bar is open: Escape closes it, Left and Right open the
// neighbouring menu (wrapping around) with nothing highlighted, Up and Down move the highlight
// over the choosable entries, Return chooses the highlighted entry as a click does and closes
// the menu. Without an open menu nothing.
void menuBarKey(MainMenu &mm, MenuKey k);
// Draws a window's menu bar at the top of the frame (window.cpp).
void drawMainMenu(MainMenu &m);

// A row of icon buttons, separators and spacers (spacers share the free width).
class Toolbar : public Object {
 public:
  enum class ItemKind { action, separator, spacer };
  struct Item {
    ItemKind kind = ItemKind::action;
    Bitmap *icon = nullptr;
    Task onTap;
  };
  void add(Item it) { items_.push_back(it); }
  const std::vector<Item> &items() const { return items_; }
  Vec minSize() override;
  void draw(DrawContext &ctx, Vec at) override;
  // What a click on item i does.
  void tap(size_t i);
  // Left edge of item i relative to the toolbar, as drawn at the current size.
  float itemX(size_t i);
  float itemSide() const;

 private:
  std::vector<Item> items_;
};

// Draws its one content object and opens a menu at a right click: the click queues `request`
// (a = its own word, b = this wrapper), whose answer is given with popup().
class ContextWrapper : public Container {
 public:
  ContextWrapper(Object *content, Task request);
  void draw(DrawContext &ctx, Vec at) override;
  Object *content() const { return children().front(); }
  // What a right click does.
  void secondaryTap() { queueEvent(request_); }
  // Opens the menu at the pointer on the next frame; it replaces an open one.
  void popup(Menu m);
  bool menuOpen() const { return open_ || pending_; }
  const Menu &menu() const { return menu_; }

 private:
  Task request_;
  Menu menu_;
  bool pending_ = false, open_ = false;
};

}  // namespace tk
