// A scripted mini program in the program's own style: it asks for a data
// file, runs a modal question window, a timer-driven run with Start and Stop,
// the exit question, and ends; the transcript file is compared line by line.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

// Plays a cut-down program against SmallGui. run opens a data file, then passes each code from
// gmAction to the step question, the automatic run or the exit question. The counters let the test
// check afterwards what happened.
struct Mini {
  SmallGui g;
  int32 stop = 0;
  std::string data_file;
  float step = 0;
  int reflections_done = 0;
  int exit_questions = 0;

  // Like the omega-step question: waits for its own OK, ignoring everything else.
  void ask_step() {
    // The dialogue is shown and made active first. Any code but its OK (470), including -1 from a
    // closed master, only redraws it, which is why the script's "close" here changes nothing.
    gmDrawWindow(g.dialogue);
    gmSetActiveWindow(g.dialogue);
    for (;;) {
      if (gmAction() != 470) {
        gmDrawWindow(g.dialogue);
        continue;
      }
      // A step below 0.001 shows an error box, writes 0.001 back into the field and waits for
      // another OK. For example, 0.0005 gives the box and 0.001; the next OK reads 0.001, which
      // passes because both sides are the same float.
      step = gmEnqValueSetting(g.step_field);
      if (step >= 0.001f) break;
      GUIERR("Kalvoro", "  Step size too small");
      step = 0.001f;
      gmSetValueSetting(g.step_field, step);
      gmDrawWindow(g.dialogue);
    }
    // The dialogue is hidden again and the master made active, matching the "hide" line the
    // transcript expects.
    gmRemoveWindow(g.dialogue);
    gmSetActiveWindow(g.master);
  }

  // Each fit draws in the frame a baseline at y 20 in colour 1, and a line in colour 5 from (0,
  // 20) to (150, 20 + 40n), n being the fits done so far. After the fourth the end is (150, 180),
  // the line the test looks for in the picture.
  void fit_one() {
    ++reflections_done;
    FRAACT(g.frame);
    FRACLE(g.frame);
    LINCOL(1);
    MOVTO2(0, 20);
    LINTO2(300, 20);
    LINCOL(5);
    MOVTO2(0, 20);
    LINTO2(150, 20.0f + 40.0f * static_cast<float>(reflections_done));
    FLUSHG();
  }

  // Like the automatic fit: Start fits the current reflection and starts the timer,
  // each tick fits the next, Stop halts between reflections.
  void auto_run() {
    // Stop starts greyed. Start greys itself, enables Stop, starts the timer (interval 50, code
    // 990) and fits one reflection. Stop sets the timer code to 0 and swaps the two statuses back.
    gmSetWidgetStatus(stop, 0);
    for (;;) {
      int32 code = gmAction();
      if (code == 118) {
        gmSetWidgetStatus(g.start, 0);
        gmSetWidgetStatus(stop, 1);
        gmDefineTimerCallback(50, 990);
        fit_one();
      } else if (code == 119) {
        gmDefineTimerCallback(50, 0);
        gmSetWidgetStatus(g.start, 1);
        gmSetWidgetStatus(stop, 0);
      } else if (code == 990) {
        // Each tick fits one more. The tick after the fourth fit shows "End of File", stops the
        // timer and returns. Traced through the script: Start fits 1, "ticks 1" fits 2, Stop,
        // Start fits 3, then ticks fit 4 and end the run. This gives two "timer 50 990" and two
        // "timer stopped" lines. Other codes are ignored here.
        if (reflections_done == 4) {
          gmDisplayMessageBox("KALVORO", "End of File", GICON_INFORMATION, GBUTTONS_OK);
          gmDefineTimerCallback(50, 0);
          return;
        }
        fit_one();
      }
    }
  }

  void run() {
    g.build();
    // Stop and the Integrate menu are added after build, so only this program has them. Stop's
    // code 119 and the entry's 322 are the codes auto_run and the main loop test for.
    stop = gmCreatePushButton(g.master, 16, 1, 2, 1, "Stop", 119);
    int32 integrate = gmCreateMenuEntry(g.bar, "Integrate");
    gmCreateMenuEntry(GMCREATEPULLDOWNMENU(integrate), "Auto profile fit", '\0', 322);
    OpenFileName ofn;
    ofn.title = "Open Input Data File";
    ofn.filters = {{"Standard", "*.rfl"}, {"All Formats", "*.*"}};
    ofn.filter_index = 1;
    ofn.default_ext = "rfl";
    ofn.flags = 0x1001 | OFN_NOCHANGEDIR;
    // A cancelled dialogue returns 0, and run ends before the loop with data_file empty. Otherwise
    // file_offset marks where the name starts in the full path, so data_file is "run1.rfl" while
    // the transcript records the whole path.
    if (GetOpenFileNameA(ofn) == 0) return;
    data_file = ofn.file.substr(static_cast<std::size_t>(ofn.file_offset));
    for (;;) {
      int32 code = gmAction();
      // A closed master (-1), the Exit button (101) and the menu's Exit (316) all ask the
      // question, and any answer but No ends the loop. The script's "answer no", then "close" and
      // "answer yes", therefore make two questions.
      if (code == -1 || code == 101 || code == 316) {
        ++exit_questions;
        if (gmDisplayMessageBox("KALVORO", "Are you sure you want to exit the program?", GICON_QUESTION,
                                GBUTTONS_YES_NO) != GANSWER_NO)
          break;
      } else if (code == 312) {
        ask_step();
      } else if (code == 322) {
        auto_run();
      }
    }
    gmCloseMenu();
  }
};

class MiniProgram : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // mkdtemp replaces the XXXXXX in place, so tmpl then names the new folder. run1.rfl is written
    // so the script's open item has a file to pick.
    char tmpl[] = "/tmp/kalvoro-mini-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    std::ofstream(dir_ + "run1.rfl") << "TITLE\n";
  }
  void TearDown() override {
    // The transcript is closed before its file is removed. Only the three files a run makes are
    // removed, then the folder.
    platform::close_transcript();
    for (const char* f : {"run1.rfl", "plot.svg", "session.txt"}) std::remove((dir_ + f).c_str());
    rmdir(dir_.c_str());
    KitTest::TearDown();
  }
  std::string dir_;
};

TEST_F(MiniProgram, RunsItsWholeCourseFromAScriptAndWritesTheTranscript) {
  // The transcript is opened before the run, so the master's first "show" is recorded. Passing
  // dir_ as the base folder makes the script's "svg" item write plot.svg where the test reads it.
  ASSERT_TRUE(platform::open_transcript(dir_ + "session.txt"));
  Mini mini;
  std::string failure = run_scripted(R"(# a whole session of the mini program
open "Open Input Data File" "run1" filter 1
menu "File/Open data file"
close                                     # ignored by the modal question
set "Options" "Input omega step size:" 0.0005
press "Options" "OK"
expect box "Kalvoro" "  Step size too small"
expect value code 481 0.001
press "Options" "OK"
expect hidden "Options"
menu "Integrate/Auto profile fit"
expect status code 119 0
press "KALVORO V3.5" "Start"
ticks 1
expect status code 118 0
press "KALVORO V3.5" "Stop"
expect timer stopped
press "KALVORO V3.5" "Start"
ticks until-stopped
expect box "KALVORO" "End of File"
svg "plot.svg"
press "KALVORO V3.5" "Exit"
answer no
close
answer yes
)",
                                     [&] { mini.run(); }, dir_);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(mini.data_file, "run1.rfl");  // the default extension was added
  EXPECT_EQ(mini.step, 0.001f);
  EXPECT_EQ(mini.reflections_done, 4);
  EXPECT_EQ(mini.exit_questions, 2);
  // The transcript is closed before its file is read back, so all its lines are there to compare.
  platform::close_transcript();

  std::ifstream in(dir_ + "session.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> expected = {
      "show \"KALVORO V3.5\"",
      "open \"Open Input Data File\" -> \"" + dir_ + "run1.rfl\" filter 1",
      "show \"Options\"",
      "error \"Kalvoro\" \"  Step size too small\"",
      "hide \"Options\"",
      "timer 50 990",
      "timer stopped",
      "timer 50 990",
      "box \"KALVORO\" \"End of File\" icon 3 buttons 0 -> ok",
      "timer stopped",
      "box \"KALVORO\" \"Are you sure you want to exit the program?\" icon 1 buttons 3 -> no",
      "box \"KALVORO\" \"Are you sure you want to exit the program?\" icon 1 buttons 3 -> yes",
      "hide \"KALVORO V3.5\"",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(platform::transcript(), expected);  // the same lines are kept in memory

  std::ifstream svg(dir_ + "plot.svg");
  std::stringstream picture;
  picture << svg.rdbuf();
  // The last reflection's curve: from (0, 20) to (150, 180) in a 300 x 200 frame, 600 pixels wide.
  EXPECT_NE(picture.str().find("<line x1=\"0.00\" y1=\"360.00\" x2=\"300.00\" y2=\"40.00\" stroke=\"#c000c0\"/>"),
            std::string::npos)
      << picture.str();
}

TEST_F(MiniProgram, CancelledDialogueEndsAtOnceAndLeftoverItemsFail) {
  Mini mini;
  // No base folder is needed here: the cancel makes run return at once, and the leftover press
  // item is what makes finish fail.
  std::string failure = run_scripted("open \"Open Input Data File\" cancel\npress code 101\n", [&] { mini.run(); });
  EXPECT_EQ(mini.data_file, "");
  EXPECT_NE(failure.find("session:2: the program has ended, but the script's next item is: press code 101"),
            std::string::npos)
      << failure;
}

}  // namespace
}  // namespace kalvoro::test
