// "Write Std datafile" and the profile export: the bundled example copied and
// read back by the Standard reader, the skip-weak export, a read error in the
// work file, the refusals before a file is emptied, a full disk, and profile
// blocks appended to one file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/std_fixture.h"
#include "data/work_file.h"
#include "file_dialogs/file_dialogs.h"
#include "output/std_export.h"
#include "platform/kit_fixture.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

using testing::box_texts;
using testing::slurp;

constexpr int READ_BACK = 50;  // a channel of the test's own for reading files back

std::vector<std::string> lines_of_file(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The lines after "DATA", as they stand; skip_weak leaves out the reflections
// of type W (column 98 of their "R" record) with their count records.
std::vector<std::string> data_lines(const std::vector<std::string>& file, bool skip_weak = false) {
  std::vector<std::string> out;
  bool in_data = false, skipping = false;
  for (const std::string& l : file) {
    if (!in_data) {
      in_data = l.rfind("DATA", 0) == 0;
      continue;
    }
    if (!l.empty() && l[0] == 'R') skipping = skip_weak && l.size() >= 98 && l[97] == 'W';
    if (!skipping) out.push_back(l);
  }
  return out;
}

// One reflection as the Standard reader loads it.
struct Loaded {
  int32 ISEQ, STD_INDEX, NSTEPS;
  Vec<int32, 3> HKL;
  Vec<float, 4> ANGLES;
  float STEP, TIME_FACTOR;
  char TYPE;
  std::vector<float> COUNTS;
  bool operator==(const Loaded& o) const {
    return ISEQ == o.ISEQ && STD_INDEX == o.STD_INDEX && NSTEPS == o.NSTEPS && HKL(1) == o.HKL(1) &&
           HKL(2) == o.HKL(2) && HKL(3) == o.HKL(3) && ANGLES(1) == o.ANGLES(1) && ANGLES(2) == o.ANGLES(2) &&
           ANGLES(3) == o.ANGLES(3) && ANGLES(4) == o.ANGLES(4) && STEP == o.STEP && TIME_FACTOR == o.TIME_FACTOR &&
           TYPE == o.TYPE && COUNTS == o.COUNTS;
  }
};

// Every reflection of a Standard file through the program's reader (weak ones
// included), leaving the records as they were.
std::vector<Loaded> read_back(const std::string& path) {
  const CurrentReflection keep = CURRENT_REFLECTION;
  const int32 skip = PROGRAM_STATE.SKIP_WEAK;
  PROGRAM_STATE.SKIP_WEAK = 0;
  std::vector<Loaded> out;
  EXPECT_TRUE(textio::open(READ_BACK, path, textio::OpenMode::READ_ONLY));
  int32 status = 0;
  FIND_DATA_LINE(READ_BACK, status);
  EXPECT_EQ(status, 0);
  for (;;) {
    status = READ_STATUS::QUIET;
    READ_STD_REFLECTION(READ_BACK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
    if (status != READ_STATUS::READ) break;
    const CurrentReflection& c = CURRENT_REFLECTION;
    Loaded l{c.ISEQ, c.STD_INDEX, c.NSTEPS, c.HKL, c.ANGLES, c.STEP, c.TIME_FACTOR, c.TYPE, {}};
    for (int32 i = 1; i <= c.NSTEPS; ++i) l.COUNTS.push_back(c.COUNTS(i));
    out.push_back(l);
  }
  EXPECT_EQ(status, READ_STATUS::END_OF_DATA);
  textio::close(READ_BACK);
  CURRENT_REFLECTION = keep;
  PROGRAM_STATE.SKIP_WEAK = skip;
  return out;
}

class StdExport : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_backend(nullptr);
    platform::reset();
    platform::clear_boxes();
    RESET_RECORDS();
    folder_ = std::make_unique<testing::ScratchFolder>();
    dir_ = folder_->dir();
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    work_ = dir_ + "alanine.rfl";
    std::ofstream(work_, std::ios::binary)
        << slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl");
  }
  void TearDown() override {
    textio::close_all();
    folder_.reset();
    platform::reset();
    RESET_RECORDS();
  }
  // The data set as the program has it after reading the work file: its
  // header, a cell, and the reflection on screen (the third).
  void load(const std::string& path) {
    ProgramState& ps = PROGRAM_STATE;
    ps.WORK_UNIT = UNIT::WORK;
    ASSERT_TRUE(textio::open(UNIT::WORK, path, textio::OpenMode::READ_ONLY));
    int32 status = 0;
    READ_STD_HEADER(UNIT::WORK, status);
    ASSERT_EQ(status, 0);
    for (int i = 1; i <= 7; ++i) ORIENTATION.CELL(i) = std::vector<float>{6.032f, 12.343f, 5.784f, 90, 90, 90, 430.6f}[i - 1];
    INSTRUMENT.ATTEN = 15.2f;
    for (int k = 0; k < 3; ++k) {
      status = READ_STATUS::QUIET;
      READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
    }
  }
  std::string write(const std::string& script) {
    const std::string failure = test::run_scripted(script, [] { WRITE_STD_FILE(); }, dir_);
    EXPECT_FALSE(textio::is_open(UNIT::EXPERIMENT));
    return failure;
  }
  std::unique_ptr<testing::ScratchFolder> folder_;
  std::string dir_, work_;
};

TEST_F(StdExport, TheExampleReadBackGivesTheSameReflections) {
  load(work_);
  const int32 shown = CURRENT_REFLECTION.ISEQ;
  ASSERT_EQ(write("expect dialogue \"Create Standard Data File\" filters \"Std datafile|*.rfl|All Formats|*.*\"\n"
                  "open \"Create Standard Data File\" \"copy\"\n"),
            "");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"KALVORO: End of File",
                                                   "KALVORO: Standard data file written successfully"}));
  const std::vector<std::string> copy = lines_of_file(dir_ + "copy.rfl");
  const std::vector<std::string> original = lines_of_file(work_);
  ASSERT_GE(copy.size(), 10u);
  // The title as the reader took it (from column 2, so with the writer's blank).
  EXPECT_EQ(copy[1], "T " + std::string(PROGRAM_STATE.TITLE.view()));
  EXPECT_EQ(copy[2], "H    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000");
  for (int u = 5; u <= 7; ++u) EXPECT_EQ(copy[u], original[u]) << "UB row " << u - 4;
  EXPECT_EQ(copy[8], "A 15.200000");
  EXPECT_EQ(copy[9], "DATA");
  EXPECT_EQ(data_lines(copy), data_lines(original));
  const std::vector<Loaded> back = read_back(dir_ + "copy.rfl");
  EXPECT_EQ(back.size(), 385u);
  EXPECT_TRUE(back == read_back(work_));
  // The copy leaves the work file at the end of its data with the last
  // reflection current; the next read meets the end.
  EXPECT_NE(shown, 385);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 385);
  int32 status = READ_STATUS::QUIET;
  READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
  EXPECT_EQ(status, READ_STATUS::END_OF_DATA);
}

TEST_F(StdExport, SkipWeakLeavesOutTheWeakReflectionsOnly) {
  load(work_);
  PROGRAM_STATE.SKIP_WEAK = 1;
  ASSERT_EQ(write("open \"Create Standard Data File\" \"strong.rfl\"\n"), "");
  const std::vector<std::string> copy = lines_of_file(dir_ + "strong.rfl");
  EXPECT_EQ(data_lines(copy), data_lines(lines_of_file(work_), true));
  const std::vector<Loaded> back = read_back(dir_ + "strong.rfl");
  EXPECT_EQ(back.size(), 385u - 22u);
  for (const Loaded& l : back) EXPECT_NE(l.TYPE, 'W') << l.ISEQ;
}

// A copy cut short at a read error is no data set: it once stayed under the
// name with the reflections before the error, and read back as a shorter data
// set. Now the name keeps what it held (or stays free), with nothing beside it.
TEST_F(StdExport, AReadErrorLeavesNoPartOfTheCopy) {
  std::vector<std::string> lines = lines_of_file(work_);
  std::size_t r10 = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("R    10", 0) == 0) r10 = i;
  ASSERT_GT(r10, 0u);
  lines[r10 + 2].replace(9, 8, "   12x45");  // a count that is no number
  testing::write_lines(work_, lines);
  load(work_);
  std::ofstream(dir_ + "old.rfl") << "earlier export\n";
  ASSERT_EQ(write("open \"Create Standard Data File\" \"part.rfl\"\n"), "");
  EXPECT_EQ(box_texts(), std::vector<std::string>{"KALVORO: Error reading scratch file"});
  platform::clear_boxes();
  ASSERT_EQ(write("open \"Create Standard Data File\" \"old.rfl\"\nanswer yes\n"), "");
  EXPECT_EQ(box_texts().back(), "KALVORO: Error reading scratch file");
  EXPECT_EQ(slurp(dir_ + "old.rfl"), "earlier export\n");
  EXPECT_EQ(::access((dir_ + "part.rfl").c_str(), F_OK), -1);
  EXPECT_EQ(testing::files_in(dir_), (std::vector<std::string>{"alanine.rfl", "old.rfl"}));
}

// Nothing is emptied that the user did not mean to: the data in use, or an
// existing file without a Yes. A refusal and a No are said in one box each
// (they were once followed by "Error opening file: Try again", which asks
// nothing again); a cancel gets that box alone.
TEST_F(StdExport, RefusalsBeforeAFileIsEmptied) {
  load(work_);
  const std::string work_bytes = slurp(work_);
  std::ofstream(dir_ + "old.rfl") << "earlier export\n";
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> boxes;
    std::string old_file;  // what old.rfl holds afterwards ("" = not looked at)
  };
  const std::string refused = "Kalvoro: Error opening file: Try again";
  const Case cases[] = {
      {"the work file itself", "open \"Create Standard Data File\" \"alanine.rfl\"\n",
       {std::string("Kalvoro: ") + MSG_FILE_IN_USE}, ""},
      {"cancelled", "open \"Create Standard Data File\" cancel\n", {refused}, ""},
      {"an existing file kept", "open \"Create Standard Data File\" \"old.rfl\"\nanswer no\n",
       {std::string("Create Standard Data File: ") + MSG_STD_FILE_EXISTS}, "earlier export\n"},
      {"an existing file replaced", "open \"Create Standard Data File\" \"old.rfl\"\nanswer yes\n",
       {std::string("Create Standard Data File: ") + MSG_STD_FILE_EXISTS, "KALVORO: End of File",
        "KALVORO: Standard data file written successfully"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_boxes();
    ASSERT_EQ(write(c.script), "");
    EXPECT_EQ(box_texts(), c.boxes);
    EXPECT_EQ(slurp(work_), work_bytes);
    if (!c.old_file.empty()) {
      EXPECT_EQ(slurp(dir_ + "old.rfl"), c.old_file);
    }
  }
  EXPECT_EQ(read_back(dir_ + "old.rfl").size(), 385u);
  // The data file of a converted layout is refused too, though its channel is closed.
  PROGRAM_STATE.DATA_OPEN = 1;
  PROGRAM_STATE.DATA_DIR = dir_;
  PROGRAM_STATE.DATA_FILE = "old.rfl";
  EXPECT_TRUE(FILE_IN_USE(dir_ + "old.rfl"));
}

// The work file holds counts up to 99,999,999 (I8); the largest comes back
// from its 32-bit real as 100,000,000, which must not make the writer halve
// every count of the reflection.
TEST_F(StdExport, TheLargestCountOfTheWorkFileIsNotRescaled) {
  std::vector<std::string> lines = testing::header_lines();
  lines.push_back(testing::r_record({1, 1, 2, 3, 20.0f, 0.01f, 30.0f, 40.0f, 3, 0.02f, 1.0f, 0, 'S'}));
  for (const std::string& s : testing::s_records({99999999, 12345678, 7})) lines.push_back(s);
  testing::write_lines(dir_ + "big.rfl", lines);
  load(dir_ + "big.rfl");
  ASSERT_EQ(write("open \"Create Standard Data File\" \"out.rfl\"\n"), "");
  EXPECT_EQ(data_lines(lines_of_file(dir_ + "out.rfl")), data_lines(lines));
}

TEST_F(StdExport, AFullDiskIsReportedNotSuccess) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  load(work_);
  // The dialogue adds ".rfl" to a name without one: the name chosen is a link.
  ASSERT_EQ(::symlink("/dev/full", (dir_ + "full.rfl").c_str()), 0);
  ASSERT_EQ(write("open \"Create Standard Data File\" \"full.rfl\"\nanswer yes\n"), "");
  const std::vector<std::string> boxes = box_texts();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "KALVORO: Error writing standard data file");
}

// The profile of the reflection on screen, as the export file stores it:
// each record without its first character, CR LF line ends.
std::string profile_block(const CurrentReflection& c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, " PROFILE FOR REFLECTION HKL = %5d%5d%5d\r\n", c.HKL(1), c.HKL(2), c.HKL(3));
  std::string out = buf;
  out += "   OMEGA       OBS   COUNTS    CALC\r\n";
  for (int32 i = 1; i <= c.NSTEPS; ++i) {
    std::snprintf(buf, sizeof buf, "%10.3f,%10.1f,%10.1f\r\n", c.OMEGA(i), c.COUNTS(i), c.CALC(i));
    out += buf;
  }
  return out;
}

TEST_F(StdExport, ProfileExportsFollowEachOtherInOneFile) {
  load(work_);
  CurrentReflection& c = CURRENT_REFLECTION;
  for (int32 i = 1; i <= c.NSTEPS; ++i) c.CALC(i) = 0.25f * static_cast<float>(i * i);
  const std::string script = "browse \"prof\" title \"Open Data File\"\n";
  ASSERT_EQ(test::run_scripted(script, [] { EXPORT_PROFILE(); }), "");
  EXPECT_FALSE(textio::is_open(UNIT::PROFILE_EXPORT));
  ASSERT_EQ(test::run_scripted("browse \"prof.dat\"\n", [] { EXPORT_PROFILE(); }), "");
  const std::string block = profile_block(c);
  EXPECT_EQ(slurp(dir_ + "prof.dat"), block + block);
  EXPECT_EQ(lines_of_file(dir_ + "prof.dat").size(), 2u * (static_cast<std::size_t>(c.NSTEPS) + 2));
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(StdExport, ProfileExportOntoAFullDiskSaysSo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  load(work_);
  ASSERT_EQ(::symlink("/dev/full", (dir_ + "full.dat").c_str()), 0);
  ASSERT_EQ(test::run_scripted("browse \"full.dat\"\n", [] { EXPORT_PROFILE(); }), "");
  EXPECT_EQ(box_texts(), std::vector<std::string>{"KALVORO: Error writing the profile file"});
  EXPECT_FALSE(textio::is_open(UNIT::PROFILE_EXPORT));
}

TEST_F(StdExport, ProfileExportCancelledSaysSo) {
  load(work_);
  ASSERT_EQ(test::run_scripted("browse cancel\n", [] { EXPORT_PROFILE(); }), "");
  EXPECT_EQ(box_texts(), std::vector<std::string>{"KALVORO: Data file not opened"});
  EXPECT_FALSE(textio::is_open(UNIT::PROFILE_EXPORT));
}

}  // namespace
}  // namespace kalvoro
