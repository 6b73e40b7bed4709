// The toolkit's layout maths without a display: stacks, padding, containers without a layout
// and hidden children.
// Covers gui/tk/layouts.cpp and gui/tk/object.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/tk/tk.h"

TEST(GuiToolkit, StackAndPaddedLayouts) {
  auto *l1 = new tk::Label("kurz");
  auto *l2 = new tk::Label("ein viel längerer Text");
  tk::Container *s = tk::newStack({l1, l2});
  tk::Vec m1 = l1->minSize(), m2 = l2->minSize();
  EXPECT_EQ(s->minSize(), (tk::Vec{std::max(m1.x, m2.x), std::max(m1.y, m2.y)}));
  auto *p = new tk::Container(tk::paddedLayout(8), {s});
  EXPECT_EQ(p->minSize(), (tk::Vec{s->minSize().x + 16, s->minSize().y + 16}));
  p->resize({300, 100});
  EXPECT_EQ(s->position(), (tk::Vec{8, 8}));
  EXPECT_EQ(s->size(), (tk::Vec{284, 84}));
  EXPECT_EQ(l1->size(), (tk::Vec{284, 84}));
  EXPECT_EQ(l2->absolutePosition(), (tk::Vec{8, 8}));
  // A container without a layout leaves its children where they are put.
  auto *free = new tk::Container(nullptr, {l1});
  l1->move({5, 6});
  free->resize({50, 50});
  EXPECT_EQ(l1->position(), (tk::Vec{5, 6}));
  EXPECT_EQ(free->minSize(), (tk::Vec{0, 0}));
  // Hidden children ask for no room.
  l2->hide();
  EXPECT_EQ(s->minSize(), m1);
}
