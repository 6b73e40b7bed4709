// Layout of a try frame, shared by the frame functions and the program entry.
#pragma once

#include <cstring>

constexpr size_t tolvoFrameSize = 208;
constexpr size_t tolvoFrameNextOffset = 200;  // word 25

extern unsigned char tolvoRootFrame[tolvoFrameSize];

inline void *frameNext(const unsigned char *f) {
  void *n;
  std::memcpy(&n, f + tolvoFrameNextOffset, sizeof n);
  return n;
}
inline void frameSetNext(unsigned char *f, void *next) {
  std::memcpy(f + tolvoFrameNextOffset, &next, sizeof next);
}
