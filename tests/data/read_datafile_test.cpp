// Reading a data file: the layout preset from the extension, the Standard file
// counted as the work file, the other layouts converted through their readers
// (parities, integer counts, skipped reflections and those the work file
// cannot hold, the step question), the header's matrix re-expressed on
// Busing-Levy axes, and the files refused, whose data set in use stays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/read_datafile.h"
#include "data/work_file.h"
#include "read_datafile_fixture.h"
#include "shell/program_end.h"

namespace kalvoro {
namespace {

using testing::data_set;
using testing::ReadDatafile;
using testing::Refl;
using testing::refl;
using testing::FakeLayout;
using testing::FAKE_FILE;
using testing::slurp;
using testing::write_lines;

TEST(FormatFromExtension, ThreeCharactersAfterTheFirstDotInUpperCase) {
  struct Case {
    const char* name;
    int32 format;
  };
  const Case cases[] = {
      {"run1.dca", 3}, {"scan.p4t", 4},     {"data.rfl", 1},  {"scan.dat.old", 7}, {"run.1.rfl", 0},
      {"RFLDATA", 1},  {"DATA.Dat", 7},     {"data.DAT", 7},  {"x.d00", 5},        {"x.feb", 6},
      {"x.txt", 0},    {"x.rf", 0},         {"x.rflx", 1},    {"", 0},             {"x.", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FORMAT_FROM_EXTENSION(c.name), c.format) << c.name;
}

class SelectFormat : public test::GuiTest {};

TEST_F(SelectFormat, PresetFromTheExtensionOrLastChoiceOnlyOkEndsIt) {
  struct Case {
    const char* file;
    const char* script;
    int32 format;
  };
  const Case cases[] = {
      // At the very first showing "Xcalibur" is on; the close box does nothing.
      {"run.txt", "close \"Input Data file Format\"\nclose\npress \"Input Data file Format\" \"OK\"\n", 3},
      {"run.p4t", "expect toggle \"Input Data file Format\" \"Xscans\" on\npress code 470\n", 4},
      // Another extension shows the choice made last.
      {"run.txt", "expect toggle \"Input Data file Format\" \"Xscans\" on\n"
                  "toggle \"Input Data file Format\" \"Stoe\" on\npress code 470\n", 5},
      {"run.dat", "press code 470\n", 7},
      {"run.rfl", "press code 470\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PROGRAM_STATE.DATA_FILE = c.file;
    EXPECT_EQ(test::run_scripted(c.script, [] { SELECT_INPUT_FORMAT(); }), "");
    EXPECT_EQ(PROGRAM_STATE.INPUT_FORMAT, c.format);
    EXPECT_FALSE(platform::find(WIDGETS.WIDGET_ID(4, 1))->shown);
    EXPECT_EQ(platform::active_window(), WIDGETS.MASTER_WINDOW);
  }
}

TEST_F(ReadDatafile, StandardFileIsTheWorkFileCountedByType) {
  write_lines(path_, data_set({refl(1, 'N'), refl(2, 'I'), refl(3, 'N'), refl(4, 'W'), refl(5, 'I'), refl(6, 'N'),
                               refl(7, 'x')}));
  PROGRAM_STATE.SKIP_WEAK = 1;  // the fitting passes over "W"; the count does not
  choose(INPUT_FORMAT::STANDARD);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(type_counts(), (std::vector<int32>{1, 0, 0, 0, 0, 2, 3}));
  EXPECT_EQ(PROGRAM_STATE.SKIP_WEAK, 1);
  EXPECT_EQ(last_box(), "KALVORO: Data File read in successfully");
  EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 1);
  EXPECT_FALSE(textio::is_open(UNIT::INPUT));
  EXPECT_EQ(textio::path_of(UNIT::WORK), path_);
  EXPECT_EQ(PROGRAM_STATE.WORK_CONVERTED, 0);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_NEAR(ORIENTATION.CELL(1), 6.032f, 1e-3f);  // the fixture's UB: a* = 0.1657825
  EXPECT_FALSE(platform::find(WIDGETS.WIDGET_ID(6, 60))->shown);
  EXPECT_EQ(slurp(path_).substr(0, 2), "H\n");  // read, never written
}

TEST_F(ReadDatafile, StandardFileWithoutMatrixDropsTheEarlierOne) {
  std::vector<std::string> lines = data_set({refl(1, 'N')});
  lines.erase(lines.begin() + 5, lines.begin() + 8);  // no "U" rows
  write_lines(path_, lines);
  ORIENTATION.UB_FLAG = 1;  // left by the data set read before
  choose(INPUT_FORMAT::STANDARD);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);
  EXPECT_EQ(type_counts(), (std::vector<int32>{0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(last_box(), "KALVORO: Data File read in successfully");
}

// A file that yields no reflection (an empty file, a file read in the wrong
// layout, a file of which every reflection was dropped) is refused in a box
// and is not open; the data set read before stays in use as it was: its work
// file at its read position, its title, matrix, type counts and reflection.
TEST_F(ReadDatafile, FileWithoutReflectionIsRefusedAndTheDataSetBeforeStays) {
  write_lines(path_, FAKE_FILE);
  FakeLayout::refls = {refl(1, 'N'), refl(2, 'I')};
  FakeLayout::counts = {{1, 2, 3}, {4, 5, 6}};
  FakeLayout::header_matrix = true;
  choose(INPUT_FORMAT::OLD_TARVEL);
  EXPECT_EQ(read(), "");
  ASSERT_EQ(work_file().size(), 2u);
  const std::vector<int32> counts_before = type_counts();
  const Mat<float, 3, 3> ub_before = ORIENTATION.UB;

  // Where the work file stands, and what the loader knows of it: the place
  // of the current reflection (the measurement's identity in the output file).
  const std::int64_t position_before = textio::tell(UNIT::WORK);
  const std::int64_t place_before = CURRENT_REFLECTION_PLACE();
  ASSERT_GT(place_before, 0);

  const std::string other_standard = testing::own_path(".other.rfl");
  std::vector<std::string> unreadable = data_set({refl(1, 'W')});
  unreadable.back().resize(20);  // its only count record cut short
  const std::string refused = "Kalvoro: No reflection could be read from the data file in this format";
  const struct {
    const char* name;
    int32 format;
    std::vector<std::string> standard;  // the Standard file
    std::vector<int32> statuses;        // of the fake layout's calls
    std::string box;
  } cases[] = {
      {"a Standard file without a reflection", INPUT_FORMAT::STANDARD, data_set({}), {}, refused},
      {"a Standard file whose only reflection cannot be read", INPUT_FORMAT::STANDARD, unreadable, {},
       refused + "\nNot read: lines 11-12 (count record cut short at column 20)"},
      {"an empty Standard file", INPUT_FORMAT::STANDARD, {}, {}, "Kalvoro: The data file is empty"},
      {"a Standard file of blank lines", INPUT_FORMAT::STANDARD, {"", " \t ", ""}, {},
       "Kalvoro: The data file is empty"},
      {"a Standard header without its DATA line", INPUT_FORMAT::STANDARD, {"H", "T NO DATA LINE", "H"}, {},
       "KALVORO: Error Reading File Header\nThis file cannot be read in the Standard layout: line 3: no \"DATA\" "
       "line ends the header"},
      {"a converted file without a reflection", INPUT_FORMAT::OLD_TARVEL, {}, {}, refused},
      {"a converted file whose only reflection is dropped", INPUT_FORMAT::OLD_TARVEL, {}, {READ_STATUS::SKIPPED},
       refused + "\nNot read: line 1 (fake reflection not read)"},
      {"a converted file whose only reflection cannot be read", INPUT_FORMAT::OLD_TARVEL, {},
       {READ_STATUS::READ_ERROR}, refused + "\nNot read: line 1 (fake reflection not read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::clear_boxes();
    // The fake layout's one reflection is there only to be dropped.
    const bool dropped = c.statuses == std::vector<int32>{READ_STATUS::SKIPPED};
    FakeLayout::refls = dropped ? std::vector<Refl>{refl(7, 'N')} : std::vector<Refl>{};
    FakeLayout::counts = {{7, 7, 7}};
    FakeLayout::statuses = c.statuses;
    FakeLayout::next = FakeLayout::call = 0;
    FakeLayout::header_matrix = false;
    PROGRAM_STATE.TITLE = "BEFORE";
    PROGRAM_STATE.SKIP_WEAK = 1;
    const std::string keep = path_;
    if (c.format == INPUT_FORMAT::STANDARD) {
      path_ = other_standard;
      write_lines(path_, c.standard);
    }
    choose(c.format);
    path_ = keep;
    int32 status = 0;
    READ_DATAFILE(status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::box_texts(), std::vector<std::string>{c.box});
    EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 0);
    EXPECT_FALSE(textio::is_open(UNIT::INPUT));
    EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "BEFORE");
    EXPECT_EQ(PROGRAM_STATE.WORK_CONVERTED, 1);
    EXPECT_EQ(PROGRAM_STATE.SKIP_WEAK, 1);
    EXPECT_EQ(type_counts(), counts_before);
    EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
    EXPECT_EQ(ORIENTATION.UB(1, 1), ub_before(1, 1));
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);  // the last one converted before
    EXPECT_EQ(textio::tell(UNIT::WORK), position_before);
    EXPECT_EQ(CURRENT_REFLECTION_PLACE(), place_before);
  }
  const std::vector<CurrentReflection> w = work_file();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].COUNTS(3), 6.0f);
  std::remove(other_standard.c_str());
}

TEST_F(ReadDatafile, ConvertedLayoutWritesSignedAnglesAndIntegerCounts) {
  write_lines(path_, FAKE_FILE);
  INSTRUMENT.PARITY = Vec<int32, 4>{{-1, 1, -1, 1}};
  FakeLayout::refls = {refl(1, 'N'), refl(2, 'S')};
  FakeLayout::counts = {{1234.9f, -7.9f, 3.0f}, {99999999.0f, 100000000.0f, 5.0f}};
  choose(INPUT_FORMAT::OLD_TARVEL);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(last_box(), "KALVORO: Data File read in successfully");
  EXPECT_EQ(PROGRAM_STATE.WORK_CONVERTED, 1);
  EXPECT_EQ(type_counts(), (std::vector<int32>{0, 0, 0, 1, 0, 0, 1}));
  EXPECT_TRUE(textio::is_open(UNIT::INPUT));  // the input stays open on channel 1
  // The angles as written: "R     1   1   2   3    0.0000  -30.0000    0.5000  -10.0000   20.0000"
  const std::vector<CurrentReflection> w = work_file();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].ANGLES(1), -30.0f);
  EXPECT_EQ(w[0].ANGLES(3), -10.0f);
  EXPECT_EQ(w[0].COUNTS(1), 1234.0f);
  EXPECT_EQ(w[0].COUNTS(2), -7.0f);  // truncated toward zero
  // The largest count 100,000,000 halves the counts and doubles the time factor.
  EXPECT_EQ(w[1].COUNTS(1), 49999999.0f);
  EXPECT_EQ(w[1].TIME_FACTOR, 2.0f);
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), "FAKE LAYOUT");
}

// A reflection that the work file cannot hold as it is (written, it would
// stand there as asterisks, or not at all) is left out and reported with its
// line and why; the reflections around it are read. The limits are those of
// the work file's fields: counts I8 after the writer's rescaling of counts
// above 99,999,999, the time factor and step F10.5, angles F10.4, sequence
// number I6, indices and the standard's number I4.
TEST_F(ReadDatafile, ReflectionsThatCannotBeWrittenFaithfullyAreSkippedAndSaidSo) {
  write_lines(path_, FAKE_FILE);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(Refl&, std::vector<float>&)> change;  // the second reflection, and its counts
    int32 status;  // what the reader says for it
    std::string why;
  };
  const Case cases[] = {
      {"the reader skips it", [](Refl&, std::vector<float>&) {}, READ_STATUS::SKIPPED, "fake reflection not read"},
      {"a count that is no number", [&](Refl&, std::vector<float>& k) { k[1] = nan; }, 0,
       "a count that is no number the work file holds"},
      {"a count beyond 32 bits", [](Refl&, std::vector<float>& k) { k[1] = 3.0e9f; }, 0,
       "a count that is no number the work file holds"},
      {"an infinite count", [](Refl&, std::vector<float>& k) { k[1] = std::numeric_limits<float>::infinity(); }, 0,
       "a count that is no number the work file holds"},
      {"a count below -9,999,999", [](Refl&, std::vector<float>& k) { k[1] = -10000000.0f; }, 0,
       "count -10000000 too wide"},
      {"more steps than a scan holds", [](Refl& r, std::vector<float>&) { r.nsteps = MAX_STEPS + 1; }, 0,
       "501 steps: a scan holds at most 500"},
      {"no steps", [](Refl& r, std::vector<float>& k) { r.nsteps = 0; k.clear(); }, 0, "a scan without counts"},
      {"a time factor of 10,000", [](Refl& r, std::vector<float>&) { r.time_factor = 10000.0f; }, 0,
       "time factor 10000 too wide or no number"},
      {"a time factor of 5,000 doubled by counts of 150,000,000",
       [](Refl& r, std::vector<float>& k) { r.time_factor = 5000.0f; k[1] = 150000000.0f; }, 0,
       "time factor 10000 too wide or no number"},
      {"phi of -10,000 degrees", [](Refl& r, std::vector<float>&) { r.phi = -10000.0f; }, 0,
       "phi -10000 too wide or no number"},
      {"a step that is no number", [&](Refl& r, std::vector<float>&) { r.step = nan; }, 0,
       "omega step nan too wide or no number"},
      {"a sequence number of 1,000,000", [](Refl& r, std::vector<float>&) { r.iseq = 1000000; }, 0,
       "sequence number 1000000 too wide"},
      {"an index of -1000", [](Refl& r, std::vector<float>&) { r.k = -1000; }, 0, "index -1000 too wide"},
      {"a standard number of 10,000", [](Refl& r, std::vector<float>&) { r.std_index = 10000; }, 0,
       "standard number 10000 too wide"},
      {"a line end for a type letter", [](Refl& r, std::vector<float>&) { r.type = '\n'; }, 0,
       "its type letter is a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLayout::refls = {refl(1, 'N'), refl(2, 'N'), refl(3, 'I')};
    FakeLayout::counts = {{10, 20, 30}, {1, 2, 3}, {40, 50, 60}};
    c.change(FakeLayout::refls[1], FakeLayout::counts[1]);
    FakeLayout::statuses = {0, c.status};
    FakeLayout::next = FakeLayout::call = 0;
    platform::clear_boxes();
    choose(INPUT_FORMAT::OLD_TARVEL);
    EXPECT_EQ(read(), "");
    EXPECT_EQ(last_box(), "Kalvoro: Error Reading at least 1 reflection in data file \nNot read: line 2 (" + c.why + ")");
    const std::vector<CurrentReflection> w = work_file();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].ISEQ, 1);
    EXPECT_EQ(w[1].ISEQ, 3);
    EXPECT_EQ(w[1].COUNTS(3), 60.0f);
    EXPECT_EQ(type_counts(), (std::vector<int32>{0, 0, 0, 0, 0, 1, 1}));
  }
  // At the limits every value is written, and read back as it was.
  FakeLayout::refls = {{999999, -999, 9999, 0, -999.9999f, 9999.9999f, 0.5f, 1.0f, 3, 0.02f, 9999.99f, 9999, 'N'}};
  FakeLayout::counts = {{-9999999.0f, 99999984.0f, 5.0f}};  // the largest float below 10^8 but one
  FakeLayout::statuses.clear();
  FakeLayout::next = FakeLayout::call = 0;
  platform::clear_boxes();
  choose(INPUT_FORMAT::OLD_TARVEL);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(last_box(), "KALVORO: Data File read in successfully");
  const std::vector<CurrentReflection> w = work_file();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].ISEQ, 999999);
  EXPECT_EQ(w[0].HKL(1), -999);
  EXPECT_EQ(w[0].COUNTS(1), -9999999.0f);
  EXPECT_EQ(w[0].COUNTS(2), 99999984.0f);
  EXPECT_EQ(w[0].TIME_FACTOR, 9999.99f);
  EXPECT_EQ(w[0].STD_INDEX, 9999);
}

// A header the layout's reader cannot read refuses the file: one box that
// names the layout and the line (what the reader said, else the line it read
// last). A reflection that cannot be read (status 11) is reported and the
// reading goes on; a reader that fails without reading a line ends the
// reading, so that nothing loops, and the lines left are reported.
TEST_F(ReadDatafile, ConvertedLayoutFailuresAreRefusedOrReported) {
  write_lines(path_, FAKE_FILE);
  FakeLayout::refls = {refl(1, 'N')};
  FakeLayout::counts = {{1, 2, 3}};
  FakeLayout::header_status = 1;
  choose(INPUT_FORMAT::OLD_TARVEL);
  int32 status = 0;
  READ_DATAFILE(status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::box_texts(), (std::vector<std::string>{"KALVORO: Error Reading File Header\nThis file cannot be "
                                                             "read in the Old Tarvel layout: line 0"}));
  EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 0);

  FakeLayout::header_status = 0;
  FakeLayout::refls = {refl(1, 'N'), refl(2, 'N'), refl(3, 'I')};
  FakeLayout::counts = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  FakeLayout::statuses = {0, READ_STATUS::READ_ERROR};
  FakeLayout::next = FakeLayout::call = 0;
  platform::clear_boxes();
  choose(INPUT_FORMAT::OLD_TARVEL);
  EXPECT_EQ(read(), "");
  EXPECT_FALSE(platform::find(WIDGETS.WIDGET_ID(6, 60))->shown);  // taken down
  EXPECT_EQ(last_box(),
            "Kalvoro: Error Reading at least 1 reflection in data file \nNot read: line 2 (fake reflection not read)");
  std::vector<int> iseqs;
  for (const CurrentReflection& r : work_file()) iseqs.push_back(r.ISEQ);
  EXPECT_EQ(iseqs, (std::vector<int>{1, 2, 3}));  // the fake's failed call took no reflection of its list

  // A reader that fails again and again without reading a line.
  SET_LAYOUT_READER_FOR_TESTS(INPUT_FORMAT::OLD_TARVEL,
                              {&FakeLayout::header, [](int32& st) { st = READ_STATUS::READ_ERROR; }});
  platform::clear_boxes();
  choose(INPUT_FORMAT::OLD_TARVEL);
  status = 0;
  READ_DATAFILE(status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::box_texts(),
            (std::vector<std::string>{"Kalvoro: No reflection could be read from the data file in this format\n"
                                      "Not read: lines 1-12 (after the end of the data)"}));
}

TEST_F(ReadDatafile, HeaderMatrixIsReExpressedOnceOnlyWhenThisHeaderSetIt) {
  write_lines(path_, FAKE_FILE);
  ORIENTATION.BLAXES = Vec<int32, 3>{{2, 1, -3}};
  FakeLayout::header_matrix = true;
  FakeLayout::refls = {refl(1, 'N')};
  FakeLayout::counts = {{1, 2, 3}};
  choose(INPUT_FORMAT::OLD_TARVEL);
  EXPECT_EQ(read(), "");
  // Rows (row 2, row 1, minus row 3) of the matrix as read.
  const float expected[3][3] = {{0.0f, 0.08f, 0.0f}, {0.1f, 0.0f, 0.01f}, {-0.02f, 0.0f, -0.17f}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(ORIENTATION.UB(i, j), expected[i - 1][j - 1]) << i << j;
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(ORIENTATION.UBT(1, 2), ORIENTATION.UB(2, 1));
  EXPECT_GT(ORIENTATION.CELL(7), 0.0f);

  // The next data file's header carries no matrix: the one left is dropped
  // with everything derived from it, so that neither the work file's header
  // nor any file written later carries the previous crystal's orientation.
  CRYSTAL_OFFSETS.OMEGA0 = 0.05f;
  FakeLayout::header_matrix = false;
  FakeLayout::next = FakeLayout::call = 0;
  choose(INPUT_FORMAT::OLD_TARVEL);
  EXPECT_EQ(read(), "");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(ORIENTATION.UB(i, j), 0.0f) << i << j;
      EXPECT_EQ(ORIENTATION.UBT(i, j), 0.0f) << i << j;
    }
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(ORIENTATION.CELL(k), 0.0f) << k;
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(ORIENTATION.RCELL(k), 0.0f) << k;
  EXPECT_EQ(CRYSTAL_OFFSETS.OMEGA0, 0.0f);
  EXPECT_EQ(ORIENTATION.BLAXES(3), -3);  // the parameter file's axis order is kept
}

TEST_F(ReadDatafile, StepSizeQuestionOfALayoutWithoutSteps) {
  write_lines(path_, FAKE_FILE);
  FakeLayout::ask_step = true;
  FakeLayout::refls = {refl(1, 'N')};
  FakeLayout::counts = {{1, 2, 3}};
  choose(INPUT_FORMAT::OLD_TARVEL);
  std::string message = "returned";
  EXPECT_EQ(test::run_scripted("expect value widget 6 71 0.02\n"
                               "set \"Kalvoro\" \"Input omega step size:\" 0.0005\n"
                               "press \"Kalvoro\" \"Ok\"\n"
                               "expect box \"Kalvoro\" \"  Step size too small\"\n"
                               "expect value widget 6 71 0.001\n"
                               "expect shown \"Kalvoro\"\n"
                               "press code 672\n",
                               [&message] { message = read(); }),
            "");
  EXPECT_EQ(message, "");
  const std::vector<CurrentReflection> w = work_file();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].STEP, 0.001f);
}

// The same measurement, 2theta +30 on an instrument whose first circle turns
// the other way (PARITY(1) = -1), read once as a Standard file (the
// instrument's own angles) and once converted (the work file on Busing-Levy
// axes, -30): the alpha2 line must land on the same side, the side of the
// Busing-Levy 2theta, in both.
TEST_F(ReadDatafile, CircleSignsAreAppliedExactlyOnce) {
  INSTRUMENT.PARITY = Vec<int32, 4>{{-1, 1, 1, 1}};
  INSTRUMENT.MONO_CORR = 0.05f;
  write_lines(path_, data_set({refl(1, 'N', 30.0f)}));
  choose(INPUT_FORMAT::STANDARD);
  ASSERT_EQ(read(), "");
  const std::vector<CurrentReflection> standard = work_file();
  ASSERT_EQ(standard.size(), 1u);

  FakeLayout::refls = {refl(1, 'N', 30.0f)};
  FakeLayout::counts = {{1, 2, 3}};
  choose(INPUT_FORMAT::OLD_TARVEL);
  ASSERT_EQ(read(), "");
  const std::vector<CurrentReflection> converted = work_file();
  ASSERT_EQ(converted.size(), 1u);
  EXPECT_EQ(converted[0].ANGLES(1), -30.0f);

  // Bragg: asin(0.71359 / 0.70930 sin 15) - 15 = 0.0922 degrees, toward
  // larger |2theta|, so negative for the Busing-Levy 2theta of -30.
  const double ref = std::asin(0.71359 / 0.70930 * std::sin(15.0 * M_PI / 180.0)) * 180.0 / M_PI - 15.0;
  for (const CurrentReflection* c : {&standard[0], &converted[0]}) {
    EXPECT_NEAR(c->DELTA12, -ref, 1e-4);
    EXPECT_EQ(c->MONO_SHIFT, -0.05f);
  }
  EXPECT_EQ(WORK_PARITY(1), 1);
}

// With one wavelength there is no alpha2 line to place: the ratio 0 once put
// it at -theta (-15 degrees at 2theta 30). Nor does the monochromator shift
// a line that is not there (a second wavelength of 0.05 is none either).
TEST_F(ReadDatafile, OneWavelengthHasNoAlpha2Separation) {
  write_lines(path_, data_set({refl(1, 'N', 30.0f)}));
  struct Case {
    int32 nwave;
    float wavel2;
    bool separated;
  };
  const Case cases[] = {{1, 0.0f, false},  {1, 1.54439f, false}, {2, 0.0f, false},
                        {2, -1.0f, false}, {2, 0.05f, false},    {2, 1.54439f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nwave << " " << c.wavel2);
    INSTRUMENT.NWAVE = c.nwave;
    INSTRUMENT.WAVEL = Vec<float, 2>{{1.54056f, c.wavel2}};
    INSTRUMENT.MONO_CORR = 0.02f;
    choose(INPUT_FORMAT::STANDARD);
    ASSERT_EQ(read(), "");
    const std::vector<CurrentReflection> w = work_file();
    ASSERT_EQ(w.size(), 1u);
    if (c.separated) {
      EXPECT_NEAR(w[0].DELTA12, 0.03817f, 1e-4f);  // asin(1.54439/1.54056 sin 15) - 15
      EXPECT_EQ(w[0].MONO_SHIFT, 0.02f);
    } else {
      EXPECT_EQ(w[0].DELTA12, 0.0f);
      EXPECT_EQ(w[0].MONO_SHIFT, 0.0f);
    }
  }
}

}  // namespace
}  // namespace kalvoro
