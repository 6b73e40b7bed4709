// The font atlas and the choice of a baked font for a size (toolkit-internal).
#pragma once

#include "gui/tk/tk.h"

struct ImFont;
struct ImFontAtlas;

namespace tk {

struct FontChoice {
  ImFont *font;
  float size;  // the size to draw at (the baked font is scaled to it)
};

// The shared atlas, built on first use.
ImFontAtlas *fontAtlas();
FontChoice fontFor(float size, TextStyle style);

}  // namespace tk
