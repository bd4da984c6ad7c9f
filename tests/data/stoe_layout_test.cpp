// The Stoe layout: header keywords and their values (a header that cannot be
// read is refused with the line and the reason), reflections with their
// count blocks, the first number of a block (a step count only where the
// file's blocks agree with it), and the damaged files the reader must neither
// lose nor misread (short records, missing counts, zero counting times, wide
// gaps between counts, more counts than a scan holds).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/line_ledger.h"
#include "stoe_fixture.h"

using namespace kalvoro;
using namespace kalvoro::testing;

namespace {

TEST_F(StoeLayout, HeaderSetsTitleWavelengthsScanAndStandards) {
  CURRENT_REFLECTION.ISEQ = 9;
  open_data({});
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), " L-alanine test crystal");  // columns 5 to 64
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 0.70930f);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  EXPECT_EQ(INSTRUMENT.NWAVE, 0);  // the layout does not carry it
  EXPECT_FLOAT_EQ(SCAN_HEADER.SCAN_WIDTH_AB(1), 1.20f);
  EXPECT_FLOAT_EQ(SCAN_HEADER.SCAN_WIDTH_AB(2), 0.35f);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP, 0.02f);
  EXPECT_EQ(STANDARDS.NSTD, 2);
  EXPECT_EQ(STANDARDS.STDHKL(1, 1), 2);
  EXPECT_EQ(STANDARDS.STDHKL(2, 2), 4);
  EXPECT_EQ(CURRENT_REFLECTION.ISEQ, 0);
}

struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  int32 status;         // 0, or 1 for a header that cannot be read
  const char* problem;  // what the reader says of it, with its line
  const char* title;
  float wavel1;
  float step;
  int nstd;
};

TEST_F(StoeLayout, HeaderCases) {
  const std::string ten_standards = "STDS 10 0.0 1 0 0 2 0 0 3 0 0 4 0 0 5 0 0 6 0 0 7 0 0 8 0 0 9 0 0 1 1 0";
  const std::vector<HeaderCase> cases = {
      {"lower-case keyword in columns 1-4 is folded", {"wave  2 0.5 0.6", "DATA"}, 1,
       "line 2: no SCAN record (the step of the scans) before DATA", "", 0.5f, 0, 0},
      {"lower case beyond column 6 is not", {"xx    wave 2 0.5 0.6", "SCAN 1 2 0.02", "DATA"}, 0, "", "", 0, 0.02f, 0},
      {"TITL wins over SCAN on one record", {"TITLSCAN 1 2 3", "DATA"}, 1,
       "line 2: no SCAN record (the step of the scans) before DATA", "SCAN 1 2 3", 0, 0, 0},
      {"blank columns 1-4 hide a keyword", {"    SCAN 1 2 3", "DATA"}, 1,
       "line 2: no SCAN record (the step of the scans) before DATA", "", 0, 0, 0},
      {"the first WAVE value is passed over", {"WAVE Mo 0.5 0.6", "SCAN 1 2 0.02", "DATA"}, 0, "", "", 0.5f, 0.02f, 0},
      {"DATA in lower case", {"SCAN 1 2 0.03", "data"}, 0, "", "", 0, 0.03f, 0},
      {"unknown records are passed over", {"XXXX 1 2 3", "SCAN 1 2 0.01", "DATA"}, 0, "", "", 0, 0.01f, 0},
      {"no DATA record", {"SCAN 1 2 3"}, 1, "line 1: the file ends before its DATA record", "", 0, 3, 0},
      {"an empty file", {}, 1, "line 0: the file is empty", "", 0, 0, 0},
      {"WAVE with two values", {"WAVE 2 0.5", "DATA"}, 1,
       "line 1: the WAVE record holds no two wavelengths after its first value", "", 0, 0, 0},
      {"WAVE with a letter", {"TITL Xx", "WAVE 2 0.5 x6", "DATA"}, 1,
       "line 2: the WAVE record holds no two wavelengths after its first value", " Xx", 0, 0, 0},
      {"WAVE with a zero wavelength", {"WAVE 2 0.0 0.6", "DATA"}, 1,
       "line 1: a wavelength of the WAVE record is not above 0", "", 0, 0, 0},
      {"SCAN with two values", {"SCAN 1 2", "DATA"}, 1, "line 1: the SCAN record holds no three numbers", "", 0, 0, 0},
      {"SCAN with a step of 0", {"SCAN 1 2 0.0", "DATA"}, 1, "line 1: the step of the SCAN record is 0", "", 0, 0, 0},
      {"STDS short of an index", {"STDS 2 0.0 1 0 0 0 1", "DATA"}, 1,
       "line 1: the STDS record holds fewer indices than its 2 standards", "", 0, 0, 0},
      {"STDS of ten standards", {ten_standards, "SCAN 1 2 0.02", "DATA"}, 0, "", "", 0, 0.02f, 10},
      // Ten standards written with wider gaps run past the 80 columns in
      // which keywords are looked for: the values are read to the end.
      {"STDS past column 80", {"STDS  10  0.0     1  0  0     2  0  0     3  0  0     4  0  0     5  0  0"
                               "     6  0  0     7  0  0     8  0  0     9  0  0     1  1  0",
                               "SCAN 1 2 0.02", "DATA"},
       0, "", "", 0, 0.02f, 10},
      {"STDS of eleven standards", {"STDS 11" + ten_standards.substr(7) + " 1 2 0", "DATA"}, 1,
       "line 1: the STDS record lists 11 standards, not 0 to 10", "", 0, 0, 0},
      {"STDS with a negative count", {"STDS -1 0.0", "DATA"}, 1,
       "line 1: the STDS record lists -1 standards, not 0 to 10", "", 0, 0, 0},
      // Only ASCII letters of columns 1 to 6 are folded: an "é" there stays one.
      {"a UTF-8 title begun right after TITL", {"TITL\xC3\xA9" "tude", "SCAN 1 2 0.02", "DATA"}, 0, "",
       "\xC3\xA9" "tude", 0, 0.02f, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    LEDGER_CLEAR_HEADER_PROBLEM();
    open_input(c.lines);
    int32 status = 9;
    EXPECT_EQ(end_message([&] { READ_STOE_HEADER(status); }), NO_END);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(LEDGER_HEADER_PROBLEM_TEXT(), c.problem);
    EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), c.title);
    EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), c.wavel1);
    EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP, c.step);
    EXPECT_EQ(STANDARDS.NSTD, c.nstd);
    if (c.nstd == 10) {
      EXPECT_EQ(STANDARDS.STDHKL(9, 1), 9);
      EXPECT_EQ(STANDARDS.STDHKL(10, 2), 1);
    }
  }
}

TEST_F(StoeLayout, HeaderWithoutStdsKeepsTheStandardsOfTheFileBefore) {
  STANDARDS.NSTD = 3;
  STANDARDS.STD_INTERVAL = 50;
  open_input({"SCAN 1 2 0.02", "DATA"});
  int32 status = 0;
  READ_STOE_HEADER(status);
  EXPECT_EQ(STANDARDS.NSTD, 3);
  EXPECT_EQ(STANDARDS.STD_INTERVAL, 50);
}

TEST_F(StoeLayout, TwoReflectionsAndTheEndRecord) {
  open_data({refl(1, 2, 3, 0, 20, 0, 30.0f, 10.0f, 5.0f, 6.0f), p_record({5, 10, 20, 30}), p_record({40, 50}),
             refl(2, 0, 0, 40, 7, 1, 13.5f, 6.75f), p_record({2, 100, 200}), end_record(), "ignored after the end"});
  int32 status = 0;
  CurrentReflection& r = CURRENT_REFLECTION;

  READ_STOE_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.ISEQ, 1);
  EXPECT_EQ(r.HKL(1), 1);
  EXPECT_EQ(r.HKL(3), 3);
  // Two "P" records of four and two numbers: the first number is dropped.
  ASSERT_EQ(r.NSTEPS, 5);
  const float want[] = {10, 20, 30, 40, 50};
  for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(r.COUNTS(i), want[i - 1]);
  // 20 s over 5 steps.
  EXPECT_FLOAT_EQ(r.STEP_TIME, 4.0f);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 0.25f);
  EXPECT_EQ(r.TYPE, 'N');
  EXPECT_EQ(r.STD_INDEX, 0);
  // omega 10 with 2theta 30 is -5 from the bisecting position.
  EXPECT_FLOAT_EQ(r.ANGLES(1), 30.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(2), -5.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(3), 5.0f);
  EXPECT_FLOAT_EQ(r.ANGLES(4), 6.0f);
  EXPECT_FLOAT_EQ(r.STEP, 0.02f);  // from the header, for every reflection

  READ_STOE_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.ISEQ, 2);
  EXPECT_EQ(r.STD_INDEX, 1);
  EXPECT_EQ(r.TYPE, 'I');
  EXPECT_EQ(r.NSTEPS, 2);
  // 7 s over 2 steps is 3.5 s each (a whole-number division would give 3);
  // the standard was measured with the attenuator in.
  EXPECT_FLOAT_EQ(r.STEP_TIME, 3.5f);
  EXPECT_FLOAT_EQ(r.TIME_FACTOR, 15.2f / 3.5f);

  READ_STOE_REFLECTION(status);
  EXPECT_EQ(status, 12);
}

TEST_F(StoeLayout, AttenuatedReflectionIsTypeF) {
  open_data({refl(1, 1, 0, 0, 20, 1, 20.0f, 0.0f), p_record({4, 1, 2, 3, 4, 5}), end_record()});
  int32 status = 0;
  READ_STOE_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.TYPE, 'F');
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.TIME_FACTOR, 15.2f / 4.0f);
}

// Files whose reflections come back in a known order of statuses; the last
// good reflection's first count shows which one it was.
struct SequenceCase {
  const char* name;
  std::vector<std::string> body;
  std::vector<int32> statuses;
  int last_iseq;         // ISEQ after the calls
  float last_first_count;  // COUNTS(1) of the last reflection returned with 0
};

TEST_F(StoeLayout, DamagedReflectionsAreSkippedNotLost) {
  const std::string good = refl(3, 1, 1, 0, 10, 0, 20.0f, 10.0f);
  const std::string bad_value = refl(1, 0, 0, 0, 10, 0, 10, 5).replace(5, 1, "x");
  const std::string fifteen = good.substr(0, good.size() - 9);
  const std::vector<SequenceCase> cases = {
      {"file ends right after the last count record", {good, p_record({2, 7, 8})}, {0, 12, 12}, 1, 7},
      {"file ends right after a reflection record", {good, p_record({2, 7, 8}), good}, {0, 13, 12}, 2, 7},
      {"a reflection followed straight by the next", {good, good, p_record({2, 9, 8}), end_record()}, {13, 0, 12}, 2, 9},
      {"a count block with only its first number", {good, p_record({2}), good, p_record({2, 9}), end_record()},
       {13, 0, 12}, 2, 9},
      {"a counting time of 0", {refl(1, 0, 0, 0, 0, 0, 10, 5), p_record({2, 7, 8}), good, p_record({2, 9}), end_record()},
       {13, 0, 12}, 2, 9},
      {"a negative counting time", {refl(1, 0, 0, 0, -5, 0, 10, 5), p_record({2, 7}), good, p_record({2, 9}), end_record()},
       {13, 0, 12}, 2, 9},
      {"records with a letter in column 1 between reflections",
       {"Cnote", good, p_record({2, 7}), "X another note", end_record()}, {0, 12}, 1, 7},
      // A record cut short is reported with the count records after it; it
      // does not end the data, which the end record or the file's end does.
      {"fifteen values followed by counts", {fifteen, p_record({2, 7}), good, p_record({2, 9}), end_record()},
       {13, 0, 12}, 1, 9},
      {"fifteen values and nothing after", {good, p_record({2, 7}), fifteen}, {0, 13, 12}, 1, 7},
      {"fifteen values then a reflection", {fifteen, good, p_record({2, 9})}, {13, 0, 12}, 1, 9},
      {"an empty line before the end", {good, p_record({2, 7}), "", end_record()}, {0, 12}, 1, 7},
      {"a short end record", {good, p_record({2, 7}), "   0   0   0"}, {0, 12}, 1, 7},
      {"an unreadable reflection value", {bad_value, p_record({2, 7})}, {13, 12}, 0, 0},
      {"an unreadable count", {good, "P2 7 7x 9"}, {13, 12}, 1, 0},
      {"a real where an integer belongs", {refl(1, 0, 0, 0, 10, 0, 10, 5).replace(1, 3, "1.0"), p_record({2, 7})},
       {13, 12}, 0, 0},
      // A tab in column 1 (an editor's) once hid the reflection.
      {"a reflection record led by a tab", {"\t" + good.substr(1), p_record({2, 7, 8}), end_record()}, {0, 12}, 1, 7},
      {"a tab-led record that cannot be read",
       {"\t" + bad_value.substr(1), p_record({2, 7}), good, p_record({2, 9}), end_record()}, {13, 0, 12}, 1, 9},
      // In a file whose blocks begin with their scan's number of steps, a
      // scan with fewer counts was cut short.
      {"fewer counts than the block begins with",
       {good, p_record({3, 7, 8}), good, p_record({1, 9}), good, p_record({2, 5, 6}), end_record()}, {13, 0, 0, 12}, 3, 5},
      {"the file ends inside the count block", {good, p_record({1, 9}), good, p_record({2, 3, 4}), good, p_record({4, 7, 8})},
       {0, 0, 13, 12}, 3, 3},
      // Where they do not agree, the first number is no step count.
      {"more counts than the block begins with", {good, p_record({1, 7, 8}), end_record()}, {0, 12}, 1, 7},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    open_data(c.body);
    EXPECT_EQ(statuses(static_cast<int>(c.statuses.size())), c.statuses);
    EXPECT_EQ(CURRENT_REFLECTION.ISEQ, c.last_iseq);
    if (c.last_first_count > 0) {
      EXPECT_FLOAT_EQ(CURRENT_REFLECTION.COUNTS(1), c.last_first_count);
    }
  }
}

// Counts written with wider gaps than one blank are each read once.
TEST_F(StoeLayout, WideGapsBetweenCountsReadEveryNumberOnce) {
  open_data({refl(1, 0, 0, 0, 10, 0, 10, 5), "P23   101    102  1003", "P 7    8", end_record()});
  int32 status = 0;
  READ_STOE_REFLECTION(status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(CURRENT_REFLECTION.NSTEPS, 5);
  const float want[] = {101, 102, 1003, 7, 8};
  for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(CURRENT_REFLECTION.COUNTS(i), want[i - 1]);
}

TEST_F(StoeLayout, AtMostFiveHundredCounts) {
  for (int n : {500, 501}) {
    SCOPED_TRACE(n);
    RESET_RECORDS();
    std::vector<std::string> body = {refl(1, 0, 0, 0, n, 0, 10, 5)};
    std::vector<int> values = {n};
    for (int i = 1; i <= n; ++i) {
      values.push_back(i);
      if (values.size() == 20) { body.push_back(p_record(values)); values.clear(); }
    }
    if (!values.empty()) body.push_back(p_record(values));
    body.push_back(refl(2, 0, 0, 0, 10, 0, 10, 5));
    body.push_back(p_record({1, 42}));
    body.push_back(end_record());
    open_data(body);
    int32 status = 0;
    READ_STOE_REFLECTION(status);
    if (n == 500) {
      ASSERT_EQ(status, 0);
      EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, 500);
      EXPECT_FLOAT_EQ(CURRENT_REFLECTION.COUNTS(500), 500.0f);
    } else {
      EXPECT_EQ(status, 13);
    }
    // Either way the reading goes on with the next reflection.
    READ_STOE_REFLECTION(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CURRENT_REFLECTION.HKL(1), 2);
    EXPECT_FLOAT_EQ(CURRENT_REFLECTION.COUNTS(1), 42.0f);
  }
}

TEST_F(StoeLayout, WindowsLineEndsReadAlike) {
  open_input(join(stoe_header(), {refl(1, 2, 3, 0, 20, 0, 30.0f, 10.0f), p_record({2, 10, 20}), end_record()}), true);
  int32 status = 0;
  READ_STOE_HEADER(status);
  EXPECT_EQ(PROGRAM_STATE.TITLE.trimmed(), " L-alanine test crystal");  // columns 5 to 64
  READ_STOE_REFLECTION(status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CURRENT_REFLECTION.NSTEPS, 2);
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.ANGLES(4), 0.0f);
}

}  // namespace
