// The "Cell Refinement Results" window in a real X server (Xvfb): after a
// refinement with esds their column shows seven fields; after an exact fit
// (three reflections for the nine elements of UB) it shows none of them, and
// "none" where the first stood. Checked on the pictures of the window.
#include <FL/Fl_PNG_Image.H>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/xvfb.h"

namespace {

const std::string SOURCE = KALVORO_SOURCE_DIR;
const std::string BUILD = KALVORO_BINARY_DIR;

int shell(const std::string& command) {
  const int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pixels of the esd column (right third of the window) over the rows a to Vol
// (the upper two thirds): white ones (the fields' background) and dark ones
// (text).
struct Column {
  long white = 0, dark = 0;
};
Column esd_column(const std::string& png_path) {
  Column c;
  Fl_PNG_Image png(png_path.c_str());
  if (png.w() <= 0 || png.h() <= 0 || png.d() < 3) return c;
  const auto* data = reinterpret_cast<const unsigned char*>(png.data()[0]);
  const int line = png.ld() ? png.ld() : png.w() * png.d();
  for (int y = png.h() / 12; y < png.h() * 2 / 3; ++y)
    for (int x = png.w() * 2 / 3; x < png.w(); ++x) {
      const unsigned char* p = data + static_cast<std::size_t>(y) * line + x * png.d();
      c.white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      c.dark += p[0] + p[1] + p[2] < 3 * 90;
    }
  return c;
}

TEST(DesktopCellResults, AnExactFitShowsNoneInPlaceOfTheEsds) {
  if (kalvoro::test::Xvfb::display().empty()) GTEST_SKIP() << kalvoro::test::Xvfb::why();
  char tmpl[] = "/tmp/kalvoro-cell-results-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const char* f : {"alanine.rfl", "alanine.par"})
    ASSERT_EQ(shell("cp '" + SOURCE + "/examples/" + f + "' '" + dir + "/'"), 0);
  std::ofstream(dir + "/session.script") << R"(open "Open Input Data File" "alanine.rfl"
press "Input Data file Format" "OK"
browse "alanine.par"
menu "Utilities/Preprocess"
press "Preprocessing Control" "Go"
ticks until-stopped
menu "Utilities/Calc UB"
press "Unit Cell Refinement" "Refine"
expect status widget 6 39 1
screenshot "full.png" window "Cell Refinement Results"
press "Cell Refinement Results" "Ok"
menu "Utilities/Preprocess"
set widget 5 2 150
press "Preprocessing Control" "Go"
ticks until-stopped
expect box "KALVORO" "    3 Reflections stored for fitting"
menu "Utilities/Calc UB"
press "Unit Cell Refinement" "Refine"
expect status widget 6 39 -1
expect status widget 6 45 -1
expect text widget 6 51 "none"
screenshot "exact.png" window "Cell Refinement Results"
press "Cell Refinement Results" "Ok"
menu "File/Exit"
answer yes
)";
  const int status =
      shell("cd '" + dir + "' && env -u XDG_CONFIG_HOME HOME='" + dir +
            "' DISPLAY=" + kalvoro::test::Xvfb::display() + " ASAN_OPTIONS=detect_leaks=0 '" + BUILD +
            "/kalvoro' --script session.script --desktop --transcript transcript.txt" + " > out.txt 2>&1");
  ASSERT_EQ(status, 0) << text_of(dir + "/out.txt") << text_of(dir + "/transcript.txt");

  const Column full = esd_column(dir + "/full.png");
  const Column exact = esd_column(dir + "/exact.png");
  // Seven fields of some 100 x 40 pixels: thousands of white pixels.
  EXPECT_GT(full.white, 5000);
  EXPECT_LT(exact.white, 50) << "fields of esds shown for an exact fit";
  EXPECT_GT(exact.dark, 20) << "no \"none\" drawn";
  if (!::testing::Test::HasFailure()) shell("rm -rf '" + dir + "'");
}

}  // namespace
