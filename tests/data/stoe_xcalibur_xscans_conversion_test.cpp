// The example scans in the Stoe, Xcalibur and Xscans layouts converted into
// the work file by READ_DATAFILE, as a whole: the work file's text against
// golden files (KALVORO_UPDATE_GOLDEN=1 rewrites them), the closing box, the
// type counts, the orientation matrix of the Xcalibur header, and damaged
// files that convert what they can and say so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "data/read_datafile.h"
#include "data/work_file.h"
#include "input_layout_fixture.h"
#include "platform/model.h"
#include "support/files.h"
#include "textio/channels.h"

using namespace kalvoro;
using kalvoro::testing::end_message;
using kalvoro::testing::own_path;
using kalvoro::testing::slurp;

namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";
const std::string PAR = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par";

class StoeXcaliburXscansConversion : public kalvoro::testing::InputLayoutFixture {
 protected:
  void TearDown() override {
    textio::close(UNIT::WORK);
    textio::close(UNIT::PARAMETERS);
    InputLayoutFixture::TearDown();
  }

  // Reads the parameter file and converts dir + file in the given layout as
  // the program does after its dialogues; returns the run's end message.
  std::string convert(const std::string& dir, const std::string& file, int32 format) {
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    PROGRAM_STATE.DATA_DIR = dir;
    PROGRAM_STATE.DATA_FILE = file;
    PROGRAM_STATE.INPUT_FORMAT = format;
    EXPECT_TRUE(textio::open(UNIT::PARAMETERS, PAR, textio::OpenMode::READ_ONLY));
    READ_PAR_FILE();
    EXPECT_TRUE(textio::open(UNIT::INPUT, dir + file, textio::OpenMode::READ_ONLY));
    int32 status = 5;
    return end_message([&] { READ_DATAFILE(status); });
  }

  // The work file as text, one line a record.
  static std::string work_text() {
    textio::rewind(UNIT::WORK);
    std::string text, line;
    while (textio::read_record(UNIT::WORK, line, -1) == textio::ReadResult::OK) text += line + "\n";
    return text;
  }

  // The boxes shown, each by its first line (the lines it names follow).
  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : platform::boxes()) out.push_back(b.title + ": " + b.text.substr(0, b.text.find('\n')));
    return out;
  }
};

TEST_F(StoeXcaliburXscansConversion, ExamplesConvertIntoTheirGoldenWorkFiles) {
  const struct {
    const char* file;
    int32 format;
    const char* golden;
    std::vector<int32> type_count;  // W M R S F I N
  } cases[] = {
      {"example.d00", INPUT_FORMAT::STOE, "example_d00.work", {0, 0, 0, 0, 0, 2, 5}},
      // The Xcalibur file calls its normal reflections "NL" (rescanned).
      {"example.dca", INPUT_FORMAT::XCALIBUR, "example_dca.work", {0, 0, 5, 0, 0, 2, 0}},
      {"example.p4t", INPUT_FORMAT::XSCANS, "example_p4t.work", {0, 0, 0, 0, 0, 2, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RESET_RECORDS();
    platform::clear_boxes();
    ASSERT_EQ(convert(LAYOUTS, c.file, c.format), kalvoro::testing::NO_END);
    EXPECT_EQ(boxes(), std::vector<std::string>{"KALVORO: Data File read in successfully"});
    EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 1);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(k), c.type_count[static_cast<std::size_t>(k - 1)]) << k;
    const std::string text = work_text();
    const std::string golden = LAYOUTS + c.golden;
    if (std::getenv("KALVORO_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, slurp(golden));
  }
}

// The Xcalibur header's matrix (times the wavelength in the file) becomes the
// orientation matrix with the example's cell.
TEST_F(StoeXcaliburXscansConversion, XcaliburMatrixGivesTheExamplesCell) {
  ASSERT_EQ(convert(LAYOUTS, "example.dca", INPUT_FORMAT::XCALIBUR), kalvoro::testing::NO_END);
  ASSERT_EQ(ORIENTATION.UB_FLAG, 1);
  // L-alanine, a = 6.032, b = 12.343, c = 5.784 A, orthorhombic (the
  // example set's cell; the file's matrix carries seven decimals).
  EXPECT_NEAR(ORIENTATION.CELL(1), 6.032f, 2e-3f);
  EXPECT_NEAR(ORIENTATION.CELL(2), 12.343f, 4e-3f);
  EXPECT_NEAR(ORIENTATION.CELL(3), 5.784f, 2e-3f);
  for (int i = 4; i <= 6; ++i) EXPECT_NEAR(ORIENTATION.CELL(i), 90.0f, 0.02f) << i;
}

// Files cut short or damaged in one reflection: the rest is converted and
// the closing box says that a reflection was lost; the work file holds the
// reflections that could be read.
TEST_F(StoeXcaliburXscansConversion, DamagedFilesConvertTheRestAndSaySo) {
  const std::string damaged = own_path(".damaged");
  const struct {
    const char* file;
    int32 format;
    int drop_after;      // lines of the example kept (0: all)
    int spoil_line;      // 1-based line whose column spoil_col gets spoil (0: none)
    int spoil_col;
    char spoil;
    int reflections;     // in the work file
  } cases[] = {
      // Stoe: the file ends inside the last reflection's counts (two of its
      // four count records and the end record gone): fewer counts than the
      // 71 its block begins with, so it is not taken for a whole scan.
      {"example.d00", INPUT_FORMAT::STOE, 38, 0, 0, ' ', 6},
      // Stoe: the first count block loses its "P": the reflection has no counts.
      {"example.d00", INPUT_FORMAT::STOE, 0, 7, 1, 'X', 6},
      // Xcalibur: the file ends after the last reflection's "E" record.
      {"example.dca", INPUT_FORMAT::XCALIBUR, 93, 0, 0, ' ', 6},
      // Xcalibur: a letter in a count of the first reflection.
      {"example.dca", INPUT_FORMAT::XCALIBUR, 0, 16, 5, 'x', 6},
      // Xscans: the file ends inside the last scan's counts.
      {"example.p4t", INPUT_FORMAT::XSCANS, 28, 0, 0, ' ', 6},
      // Xscans: a byte above 127 in place of a letter of the first scan's counts.
      {"example.p4t", INPUT_FORMAT::XSCANS, 0, 9, 1, '\xb5', 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.drop_after) + " " + std::to_string(c.spoil_line));
    RESET_RECORDS();
    platform::clear_boxes();
    std::vector<std::string> lines = kalvoro::testing::lines_of_file(LAYOUTS + c.file);
    if (c.drop_after > 0) lines.resize(static_cast<std::size_t>(c.drop_after));
    if (c.spoil_line > 0) lines[static_cast<std::size_t>(c.spoil_line - 1)][static_cast<std::size_t>(c.spoil_col - 1)] = c.spoil;
    kalvoro::testing::write_lines(damaged, lines);
    const std::string dir = damaged.substr(0, damaged.rfind('/') + 1);
    ASSERT_EQ(convert(dir, damaged.substr(dir.size()), c.format), kalvoro::testing::NO_END);
    const bool lost = c.reflections < 7;
    EXPECT_EQ(boxes(), std::vector<std::string>{lost ? "Kalvoro: Error Reading at least 1 reflection in data file "
                                                     : "KALVORO: Data File read in successfully"});
    const std::string text = work_text();
    int records = 0;
    for (std::size_t at = 0; (at = text.find("\nR", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, c.reflections) << text;
  }
  std::remove(damaged.c_str());
}

TEST_F(StoeXcaliburXscansConversion, HeaderWithoutScanConstantsIsRefused) {
  const std::string file = own_path(".dca");
  kalvoro::testing::write_lines(file, {"C Version", "P sc s    1.000 sc w    1.42   0.00    1.000", "#    1"});
  const std::string dir = file.substr(0, file.rfind('/') + 1);
  EXPECT_EQ(convert(dir, file.substr(dir.size()), INPUT_FORMAT::XCALIBUR), kalvoro::testing::NO_END);
  EXPECT_EQ(boxes().front(), "KALVORO: Error Reading File Header");
  EXPECT_EQ(platform::boxes().front().text.rfind("Error Reading File Header\nThis file cannot be read in the Xcalibur "
                                                 "layout: line ",
                                                 0),
            0u);
  std::remove(file.c_str());
}

}  // namespace
