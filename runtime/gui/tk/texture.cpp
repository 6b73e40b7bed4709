// The one way pixels reach the GPU: canvas images, widget bitmaps, tab icons and the font atlas.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gui/tk/tk.h"

namespace tk {

namespace {
// The GPU refuses a texture side above its limit and the image then shows as a black box.
int maxTextureSide() {
  static GLint side = 0;
  if (side <= 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side > 0 ? side : 4096;
}

// The pixels shrunk to at most `limit` a side, keeping the aspect ratio: each target pixel is
// the mean of the source pixels it covers.
std::vector<uint8_t> shrinkToFit(const uint8_t *rgba, int w, int h, int limit, int &ow, int &oh) {
  double f = std::min(1.0, std::min(double(limit) / w, double(limit) / h));
  ow = std::clamp(static_cast<int>(w * f), 1, limit);
  oh = std::clamp(static_cast<int>(h * f), 1, limit);
  std::vector<uint8_t> out(static_cast<size_t>(ow) * static_cast<size_t>(oh) * 4);
  for (int y = 0; y < oh; y++) {
    int y0 = static_cast<int>(int64_t(y) * h / oh),
        y1 = std::max(y0 + 1, int(int64_t(y + 1) * h / oh));
    for (int x = 0; x < ow; x++) {
      int x0 = static_cast<int>(int64_t(x) * w / ow),
          x1 = std::max(x0 + 1, int(int64_t(x + 1) * w / ow));
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; sy++) {
        const uint8_t *p = rgba + (static_cast<size_t>(sy) * w + x0) * 4;
        for (int sx = x0; sx < x1; sx++, p += 4) {
          for (int c = 0; c < 4; c++) sum[c] += p[c];
        }
      }
      uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
      uint8_t *d = &out[(static_cast<size_t>(y) * ow + x) * 4];
      for (int c = 0; c < 4; c++) d[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}
}  // namespace

unsigned uploadTexture(unsigned texture, const uint8_t *rgba, int width, int height, bool smooth) {
  if (texture == 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    texture = t;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  // Drawing maps the whole texture onto the image's box, so a shrunk one shows the same picture.
  std::vector<uint8_t> shrunk;
  int limit = maxTextureSide();
  if (rgba != nullptr && (width > limit || height > limit)) {
    shrunk = shrinkToFit(rgba, width, height, limit, width, height);
    rgba = shrunk.data();
  }
  // Rows are packed RGBA, four bytes a pixel: whatever an earlier upload set must not apply.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return texture;
}

}  // namespace tk
