// The integrated data file's dialogue: the format from the extension and the
// filter (else the "Output Format" dialogue, whose "Quit" gives "Rfine"), an
// existing file overwritten, appended or left, a cancelled dialogue, the log
// line, and a file the program is reading refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "file_dialogs/file_dialogs.h"
#include "output/integrated_file.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

using testing::slurp;

class OutputFile : public test::GuiTest {
 protected:
  void SetUp() override {
    test::GuiTest::SetUp();
    folder_ = std::make_unique<testing::ScratchFolder>();
    dir_ = folder_->dir();
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    PROGRAM_STATE.OUTPUT_FORMAT = 1;
  }
  void TearDown() override {
    textio::close_all();
    folder_.reset();
    test::GuiTest::TearDown();
  }
  // Whether "Output Format" is a dialogue that waits for its buttons (rather
  // than a stand-in that only says it is not available yet).
  static bool format_dialogue_waits() {
    platform::ScriptedSession probe("press \"Output Format\" \"Quit\"\n");
    OUTPUT_FORMAT_DIALOG();
    const bool waited = probe.backend().items_left() == 0;
    platform::clear_boxes();
    platform::clear_transcript();
    return waited;
  }
  std::string open(const std::string& script) {
    return test::run_scripted(script, [] { OPEN_OUTPUT_FILE(); }, dir_);
  }
  static std::string text(int32 j) { return platform::find(WIDGETS.WIDGET_ID(1, j))->text; }
  static int32 status(int32 j) { return platform::find(WIDGETS.WIDGET_ID(1, j))->status; }
  static bool format_dialogue_asked() {
    for (const std::string& l : platform::transcript())
      if (l == "show \"Output Format\"" || l.find("Output format is not available yet") != std::string::npos)
        return true;
    return false;
  }
  std::unique_ptr<testing::ScratchFolder> folder_;
  std::string dir_;
};

struct FormatCase {
  const char* name;   // as typed
  int32 filter;       // chosen in the dialogue
  bool asks;          // the "Output Format" dialogue is shown
  int32 format;
  const char* line;   // the format line
  const char* file;   // the name kept
};

TEST_F(OutputFile, FormatFromTheExtensionUnlessTheOtherFilterWasChosen) {
  const bool waits = format_dialogue_waits();
  const FormatCase cases[] = {
      {"result.int", 1, false, 1, "Rfine", "result.int"},
      {"result.int", 3, false, 1, "Rfine", "result.int"},
      {"result.int", 2, true, 1, "Rfine", "result.int"},  // "Shelx" chosen: the dialogue; "Quit" gives Rfine
      {"result.hkl", 3, false, 3, "Shelx", "result.hkl"},
      {"result.hkl", 2, false, 3, "Shelx", "result.hkl"},
      {"result.hkl", 1, true, 1, "Rfine", "result.hkl"},
      {"result.txt", 3, true, 1, "Rfine", "result.txt"},
      {"result", 3, false, 1, "Rfine", "result.int"},       // the default extension
      {"result.intx", 1, false, 1, "Rfine", "result.intx"},  // only three characters compared
      {"result.Int", 1, true, 1, "Rfine", "result.Int"},     // neither form
      {"run.1.hkl", 3, false, 3, "Shelx", "run.1.hkl"},      // the last "."
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " filter " + std::to_string(c.filter));
    platform::clear_transcript();
    PROGRAM_STATE.OUTPUT_FORMAT = 0;
    std::string script = "open \"Open Output Data File\" \"" + std::string(c.name) + "\" filter " +
                         std::to_string(c.filter) + "\n";
    if (c.asks && waits) script += "press \"Output Format\" \"Quit\"\n";
    ASSERT_EQ(open(script), "");
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_OPEN, 1);
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, c.format);
    EXPECT_EQ(format_dialogue_asked(), c.asks);
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_FILE.trimmed(), c.file);
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_DIR.trimmed(), dir_);
    EXPECT_EQ(text(43), c.file);
    EXPECT_EQ(text(45), c.line);
    EXPECT_EQ(status(42), GSTATUS_SELECTABLE);
    EXPECT_EQ(status(44), GSTATUS_SELECTABLE);
    textio::close(UNIT::OUTPUT);
    std::remove((dir_ + c.file).c_str());
    PROGRAM_STATE.OUTPUT_OPEN = 0;
  }
}

TEST_F(OutputFile, ExistingFileOverwrittenAppendedOrLeft) {
  struct Case {
    const char* answer;
    int32 open;
    std::string content;  // after "NEW" is written when open
  };
  // An old Rfine record: records are appended only after records of their own layout.
  const std::string OLD = "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.81634    21.  NF1     0\n";
  const Case cases[] = {{"yes", 1, "NEW\n"}, {"no", 1, OLD + "NEW\n"}, {"cancel", 0, OLD}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::ofstream(dir_ + "old.int") << OLD;
    const std::string failure =
        open("open \"Open Output Data File\" \"old.int\" filter 1\n"
             "expect box \"Open output file\" \"Output file already exists: Overwrite (YES) or Append (No)\"\n"
             "answer " + std::string(c.answer) + "\n");
    ASSERT_EQ(failure, "");
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_OPEN, c.open);
    if (c.open == 1) textio::write_record(UNIT::OUTPUT, "NEW");
    textio::close(UNIT::OUTPUT);
    EXPECT_EQ(slurp(dir_ + "old.int"), c.content);
    if (c.open == 0) {
      EXPECT_EQ(text(43), "");
      EXPECT_EQ(text(45), "");
      EXPECT_EQ(status(42), GSTATUS_OUT_OF_VIEW);
      EXPECT_EQ(status(44), GSTATUS_OUT_OF_VIEW);
    }
    PROGRAM_STATE.OUTPUT_OPEN = 0;
  }
}

TEST_F(OutputFile, CancelClosesTheFileOpenBeforeAndTakesTheLinesAway) {
  ASSERT_EQ(open("open \"Open Output Data File\" \"first.hkl\" filter 2\n"), "");
  ASSERT_EQ(PROGRAM_STATE.OUTPUT_OPEN, 1);
  ASSERT_EQ(text(45), "Shelx");
  // The dialogue proposes the file in use, starting in its folder, with the Shelx filter.
  ASSERT_EQ(open("open \"Open Output Data File\" cancel\n"), "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_OPEN, 0);
  EXPECT_FALSE(textio::is_open(UNIT::OUTPUT));
  EXPECT_EQ(text(43), "");
  EXPECT_EQ(status(42), GSTATUS_OUT_OF_VIEW);
  EXPECT_EQ(status(44), GSTATUS_OUT_OF_VIEW);
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FILE.trimmed(), "first.hkl");  // the name is kept, the file is not open
}

TEST_F(OutputFile, LogRecordsTheFileOpened) {
  ASSERT_TRUE(textio::open(UNIT::LOG, dir_ + "run.log", textio::OpenMode::NEW_OR_REPLACE, true));
  PROGRAM_STATE.LOG_OPEN = 1;
  ASSERT_EQ(open("open \"Open Output Data File\" \"a-rather-long-name.int\" filter 1\n"), "");
  textio::close(UNIT::LOG);
  // (/, /, "  INTEGRATED DATA FILE OPENED: ", A12), written with carriage control.
  EXPECT_EQ(slurp(dir_ + "run.log"), "\r\n\r\n INTEGRATED DATA FILE OPENED: a-rather-lon\r\n");
}

TEST_F(OutputFile, TheFileBeingReadIsRefusedAndAskedAgain) {
  const std::string data = "H\nT DATA BEING READ\nDATA\n";
  std::ofstream(dir_ + "data.rfl") << data;
  ASSERT_TRUE(textio::open(UNIT::WORK, dir_ + "data.rfl", textio::OpenMode::READ_ONLY));
  ASSERT_EQ(open("open \"Open Output Data File\" \"data.rfl\" filter 3\n"
                 "expect box \"Kalvoro\" \"" + std::string(MSG_FILE_IN_USE) + "\"\n"
                 "open \"Open Output Data File\" cancel\n"),
            "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_OPEN, 0);
  EXPECT_EQ(slurp(dir_ + "data.rfl"), data);
  // The same for the standard data file and the log: nothing written onto it.
  int32 status = 0;
  ASSERT_EQ(test::run_scripted("open \"Create Standard Data File\" \"data.rfl\"\n",
                               [&status] { OPEN_STD_FILE(status, UNIT::EXPERIMENT); }, dir_),
            "");
  EXPECT_EQ(status, STD_FILE_DECLINED);  // refused in its own box: the caller adds none
  ASSERT_EQ(test::run_scripted("browse \"data.rfl\"\nexpect box \"ERROR\" \"" + std::string(MSG_FILE_IN_USE) +
                                   "\"\nbrowse cancel\n",
                               [] { OPEN_LOG_FILE(); }, dir_),
            "");
  EXPECT_EQ(PROGRAM_STATE.LOG_OPEN, 0);
  EXPECT_EQ(slurp(dir_ + "data.rfl"), data);
}

}  // namespace
}  // namespace kalvoro
