#pragma once
#include <cmath>

namespace fr::units {

// The layout tables measure in twips (1/1440 inch) and points (1/72 inch); Qt's device-
// independent pixels are 1/96 inch.
constexpr double kTwipsPerPixel = 1440.0 / 96.0;
constexpr double kPixelsPerPoint = 96.0 / 72.0;

inline int pixels(int twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

} // namespace fr::units
