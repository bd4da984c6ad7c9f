// A graphics frame's display list written as an SVG picture.
#include <cstdio>
#include <fstream>

#include "platform/model.h"
#include "platform/model_state.h"

namespace kalvoro::platform {

namespace {

// The layer's colour indices as the desktop paints them.
const char* colour_of(int32 index) {
  switch (index) {
    case 0: return "#ffffff";
    case 1: return "#000000";
    case 2: return "#d00000";
    case 3: return "#008000";
    case 4: return "#0000d0";
    case 5: return "#c000c0";
    case 6: return "#00a0a0";
    case 7: return "#c0a000";
    default: return "#808080";
  }
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  if (s == "-0.00") s = "0.00";
  return s;
}

}  // namespace

namespace detail {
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

const std::vector<DrawOp>& display_list(int32 frame) {
  static const std::vector<DrawOp> none;
  const Widget* w = find(frame);
  return w && w->kind == Kind::GRAPHICS_FRAME ? w->drawing : none;
}

std::string frame_svg(int32 frame, int pixel_width) {
  const Widget* w = find(frame);
  double xmin = 0, ymin = 0, xmax = 1, ymax = 1;
  if (w && w->kind == Kind::GRAPHICS_FRAME) {
    xmin = w->xmin;
    ymin = w->ymin;
    xmax = w->xmax;
    ymax = w->ymax;
  }
  double dx = xmax - xmin, dy = ymax - ymin;
  if (!(dx > 0)) dx = 1;
  if (!(dy > 0)) dy = 1;
  if (pixel_width < 16) pixel_width = 16;
  double W = pixel_width, H = W * dy / dx;
  double sx = W / dx, sy = H / dy;
  auto px = [&](float x) { return number((x - xmin) * sx); };
  auto py = [&](float y) { return number((ymax - y) * sy); };

  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(W) + "\" height=\"" + number(H) +
                  "\" viewBox=\"0 0 " + number(W) + " " + number(H) + "\">\n";
  s += "<rect x=\"0\" y=\"0\" width=\"" + number(W) + "\" height=\"" + number(H) + "\" fill=\"#ffffff\"/>\n";
  for (const DrawOp& op : display_list(frame)) {
    switch (op.type) {
      case DrawOp::LINE:
        s += "<line x1=\"" + px(op.x1) + "\" y1=\"" + py(op.y1) + "\" x2=\"" + px(op.x2) + "\" y2=\"" +
             py(op.y2) + "\" stroke=\"" + colour_of(op.colour) + "\"/>\n";
        break;
      case DrawOp::FILL: {
        float x0 = op.x1 < op.x2 ? op.x1 : op.x2, x1 = op.x1 < op.x2 ? op.x2 : op.x1;
        float y0 = op.y1 < op.y2 ? op.y1 : op.y2, y1 = op.y1 < op.y2 ? op.y2 : op.y1;
        s += "<rect x=\"" + px(x0) + "\" y=\"" + py(y1) + "\" width=\"" + number((x1 - x0) * sx) +
             "\" height=\"" + number((y1 - y0) * sy) + "\" fill=\"" + colour_of(op.colour) + "\"/>\n";
        break;
      }
      case DrawOp::TEXT:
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
  return static_cast<bool>(out);
}

}  // namespace kalvoro::platform
