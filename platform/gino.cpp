// The graphics layer: drawing into the active frame's display list.
#include "platform/gino.h"

#include <cmath>
#include <initializer_list>
#include <string>

#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/model_state.h"
#include "platform/transcript.h"

namespace kalvoro {

using platform::DrawOp;
using platform::Kind;
using platform::detail::get;
using platform::detail::state;

namespace {

// The display list of the active frame, or null when no frame is active or the active id is not a
// graphics frame, so that every drawing call then draws nothing.
std::vector<DrawOp>* drawing() {
  platform::Widget* f = get(state().frame);
  return f && f->kind == Kind::GRAPHICS_FRAME ? &f->drawing : nullptr;
}

bool finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// A primitive at a place that is no number (NaN or infinite) cannot be
// drawn: it is dropped, counted, and said in the transcript.
void add(std::vector<DrawOp>& d, const DrawOp& op) {
  if (finite({op.x1, op.y1, op.x2, op.y2, op.char_width, op.char_height})) {
    d.push_back(op);
    return;
  }
  // The count is kept in the shared state for the whole run, and each message repeats the running
  // total; names is indexed by the op's type.
  const long n = ++state().dropped;
  static const char* const names[] = {"line", "fill", "text"};
  platform::transcript_line(std::string("drawing dropped: ") + names[op.type] +
                            " at a place that is no number (" + std::to_string(n) + " so far)");
}

}  // namespace

// Opening resets the current point to the origin and the colour to 1; the character size is left
// as it was.
void GOPENGINO() {
  auto& s = state();
  s.gino_open = true;
  s.x = s.y = 0;
  s.colour = 1;
}
void GGUIWIN() {}
// Only the active frame is forgotten; the frame's display list stays.
void GCLOSEDEVICE() { state().frame = 0; }
void GCLOSEGINO() { state().gino_open = false; }

void FRAACT(int32 frame) { gmActivateGraphicsFrame(frame); }
void FRACLE(int32 frame) { gmClearGraphicsFrame(frame); }
void FRAENQ(int32 frame, float& xmin, float& ymin, float& xmax, float& ymax) {
  gmEnqGraphicsFrameBounds(frame, xmin, ymin, xmax, ymax);
}

void MOVTO2(float x, float y) {
  state().x = x;
  state().y = y;
}

// The line runs from the current point, and the point moves to (x, y) even when nothing is drawn,
// so the next LINTO2 continues from here.
void LINTO2(float x, float y) {
  auto& s = state();
  if (auto* d = drawing()) {
    DrawOp op;
    op.type = DrawOp::LINE;
    op.x1 = s.x;
    op.y1 = s.y;
    op.x2 = x;
    op.y2 = y;
    op.colour = s.colour;
    add(*d, op);
  }
  s.x = x;
  s.y = y;
}

void LINCOL(int32 colour) { state().colour = colour; }

void CHASIZ(float width, float height) {
  state().char_width = width;
  state().char_height = height;
}

void CHASTR(std::string_view text) {
  auto& s = state();
  if (auto* d = drawing()) {
    DrawOp op;
    op.type = DrawOp::TEXT;
    op.x1 = s.x;
    op.y1 = s.y;
    op.colour = s.colour;
    op.char_width = s.char_width;
    op.char_height = s.char_height;
    op.text = std::string(text);
    add(*d, op);
  }
  // The point advances by char_width for each byte of the text, whether or not the text was drawn;
  // "abc" at width 0.5 moves x by 1.5, and y stays.
  s.x += s.char_width * static_cast<float>(text.size());
}

// Unlike LINTO2 and CHASTR, a fill neither uses nor moves the current point.
void RFILL(int32, int32, float x1, float y1, float x2, float y2) {
  if (auto* d = drawing()) {
    DrawOp op;
    op.type = DrawOp::FILL;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.colour = state().colour;
    add(*d, op);
  }
}

// The back end is told only when a frame is active; with no back end this does nothing.
void FLUSHG() {
  if (platform::Backend* be = platform::backend())
    if (state().frame != 0) be->frame_flushed(state().frame);
}

}  // namespace kalvoro
