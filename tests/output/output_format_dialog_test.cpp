// The "Output Format" dialogue on the scripted back end: what "Quit" and
// "Save + Exit" leave in OUTPUT_FORMAT, the Shelx warning, and a format
// chosen while an integrated file is open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output/integrated_file.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "textio/channels.h"
#include "textio/format.h"

namespace kalvoro::test {
namespace {

class OutputFormatDialog : public GuiTest {
 protected:
  static std::string run(const std::string& script) { return run_scripted(script, [] { OUTPUT_FORMAT_DIALOG(); }); }
  static int32 boxes_with(const std::string& text) {
    int32 n = 0;
    for (const auto& b : platform::boxes()) n += b.text == text ? 1 : 0;
    return n;
  }
};

const char* const SHELX_WARNING = "Warning: Refine UB to obtain direction cosines for SHELX output";
const char* const KEPT = "Output file already open: the new format applies to the next file opened";

TEST_F(OutputFormatDialog, QuitKeepsTheFormatItShowed) {
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE_EXTENDED;
  EXPECT_EQ(run("expect shown \"Output Format\"\n"
                "expect toggle widget 5 95 on\n"
                "expect status widget 5 92 1\n"
                "toggle widget 5 96 on\n"
                "press \"Output Format\" \"Quit\"\n"
                "expect hidden \"Output Format\"\n"),
            "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::RFINE_EXTENDED);
  EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(OutputFormatDialog, SaveTakesTheToggleAndWarnsForShelxWithoutMatrix) {
  struct Case {
    int32 ub_flag;
    int32 warnings;
  };
  for (const Case c : {Case{0, 1}, Case{1, 0}}) {
    platform::clear_boxes();
    PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE_EXTENDED;
    ORIENTATION.UB_FLAG = c.ub_flag;
    // Toggle clicks only redraw; the choice is read at "Save + Exit".
    EXPECT_EQ(run("toggle \"Output Format\" \"Rfine\" on\n"
                  "toggle \"Output Format\" \"Shelx hkl\" on\n"
                  "press \"Output Format\" \"Save + Exit\"\n"),
              "");
    EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::SHELX_HKL);
    EXPECT_EQ(boxes_with(SHELX_WARNING), c.warnings) << "UB_FLAG " << c.ub_flag;
  }
  // The warning follows "Quit" too while the format is Shelx.
  platform::clear_boxes();
  ORIENTATION.UB_FLAG = 0;
  EXPECT_EQ(run("press code 592\n"), "");
  EXPECT_EQ(boxes_with(SHELX_WARNING), 1);
}

TEST_F(OutputFormatDialog, AtTheOpeningOfAFileTheChoiceIsTaken) {
  // The opening clears the format before it asks; the toggles show the last choice.
  PROGRAM_STATE.OUTPUT_OPEN = 1;
  PROGRAM_STATE.OUTPUT_FORMAT = 0;
  EXPECT_EQ(run("expect toggle widget 5 94 on\n"
                "toggle widget 5 95 on\n"
                "press code 593\n"),
            "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::RFINE_EXTENDED);
  EXPECT_EQ(boxes_with(KEPT), 0);
  // Quit at the opening leaves 0, which the opening turns into "Rfine".
  PROGRAM_STATE.OUTPUT_FORMAT = 0;
  EXPECT_EQ(run("press code 592\n"), "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, 0);
}

// A file open but still empty takes the new format; this test once asserted
// the refusal for it too, which left "Rfine extended" out of reach of a .int file.
TEST_F(OutputFormatDialog, AFileWithRecordsKeepsItsLayoutAndTheNextOpeningOffersTheNewChoice) {
  const std::string path = testing::own_path(".int");
  ASSERT_TRUE(textio::open(UNIT::OUTPUT, path, textio::OpenMode::NEW_OR_REPLACE));
  PROGRAM_STATE.OUTPUT_OPEN = 1;
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE;
  EXPECT_EQ(run("toggle widget 5 95 on\n"
                "press code 593\n"),
            "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::RFINE_EXTENDED) << "no record yet: the file takes it";
  EXPECT_EQ(boxes_with(KEPT), 0);
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE;
  ASSERT_TRUE(textio::write(UNIT::OUTPUT, "  1  2  3"));
  EXPECT_EQ(run("toggle widget 5 95 on\n"
                "press code 593\n"),
            "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::RFINE) << "records already written stay one layout";
  EXPECT_EQ(boxes_with(KEPT), 1);
  // The same format again is no change and says nothing.
  platform::clear_boxes();
  EXPECT_EQ(run("press code 593\n"), "");
  EXPECT_EQ(boxes_with(KEPT), 0);
  EXPECT_EQ(run("toggle widget 5 95 on\npress code 593\n"), "");
  // The next opening (format cleared first) shows the choice made meanwhile.
  PROGRAM_STATE.OUTPUT_FORMAT = 0;
  EXPECT_EQ(run("expect toggle widget 5 95 on\npress code 593\n"), "");
  EXPECT_EQ(PROGRAM_STATE.OUTPUT_FORMAT, OUTPUT_FORMAT::RFINE_EXTENDED);
  textio::close(UNIT::OUTPUT);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kalvoro::test
