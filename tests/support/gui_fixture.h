// The program's whole GUI on the headless kit, for tests of the routines that
// show, fill and read its windows.
//
//   class MyDialog : public test::GuiTest {};
//   TEST_F(MyDialog, QuitKeepsTheOldFormat) {
//     std::string failure = test::run_scripted(
//         "press \"Output Format\" \"Quit\"\n", [] { OUTPUT_FORMAT_DIALOG(); });
//     EXPECT_EQ(failure, "");
//     EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, 1);
//   }
//
// The GUI is built with no back end installed (building waits for nothing);
// run_scripted (platform/kit_fixture.h) plays the user for one routine. The
// widget locator is installed, so scripts may name "widget G J".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/kit_fixture.h"
#include "platform/model.h"
#include "platform/script.h"
#include "platform/transcript.h"
#include "records/records.h"
#include "shell/build_gui.h"

namespace kalvoro::test {

// Forgets every widget, box, event and transcript line, puts every record
// back to its start-up state, and builds the GUI.
inline void build_fresh_gui() {
  platform::set_backend(nullptr);
  platform::reset();
  platform::clear_transcript();
  RESET_RECORDS();
  BUILD_GUI();
}

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override { build_fresh_gui(); }
  void TearDown() override {
    platform::set_backend(nullptr);
    platform::reset();
    RESET_RECORDS();
  }
  // The widget the program keeps as WIDGET_ID(group, j); fails the test when none is there.
  static const platform::Widget& widget(int32 group, int32 j) {
    static const platform::Widget none;
    const platform::Widget* w = platform::find(WIDGETS.WIDGET_ID(group, j));
    EXPECT_NE(w, nullptr) << "no widget at (" << group << ", " << j << ")";
    return w ? *w : none;
  }
};

}  // namespace kalvoro::test
