// The Standard layout: the writers' exact columns (gfortran and printf as
// references), the count rescale, the header round trip, and the values the
// loader derives for the fitting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/work_file.h"
#include "platform/model.h"
#include "records/records.h"
#include "std_fixture.h"
#include "textio/channels.h"

using namespace kalvoro;
using namespace kalvoro::testing;
namespace kt = kalvoro::textio;

namespace {

class WorkFileTest : public WorkFileFixture {
 protected:
  void open_new() { ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::NEW_OR_REPLACE)); }
  void open_lines(const std::vector<std::string>& lines) {
    write_lines(path_, lines);
    ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::READ_ONLY));
  }
  std::vector<std::string> written_lines() {
    kt::close(UNIT::WORK);
    std::vector<std::string> out;
    std::string all = slurp(path_), line;
    for (char c : all) {
      if (c == '\n') { out.push_back(line); line.clear(); } else { line += c; }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }
};

// Reference lines printed by gfortran 12 with the writer's own formats,
// (A1,I6,3I4,F10.4,4F10.4,I4,2F10.5,I4,A1) and (A1,10I8), 32-bit reals.
TEST_F(WorkFileTest, ReflectionRecordsMatchFortranColumns) {
  open_new();
  int32 status = -7;
  float tf = 1.5f;
  Vec<int32, MAX_STEPS> counts;
  const int c[11] = {0, 1, 99999999, 12345678, 7, 8, 9, 10, 11, 12, 13};
  for (int i = 1; i <= 11; ++i) counts(i) = c[i - 1];
  WRITE_STD_REFLECTION(UNIT::WORK, status, 12, Vec<int32, 3>{{-3, 4, 11}}, 0.0f,
                       Vec<float, 4>{{41.5432f, -0.0312f, 47.25f, -123.4567f}}, 11, 0.02f, tf, 2, 'I', counts);
  EXPECT_EQ(status, 0);
  // Overflowing fields fill with asterisks as Fortran's do.
  WRITE_STD_REFLECTION(UNIT::WORK, status, 1234567, Vec<int32, 3>{{-1000, 4, 11}}, 0.0f,
                       Vec<float, 4>{{-0.00004f, 99999.99999f, 0.0f, 0.0f}}, 0, 0.02f, tf, 2, 'W', counts);
  EXPECT_EQ(status, 0);
  const std::vector<std::string> lines = written_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "R    12  -3   4  11    0.0000   41.5432   -0.0312   47.2500 -123.4567  11   0.02000   1.50000   2I");
  EXPECT_EQ(lines[0].size(), 98u);
  EXPECT_EQ(lines[1], "S       0       19999999912345678       7       8       9      10      11      12");
  EXPECT_EQ(lines[2], "S      13");
  // 0 steps: no count record at all.
  EXPECT_EQ(lines[3], "R**********   4  11    0.0000   -0.0000**********    0.0000    0.0000   0   0.02000   1.50000   2W");
}

// Step counts 10, 11, 0, 20, 500 give n/10 full records and one partial.
TEST_F(WorkFileTest, CountRecordsPerStepCount) {
  struct Case { int n; std::size_t records; std::size_t last_len; };
  const Case cases[] = {{10, 1, 81}, {11, 2, 9}, {0, 0, 0}, {1, 1, 9}, {20, 2, 81}, {500, 50, 81}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.n);
    open_new();
    Vec<int32, MAX_STEPS> counts;
    for (int i = 1; i <= k.n; ++i) counts(i) = i;
    int32 status = 1;
    float tf = 1.0f;
    WRITE_STD_REFLECTION(UNIT::WORK, status, 1, Vec<int32, 3>{{1, 0, 0}}, 0.0f, Vec<float, 4>{}, k.n, 0.02f, tf, 0,
                         'N', counts);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> lines = written_lines();
    ASSERT_EQ(lines.size(), 1 + k.records);
    if (k.records > 0) {
      EXPECT_EQ(lines.back().size(), k.last_len);
    }
    std::vector<int> want;
    for (int i = 1; i <= k.n; ++i) want.push_back(i);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), s_records(want));
  }
}

// k = INT(m / 100,000,000) + 1 whenever m exceeds 99,999,999.
TEST_F(WorkFileTest, LargeCountsAreRescaledInTheCallersVariables) {
  struct Case { int32 max; int32 k; };
  const Case cases[] = {{99999999, 1}, {100000000, 2}, {150000000, 2}, {199999999, 2}, {200000000, 3},
                        {250000000, 3}, {2147483647, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    open_new();
    Vec<int32, MAX_STEPS> counts;
    counts(1) = 3;
    counts(2) = c.max;
    counts(3) = 7;
    counts(4) = 123456789;  // beyond nsteps: never looked at, never changed
    float tf = 0.75f;
    int32 status = 1;
    WRITE_STD_REFLECTION(UNIT::WORK, status, 5, Vec<int32, 3>{{1, 2, 3}}, 0.0f, Vec<float, 4>{}, 3, 0.02f, tf, 0, 'S',
                         counts);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(counts(1), 3 / c.k);
    EXPECT_EQ(counts(2), c.max / c.k);
    EXPECT_EQ(counts(3), 7 / c.k);
    EXPECT_EQ(counts(4), 123456789);
    EXPECT_LT(counts(2), 100000000);
    EXPECT_FLOAT_EQ(tf, 0.75f * static_cast<float>(c.k));
    const std::vector<std::string> lines = written_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], s_records({3 / c.k, c.max / c.k, 7 / c.k})[0]);
    char tf_text[16];
    std::snprintf(tf_text, sizeof tf_text, "%10.5f", 0.75 * c.k);
    EXPECT_EQ(lines[0].substr(83, 10), tf_text);
  }
}

TEST_F(WorkFileTest, StepCountTheArraysCannotHoldWritesNothing) {
  open_new();
  Vec<int32, MAX_STEPS> counts;
  float tf = 1.0f;
  for (int32 n : {-1, 501, 9999}) {
    int32 status = 0;
    WRITE_STD_REFLECTION(UNIT::WORK, status, 1, Vec<int32, 3>{}, 0.0f, Vec<float, 4>{}, n, 0.02f, tf, 0, 'N', counts);
    EXPECT_EQ(status, 1) << n;
  }
  EXPECT_TRUE(written_lines().empty());
}

TEST_F(WorkFileTest, WriteToAChannelNotOpenFails) {
  Vec<int32, MAX_STEPS> counts;
  float tf = 1.0f;
  int32 status = 0;
  WRITE_STD_REFLECTION(UNIT::WORK, status, 1, Vec<int32, 3>{}, 0.0f, Vec<float, 4>{}, 5, 0.02f, tf, 0, 'N', counts);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(WRITE_STD_HEADER(UNIT::WORK));
}

// The header as gfortran writes ("H",6F10.4), ("U",3F12.7), ("A",F10.6), and
// what a reader takes back from it: title upper case, one blank, 59 characters.
TEST_F(WorkFileTest, HeaderRoundTrip) {
  PROGRAM_STATE.TITLE = "l-Alanine at 293 K, Mo Ka, omega scans; 60 characters long.X";
  ORIENTATION.CELL = Vec<float, 7>{{6.032f, 12.343f, 5.784f, 90.0f, 90.0f, 90.0f, 430.6f}};
  const float ub[3][3] = {{0.1234567f, -0.0000001f, -0.16578f}, {0.0f, 0.081018f, 0.0f}, {0.16578f, 0.0f, 0.0f}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) ORIENTATION.UB(i, j) = ub[i - 1][j - 1];
  ORIENTATION.UB_FLAG = 1;
  INSTRUMENT.ATTEN = 15.2f;
  open_new();
  ASSERT_TRUE(WRITE_STD_HEADER(UNIT::WORK));
  const std::vector<std::string> lines = written_lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "H");
  EXPECT_EQ(lines[1], "T l-Alanine at 293 K, Mo Ka, omega scans; 60 characters long.X");
  EXPECT_EQ(lines[2], "H    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000");
  EXPECT_EQ(lines[3], "H");
  EXPECT_EQ(lines[4], "H");
  EXPECT_EQ(lines[5], "U   0.1234567  -0.0000001  -0.1657800");
  EXPECT_EQ(lines[8], "A 15.200000");
  EXPECT_EQ(lines[9], "DATA");

  RESET_RECORDS();
  ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::READ_ONLY));
  int32 status = 9;
  READ_STD_HEADER(UNIT::WORK, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(PROGRAM_STATE.TITLE.str(), " L-ALANINE AT 293 K, MO KA, OMEGA SCANS; 60 CHARACTERS LONG.");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.UB(i, j), ub[i - 1][j - 1], 5e-8) << i << "," << j;
  // Neither the cell nor the attenuator factor is read back.
  EXPECT_EQ(ORIENTATION.CELL(1), 0.0f);
  EXPECT_EQ(INSTRUMENT.ATTEN, 0.0f);
}

// Written while no orientation matrix is in use: a zero cell and three zero
// rows, whatever UB and CELL still hold (a Phillips Febo header's angle
// matrix, a failed refinement's remains), which a reader must not take for an
// orientation matrix (and must drop an earlier one).
TEST_F(WorkFileTest, ZeroOrientationRowsSetNoMatrix) {
  ORIENTATION.UB_FLAG = 0;
  ORIENTATION.UB(1, 1) = 0.1657732f;
  ORIENTATION.CELL(1) = 6.032f;
  open_new();
  ASSERT_TRUE(WRITE_STD_HEADER(UNIT::WORK));
  EXPECT_EQ(written_lines()[2], "H    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000");
  for (int row = 5; row <= 7; ++row) EXPECT_EQ(written_lines()[row], "U   0.0000000   0.0000000   0.0000000");
  ORIENTATION.UB_FLAG = 1;
  ORIENTATION.UB(2, 2) = 0.5f;
  ASSERT_TRUE(kt::open(UNIT::WORK, path_, kt::OpenMode::READ_ONLY));
  int32 status = 9;
  READ_STD_HEADER(UNIT::WORK, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);
  EXPECT_EQ(ORIENTATION.UB(2, 2), 0.0f);
}

// A header without three readable "U" rows leaves the matrix of the data set
// before it, and its flag, as they were: nothing is cleared first.
TEST_F(WorkFileTest, HeaderWithoutMatrixRowsKeepsTheEarlierMatrix) {
  ORIENTATION.UB(1, 1) = 0.25f;
  ORIENTATION.UB(3, 3) = 0.5f;
  ORIENTATION.UB_FLAG = 1;
  open_lines({"H", "T NO MATRIX", "U 0.1 0.2 0.3", "A 1.0", "DATA"});
  int32 status = 5;
  READ_STD_HEADER(UNIT::WORK, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(ORIENTATION.UB(1, 1), 0.1f);  // the one row read replaces row 1
  EXPECT_EQ(ORIENTATION.UB(3, 3), 0.5f);
}

TEST_F(WorkFileTest, HeaderRecordsInAnyCase) {
  struct Case {
    std::vector<std::string> lines;
    int32 status;
    int32 ub_flag;
    float ub31;
    std::string title;
  };
  const Case cases[] = {
      // lower-case letters, comma-separated values, a fourth row passed over
      {{"h", "t mixed Case", "u 1,0,0", "U 0 1 0", "u 0, 0, 2.5", "U 9 9 9", "a 1.0", "data"}, 0, 1, 0.0f, " MIXED CASE"},
      // a row that cannot be read still counts; the third row sets the flag
      {{"U 1 0 0", "U x y z", "U 0.5 0 1", "Data"}, 0, 1, 0.5f, ""},
      // third row unreadable: no flag
      {{"U 1 0 0", "U 0 1 0", "U 1 2 oops", "DATA"}, 0, 0, 1.0f, ""},
      // only two rows
      {{"U 1 0 0", "U 0 1 0", "DATA"}, 0, 0, 0.0f, ""},
      // no "DATA" line
      {{"H", "T TITLE", "U 1 0 0"}, 1, 0, 0.0f, " TITLE"},
      // empty file
      {{}, 1, 0, 0.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? std::string("empty") : c.lines[0] + " / " + c.lines[1]);
    RESET_RECORDS();
    open_lines(c.lines);
    int32 status = 5;
    READ_STD_HEADER(UNIT::WORK, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ORIENTATION.UB_FLAG, c.ub_flag);
    EXPECT_EQ(ORIENTATION.UB(3, 1), c.ub31);
    EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), c.title);
    kt::close(UNIT::WORK);
  }
}

TEST_F(WorkFileTest, FindDataLine) {
  struct Case {
    std::vector<std::string> lines;
    int32 status;       // returned when 4 is given
    std::string after;  // the record read next
  };
  const Case cases[] = {
      {{"H", "T X", "DATA", "R     1"}, 4, "R     1"},
      {{"H", "dAtA and more", "next"}, 4, "next"},
      {{"H", "DAT", "DATA2", "x"}, 4, "x"},
      {{"H", "T DATA"}, 12, ""},
      {{}, 12, ""},
  };
  for (const Case& c : cases) {
    open_lines(c.lines);
    std::string skip;
    kt::read_record(UNIT::WORK, skip, -1);  // FIND_DATA_LINE rewinds first
    int32 status = 4;
    FIND_DATA_LINE(UNIT::WORK, status);
    EXPECT_EQ(status, c.status);
    std::string next;
    if (c.status == 4) {
      ASSERT_EQ(kt::read_record(UNIT::WORK, next, -1), kt::ReadResult::OK);
      EXPECT_EQ(next, c.after);
    }
    kt::close(UNIT::WORK);
  }
}

// Derived values, against textbook formulas evaluated in double precision.
TEST_F(WorkFileTest, DerivedValues) {
  INSTRUMENT.WAVEL = Vec<float, 2>{{0.70930f, 0.71359f}};  // Mo Ka1, Ka2
  INSTRUMENT.PARITY = Vec<int32, 4>{{1, 1, 1, 1}};
  INSTRUMENT.MONO_CORR = 0.0123f;
  struct Case {
    Refl r;
    int parity;
    float omega1;      // OMEGA(1)
    int middle;        // the step that lies at ANGLES(2)
    float scan_width;
    float mono_shift;  // in units of MONO_CORR
  };
  const Case cases[] = {
      // even step count: step n/2 + 1 lies at ANGLES(2); 10.0 - 10 x 0.02 = 9.80
      {{5, 2, 0, 0, 13.502f, 10.0f, 0.0f, 0.0f, 20, 0.02f, 1.0f, 0, 'I'}, 1, 9.80f, 11, 0.38f, 1.0f},
      // odd: the middle step
      {{1, 1, 0, 0, 40.0f, -0.5f, 0.0f, 0.0f, 11, 0.05f, 1.0f, 0, 'N'}, 1, -0.75f, 6, 0.50f, 1.0f},
      // 2theta 0: DELTA12 0 and +MONO_CORR
      {{1, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 3, 0.1f, 1.0f, 0, 'N'}, 1, -0.1f, 2, 0.2f, 1.0f},
      // negative 2theta, or a negative first parity: the signs turn over
      {{1, 1, 0, 0, -60.0f, 0.0f, 0.0f, 0.0f, 5, 0.1f, 1.0f, 0, 'N'}, 1, -0.2f, 3, 0.4f, -1.0f},
      {{1, 1, 0, 0, 60.0f, 0.0f, 0.0f, 0.0f, 5, 0.1f, 1.0f, 0, 'N'}, -1, -0.2f, 3, 0.4f, -1.0f},
      // one step
      {{1, 1, 0, 0, 20.0f, 3.0f, 0.0f, 0.0f, 1, 0.1f, 1.0f, 0, 'N'}, 1, 3.0f, 1, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r.twotheta);
    INSTRUMENT.PARITY(1) = c.parity;
    CURRENT_REFLECTION.BGLIM(1) = 17;  // left as they were
    CURRENT_REFLECTION.UNEQUAL_ENDS = 1;
    CURRENT_REFLECTION.FLAGS = " FE1U ";
    CURRENT_REFLECTION.CALC(500) = 9.0f;
    CURRENT_REFLECTION.COUNTS(500) = 42.0f;
    open_lines(data_set({c.r}));
    int32 status = 0;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
    ASSERT_EQ(status, 0);
    const CurrentReflection& cr = CURRENT_REFLECTION;
    EXPECT_NEAR(cr.OMEGA(1), c.omega1, 1e-5);
    EXPECT_NEAR(cr.OMEGA(c.middle), c.r.omega, 1e-5);
    EXPECT_NEAR(cr.SCAN_WIDTH, c.scan_width, 1e-5);
    for (int i = 1; i <= c.r.nsteps; ++i) EXPECT_EQ(cr.COUNTS(i), static_cast<float>(fixture_count(c.r.iseq, i)));
    EXPECT_EQ(cr.MAXCOUNT, static_cast<float>(fixture_count(c.r.iseq, c.r.nsteps)));
    EXPECT_EQ(cr.MAXSTEP, c.r.nsteps);
    const double t = c.parity * c.r.twotheta / 2.0 * M_PI / 180.0;
    const double delta = (std::asin(0.71359 / 0.70930 * std::sin(t)) - t) * 180.0 / M_PI;
    EXPECT_NEAR(cr.DELTA12, delta, 5e-5);
    EXPECT_FLOAT_EQ(cr.MONO_SHIFT, c.mono_shift * 0.0123f);
    EXPECT_EQ(cr.CALC(500), 0.0f);
    EXPECT_EQ(cr.FLAGS.str(), std::string(1, c.r.type) + "FE1U ");
    EXPECT_EQ(cr.BGLIM(1), 17);
    EXPECT_EQ(cr.UNEQUAL_ENDS, 1);
    EXPECT_EQ(cr.COUNTS(500), 42.0f);
    kt::close(UNIT::WORK);
  }
}

TEST_F(WorkFileTest, MaxStepIsTheFirstHighestAndUntouchedForZeroCounts) {
  std::vector<std::string> lines = header_lines();
  lines.push_back(r_record({1, 1, 0, 0, 20.0f, 0.0f, 0.0f, 0.0f, 5, 0.1f, 1.0f, 0, 'N'}));
  lines.push_back(s_records({4, 9, 2, 9, 1})[0]);
  lines.push_back(r_record({2, 1, 0, 0, 20.0f, 0.0f, 0.0f, 0.0f, 4, 0.1f, 1.0f, 0, 'N'}));
  lines.push_back(s_records({0, 0, 0, 0})[0]);
  open_lines(lines);
  int32 status = 0;
  READ_STD_REFLECTION(UNIT::WORK, 0, 0, Vec<int32, 3>{}, status);
  EXPECT_EQ(CURRENT_REFLECTION.MAXSTEP, 2);
  EXPECT_EQ(CURRENT_REFLECTION.MAXCOUNT, 9.0f);
  READ_STD_REFLECTION(UNIT::WORK, 0, 0, Vec<int32, 3>{}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.MAXCOUNT, 0.0f);
  EXPECT_EQ(CURRENT_REFLECTION.MAXSTEP, 2);
}

// Where the arcsine has no value the separation is 0, never NaN.
TEST_F(WorkFileTest, SeparationWithoutAnArcsineIsZero) {
  struct Case { float w1, w2, twotheta; };
  const Case cases[] = {{0.0f, 0.71359f, 30.0f}, {0.5f, 1.2f, 150.0f}, {0.5f, 1.2f, -150.0f}, {0.0f, 0.0f, 0.0f}};
  INSTRUMENT.PARITY(1) = 1;
  for (const Case& c : cases) {
    INSTRUMENT.WAVEL = Vec<float, 2>{{c.w1, c.w2}};
    open_lines(data_set({{1, 1, 0, 0, c.twotheta, 0.0f, 0.0f, 0.0f, 3, 0.1f, 1.0f, 0, 'N'}}));
    int32 status = 0;
    CURRENT_REFLECTION.DELTA12 = 99.0f;
    READ_STD_REFLECTION(UNIT::WORK, 0, 0, Vec<int32, 3>{}, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CURRENT_REFLECTION.DELTA12, 0.0f) << c.w1 << " " << c.w2 << " " << c.twotheta;
    kt::close(UNIT::WORK);
  }
}

// Only an upper-case "R" starts a reflection record; the spare real is read
// and dropped; the count records are taken by position, whatever their first
// column holds.
TEST_F(WorkFileTest, WhatTheLoaderLooksAt) {
  std::vector<std::string> lines = header_lines();
  std::string lower = r_record({1, 1, 0, 0, 10.0f, 0.0f, 0.0f, 0.0f, 2, 0.02f, 1.0f, 0, 'N'});
  lower[0] = 'r';
  lines.push_back(lower);
  lines.push_back("S       1       2");
  std::string spare = r_record({2, 2, 0, 0, 20.0f, 0.0f, 0.0f, 0.0f, 12, 0.02f, 1.0f, 0, 'S'});
  spare.replace(19, 10, "  123.4567");
  lines.push_back(spare);
  lines.push_back("X       1       2       3       4       5       6       7       8       9      10");
  lines.push_back("       11      12");
  open_lines(lines);
  int32 status = 0;
  READ_STD_REFLECTION(UNIT::WORK, 0, 0, Vec<int32, 3>{}, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 2);
  EXPECT_EQ(CURRENT_REFLECTION.ANGLES(1), 20.0f);
  ASSERT_EQ(CURRENT_REFLECTION.NSTEPS, 12);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(CURRENT_REFLECTION.COUNTS(i), static_cast<float>(i));
  EXPECT_EQ(CURRENT_REFLECTION.MAXSTEP, 12);
}

// Fixed-point fields: a real without a decimal point takes its field's decimals.
TEST_F(WorkFileTest, RealsWithoutDecimalPointTakeImpliedDecimals) {
  std::vector<std::string> lines = header_lines();
  std::string r = r_record({1, 1, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 2, 0.02f, 1.0f, 0, 'N'});
  r.replace(29, 10, "     12345");  // 2theta, F10.4
  r.replace(73, 10, "      2000");  // STEP, F10.5
  lines.push_back(r);
  lines.push_back("S       1       2");
  open_lines(lines);
  int32 status = 0;
  READ_STD_REFLECTION(UNIT::WORK, 0, 0, Vec<int32, 3>{}, status);
  ASSERT_EQ(status, 0);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.ANGLES(1), 1.2345f);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP, 0.02f);
}

}  // namespace
