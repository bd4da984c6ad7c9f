// A graphics frame's display list written as an SVG picture.
#include <cstdio>
#include <fstream>

#include "platform/frame_map.h"
#include "platform/model.h"
#include "platform/model_state.h"

namespace kalvoro::platform {

namespace {

// Formats with two decimals and turns "-0.00" into "0.00", so a coordinate such as -0.001 prints
// the same as zero.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  if (s == "-0.00") s = "0.00";
  return s;
}

}  // namespace

namespace detail {
// Escapes the characters special in XML text and attributes and replaces each control byte below
// 32 with a space; bytes of 128 and up pass through unchanged.
std::string svg_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        out += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
    }
  }
  return out;
}

}  // namespace detail

// Any id that is not a graphics frame, an unknown id included, yields one shared empty list, so
// callers can iterate without checking.
const std::vector<DrawOp>& display_list(int32 frame) {
  static const std::vector<DrawOp> none;
  const Widget* w = find(frame);
  return w && w->kind == Kind::GRAPHICS_FRAME ? w->drawing : none;
}

namespace {
struct Limits {
  double xmin, ymin, xmax, ymax;
};
// Limits default to the unit square; a span that is zero, negative or NaN is widened to one unit,
// so the scales in FrameMap never divide by zero.
Limits limits_of(const Widget* w) {
  Limits l{0, 0, 1, 1};
  if (w && w->kind == Kind::GRAPHICS_FRAME) l = {w->xmin, w->ymin, w->xmax, w->ymax};
  if (!(l.xmax - l.xmin > 0)) l.xmax = l.xmin + 1;
  if (!(l.ymax - l.ymin > 0)) l.ymax = l.ymin + 1;
  return l;
}
}  // namespace

// Indexes 0 to 7 have their own colours; every other index, negative ones included, shares one
// grey.
Rgb colour_rgb(int32 index) {
  switch (index) {
    case 0: return {0xff, 0xff, 0xff};
    case 1: return {0x00, 0x00, 0x00};
    case 2: return {0xd0, 0x00, 0x00};
    case 3: return {0x00, 0x80, 0x00};
    case 4: return {0x00, 0x00, 0xd0};
    case 5: return {0xc0, 0x00, 0xc0};
    case 6: return {0x00, 0xa0, 0xa0};
    case 7: return {0xc0, 0xa0, 0x00};
    default: return {0x80, 0x80, 0x80};
  }
}

std::string colour_hex(int32 index) {
  const Rgb c = colour_rgb(index);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

FrameMap::FrameMap(const Widget* frame, double width, double height) {
  const Limits l = limits_of(frame);
  xmin = l.xmin;
  ymax = l.ymax;
  // sx and sy are pixels per frame unit: limits 0 to 10 across at a width of 200 give sx 20.
  sx = width / (l.xmax - l.xmin);
  sy = height / (l.ymax - l.ymin);
}

double FrameMap::height_for(const Widget* frame, double width) {
  const Limits l = limits_of(frame);
  // Keeps the frame's aspect ratio: limits 10 units wide and 5 high at width 200 give a height of
  // 100.
  return width * (l.ymax - l.ymin) / (l.xmax - l.xmin);
}

std::string frame_svg(int32 frame, int pixel_width) {
  const Widget* w = find(frame);
  // Widths below 16 pixels are raised to 16 before the height is derived.
  if (pixel_width < 16) pixel_width = 16;
  const double W = pixel_width, H = FrameMap::height_for(w, W);
  const FrameMap map(w, W, H);
  const double sx = map.sx, sy = map.sy;
  auto px = [&](float x) { return number(map.px(x)); };
  auto py = [&](float y) { return number(map.py(y)); };
  auto colour_of = [](int32 index) { return colour_hex(index); };

  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(W) + "\" height=\"" + number(H) +
                  "\" viewBox=\"0 0 " + number(W) + " " + number(H) + "\">\n";
  // The white background is written first so every drawing op, emitted in list order, paints over
  // it and over earlier ops.
  s += "<rect x=\"0\" y=\"0\" width=\"" + number(W) + "\" height=\"" + number(H) + "\" fill=\"#ffffff\"/>\n";
  for (const DrawOp& op : display_list(frame)) {
    switch (op.type) {
      case DrawOp::LINE:
        s += "<line x1=\"" + px(op.x1) + "\" y1=\"" + py(op.y1) + "\" x2=\"" + px(op.x2) + "\" y2=\"" +
             py(op.y2) + "\" stroke=\"" + colour_of(op.colour) + "\"/>\n";
        break;
      case DrawOp::FILL: {
        // Corners are sorted so width and height are never negative; the rectangle's top is placed
        // at py of the larger y, since the map keeps ymax as its reference edge.
        float x0 = op.x1 < op.x2 ? op.x1 : op.x2, x1 = op.x1 < op.x2 ? op.x2 : op.x1;
        float y0 = op.y1 < op.y2 ? op.y1 : op.y2, y1 = op.y1 < op.y2 ? op.y2 : op.y1;
        s += "<rect x=\"" + px(x0) + "\" y=\"" + py(y1) + "\" width=\"" + number((x1 - x0) * sx) +
             "\" height=\"" + number((y1 - y0) * sy) + "\" fill=\"" + colour_of(op.colour) + "\"/>\n";
        break;
      }
      case DrawOp::TEXT:
        // font-size is char_height in frame units times sy; xml:space keeps runs of spaces in the
        // text.
        s += "<text x=\"" + px(op.x1) + "\" y=\"" + py(op.y1) + "\" font-family=\"monospace\" font-size=\"" +
             number(op.char_height * sy) + "\" fill=\"" + colour_of(op.colour) + "\" xml:space=\"preserve\">" +
             detail::svg_escaped(op.text) + "</text>\n";
        break;
    }
  }
  s += "</svg>\n";
  return s;
}

bool write_frame_svg(int32 frame, const std::string& path, int pixel_width) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << frame_svg(frame, pixel_width);
  out.close();
  // Returns false when the file cannot be opened or when writing or closing it fails, since the
  // stream state is checked after close.
  return static_cast<bool>(out);
}

}  // namespace kalvoro::platform
