// The one program end (message cut, box, exit status, files flushed, kit
// closed) and the working message window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/program_end.h"
#include "data/defaults_file.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/transcript.h"
#include "records/records.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

class ProgramEnd : public ::testing::Test {
 protected:
  // Clears the records, drops any backend and resets the platform and its transcript, so boxes,
  // windows and transcript lines start empty in every test.
  void SetUp() override {
    RESET_RECORDS();
    platform::set_backend(nullptr);
    platform::reset();
    platform::clear_transcript();
  }
  // Resets the platform again so that windows or a timer left by a test do not carry over.
  void TearDown() override { platform::reset(); }

  // Runs END_PROGRAM and returns how it ended.
  static ProgramEnded end(std::string_view message, int32 length) {
    // END_PROGRAM is expected to throw ProgramEnded rather than return. Catching it here lets one
    // test run many ends. If it does return, the test fails and a default ProgramEnded is handed
    // back.
    try {
      END_PROGRAM(message, length);
    } catch (const ProgramEnded& e) {
      return e;
    }
    ADD_FAILURE() << "END_PROGRAM returned";
    return {};
  }
};

// One row of the message table: the message and length passed in, the box text expected (nullptr
// when no box may appear) and the expected exit status.
struct EndCase {
  const char* name;
  std::string message;
  int32 length;
  const char* shown;  // the box's text; nullptr = no box
  int status;
};

TEST_F(ProgramEnd, MessageIsCutToItsLeadingPrintableRunOfAtMostSixty) {
  const std::string seventy = "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789";
  // In the rows, "Bad record|more" with length 15 keeps "Bad record" because '|' ends the
  // printable run, and the 70-character text keeps its first 60. Status 0 comes only from " END OF
  // PROGRAM" with its blank, empty or all-blank text, and lengths of 0 or below. "\x01\x02" shows
  // no box yet still gives status 1.
  const EndCase cases[] = {
      {"the user's end, leading blank kept", " END OF PROGRAM", 15, " END OF PROGRAM", 0},
      {"empty", "", 0, nullptr, 0},
      {"length 0 hides the text", "ERROR", 0, nullptr, 0},
      {"all blanks", "      ", 6, "", 0},
      {"fatal error", "ERROR READING PARAMETER FILE", 28, "ERROR READING PARAMETER FILE", 1},
      {"'|' (124) ends the run", "Bad record|more", 15, "Bad record", 1},
      {"'{' (123) ends the run", "abc{def", 7, "abc", 1},
      {"'~' (126) ends the run", "abc~def", 7, "abc", 1},
      {"'z' (122) is kept", "xyz", 3, "xyz", 1},
      {"a tab ends the run", "Bad\tline", 8, "Bad", 1},
      {"a NUL ends the run", std::string("Bad\0line", 8), 8, "Bad", 1},
      {"a character above 127 ends the run", "Bad\xC3\xA9", 5, "Bad", 1},
      {"more than 60 characters", seventy, 70, "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ", 1},
      {"length shorter than the text", "ABCDEFGH", 3, "ABC", 1},
      {"length longer than the text", "ABC", 200, "ABC", 1},
      {"negative length", "ABC", -4, nullptr, 0},
      {"nothing printable, still a failure", "\x01\x02", 2, nullptr, 1},
      {"END OF PROGRAM without its blank is an error", "END OF PROGRAM", 14, "END OF PROGRAM", 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes are cleared for each row so that the single-box check counts only this end.
    platform::clear_boxes();
    ProgramEnded e = end(c.message, c.length);
    EXPECT_EQ(e.status, c.status);
    // The status and the 60-character text helpers must agree with what END_PROGRAM itself did for
    // the same input.
    EXPECT_EQ(END_PROGRAM_STATUS(c.message, c.length), c.status);
    std::string text = END_PROGRAM_TEXT(c.message, c.length);
    EXPECT_EQ(text.size(), 60u);
    // With no box expected, the 60-character text must be all blanks.
    if (c.shown == nullptr) {
      EXPECT_TRUE(platform::boxes().empty());
      EXPECT_EQ(text, std::string(60, ' '));
      continue;
    }
    ASSERT_EQ(platform::boxes().size(), 1u);
    EXPECT_EQ(platform::boxes()[0].source, platform::BoxRecord::ERROR);
    EXPECT_EQ(platform::boxes()[0].title, "Kalvoro");
    EXPECT_EQ(platform::boxes()[0].text, c.shown);
    // The 60-character text begins with the shown run, and the thrown exception carries that same
    // run.
    EXPECT_EQ(text.substr(0, std::string(c.shown).size()), c.shown);
    EXPECT_EQ(e.message, c.shown);
  }
}

// A master window, a timer and one written record on unit 2 are all set up before ending with an
// error, so the end has a kit, a window, a timer and an open file to deal with.
TEST_F(ProgramEnd, ClosesTheKitAndFlushesEveryOpenFile) {
  gmInitializeMenu();
  int32 master = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
  gmManage();
  gmDefineTimerCallback(50, 990);
  char path[] = "/tmp/kalvoro-end-XXXXXX";
  // mkstemp creates a unique file, and unit 2 then reopens it by path as new-or-replace.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(textio::open(2, path, textio::OpenMode::NEW_OR_REPLACE));
  ASSERT_TRUE(textio::write_record(2, "   1   2   3  1234.5    12.3"));
  ProgramEnded e = end("ERROR WRITING OUTPUT FILE", 25);
  EXPECT_EQ(e.status, 1);
  EXPECT_FALSE(platform::kit_open());
  EXPECT_FALSE(platform::find(master)->shown);
  EXPECT_EQ(platform::timer_code(), 0);
  EXPECT_FALSE(textio::is_open(2));
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  // The record written before the end must reach the file with its newline, which shows that the
  // end flushed and closed unit 2.
  EXPECT_EQ(content.str(), "   1   2   3  1234.5    12.3\n");
  std::remove(path);
  // The transcript shows the box, then the windows going, then the end with its status.
  const auto& t = platform::transcript();
  // Only the last four transcript lines are compared, so lines from setting up the windows do not
  // matter. Their order checks that the box comes before the window is hidden and the timer
  // stopped, and that the end line carries status 1.
  ASSERT_GE(t.size(), 4u);
  const std::vector<std::string> tail(t.end() - 4, t.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"error \"Kalvoro\" \"ERROR WRITING OUTPUT FILE\"", "hide \"KALVORO V3.5\"",
                                            "timer stopped", "end 1 \"ERROR WRITING OUTPUT FILE\""}));
}

// Each of three ends (the normal end, an empty message and an error) must write DATA_DIR and both
// formats to Kalvoro_defaults.dat in the program's directory.
TEST_F(ProgramEnd, RewritesTheDefaultsFileAtEveryEnd) {
  char tmpl[] = "/tmp/kalvoro-defaults-XXXXXX";
  // mkdtemp gives a fresh directory, so the defaults file is created on the first pass and
  // rewritten on the later ones.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/";
  const char* messages[] = {" END OF PROGRAM", "", "ERROR READING DATA FILE"};
  for (const char* m : messages) {
    SCOPED_TRACE(m);
    // Records are reset on each pass, so the file's content depends only on what this pass sets
    // after reading the defaults.
    RESET_RECORDS();
    READ_DEFAULTS_FOR(dir + "kalvoro", dir);  // opens (first time: creates) the defaults file beside the program
    PROGRAM_STATE.DATA_DIR = "/data/run5/";
    PROGRAM_STATE.INPUT_FORMAT = 3;
    PROGRAM_STATE.OUTPUT_FORMAT = 2;
    end(m, static_cast<int32>(std::string(m).size()));
    std::ifstream in(dir + "Kalvoro_defaults.dat");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("IN_DIR: /data/run5/"), std::string::npos) << content.str();
    EXPECT_NE(content.str().find("FORMATS:     3    2"), std::string::npos) << content.str();
  }
  std::remove((dir + "Kalvoro_defaults.dat").c_str());
  rmdir(tmpl);
}

// Builds the master window and a display-only working dialogue, and stores the dialogue's id in
// WIDGETS.WIDGET_ID(6, 60), the slot the tests read it back from.
class WorkingWindow : public ProgramEnd {
 protected:
  void build() {
    gmInitializeMenu();
    WIDGETS.MASTER_WINDOW = gmCreateMasterWindow(5, 5, 20, 19, GWINDOW_MASTER, "KALVORO V3.5");
    int32 w = gmCreateComplexDialogueBox(WIDGETS.MASTER_WINDOW, 10, 10, 10, 2, GWINDOW_DIALOGUE, "Kalvoro");
    gmCreateTextEntry(w, 1, 1, 8, 1, "Working; Please wait...", 23, GENTRY_DISPLAY_ONLY, 0, 7);
    WIDGETS.WIDGET_ID(6, 60) = w;
    gmManage();
  }
  // find is dereferenced without a check, so shown() is only valid after build().
  bool shown() const { return platform::find(WIDGETS.WIDGET_ID(6, 60))->shown; }
};

TEST_F(WorkingWindow, ShowsAndHidesTheWindowAndGivesTheFocusBack) {
  build();
  const int32 working = WIDGETS.WIDGET_ID(6, 60);
  // Hiding a window that was never shown must leave it hidden and keep the focus on the master
  // window.
  WORKING_WINDOW(0);  // without a preceding show
  EXPECT_FALSE(shown());
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  WORKING_WINDOW(1);
  EXPECT_TRUE(shown());
  EXPECT_EQ(platform::active_window(), working);
  EXPECT_FALSE(platform::event_waiting());  // it waits for nothing and reports nothing
  WORKING_WINDOW(2);  // any value but 1 hides
  EXPECT_FALSE(shown());
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  // Every widget inside the working window must have code 0, so it offers nothing the user can
  // press.
  for (const platform::Widget& w : platform::widgets()) {
    if (platform::window_of(w.id) == working) {
      EXPECT_EQ(w.code, 0) << "nothing to press";
    }
  }
}

// Without build(), neither showing nor hiding may create widgets or write anything to the
// transcript.
TEST_F(WorkingWindow, DoesNothingBeforeTheWindowsExist) {
  WORKING_WINDOW(1);
  WORKING_WINDOW(0);
  EXPECT_TRUE(platform::widgets().empty());
  EXPECT_TRUE(platform::transcript().empty());
}

}  // namespace
}  // namespace kalvoro
