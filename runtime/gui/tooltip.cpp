// Tooltips: one card in one layer above the first window's content, shown after the pointer
// has rested on a widget for the delay, hidden when it leaves.
#include <algorithm>

#include "gui/gui_intern.h"
#include "gui/tk/dialogs.h"

namespace {
tk::Label *tipLabel = nullptr;
tk::Container *tipCard = nullptr;
tk::Container *tipLayer = nullptr;

void tipDelayExpired(int64_t catcher, int64_t);

// Transparent, reports hover events and nothing else: input reaches the widget beneath.
class hoverCatcher : public tk::Object {
 public:
  explicit hoverCatcher(int64_t id) : wid(id) {}
  bool hoverable() override { return true; }
  void mouseIn() override {
    in = true;
    if (timer != 0) tk::cancel(timer);
    timer = tk::postDelayed({tipDelayExpired, reinterpret_cast<int64_t>(this), 0}, tooltipDelay);
  }
  void mouseMoved() override {}
  void mouseOut() override {
    in = false;
    if (timer != 0) tk::cancel(timer);
    timer = 0;
    guiHideTip();
  }

  int64_t wid;
  uint64_t timer = 0;
  bool in = false;
};

void tipDelayExpired(int64_t catcher, int64_t) {
  auto *c = reinterpret_cast<hoverCatcher *>(catcher);
  c->timer = 0;
  if (!c->in) return;
  std::string text;
  {
    std::lock_guard<GuiMutex> lock(guiMu);
    guiWidget *w = guiGetLocked(c->wid);
    if (w == nullptr) return;
    text = w->tooltip;
  }
  if (text.empty()) return;
  // The one card lives in the first window's layer; a widget of another window would place
  // it at coordinates of its own window, so only widgets of that window show tooltips.
  tk::Window *win = c->window();
  if (tipLayer == nullptr || win == nullptr || tipLayer->window() != win) return;
  // The card is placed in the layer, which starts below a menu bar.
  tk::Vec p = c->absolutePosition(), o = tipLayer->absolutePosition();
  tk::Vec cs = win->canvasSize();
  guiShowTip(text, p.x - o.x, p.y + c->size().y + 2 - o.y, cs.x - o.x, cs.y - o.y);
}
}  // namespace

tk::Object *guiNewHoverCatcher(int64_t wid) { return new hoverCatcher(wid); }

tk::Container *guiEnsureTipLayer() {
  if (tipLayer != nullptr) return tipLayer;
  tipLabel = new tk::Label("");
  auto *bg = new tk::Rect(tk::themeColor("overlayBackground"), 4, tk::themeColor("separator"), 1);
  auto *inner = new tk::Container(tk::paddedLayout(tk::themeSize("innerPadding")), {tipLabel});
  tipCard = tk::newStack({bg, inner});
  tipCard->hide();
  tipLayer = new tk::Container(nullptr, {tipCard});
  // Widgets inside a dialog show their tooltips over it.
  tk::setDialogOverlay(tipLayer);
  return tipLayer;
}

tk::Container *guiTipCard() { return tipCard; }
tk::Label *guiTipLabel() { return tipLabel; }

tk::Vec guiTipClamp(float x, float y, float w, float h, float cw, float ch) {
  if (x + w > cw) x = cw - w;
  if (x < 0) x = 0;
  if (y + h > ch) y = ch - h;
  if (y < 0) y = 0;
  return {x, y};
}

void guiShowTip(std::string_view text, float x, float y, float cw, float ch) {
  if (tipLayer == nullptr || text.empty()) return;
  tipLabel->setText(std::string(text));
  tipLabel->refresh();
  tk::Vec m = tipCard->minSize();
  tk::Vec p{x, y};
  if (cw > 0) p = guiTipClamp(x, y, m.x, m.y, cw, ch);
  tipCard->resize(m);
  tipCard->move(p);
  tipCard->show();
  tipCard->refresh();
  tipLayer->refresh();
}

void guiHideTip() {
  if (tipCard != nullptr && tipCard->visible()) tipCard->hide();
}
