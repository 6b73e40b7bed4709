// Sliders and progress bars: the states of their records, for the other GUI files and the tests.
#pragma once

#include <cstdint>

#include "gui/model.h"

// An integer slider's value and range; a progress bar's percentage is its value alone.
struct GuiSliderState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindSlider || kind == guiKindProgress; }
  int64_t intValue = 0;
  int64_t intMin = 0;
  int64_t intMax = 0;
};

// A decimal slider's range, increment and value.
struct GuiFloatSliderState : GuiKindState {
  static bool forKind(int64_t kind) { return kind == guiKindSliderF; }
  double fMin = 0;
  double fMax = 0;
  double fStep = 0;
  double fVal = 0;
};
