// How a graphics frame's display list becomes a picture, shared by every
// painter of it (the SVG writer and the desktop window): the colour of each
// colour index and the map from the frame's user coordinates (y up) to the
// pixels of a picture (y down).
#pragma once

#include <cstdint>
#include <string>

#include "platform/model.h"

namespace kalvoro::platform {

struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// 0 white, 1 black, 2 red, 3 green, 4 blue, 5 magenta, 6 cyan, 7 yellow; others grey.
Rgb colour_rgb(int32 index);
// "#rrggbb".
std::string colour_hex(int32 index);

// The user rectangle of a frame (its limits; one unit wide or high where
// they are empty or reversed) stretched over a picture of width by height pixels.
struct FrameMap {
  double xmin = 0, ymax = 1, sx = 1, sy = 1;
  FrameMap(const Widget* frame, double width, double height);
  // The picture height that keeps the frame's aspect at this width.
  static double height_for(const Widget* frame, double width);
  double px(float x) const { return (x - xmin) * sx; }
  double py(float y) const { return (ymax - y) * sy; }
};

}  // namespace kalvoro::platform
