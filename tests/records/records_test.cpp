// The global records start in the state the program relies on, and the
// one-based helpers lay their storage out column by column.
#include <gtest/gtest.h>

#include "records/records.h"

using namespace kalvoro;

// RESET_RECORDS runs first so the expectations see the start state, whatever an earlier test in
// the same run left in these globals.
TEST(Records, StartStateAndReset) {
  RESET_RECORDS();
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 3);
  EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, 5);
  EXPECT_EQ(INSTRUMENT.RCRS(1), 200.0f);
  EXPECT_EQ(INSTRUMENT.RCRS(2), 200.0f);
  EXPECT_EQ(ORIENTATION.BLAXES(1), 1);
  EXPECT_EQ(ORIENTATION.BLAXES(3), 3);
  EXPECT_EQ(PLOT_WINDOW.XMAX, 300.0f);
  EXPECT_EQ(PLOT_WINDOW.MARGIN, 20.0f);
  EXPECT_EQ(PLOT_WINDOW.YMAX, 200.0f);
  EXPECT_EQ(PROFILE_BLOCK.PNAME(1), "BACKGROUND");
  EXPECT_EQ(PROFILE_BLOCK.PNAME(6), "IRATIO");
  EXPECT_EQ(FIT_COUNTERS.REASON_LETTERS.view(), " ECDBIPWRFS");
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0);
  EXPECT_EQ(PROGRAM_STATE.TITLE.len_trim(), 0);

  // Changes three records of different kinds (an element of a counts array, a text and an integer
  // option) so the second reset is shown to restore each of them, including element 500 of the
  // counts.
  CURRENT_REFLECTION.COUNTS(500) = 7;
  PROGRAM_STATE.DATA_DIR = "/data/";
  BACKGROUND_SETTINGS.BG_OPTION = 0;
  RESET_RECORDS();
  EXPECT_EQ(CURRENT_REFLECTION.COUNTS(500), 0.0f);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), "");
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 3);
}

TEST(CodeTables, LettersMapToTheirCounters) {
  EXPECT_EQ(REFLECTION_TYPE::INDEX('W'), 1);
  EXPECT_EQ(REFLECTION_TYPE::INDEX('N'), 7);
  EXPECT_EQ(REFLECTION_TYPE::INDEX('X'), 0);
  // FIT_COUNT: 1 accepted, then E C D B I P W R F S.
  EXPECT_EQ(REJECT_REASON::COUNT_INDEX('E'), 2);
  EXPECT_EQ(REJECT_REASON::COUNT_INDEX('S'), 11);
  // An unknown letter maps to 0 here, as 'X' does with INDEX above.
  EXPECT_EQ(REJECT_REASON::COUNT_INDEX('Z'), 0);
  EXPECT_STREQ(INPUT_FORMAT::LABEL[INPUT_FORMAT::ENRAF_CAD4], "Enraf CAD4");
  EXPECT_STREQ(INPUT_FORMAT::FILTER_PATTERN[8], "*.*");
  EXPECT_STREQ(OUTPUT_FORMAT::LABEL[OUTPUT_FORMAT::SHELX_HKL], "Shelx hkl");
}

TEST(OneBased, ColumnMajorStorageAndTexts) {
  Mat<float, 3, 3> m;
  m(2, 1) = 21;
  m(1, 2) = 12;
  // In a column-major 3 by 3 array, element (i, j) sits at offset (i-1) + 3*(j-1), so (2, 1) is at
  // 1 and (1, 2) is at 3.
  EXPECT_EQ(m.data()[1], 21.0f);  // first index fastest
  EXPECT_EQ(m.data()[3], 12.0f);
  // The view reads m's storage through its pointer and finds the element written through m.
  MatView<float> v(m.data(), 3, 3, 3);
  EXPECT_EQ(v(2, 1), 21.0f);
  Text<6> t;
  // Text<6> always holds six characters: a longer text is cut to six, a shorter one is padded with
  // blanks, trimmed drops the padding, and t(2) counts from one.
  t = "ABCDEFGH";
  EXPECT_EQ(t.view(), "ABCDEF");
  t = "AB";
  EXPECT_EQ(t.view(), "AB    ");
  EXPECT_EQ(t.trimmed(), "AB");
  EXPECT_EQ(t(2), 'B');
}

#ifdef KALVORO_CHECK_BOUNDS
// Built only with bounds checking on: index 5 of a four-element vector and row 0, below the
// one-based start, each end the process with a message naming the index and its range.
TEST(OneBasedDeathTest, IndexOutsideTheArrayStopsTheRun) {
  Vec<float, 4> x;
  EXPECT_DEATH(x(5) = 1, "vector index 5 outside 1..4");
  Mat<float, 3, 3> m;
  EXPECT_DEATH(m(0, 1) = 1, "matrix row index 0 outside 1..3");
}
#endif
