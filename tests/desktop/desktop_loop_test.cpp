// The program owns the loop: gmAction waits in FLTK until a code is queued,
// timer ticks arrive on time (each as it fires, not with the next one, which
// would find it still waiting and be lost), and close boxes follow the
// model's rules (the master window's sends -1, a dialogue's sends nothing and
// the dialogue stays).
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"

namespace {

using namespace kalvoro;

// Notes when the timer last fired (each firing queues a tick unless one waits).
class TimedTicks : public platform::desktop::DesktopBackend {
 public:
  mutable std::chrono::steady_clock::time_point fired;

 protected:
  bool tick_wanted() const override {
    fired = std::chrono::steady_clock::now();
    return true;
  }
};

TEST(DesktopLoop, TicksArriveOnTimeAndCloseBoxesFollowTheModel) {
  if (test::Xvfb::display().empty()) GTEST_SKIP() << test::Xvfb::why();
  const std::string home = test::Xvfb::use_in_process();
  ASSERT_FALSE(home.empty());
  platform::set_backend(nullptr);
  platform::reset();
  {
    TimedTicks desktop;
    platform::set_backend(&desktop);
    gmInitializeMenu();
    gmDefineGuiGrid(32, 24);
    const int32 master = gmCreateMasterWindow(1, 1, 8, 6, GWINDOW_MASTER, "Loop");
    const int32 dialogue = gmCreateComplexDialogueBox(master, 10, 1, 6, 4, GWINDOW_DIALOGUE, "Dialogue");
    gmCreatePushButton(dialogue, 1, 1, 3, 1, "Go", 7);
    gmManage();
    gmDrawWindow(dialogue);

    // Five ticks of 100 ms, each handed to the program as it fires: not
    // with the next firing, an interval later. The least delay of the five
    // is taken, which only the program's own work between the two makes (a
    // loaded machine may hold up one, not all).
    gmDefineTimerCallback(100, 990);
    const auto start = std::chrono::steady_clock::now();
    double least = 1e9;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(gmAction(), 990);
      least = std::min(least, std::chrono::duration<double>(std::chrono::steady_clock::now() - desktop.fired).count());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 0.45) << "ticks come faster than the interval";
    EXPECT_LT(least, 0.05) << "a tick reaches the program " << least << " s after the timer fired";
    gmDefineTimerCallback(100, 0);

    // The dialogue's close box: nothing reaches the program, the dialogue stays.
    Fl_Window* fl_dialogue = desktop.realiser().window(dialogue);
    ASSERT_NE(fl_dialogue, nullptr);
    Fl::handle(FL_CLOSE, fl_dialogue);
    Fl::check();
    EXPECT_FALSE(platform::event_waiting());
    EXPECT_TRUE(fl_dialogue->shown());
    EXPECT_TRUE(platform::find(dialogue)->shown);
    // A greyed button does nothing; a selectable one sends its code.
    Fl_Widget* go = desktop.realiser().widget(platform::widget_labelled(dialogue, "Go"));
    ASSERT_NE(go, nullptr);
    gmSetWidgetStatus(platform::widget_labelled(dialogue, "Go"), GSTATUS_GREYED);
    EXPECT_FALSE(go->active());
    gmSetWidgetStatus(platform::widget_labelled(dialogue, "Go"), GSTATUS_SELECTABLE);
    go->do_callback();
    EXPECT_EQ(gmAction(), 7);
    // The master window's close box: -1, and the window stays until the program closes it.
    Fl::handle(FL_CLOSE, desktop.realiser().window(master));
    EXPECT_EQ(gmAction(), GCODE_MASTER_CLOSED);
    EXPECT_TRUE(desktop.realiser().window(master)->shown());
    gmCloseMenu();
    EXPECT_FALSE(desktop.realiser().window(master)->shown());
    platform::set_backend(nullptr);
  }
  platform::reset();
  std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
