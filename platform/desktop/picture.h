// Pictures of windows as the user sees them, kept as PNG files.
#pragma once

#include <string>
#include <vector>

class Fl_Window;

namespace kalvoro::platform::desktop {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel
};

// The window drawn off the screen (so that windows above it do not show),
// menu bar and status bar included.
Picture picture_of(Fl_Window* window);
bool write_png(const Picture& picture, const std::string& path);
// A file name made of a title: letters and digits kept, the rest "-".
std::string file_name_of(const std::string& title);

}  // namespace kalvoro::platform::desktop
