// Canvas drawing objects: circles, lines, texts and images, and the textures images show.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/tk/font.h"
#include "gui/tk/tk.h"

namespace tk {

namespace {
// Packs the toolkit colour into ImGui's 32-bit colour word, channel for channel.
ImU32 imColor(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }
}  // namespace

void Circle::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr || fill.a == 0) return;
  // The circle fits the smaller side of the box and is centred in it: a 40 by 20 box gives radius
  // 10 at (20, 10) from the corner, and a zero side draws nothing.
  float r = std::min(size().x, size().y) / 2;
  if (r <= 0) return;
  ctx.list->AddCircleFilled(ImVec2(at.x + size().x / 2, at.y + size().y / 2), r, imColor(fill));
}

void Line::setPoints(Vec from, Vec to) {
  from_ = from;
  to_ = to;
  // The box becomes the bounding rectangle of the two ends: from (10, 5) to (2, 9) gives position
  // (2, 5) and size (8, 4), while the ends are kept as given.
  move({std::min(from.x, to.x), std::min(from.y, to.y)});
  resize({std::abs(to.x - from.x), std::abs(to.y - from.y)});
}

void Line::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr || color.a == 0) return;
  // `at` is where the object's corner lies; the end points are relative to the parent.
  float ox = at.x - position().x, oy = at.y - position().y;
  ctx.list->AddLine(ImVec2(ox + from_.x, oy + from_.y), ImVec2(ox + to_.x, oy + to_.y),
                    imColor(color), width);
}

void Text::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr || text.empty() || color.a == 0) return;
  // A size of zero or below falls back to the theme's text size.
  float s = size > 0 ? size : themeSize("text");
  // The characters are noted with the atlas before the font is chosen, as for every drawn text.
  noteGlyphs(text);
  FontChoice fc = fontFor(s, TextStyle::regular);
  ctx.list->AddText(fc.font, fc.size, ImVec2(at.x, at.y), imColor(color), text.data(),
                    text.data() + text.size());
}

void Texture::setSource(const uint8_t *pixels, int width, int height, bool premultiplied) {
  // Only the pointer is kept here, so the pixel buffer has to outlive the upload done later in
  // glName.
  pix_ = pixels;
  w_ = width;
  h_ = height;
  premul_ = premultiplied;
}

// Turns premultiplied RGBA into straight alpha with rounding: a channel of 100 at alpha 128
// becomes (25500 + 64) / 128 = 199. Opaque and fully transparent pixels are copied unchanged,
// which also keeps alpha 0 out of the division, and a channel above its alpha is capped at 255.
void straightenRounded(const uint8_t *src, uint8_t *dst, size_t bytes) {
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t a = src[i + 3];
    if (a == 255 || a == 0) {
      std::copy(src + i, src + i + 4, dst + i);
    } else {
      for (int c = 0; c < 3; c++)
        dst[i + c] = static_cast<uint8_t>(std::min<uint32_t>(255, (src[i + c] * 255u + a / 2) / a));
      dst[i + 3] = static_cast<uint8_t>(a);
    }
  }
}

unsigned Texture::glName() {
  // An up-to-date texture returns its name without uploading again.
  if (!stale_) return tex_;
  // Without pixels, a positive size or a current GL context nothing happens and stale_ stays set,
  // so a later call tries again.
  if (pix_ == nullptr || w_ <= 0 || h_ <= 0 || glfwGetCurrentContext() == nullptr) return tex_;
  stale_ = false;
  // ImGui's renderer blends straight alpha.
  static std::vector<uint8_t> *scratch = new std::vector<uint8_t>();
  const uint8_t *src = pix_;
  if (premul_) {
    size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4;
    scratch->resize(n);
    straightenRounded(src, scratch->data(), n);
    src = scratch->data();
  }
  tex_ = uploadTexture(tex_, src, w_, h_, false);
  return tex_;
}

void Image::draw(DrawContext &ctx, Vec at) {
  if (ctx.list == nullptr || texture == nullptr) return;
  unsigned name = texture->glName();
  // A name of 0 draws nothing.
  if (name == 0) return;
  // The GL name is widened through intptr_t into ImGui's texture id.
  ctx.list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name)), ImVec2(at.x, at.y),
                     ImVec2(at.x + size().x, at.y + size().y));
}

}  // namespace tk
