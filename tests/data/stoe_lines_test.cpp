// Every line after a Stoe header is part of a reflection that was read, a
// blank line, the end record, or reported with its number and the reason: a
// file of four reflections under the damages a file meets (blank, space and
// tab lines anywhere, records cut short, missing or past column 100, notes,
// a reflection record in column 1), read with the line ledger open. The
// sound reflections come back with their counts; nothing is passed over
// unseen. And the first number of a count block: a step count only where
// the file's blocks agree with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "damaged_lines.h"
#include "stoe_fixture.h"

using namespace kalvoro;
using namespace kalvoro::testing;

namespace {

// Reflection (h 1 0) of the five counts 10h+1 to 10h+5 over two "P"
// records; first is the first number of its block (its number of steps as
// the diffractometer writes it).
std::vector<std::string> scan(int h, int first = 5, int type = 0, int time = 10) {
  return {refl(h, 1, 0, type, time, 0, 20.0f + static_cast<float>(h), 10.0f),
          p_record({first, 10 * h + 1, 10 * h + 2, 10 * h + 3}), p_record({10 * h + 4, 10 * h + 5})};
}

// Four reflections and the end record: lines 1-3, 4-6, 7-9, 10-12 and 13.
std::vector<std::string> four(int first = 5) {
  return cat({scan(1, first), scan(2, first), scan(3, first), scan(4, first), {end_record()}});
}

const char* const ALL_FOUR = "110:5 210:5 310:5 410:5";

class StoeLines : public StoeLayout {
 protected:
  LineAccount read(const std::vector<std::string>& body) {
    open_data(body);
    return read_with_ledger(READ_STOE_REFLECTION);
  }
  void check(const std::vector<LinesCase>& cases) {
    for (const LinesCase& c : cases) {
      SCOPED_TRACE(c.name);
      RESET_RECORDS();
      const LineAccount a = read(c.body);
      EXPECT_EQ(a.reflections_text(), c.reflections);
      EXPECT_EQ(a.runs_text(), c.runs);
      // Each reflection returned has its own counts, in order.
      for (const ReturnedReflection& r : a.reflections) {
        if (r.counts.size() != 5) continue;
        const int h = r.hkl[0] < 0 ? 2 : r.hkl[0];
        for (int i = 0; i < 5; ++i)
          EXPECT_EQ(r.counts[static_cast<std::size_t>(i)], 10.0f * h + i + 1.0f) << h;
      }
      EXPECT_EQ(a.statuses.back(), 12);
    }
  }
};

TEST_F(StoeLines, EveryLineIsTakenBlankEndOrReported) {
  std::string short_record = refl(2, 1, 0, 0, 10, 0, 22.0f, 10.0f);
  short_record.resize(short_record.size() - 9);
  const std::vector<LinesCase> cases = {
      {"the file as written", four(), ALL_FOUR, ""},
      {"an empty line between reflections", with(four(), 4, ""), ALL_FOUR, ""},
      {"a line of blanks between reflections", with(four(), 4, "      "), ALL_FOUR, ""},
      {"a line of tabs and blanks", with(four(), 4, "\t \t"), ALL_FOUR, ""},
      {"blank lines right after DATA", with(with(four(), 1, ""), 1, "  "), ALL_FOUR, ""},
      {"a blank line inside a count block", with(with(four(), 3, ""), 9, "\t"), ALL_FOUR, ""},
      {"a blank line after the end record", with(four(), 14, ""), ALL_FOUR, ""},
      {"no end record and a blank last line", changed(four(), 13, ""), ALL_FOUR, ""},
      {"a reflection record that starts in column 1",
       changed(four(), 4, refl(-10, 1, 0, 0, 10, 0, 22.0f, 10.0f).substr(1)), "110:5 -1010:5 310:5 410:5",
       ""},
      {"a note between reflections", with(four(), 4, "C remeasured"), ALL_FOUR,
       "passed 4 (text between reflections)"},
      {"a note that begins with a P", with(four(), 10, "Paused 2 h, then resumed"), ALL_FOUR,
       "passed 10 (text between reflections)"},
      {"a note led by a blank", with(four(), 7, " ---- remeasured ----"), ALL_FOUR,
       "passed 7 (text between reflections)"},
      {"a missing reflection record", without(four(), 4), "110:5 310:5 410:5",
       "lost 4-5 (count record without its reflection record)"},
      {"a missing count record", without(four(), 3), "210:5 310:5 410:5",
       "lost 1-2 (scan cut short: 3 of its 5 counts)"},
      {"a count record cut short", changed(four(), 3, p_record({14})), "210:5 310:5 410:5",
       "lost 1-3 (scan cut short: 4 of its 5 counts)"},
      {"a reflection record cut short", changed(four(), 4, short_record), "110:5 310:5 410:5",
       "lost 4-6 (reflection record of fewer than 16 values)"},
      {"a value of a reflection record that cannot be read",
       changed(four(), 4, refl(2, 1, 0, 0, 10, 0, 22.0f, 10.0f).replace(36, 1, "x")), "110:5 310:5 410:5",
       "lost 4-6 (a value of the reflection record cannot be read)"},
      {"a count that cannot be read", changed(four(), 5, "P5 21 2x 23"), "110:5 310:5 410:5",
       "lost 4-6 (a count that cannot be read)"},
      {"a count record that lost its P", changed(four(), 5, "X5 21 22 23"), "110:5 310:5 410:5",
       "lost 4 (no count records); lost 5-6 (count record without its reflection record)"},
      {"a standard that the header does not list",
       cat({scan(1), scan(2, 5, 40), scan(3), scan(4), {end_record()}}), "110:5 310:5 410:5",
       "lost 4-6 (a standard that the STDS record does not list)"},
      {"a counting time of 0", cat({scan(1), scan(2), scan(3, 5, 0, 0), scan(4), {end_record()}}),
       "110:5 210:5 410:5", "lost 7-9 (a counting time of 0 s)"},
      {"a reflection record without counts", without(without(four(), 6), 5), "110:5 310:5 410:5",
       "lost 4 (no count records)"},
      {"the end record in the middle", with(four(), 7, end_record()), "110:5 210:5",
       "lost 8-14 (after the end of the data)"},
  };
  check(cases);
}

// One damage to any one line of a file of six reflections: the other five
// come back whole, every line is accounted for, and a spoiled reflection that
// does not come back is reported.
TEST_F(StoeLines, OneDamagedLineSpoilsOneReflectionAtMost) {
  const std::vector<std::string> body =
      cat({scan(1), scan(2), scan(3), scan(4), scan(5), scan(6), {end_record()}});
  every_line_damaged(body, {0, 3, 6, 9, 12, 15}, [&](const std::vector<std::string>& lines) {
    RESET_RECORDS();
    INSTRUMENT.ATTEN = 15.2f;
    open_data(lines);
    return read_with_ledger(READ_STOE_REFLECTION);
  });
}

// The layout's rule: "The first number of the first count record is not a
// count; the others are the counts in order." Where the file's blocks
// mostly hold as many counts as that number says, it is their number of
// steps, and a scan with fewer was cut short.
TEST_F(StoeLines, FirstNumberIsAStepCountOnlyWhereTheBlocksAgree) {
  const std::vector<LinesCase> cases = {
      {"every block begins with one more than its counts", four(6), ALL_FOUR, ""},
      {"every block begins with 0", four(0), ALL_FOUR, ""},
      {"every block begins with a number of no meaning",
       cat({scan(1, 23), scan(2, 1), scan(3, 2), scan(4, 71), {end_record()}}), ALL_FOUR, ""},
      {"the blocks agree but one", cat({scan(1, 6), scan(2), scan(3), scan(4), {end_record()}}),
       "210:5 310:5 410:5", "lost 1-3 (scan cut short: 5 of its 6 counts)"},
      {"a block with more counts than its number in one record", changed(four(), 3, p_record({14, 15, 16})),
       "210:5 310:5 410:5", "lost 1-3 (6 counts where its block begins with 5)"},
      {"a scan cut by the end of the file", without(without(four(), 13), 12), "110:5 210:5 310:5",
       "lost 10-11 (scan cut short: 3 of its 5 counts)"},
  };
  check(cases);
}

// The example of the layout's description: "P23 101 102 140 103 100" holds
// the five counts 101 to 100.
TEST_F(StoeLines, TheFirstNumberOfTheLayoutsExampleIsNoCount) {
  const LineAccount a =
      read({refl(1, 0, 0, 0, 20, 0, 6.741f, 3.370f), "P23 101 102 140 103 100", end_record()});
  ASSERT_EQ(a.reflections.size(), 1u);
  EXPECT_EQ(a.reflections[0].counts, (std::vector<float>{101, 102, 140, 103, 100}));
  EXPECT_FLOAT_EQ(CURRENT_REFLECTION.STEP_TIME, 4.0f);  // 20 s over 5 steps
  EXPECT_EQ(a.runs_text(), "");
}

// Records are read whole: a reflection record whose phi straddles column 100
// and a count record whose last count does lose nothing.
TEST_F(StoeLines, RecordsPastColumnOneHundredAreReadWhole) {
  const std::string wide = cols(" %3d%4d%4d%4d  0.00  0.00 0 0%5d%3d 0.0 0%14.3f%14.3f%14.3f%16.3f", 2, 1, 0,
                                0, 10, 0, 22.0, 10.0, 45.5, 123.456);
  ASSERT_EQ(wide.find("123.456"), 97u);  // columns 98 to 104
  std::string counts = "P5 21 22 23";
  counts += std::string(98 - counts.size(), ' ') + "1234";  // columns 99 to 102
  const LineAccount a = read(changed(changed(changed(four(), 4, wide), 5, counts), 6, "P25"));
  EXPECT_EQ(a.reflections_text(), ALL_FOUR);
  EXPECT_EQ(a.runs_text(), "");
  ASSERT_EQ(a.reflections.size(), 4u);
  const ReturnedReflection& r = a.reflections[1];
  EXPECT_FLOAT_EQ(r.angles[2], 45.5f);
  EXPECT_FLOAT_EQ(r.angles[3], 123.456f);
  EXPECT_EQ(r.counts, (std::vector<float>{21, 22, 23, 1234, 25}));
}

}  // namespace
