// The main menu bar, pop-up menus, the toolbar row and the context-menu wrapper. The bar is
// drawn by us at a height our own text measurement knows, so the content can be laid out
// below it before the frame; the menus themselves are ImGui pop-ups.
#include "gui/tk/menus.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "gui/tk/font.h"

namespace tk {
namespace {
// Padding around each title in the bar; barPadY also sets the bar's height.
constexpr float barPadX = 8, barPadY = 4;

ImU32 imColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }
// Scales the theme's 0–255 channels to ImGui's 0–1 floats.
ImVec4 imVec(std::string_view role) {
  Color c = themeColor(role);
  return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

float textPx() { return themeSize("text"); }

// Returns how many colours were pushed, so callers pop the same number; it must match the pushes
// above.
int pushMenuColors() {
  ImGui::PushStyleColor(ImGuiCol_Text, imVec("foreground"));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, imVec("menuBackground"));
  ImGui::PushStyleColor(ImGuiCol_Header, imVec("selection"));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, imVec("selection"));
  ImGui::PushStyleColor(ImGuiCol_Separator, imVec("separator"));
  return 5;
}

// A menu pop-up with the standard padding, whatever the window it opens from uses.
bool beginMenuPopup(const char *id) {
  // A default-constructed ImGuiStyle holds ImGui's default values. The padding is pushed only
  // around BeginPopup, when the pop-up window takes it.
  ImGuiStyle standard;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, standard.WindowPadding);
  bool open = ImGui::BeginPopup(id);
  ImGui::PopStyleVar();
  return open;
}
}  // namespace

// Depends only on text measurement, so it is known before any frame starts.
float menuBarHeight() { return lineHeight(textPx()) + 2 * barPadY; }

bool menuEntryChoosable(const MenuEntry &e) { return !e.separator && !e.disabled; }

// Out-of-range indexes, separators and disabled entries are ignored. The action is queued rather
// than run, so it runs after the frame.
void chooseMenuEntry(const Menu &m, size_t i) {
  if (i >= m.entries.size() || !menuEntryChoosable(m.entries[i])) return;
  if (m.entries[i].action.fn != nullptr) queueEvent(m.entries[i].action);
}

// Finds the next choosable entry in direction dir, wrapping around. A from outside the list starts
// before the first entry (down) or after the last (up). Example: entries ok, separator, ok, ok,
// going down from 0, gives 2. Returns -1 when nothing is choosable.
int menuStep(const Menu &m, int from, int dir) {
  int n = static_cast<int>(m.entries.size());
  if (n == 0) return -1;
  int i = from < 0 || from >= n ? (dir > 0 ? -1 : n) : from;
  for (int k = 0; k < n; k++) {
    // The second modulo keeps i non-negative: going up from 0 in 4 entries gives ((0 - 1) % 4 + 4)
    // % 4 = 3.
    i = ((i + (dir > 0 ? 1 : -1)) % n + n) % n;
    if (menuEntryChoosable(m.entries[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

void menuBarKey(MainMenu &mm, MenuKey k) {
  MenuBarState &st = mm.state;
  int n = static_cast<int>(mm.menus.size());
  // Without a valid open menu, the state is reset and the key does nothing.
  if (st.open < 0 || st.open >= n) {
    st = {};
    return;
  }
  const Menu &m = mm.menus[static_cast<size_t>(st.open)];
  switch (k) {
    case MenuKey::escape:
      st = {};
      break;
    case MenuKey::left:
      // Left and right wrap across the menus and drop the entry highlight.
      st = {(st.open + n - 1) % n, -1};
      break;
    case MenuKey::right:
      st = {(st.open + 1) % n, -1};
      break;
    case MenuKey::up:
      st.entry = menuStep(m, st.entry, -1);
      break;
    case MenuKey::down:
      st.entry = menuStep(m, st.entry, 1);
      break;
    // Enter acts only on a choosable entry, then closes the menus.
    case MenuKey::enter:
      if (st.entry < 0 || st.entry >= static_cast<int>(m.entries.size())) break;
      if (!menuEntryChoosable(m.entries[static_cast<size_t>(st.entry)])) break;
      chooseMenuEntry(m, static_cast<size_t>(st.entry));
      st = {};
      break;
  }
}

namespace {
// The background of the entry about to be issued, as ImGui draws a hovered one (which it
// draws itself under the pointer).
void highlightNextEntry() {
  // The rectangle is taken from the cursor before the entry is issued, widened by half the item
  // spacing. It is skipped under the pointer, where ImGui already draws its hover highlight.
  const ImGuiStyle &style = ImGui::GetStyle();
  ImVec2 p = ImGui::GetCursorScreenPos(), wp = ImGui::GetWindowPos();
  ImVec2 a(wp.x + ImGui::GetWindowContentRegionMin().x - style.ItemSpacing.x / 2,
           p.y - style.ItemSpacing.y / 2);
  ImVec2 b(wp.x + ImGui::GetWindowContentRegionMax().x + style.ItemSpacing.x / 2,
           p.y + ImGui::GetTextLineHeight() + style.ItemSpacing.y / 2);
  if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(a, b)) return;
  ImGui::GetWindowDrawList()->AddRectFilled(a, b, imColor(themeColor("selection")));
}

// Keys that move in an open menu of the bar, with repeat for the arrows.
void menuBarKeys(MainMenu &mm) {
  static const struct {
    ImGuiKey key;
    MenuKey what;
    bool repeat;
  } keys[] = {
      {ImGuiKey_Escape, MenuKey::escape, false},    {ImGuiKey_LeftArrow, MenuKey::left, true},
      {ImGuiKey_RightArrow, MenuKey::right, true},  {ImGuiKey_UpArrow, MenuKey::up, true},
      {ImGuiKey_DownArrow, MenuKey::down, true},    {ImGuiKey_Enter, MenuKey::enter, false},
      {ImGuiKey_KeyPadEnter, MenuKey::enter, false}};
  for (const auto &k : keys) {
    // Keys act only while a bar menu is open. The arrows repeat while held.
    if (mm.state.open >= 0 && ImGui::IsKeyPressed(ImGui::GetKeyIndex(k.key), k.repeat))
      menuBarKey(mm, k.what);
  }
}
}  // namespace

void drawMenuEntries(const Menu &m, int *highlight) {
  ImGuiIO &io = ImGui::GetIO();
  // Hover moves the keyboard highlight only when the mouse moved this frame, so a still pointer
  // does not undo the arrow keys.
  bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
  for (size_t i = 0; i < m.entries.size(); i++) {
    const MenuEntry &e = m.entries[i];
    int index = static_cast<int>(i);
    ImGui::PushID(index);
    if (e.separator) {
      ImGui::Separator();
    } else {
      // Drawn before MenuItem, so it lies under the caption.
      if (highlight != nullptr && *highlight == index) highlightNextEntry();
      noteGlyphs(e.caption);
      if (ImGui::MenuItem(e.caption.c_str(), nullptr, false, !e.disabled)) chooseMenuEntry(m, i);
      if (highlight != nullptr && moved && !e.disabled && ImGui::IsItemHovered())
        *highlight = index;
    }
    ImGui::PopID();
  }
}

// The bar: one title after another; a click opens that menu's pop-up below its title. While
// one is open, the pointer over another title opens that one instead, and the keys of
// menuBarKey move between and within the menus. The state is ours; ImGui's pop-ups follow it,
// and a pop-up ImGui closed itself (a click outside, an entry chosen) closes the state's menu.
void drawMainMenu(MainMenu &mm) {
  ImGuiIO &io = ImGui::GetIO();
  float h = menuBarHeight();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  // A window of its own across the top of the display, not ImGui's menu bar.
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  int colours = pushMenuColors();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, imVec("menuBackground"));
  ImGui::Begin("##menubar", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(3);
  MenuBarState &st = mm.state;
  // Resets the state if the menus shrank below the open index.
  if (st.open >= static_cast<int>(mm.menus.size())) st = {};
  if (st.open >= 0) {
    ImGui::PushID(st.open);
    // The pop-up's ID lies under the menu's index, pushed the same way as in the loop below. If
    // ImGui closed the pop-up itself, the state closes too.
    if (!ImGui::IsPopupOpen("##menu")) st = {};
    ImGui::PopID();
  }
  // F10 opens the first menu and closes an open one, as in other desktop toolkits; a dialog
  // over the window keeps the keys.
  if (!mm.menus.empty() && ImGui::GetTopMostPopupModal() == nullptr &&
      ImGui::IsKeyPressed(GLFW_KEY_F10, false)) {
    // F10 toggles between the first menu open and none.
    st = st.open >= 0 ? MenuBarState{} : MenuBarState{0, -1};
  }
  menuBarKeys(mm);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  FontChoice fc = fontFor(textPx(), TextStyle::regular);
  float x = 0;
  for (size_t i = 0; i < mm.menus.size(); i++) {
    Menu &m = mm.menus[i];
    int index = static_cast<int>(i);
    float w = textSize(m.title, textPx()).x + 2 * barPadX;
    ImGui::PushID(index);
    ImGui::SetCursorScreenPos(ImVec2(x, 0));
    bool clicked = ImGui::InvisibleButton("##titel", ImVec2(std::max(1.0f, w), h));
    // Hover still registers while a pop-up is open, which lets the pointer slide from title to
    // title.
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup);
    if (clicked || (hovered && st.open >= 0 && st.open != index)) st = {index, -1};
    if (st.open == index || hovered) {
      dl->AddRectFilled(ImVec2(x, 0), ImVec2(x + w, h), imColor(themeColor("selection")));
    }
    dl->AddText(fc.font, fc.size, ImVec2(x + barPadX, barPadY), imColor(themeColor("foreground")),
                m.title.data(), m.title.data() + m.title.size());
    // Opening one pop-up of the bar closes the other.
    if (st.open == index && !ImGui::IsPopupOpen("##menu")) ImGui::OpenPopup("##menu");
    // The pop-up opens just below its title.
    ImGui::SetNextWindowPos(ImVec2(x, h));
    if (beginMenuPopup("##menu")) {
      // Only the state's menu shows entries; a pop-up of any other title still open is closed.
      if (st.open == index) {
        drawMenuEntries(m, &st.entry);
      } else {
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
    x += w;
  }
  ImGui::End();
  // Pops the menu colours plus the window background.
  ImGui::PopStyleColor(colours + 1);
}

void Window::setMainMenu(MainMenu *m) {
  // The bar changes the room left for content, so the content is laid out again.
  mainMenu_ = m;
  layoutContent();
  requestRedraw();
}

// ---- Toolbar --------------------------------------------------------------------------------

float Toolbar::itemSide() const { return lineHeight(textPx()) + 2 * themeSize("innerPadding") + 4; }

// Actions take one square side each and separators 9 pixels; spacers need nothing.
Vec Toolbar::minSize() {
  float side = itemSide(), w = 0;
  for (const Item &it : items_) {
    if (it.kind == ItemKind::action) w += side;
    if (it.kind == ItemKind::separator) w += 9;
  }
  return {w + 2 * themeSize("innerPadding"), side + 2 * themeSize("innerPadding")};
}

// Spacers share the width above the minimum. Example: width 300, minimum 200 and two spacers give
// each spacer 50.
float Toolbar::itemX(size_t index) {
  float side = itemSide(), pad = themeSize("innerPadding");
  int spacers = 0;
  for (const Item &it : items_) spacers += it.kind == ItemKind::spacer;
  float free = std::max(0.0f, size().x - minSize().x);
  float share = spacers > 0 ? free / static_cast<float>(spacers) : 0;
  float x = pad;
  for (size_t i = 0; i < items_.size() && i < index; i++) {
    switch (items_[i].kind) {
      case ItemKind::action:
        x += side;
        break;
      case ItemKind::separator:
        x += 9;
        break;
      case ItemKind::spacer:
        x += share;
        break;
    }
  }
  return x;
}

void Toolbar::tap(size_t i) {
  // Queued, so the tap's task runs after the frame.
  if (i < items_.size() && items_[i].kind == ItemKind::action && items_[i].onTap.fn != nullptr) {
    queueEvent(items_[i].onTap);
  }
}

void Toolbar::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr) return;
  float side = itemSide(), pad = themeSize("innerPadding");
  ImGui::PushID(this);
  for (size_t i = 0; i < items_.size(); i++) {
    float x = at.x + itemX(i), y = at.y + pad;
    const Item &it = items_[i];
    if (it.kind == ItemKind::separator) {
      ctx.list->AddLine(ImVec2(x + 4, y + 2), ImVec2(x + 4, y + side - 2),
                        imColor(themeColor("separator")));
    } else if (it.kind == ItemKind::action) {
      ImGui::PushID(static_cast<int>(i));
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      if (ImGui::InvisibleButton("##werkzeug", ImVec2(side, side))) tap(i);
      if (ImGui::IsItemHovered()) {
        ctx.list->AddRectFilled(ImVec2(x, y), ImVec2(x + side, y + side),
                                imColor(themeColor("hover")), 4);
      }
      // The icon sits 4 pixels inside the square.
      drawImage(ctx, it.icon, {x + 4, y + 4}, {side - 8, side - 8});
      ImGui::PopID();
    }
  }
  ImGui::PopID();
}

// ---- Context menus --------------------------------------------------------------------------

ContextWrapper::ContextWrapper(Object *content, Task request)
    : Container(stackLayout(), {content}), request_(request) {
  // b carries the wrapper's own address, so the request task receives it.
  request_.b = reinterpret_cast<int64_t>(this);
}

// The pop-up is only marked here and opens in the next draw; refresh asks for that draw.
void ContextWrapper::popup(Menu m) {
  menu_ = std::move(m);
  pending_ = true;
  refresh();
}

void ContextWrapper::draw(DrawContext &ctx, Vec at) {
  Container::draw(ctx, at);
  if (ctx.list == nullptr) return;
  Vec s = size();
  ImGui::PushID(this);
  // A right click inside the wrapper's rectangle, in a hovered window, asks for the menu.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && ImGui::IsWindowHovered() &&
      ImGui::IsMouseHoveringRect(ImVec2(at.x, at.y), ImVec2(at.x + s.x, at.y + s.y))) {
    secondaryTap();
  }
  if (pending_) {
    pending_ = false;
    ImGui::OpenPopup("##kontext");
  }
  int colours = pushMenuColors();
  // open_ records whether the pop-up shows this frame. These entries have no keyboard highlight.
  open_ = beginMenuPopup("##kontext");
  if (open_) {
    drawMenuEntries(menu_);
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor(colours);
  ImGui::PopID();
}

}  // namespace tk
