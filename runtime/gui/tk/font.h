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
// Asks for the characters of a text that the atlas does not hold yet: they are baked at once
// when no frame is drawing, else before the next frame (measuring texts asks by itself).
void noteGlyphs(std::string_view text);
// Bakes what was asked for when no frame is drawing; true when it baked something.
bool fontBakeAsked();
// Counts the atlas's builds: its texture must be uploaded again when this changes.
unsigned fontAtlasGeneration();

}  // namespace tk
