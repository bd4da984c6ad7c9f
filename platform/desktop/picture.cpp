// Off-screen pictures of FLTK windows, written with libpng.
#include "platform/desktop/picture.h"

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Window.H>
#include <png.h>

#include <cctype>
#include <cstring>

namespace kalvoro::platform::desktop {

Picture picture_of(Fl_Window* window) {
  Picture p;
  // A missing or empty window gives an empty picture (width and height 0), which write_png then
  // refuses.
  if (!window || window->w() <= 0 || window->h() <= 0) return p;
  Fl::flush();
  Fl_Image_Surface surface(window->w(), window->h());
  surface.set_current();
  surface.draw(window, 0, 0);
  Fl_RGB_Image* image = surface.image();
  // The screen is made the drawing device again before any return, so a failed image does not
  // leave drawing on the surface.
  Fl_Display_Device::display_device()->set_current();
  if (!image) return p;
  p.width = image->w();
  p.height = image->h();
  const int depth = image->d();
  // An ld of 0 means packed rows of width times depth bytes; a depth below 3 repeats its one byte
  // as red, green and blue, and a depth of 4 drops the fourth.
  const int line = image->ld() ? image->ld() : p.width * depth;
  const auto* data = reinterpret_cast<const unsigned char*>(image->data()[0]);
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + c] =
            data[static_cast<std::size_t>(y) * line + x * depth + (depth >= 3 ? c : 0)];
  // The image from surface.image() belongs to the caller.
  delete image;
  return p;
}

bool write_png(const Picture& picture, const std::string& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // The row stride, width times 3, matches the packed rgb rows.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), picture.width * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}

std::string file_name_of(const std::string& title) {
  std::string out;
  for (char c : title) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0;
    // A run of other characters becomes one '-', none at the start: "Save + Exit" gives
    // "Save-Exit".
    if (keep)
      out += c;
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // A title with no letters or digits is named "window".
  return out.empty() ? "window" : out;
}

}  // namespace kalvoro::platform::desktop
