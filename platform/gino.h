// The graphics layer attached to the GUI kit: opening and closing it, and
// drawing in the user coordinates of the active graphics frame (y up).
//
// What is drawn is kept as the frame's display list (platform/model.h), which
// a back end paints and platform::frame_svg writes as SVG. Drawing with no
// frame active is dropped. A line, fill or text at a place (or of a size)
// that is no number (NaN, infinite) is dropped too, and each such drop is a
// transcript line "drawing dropped: line at a place that is no number (N so
// far)"; platform::dropped_primitives() counts them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvoro {

using int32 = std::int32_t;

void GOPENGINO();
// Drawing goes to the GUI's graphics frames.
void GGUIWIN();
void GCLOSEDEVICE();
void GCLOSEGINO();

// The kit's frame calls under their short names.
void FRAACT(int32 frame);  // make the frame the one drawn in
void FRACLE(int32 frame);  // clear the frame's drawing
void FRAENQ(int32 frame, float& xmin, float& ymin, float& xmax, float& ymax);

void MOVTO2(float x, float y);
void LINTO2(float x, float y);
// Colour index of lines, fills and text (1 black, 2 red, 3 green, 4 blue,
// 5 magenta, 6 cyan, 7 yellow, 0 white; others grey).
void LINCOL(int32 colour);
// Character width and height in user units.
void CHASIZ(float width, float height);
// Text whose lower left corner is the current point; the point moves past it.
void CHASTR(std::string_view text);
// A filled rectangle between the corners (x1, y1) and (x2, y2); the first two
// arguments are the layer's (the program passes 0, 0).
void RFILL(int32 a, int32 b, float x1, float y1, float x2, float y2);
// Shows what was drawn.
void FLUSHG();

}  // namespace kalvoro
