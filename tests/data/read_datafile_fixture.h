// The data-file reading's test fixture: a fake converted layout whose reader
// hands out the reflections it is given, and the records of a fresh program
// with a data file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/line_ledger.h"
#include "data/read_datafile.h"
#include "data/work_file.h"
#include "shell/program_end.h"
#include "shell/small_windows.h"
#include "std_fixture.h"
#include "support/gui_fixture.h"

namespace kalvoro::testing {

// A reader of a converted layout that hands out the reflections it was given,
// in the contract's statuses, one line of its file for each (marked as the
// readers mark their lines: taken, or lost with a skipped one); the lines
// after the last reflection are its end records.
struct FakeLayout {
  static inline std::vector<Refl> refls;
  static inline std::vector<std::vector<float>> counts;
  static inline std::vector<int32> statuses;  // per call: 0 give the next, 11, 13
  static inline std::size_t next = 0, call = 0;
  static inline int32 header_status = 0;
  static inline bool header_matrix = false;
  static inline bool ask_step = false;

  static void header(int32& status) {
    status = header_status;
    PROGRAM_STATE.TITLE = "FAKE LAYOUT";
    if (ask_step) ASK_STEP_SIZE(CURRENT_REFLECTION.STEP);
    if (header_matrix) {
      // Rows 1, 2, 3 of the matrix as the instrument holds it.
      const float rows[3][3] = {{0.1f, 0.0f, 0.01f}, {0.0f, 0.08f, 0.0f}, {0.02f, 0.0f, 0.17f}};
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) ORIENTATION.UB(i, j) = rows[i - 1][j - 1];
      ORIENTATION.UB_FLAG = 1;
    }
  }
  static void reflection(int32& status) {
    const int32 given = call < statuses.size() ? statuses[call] : 0;
    ++call;
    std::string line;
    if (given != 0) {
      if (textio::read_record(UNIT::INPUT, line, -1) == textio::ReadResult::OK)
        LEDGER_MARK(UNIT::INPUT, LINE_USE::LOST, "fake reflection not read");
      status = given;
      if (given == READ_STATUS::SKIPPED) ++next;
      return;
    }
    if (next >= refls.size()) {
      while (textio::read_record(UNIT::INPUT, line, -1) == textio::ReadResult::OK)
        LEDGER_MARK(UNIT::INPUT, LINE_USE::END);
      status = READ_STATUS::END_OF_DATA;
      return;
    }
    if (textio::read_record(UNIT::INPUT, line, -1) == textio::ReadResult::OK)
      LEDGER_MARK(UNIT::INPUT, LINE_USE::TAKEN);
    const Refl& r = refls[next];
    CurrentReflection& c = CURRENT_REFLECTION;
    c.ISEQ = r.iseq;
    c.HKL = Vec<int32, 3>{{r.h, r.k, r.l}};
    c.ANGLES = Vec<float, 4>{{r.twotheta, r.omega, r.chi, r.phi}};
    c.NSTEPS = r.nsteps;
    if (!ask_step) c.STEP = r.step;
    c.TIME_FACTOR = r.time_factor;
    c.STD_INDEX = r.std_index;
    c.TYPE = r.type;
    const std::vector<float>& k = counts[next];
    for (std::size_t i = 0; i < k.size() && i < static_cast<std::size_t>(MAX_STEPS); ++i)
      c.COUNTS(static_cast<int>(i) + 1) = k[i];
    ++next;
    status = 0;
  }
};

class ReadDatafile : public kalvoro::test::GuiTest {
 protected:
  void SetUp() override {
    kalvoro::test::GuiTest::SetUp();
    path_ = testing::own_path(".rfl");
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    INSTRUMENT.WAVEL = Vec<float, 2>{{0.70930f, 0.71359f}};
    INSTRUMENT.NWAVE = 2;
    INSTRUMENT.PARITY = Vec<int32, 4>{{1, 1, 1, 1}};
    FakeLayout::refls.clear();
    FakeLayout::counts.clear();
    FakeLayout::statuses.clear();
    FakeLayout::next = FakeLayout::call = 0;
    FakeLayout::header_status = 0;
    FakeLayout::header_matrix = false;
    FakeLayout::ask_step = false;
    SET_LAYOUT_READER_FOR_TESTS(INPUT_FORMAT::OLD_TARVEL, {&FakeLayout::header, &FakeLayout::reflection});
  }
  void TearDown() override {
    SET_LAYOUT_READER_FOR_TESTS(INPUT_FORMAT::OLD_TARVEL, {});
    textio::close_all();
    std::remove(path_.c_str());
    kalvoro::test::GuiTest::TearDown();
  }
  // Chooses path_ as the data file in the given layout.
  void choose(int32 format) {
    const auto slash = path_.find_last_of('/');
    PROGRAM_STATE.DATA_DIR = path_.substr(0, slash + 1);
    PROGRAM_STATE.DATA_FILE = path_.substr(slash + 1);
    PROGRAM_STATE.INPUT_FORMAT = format;
    ASSERT_TRUE(textio::open(UNIT::INPUT, path_, textio::OpenMode::READ_ONLY));
  }
  // READ_DATAFILE; "" when it returned, else the message it ended the program with.
  static std::string read() {
    try {
      int32 status = 7;
      READ_DATAFILE(status);
      EXPECT_EQ(status, 0);
      return "";
    } catch (const ProgramEnded& e) {
      EXPECT_EQ(e.status, 1);
      return e.message;
    }
  }
  static std::vector<int32> type_counts() {
    std::vector<int32> v;
    for (int k = 1; k <= 7; ++k) v.push_back(TYPE_COUNTS.TYPE_COUNT(k));
    return v;
  }
  static std::string last_box() { return platform::boxes().empty() ? "" : platform::boxes().back().title + ": " +
                                                                             platform::boxes().back().text; }
  // Loads the reflections of the work file in turn.
  static std::vector<CurrentReflection> work_file() {
    std::vector<CurrentReflection> out;
    int32 status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    const Vec<int32, 3> none;
    for (;;) {
      status = READ_STATUS::QUIET;
      READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, none, status);
      if (status != 0) break;
      out.push_back(CURRENT_REFLECTION);
    }
    return out;
  }
  std::string path_;
};

// The file of the fake layout: a line for each call of its reflection reader.
inline const std::vector<std::string> FAKE_FILE(12, "a line of the fake layout");

inline Refl refl(int iseq, char type, float twotheta = 30.0f) {
  return {iseq, 1, 2, 3, twotheta, 0.5f, 10.0f, 20.0f, 3, 0.02f, 1.0f, 0, type};
}

}  // namespace kalvoro::testing
