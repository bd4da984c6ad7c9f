// Every line after an Xscans header is part of a scan that was read, a blank
// line, or reported with its number and the reason: a file of four scans
// under the damages a file meets (blank, space and tab lines anywhere,
// records cut short, missing or past their width, notes between scans, count
// records of digits led by a blank), read with the line ledger open. The
// sound scans come back with their counts; nothing is passed over unseen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "damaged_lines.h"
#include "xscans_fixture.h"

using namespace kalvoro;
using namespace kalvoro::testing;

namespace {

// The ten counts of scan h: 100h, 100h + 37, ...; those of scan 5 are below
// 10, one character each.
std::vector<std::int64_t> counts_of(int h) {
  if (h == 5) return {3, 5, 7, 2, 9, 1, 4, 6, 8, 0};
  return ramp(10, 100 * h);
}

std::string scan_record(int h, int seq = 0) {
  return scan(seq == 0 ? h : seq, h, 1, 0, 20, 10, 30, 40, 1.80f, 4.0f);
}

// Scan h: its scan record and its counts, two characters each, on two count
// records of six and four counts.
std::vector<std::string> scan_lines(int h, int seq = 0) {
  return cat({{scan_record(h, seq)}, count_records(counts_of(h), 12)});
}

// Four scans: lines 1-3, 4-6, 7-9 and 10-12.
std::vector<std::string> four() { return cat({scan_lines(1), scan_lines(2), scan_lines(3), scan_lines(4)}); }

const char* const ALL_FOUR = "110:10 210:10 310:10 410:10";

TEST_F(XscansLayout, EveryLineIsTakenBlankOrReported) {
  std::string spoiled = four()[4];
  spoiled[2] = '\xb5';
  const std::string all_counts = count_records(counts_of(2), 80)[0];
  const std::vector<LinesCase> cases = {
      {"the file as written", four(), ALL_FOUR, ""},
      {"an empty line between scans", with(four(), 4, ""), ALL_FOUR, ""},
      {"a line of blanks between scans", with(four(), 7, "        "), ALL_FOUR, ""},
      {"a line of tabs and blanks", with(four(), 10, " \t\t"), ALL_FOUR, ""},
      {"blank lines right after DATA", with(with(four(), 1, "\t"), 1, ""), ALL_FOUR, ""},
      {"a blank line among the count records", with(four(), 6, ""), ALL_FOUR, ""},
      {"blank lines at the end", cat({four(), {"", "  "}}), ALL_FOUR, ""},
      // A count record led by a blank that holds only digits (counts below
      // 10) is no scan record.
      {"counts below 10 led by a blank",
       cat({scan_lines(1), {scan_record(5), " 3 5 7 2 9 1 4 6 8 0"}, scan_lines(3)}), "110:10 510:10 310:10",
       ""},
      {"a note led by a blank between scans", with(four(), 7, " ---- remeasured ----"), ALL_FOUR,
       "passed 7 (text between scans)"},
      {"a note between scans", with(four(), 4, "REMEASURED 2 1 0"), ALL_FOUR,
       "passed 4 (text between scans)"},
      {"a missing scan record", without(four(), 4), "110:10 310:10 410:10",
       "lost 4-5 (counts without their scan record)"},
      {"a missing count record", without(four(), 6), "110:10 310:10 410:10",
       "lost 4-5 (scan cut short by the next scan record: 6 of its 10 counts)"},
      {"a scan record cut short", changed(four(), 4, scan_record(2).substr(0, 50)), "110:10 310:10 410:10",
       "lost 4-6 (a scan record that cannot be read)"},
      {"a scan record past column 120", changed(four(), 4, scan_record(2) + std::string(70, ' ') + "remark"),
       ALL_FOUR, ""},
      {"a count record past column 80",
       cat({scan_lines(1),
            {scan_record(2), std::string(75, ' ') + all_counts},
            scan_lines(3),
            scan_lines(4)}),
       ALL_FOUR, ""},
      {"a standard that the header does not list",
       cat({scan_lines(1), scan_lines(2, -2), scan_lines(3), scan_lines(4)}), "110:10 310:10 410:10",
       "lost 4-6 (a standard that no CHECKN record lists)"},
      {"a character that is no count code", changed(four(), 5, spoiled), "110:10 310:10 410:10",
       "lost 4-6 (a character of the counts that is no count code)"},
      {"the file ends inside the counts", without(four(), 12), "110:10 210:10 310:10",
       "lost 10-11 (scan cut short by the end of the file: 6 of its 10 counts)"},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    RESET_RECORDS();
    open_data(xscans_header(), c.body);
    const LineAccount a = read_with_ledger(READ_XSCANS_REFLECTION);
    EXPECT_EQ(a.reflections_text(), c.reflections);
    EXPECT_EQ(a.runs_text(), c.runs);
    for (const ReturnedReflection& r : a.reflections) {
      std::vector<float> want;
      for (std::int64_t v : counts_of(r.hkl[0])) want.push_back(static_cast<float>(v));
      EXPECT_EQ(r.counts, want) << r.hkl[0];
    }
    EXPECT_EQ(a.statuses.back(), 12);
  }
}

// One damage to any one line of a file of six scans: the other five come
// back whole, every line is accounted for, and a spoiled scan that does not
// come back is reported.
TEST_F(XscansLayout, OneDamagedLineSpoilsOneScanAtMost) {
  const std::vector<std::string> body =
      cat({scan_lines(1), scan_lines(2), scan_lines(3), scan_lines(4), scan_lines(6), scan_lines(7)});
  every_line_damaged(body, {0, 3, 6, 9, 12, 15}, [&](const std::vector<std::string>& lines) {
    RESET_RECORDS();
    open_data(xscans_header(), lines);
    return read_with_ledger(READ_XSCANS_REFLECTION);
  });
}

}  // namespace
