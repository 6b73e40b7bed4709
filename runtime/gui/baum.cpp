// Trees of titled nodes: their records, adding and clearing nodes, the selection handler and
// the builder of the live tree.
#include "core/rt.h"
#include "gui/baum.h"
#include "gui/gui_intern.h"
#include "gui/tk/rowviews.h"
#include "tolvo/gui.h"

namespace {
// A tree that has not been built yet has no object; its state is read when the builder runs, so
// skipping the refresh loses nothing.
void treeChangedLive(tk::Object *o) {
  if (o != nullptr) o->refresh();
}
}  // namespace

extern "C" int64_t tolvo_gui_baum(void) {
  rtEnter();
  return guiNew(guiKindTree, "");
}

// Example: adding "a" under "" titled "A", then "a" under "b" titled "X", leaves "a" at the top
// level with title "X". A parent does not need to exist yet: its children list is kept and shown
// once that parent is added.
extern "C" int64_t tolvo_gui_baum_knoten(int64_t tree, uintptr_t idH, uintptr_t parentH,
                                         uintptr_t titleH) {
  rtEnter();
  std::string node = guiText(idH), parent = guiText(parentH), title = guiText(titleH);
  // The empty id names the top level in treeChildren, so it cannot be a node of its own.
  if (node.empty()) return 0;
  tk::Object *o = nullptr;
  guiWith<GuiTreeState>(tree, [&](guiWidget &w, GuiTreeState &t) {
    // A node keeps the place it was first given; adding it again only retitles it.
    auto it = t.treeTitles.find(node);
    if (it == t.treeTitles.end()) {
      t.treeChildren[parent].push_back(node);
      t.treeTitles.emplace(std::move(node), std::move(title));
    } else {
      it->second = std::move(title);
    }
    o = w.obj;
  });
  // Refreshed after guiWith has returned, not from inside its callback.
  treeChangedLive(o);
  return 0;
}

extern "C" uintptr_t tolvo_gui_baum_gewählt(int64_t tree) {
  rtEnter();
  // An unknown id or a tree with nothing selected gives the empty string.
  std::string selected = guiReadAny<GuiTreeState>(
      tree, std::string(), [](guiWidget &, GuiTreeState &t) { return t.treeSelected; });
  return registerString(selected);
}

extern "C" int64_t tolvo_gui_bei_baum_auswahl(int64_t tree, int64_t closure) {
  rtEnter();
  guiSetHandler(tree, closure, &guiWidget::selectHandler);
  return 0;
}

extern "C" int64_t tolvo_gui_baum_leeren(int64_t tree) {
  rtEnter();
  tk::Object *o = nullptr;
  guiWith<GuiTreeState>(tree, [&](guiWidget &w, GuiTreeState &t) {
    // Clearing removes titles, children and the stored selection together, so no child list can
    // point at a node without a title.
    t.treeChildren.clear();
    t.treeTitles.clear();
    t.treeSelected.clear();
    o = w.obj;
  });
  // A node added again under the old id is not shown as selected.
  if (auto *t = dynamic_cast<tk::Tree *>(o)) t->unselect();
  treeChangedLive(o);
  return 0;
}

// ---- The live tree ----------------------------------------------------------------------------

namespace {
// Returns a copy, so the toolkit can walk the list after the record is released; an unknown node
// or a vanished record gives an empty list.
std::vector<std::string> treeKids(tk::Tree *self, const std::string &node) {
  return guiReadAny<GuiTreeState>(
      self->tag, std::vector<std::string>(), [&](guiWidget &, GuiTreeState &t) {
        auto it = t.treeChildren.find(node);
        return it == t.treeChildren.end() ? std::vector<std::string>() : it->second;
      });
}

// Every node starts as a blank label; fillNode writes its text.
tk::Object *plainNode(tk::Tree *) { return new tk::Label(""); }

void fillNode(tk::Tree *self, const std::string &node, tk::Object *o) {
  std::string title;
  bool found = guiWithAny<GuiTreeState>(self->tag, [&](guiWidget &, GuiTreeState &t) {
    auto it = t.treeTitles.find(node);
    if (it != t.treeTitles.end()) title = it->second;
  });
  if (!found) return;
  // A node without a title shows its id instead.
  if (auto *l = dynamic_cast<tk::Label *>(o)) l->setText(title.empty() ? node : title);
}

// The selection is stored before the handler runs, so a handler that calls tolvo_gui_baum_gewählt
// sees the node just chosen.
void nodeSelected(tk::Tree *self, const std::string &node) {
  GuiHandler fn = 0;
  bool found = guiWithAny<GuiTreeState>(self->tag, [&](guiWidget &w, GuiTreeState &t) {
    t.treeSelected = node;
    fn = w.selectHandler;
  });
  if (!found) return;
  guiCallHandler(fn, self->tag);
}

// The toolkit tree is tagged with the record's id; every callback above uses that tag to find the
// record again.
tk::Object *buildTree(guiWidget *w) {
  int64_t id = guiLocked([&] { return w->id; });
  tk::Tree::Callbacks cb;
  cb.children = treeKids;
  cb.makeNode = plainNode;
  cb.fillNode = fillNode;
  cb.selected = nodeSelected;
  auto *tree = new tk::Tree(id, cb);
  // Storing the object lets later adds and clears refresh the live tree.
  guiStoreObject(w, tree);
  return tree;
}
}  // namespace

TOLVO_LOAD_INIT(guiBaumInit) { guiRegisterBuilder(guiKindTree, buildTree); }
