// Every window the program builds, realised in FLTK and shown once in the
// private X server: placed by the layout routine (its height is the layout's
// extent in grid units, its width that extent or wider where columns were
// widened for their text), painted (not blank), and pictured under
// <build>/desktop-screenshots/windows/.
#include <FL/Fl_PNG_Image.H>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/picture.h"
#include "platform/desktop/realiser.h"
#include "platform/layout.h"
#include "support/gui_fixture.h"

namespace {

using namespace kalvoro;

TEST(DesktopWindows, EveryWindowIsShownPlacedByTheLayoutAndPictured) {
  if (test::Xvfb::display().empty()) GTEST_SKIP() << test::Xvfb::why();
  const std::string home = test::Xvfb::use_in_process();
  ASSERT_FALSE(home.empty());
  std::string why;
  ASSERT_TRUE(platform::desktop::display_available(why)) << why;
  const std::string shots = std::string(KALVORO_BINARY_DIR) + "/desktop-screenshots/windows";
  ASSERT_EQ(std::system(("rm -rf '" + shots + "' && mkdir -p '" + shots + "'").c_str()), 0);

  test::build_fresh_gui();
  platform::desktop::DesktopBackend desktop;
  platform::set_backend(&desktop);
  gmManage();  // the master window on the screen
  int unit_x = 0, unit_y = 0;  // the grid's; the desktop's may be narrower across
  platform::grid_unit(1280, 1024, unit_x, unit_y, 25 + 22);

  int shown = 0;
  std::set<std::string> titles;
  for (const platform::Widget& w : platform::widgets()) {
    if (w.kind != platform::Kind::DIALOGUE && w.kind != platform::Kind::MASTER_WINDOW) continue;
    const int32 id = w.id;
    if (w.kind == platform::Kind::DIALOGUE) gmDrawWindow(id);
    std::string name = std::to_string(id) + "-" + platform::desktop::file_name_of(w.label) + ".png";
    const std::string path = shots + "/" + name;
    ASSERT_TRUE(desktop.screenshot(id, path)) << w.label;
    Fl_PNG_Image png(path.c_str());
    const platform::GridRect extent = platform::window_extent(id);
    EXPECT_GE(png.w(), extent.w * desktop.realiser().unit_x) << w.label;
    EXPECT_LE(png.w(), extent.w * unit_x * 3 / 2) << w.label;
    const int bars = w.kind == platform::Kind::MASTER_WINDOW ? 25 + 22 : 0;
    EXPECT_EQ(png.h(), extent.h * unit_y + bars) << w.label;
    // Painted: the window's grey and, for all but empty windows, darker text.
    long dark = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(png.data()[0]);
    for (long i = 0; i < static_cast<long>(png.w()) * png.h(); ++i) {
      const unsigned char* p = data + i * png.d();
      dark += p[0] + p[1] + p[2] < 3 * 90;
    }
    EXPECT_GT(dark, 20) << w.label << ": nothing drawn";
    if (w.kind == platform::Kind::DIALOGUE) gmRemoveWindow(id);
    titles.insert(w.label);
    ++shown;
  }
  EXPECT_GE(shown, 10);  // the master window and the dialogues BUILD_GUI makes
  gmCloseMenu();
  platform::set_backend(nullptr);
  platform::reset();
  std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
