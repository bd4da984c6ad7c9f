// A small GUI for the platform tests: a master window with a menu, a dialogue
// with a radio box, fields and buttons, and a hidden second dialogue.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/backend.h"
#include "platform/gino.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/script.h"
#include "platform/transcript.h"

namespace kalvoro::test {

// Builds the widget set most platform tests share. Each field holds the id its creation call
// returned and stays 0 until build runs, so a test must call build before it uses any of them.
struct SmallGui {
  int32 master = 0, frame = 0, exit_button = 0, start = 0;
  int32 bar = 0, file = 0, file_menu = 0, open_entry = 0, quit_entry = 0, utilities = 0, util_menu = 0,
        calc_entry = 0;
  int32 dialogue = 0, radio = 0, opt_a = 0, opt_b = 0, opt_c = 0, free_toggle = 0;
  int32 step_label = 0, step_field = 0, name_field = 0, display = 0, ok = 0, list = 0;
  int32 other = 0, other_ok = 0;

  // Tests compare against the action codes given here: Exit 101, Start 118, "Open data file" 312,
  // the menu's Exit 316, "OK" 470, the step field 481, the name field 106 and the radio toggles
  // 562 to 564. Changing one breaks the tables that expect it.
  void build() {
    GOPENGINO();
    GGUIWIN();
    gmInitializeMenu();
    gmDefineGuiGrid(32, 24);
    master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
    frame = gmCreateGraphicsFrame(master, 1, 4, 18, 12, 0.0f, 0.0f, 300.0f, 200.0f, 200);
    exit_button = gmCreatePushButton(master, 16, 0, 2, 1, "Exit", 101);
    start = gmCreatePushButton(master, 16, 2, 2, 1, "Start", 118);
    bar = gmCreateMenuBar(master);
    file = gmCreateMenuEntry(bar, "File", 'F', 0);
    utilities = gmCreateMenuEntry(bar, "Utilities");
    file_menu = GMCREATEPULLDOWNMENU(file);
    open_entry = gmCreateMenuEntry(file_menu, "Open data file", '\0', 312);
    gmCreateMenuSeparator(file_menu);
    quit_entry = gmCreateMenuEntry(file_menu, "Exit", '\0', 316);
    util_menu = GMCREATEPULLDOWNMENU(utilities);
    calc_entry = gmCreateMenuEntry(util_menu, "Delta-d/d", '\0', 336);

    // "Options" is asked for as 10 by 6, but the list box at x 7 is 5 wide and reaches x 12, so
    // the layout tests expect the window grown to 12 wide. Like every dialogue here, it starts
    // hidden.
    dialogue = gmCreateComplexDialogueBox(master, 10, 10, 10, 6, GWINDOW_DIALOGUE, "Options");
    // The toggles are placed inside the radio box, not the window. Alpha stands at y 3 in a box
    // given 3 high, so the box grows to 4. Alpha is created switched on, so the box starts as on,
    // off, off.
    radio = gmCreateRadioBox(dialogue, 1, 2, 7, 3);
    opt_a = gmCreateToggleButton(radio, 1, 3, 6, 1, "Alpha", 1, 0, 562);
    opt_b = gmCreateToggleButton(radio, 1, 2, 6, 1, "Beta", 0, 0, 563);
    opt_c = gmCreateToggleButton(radio, 1, 1, 6, 1, "Gamma", 0, 0, 564);
    free_toggle = gmCreateToggleButton(dialogue, 1, 0, 5, 1, "Skip weak reflns", 0, GTOGGLE_FREE, 428);
    step_label = gmCreateTextEntry(dialogue, 1, 5, 6, 1, "Input omega step size:", 22, GENTRY_DISPLAY_ONLY, 0, 7);
    step_field = gmCreateValueEntry(dialogue, 7, 5, 2, 1, 0.02f, 6, 4, GENTRY_EDITABLE, 481);
    // The name field holds at most 20 characters and has code 106 of its own, so Enter in it sends
    // 106 alone.
    name_field = gmCreateTextEntry(dialogue, 1, 4, 3, 1, "", 20, GENTRY_EDITABLE, 106);
    // A display-only value with no code: typing into it is refused.
    display = gmCreateValueEntry(dialogue, 5, 4, 2, 1, 0.0f, 7, 2, GENTRY_DISPLAY_ONLY);
    // The list box has code 0, so choosing an entry is accepted but queues nothing.
    list = gmCreateListBox(dialogue, 7, 4, 5, 1, 0, 0);
    for (const char* s : {"Monoclinic-b", "Monoclinic-c", "Orthorhombic"}) gmSetListEntry(list, GLIST_ADD, s);
    ok = gmCreatePushButton(dialogue, 4, 0, 2, 1, "OK", 470);

    // A second hidden dialogue whose "OK" has code 672. The look-up test gives a button in
    // "Options" the same code, to show which of two same-coded widgets is found.
    other = gmCreateComplexDialogueBox(master, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Other");
    other_ok = gmCreatePushButton(other, 4, 0, 2, 1, "OK", 672);
    gmManage();
  }
};

// The two windows titled "Kalvoro" (the working window and the omega-step
// window) under a master window.
struct TwoKalvoroWindows {
  // Both dialogues carry the title "Kalvoro", so a script tells them apart by a field label. The
  // value field gets no code of its own, so Enter in it takes the value and presses "Ok" (672).
  int32 master = 0, working = 0, step_window = 0, field = 0;
  void build() {
    gmInitializeMenu();
    master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
    working = gmCreateComplexDialogueBox(master, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Kalvoro");
    gmCreateTextEntry(working, 1, 1, 8, 1, "Working; Please wait...", 23, GENTRY_DISPLAY_ONLY, 0, 7);
    step_window = gmCreateComplexDialogueBox(master, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Kalvoro");
    gmCreateTextEntry(step_window, 1, 1, 6, 1, "Input omega step size:", 22, GENTRY_DISPLAY_ONLY, 0, 7);
    field = gmCreateValueEntry(step_window, 7, 1, 2, 1, 0.02f, 6, 4, GENTRY_EDITABLE);
    gmCreatePushButton(step_window, 4, 0, 2, 1, "Ok", 672);
    gmManage();
  }
};

// Each test starts and ends with no back end and an empty model. Boxes are then answered as
// dismissed, and no widget from one test reaches the next. The transcript is cleared only at the
// start.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_backend(nullptr);
    platform::reset();
    platform::clear_transcript();
  }
  void TearDown() override {
    platform::set_backend(nullptr);
    platform::reset();
  }
};

// Runs program with a script from text playing the user. Returns "" when the
// run went through (program returned, or the script's end item was reached),
// else the failure message.
inline std::string run_scripted(const std::string& script_text, const std::function<void()>& program,
                                const std::string& base_dir = "") {
  // The session is built before program starts and lives until this function returns.
  platform::ScriptedSession session(script_text, base_dir);
  try {
    // ScriptEnd, raised when the script's end item is reached, is caught here, inside, so finish
    // still runs and checks what is left. A ScriptFailure from program or from finish becomes the
    // returned message. For example, a cancelled open followed by "press code 101" gives
    // "session:2: the program has ended, but the script's next item is: press code 101".
    try {
      program();
    } catch (const platform::ScriptEnd&) {
    }
    session.finish();
  } catch (const platform::ScriptFailure& f) {
    return f.what();
  }
  return "";
}

}  // namespace kalvoro::test
