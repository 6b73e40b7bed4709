// The one way pixels reach the GPU: canvas images, widget bitmaps, tab icons and the font atlas.
#include <GLFW/glfw3.h>

#include "gui/tk/tk.h"

namespace tk {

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
  // Rows are packed RGBA, four bytes a pixel: whatever an earlier upload set must not apply.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return texture;
}

}  // namespace tk
