// The example files of the three layouts converted end to end into the work
// file by the data-file reading, against golden work-file text; and a
// skipped reflection seen from there. The golden files were written by this
// test (KALVORO_WRITE_GOLDEN=1 writes them again) and checked by hand against
// the example files: indices, angles (CAD4 kappa settings converted), step
// (CAD4 width / 95, the step asked otherwise), time factors and types.
#include <cstdlib>
#include <string>
#include <vector>

#include "data/layout_readers.h"
#include "data/read_datafile.h"
#include "layout_fixture.h"

namespace kalvoro::testing {
namespace {

std::string layouts_dir() { return std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/"; }

class LayoutConversion : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // As tests/data/layouts/layouts.par sets them.
    INSTRUMENT.WAVEL(1) = 0.70930f;
    INSTRUMENT.WAVEL(2) = 0.71359f;
    INSTRUMENT.NWAVE = 1;
    INSTRUMENT.ATTEN = 16.5f;
    for (int i = 1; i <= 4; ++i) INSTRUMENT.PARITY(i) = 1;
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
  }
  void TearDown() override {
    textio::close(UNIT::WORK);
    LayoutTest::TearDown();
  }

  // Converts the file (lines, or an example by name) and returns the work file's text.
  std::string convert(int32 format, const std::string& name, const std::vector<std::string>* lines = nullptr) {
    PROGRAM_STATE.INPUT_FORMAT = format;
    PROGRAM_STATE.DATA_FILE = name;
    if (lines) {
      open_input(*lines);
    } else {
      EXPECT_TRUE(textio::open(UNIT::INPUT, layouts_dir() + name, textio::OpenMode::READ_ONLY));
    }
    int32 status = 0;
    const std::string end = ends_with([&] { READ_DATAFILE(status); });
    EXPECT_EQ(end, "");
    EXPECT_EQ(status, 0);
    std::string text, line;
    textio::rewind(UNIT::WORK);
    while (textio::read_record(UNIT::WORK, line, -1) == textio::ReadResult::OK) text += line + "\n";
    return text;
  }

  static void against_golden(const std::string& text, const std::string& golden_name) {
    const std::string path = layouts_dir() + golden_name;
    if (std::getenv("KALVORO_WRITE_GOLDEN")) write_lines(path, {text.substr(0, text.size() - 1)});
    EXPECT_EQ(text, slurp(path)) << golden_name;
  }
};

TEST_F(LayoutConversion, EnrafCad4) {
  const std::string text = convert(INPUT_FORMAT::ENRAF_CAD4, "example_cad4.dat");
  against_golden(text, "example_cad4.golden.rfl");
  // I, R, W, F, I: the X reflection is passed over as the file says, and
  // the box names its lines.
  EXPECT_EQ(box_texts().back(),
            "Data File read in successfully\nPassed over, nothing lost: lines 29-38 (reflection flagged X in the file)");
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(1), 1);
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(3), 1);
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(5), 1);
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(6), 2);
}

TEST_F(LayoutConversion, PhillipsFebo) {
  user_.step = 0.02f;
  ORIENTATION.UB_FLAG = 1;  // a matrix of an earlier data set
  const std::string text = convert(INPUT_FORMAT::PHILLIPS_FEBO, "example.feb");
  against_golden(text, "example_febo.golden.rfl");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);  // the file's matrix gives angles, no orientation matrix
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(7), 2);
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(5), 1);
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(6), 2);
}

TEST_F(LayoutConversion, OldTarvel) {
  user_.step = 0.02f;
  const std::string text = convert(INPUT_FORMAT::OLD_TARVEL, "example_tarvel.dat");
  against_golden(text, "example_tarvel.golden.rfl");
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(7), 4);
}

// A reflection at speed 0 cannot be scaled: it is left out of the work file,
// and the closing box names its lines and why.
TEST_F(LayoutConversion, AFeboReflectionAtSpeedZeroIsLeftOut) {
  std::vector<std::string> lines;
  {
    std::string all = slurp(layouts_dir() + "example.feb"), l;
    for (char c : all) {
      if (c == '\n') {
        lines.push_back(l);
        l.clear();
      } else {
        l += c;
      }
    }
  }
  ASSERT_EQ(lines.at(14), "0 1 1 1 0 0 0 40 100");
  lines.at(14) = "0 1 1 1 0 0 0 40 0";
  const std::string text = convert(INPUT_FORMAT::PHILLIPS_FEBO, "speed0.feb", &lines);
  EXPECT_EQ(box_texts().back(), "Error Reading at least 1 reflection in data file \nNot read: lines 15-19 (speed 0)");
  EXPECT_EQ(text.find("R     2"), std::string::npos) << text;
  EXPECT_NE(text.find("R     3"), std::string::npos) << text;
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(7), 1);
}

}  // namespace
}  // namespace kalvoro::testing
