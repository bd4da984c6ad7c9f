// HKLF 4 files as other programs and editors leave them, chosen for
// appending in a session of the real executable: records padded with blanks
// (Fortran's record length), a UTF-8 byte-order mark, CR LF line ends, an
// end record, each taken and appended to; a file with tabs between its
// fields refused with a box that names the tab, and left as it was. Every
// file is read back by the column readers of record_layouts.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fit_orders.h"
#include "record_layouts.h"

namespace kalvoro::testing {

namespace {

const std::string BOM = "\xEF\xBB\xBF";

// HKLF 4 records (3I4, 2F8.2, I4) that are none of the example's (h from
// 31 up), each followed by pad blanks and the line end.
std::string hklf4_records(int count, int pad, const std::string& eol) {
  std::string out;
  char line[64];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f%4d", 31 + n, -(n % 7), n % 11, 10.0 + n, 1.0 + n % 5, 1);
    out += line + std::string(static_cast<std::size_t>(pad), ' ') + eol;
  }
  return out;
}

// The same records with a tab between each field, as a spreadsheet saves them.
std::string tab_separated(int count) {
  std::string out;
  char line[64];
  for (int n = 1; n <= count; ++n) {
    std::snprintf(line, sizeof line, "%d\t%d\t%d\t%.2f\t%.2f\t%d\n", 31 + n, -(n % 7), n % 11, 10.0 + n,
                  1.0 + n % 5, 1);
    out += line;
  }
  return out;
}

const std::string CHOOSE_OLD =
    "menu \"File/Open output file\"\n"
    "open \"Open Output Data File\" \"old.hkl\" filter 2\n"
    "answer no\n";  // "Overwrite (YES) or Append (No)"
const std::string SHORT_RUN = AUTO + START + ticks(20) + STOP + "press \"KALVORO V3.5\" \"Exit\"\n";

struct Taken {
  const char* name;
  std::string records;  // the file's records, all kept as they are
  std::string tail;     // what ends it and stays last: the end record, blank lines
  std::string eol;      // the line end new records take
};

TEST(AppendHklf4Variants, PaddedRecordsAByteOrderMarkAndCrLfAreAppendedTo) {
  const std::string END = "   0   0   0    0.00    0.00   0";
  const Taken cases[] = {
      {"a trailing blank on every line", hklf4_records(3, 1, "\n"), "", "\n"},
      {"padded to 80 columns, the end record too", hklf4_records(3, 48, "\n"),
       END + std::string(48, ' ') + "\n" + std::string(80, ' ') + "\n", "\n"},
      {"padded to 132 columns, CR LF", hklf4_records(3, 100, "\r\n"), "", "\r\n"},
      {"a UTF-8 byte-order mark", BOM + hklf4_records(3, 0, "\n"), "", "\n"},
      {"a byte-order mark, CR LF, padded, an end record", BOM + hklf4_records(3, 2, "\r\n"), END + "\r\n", "\r\n"},
      {"a byte-order mark alone", BOM, "", "\n"},
  };
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    const std::string old = c.records + c.tail;
    f.write("old.hkl", old);
    const SessionResult r = f.run(OPEN + CHOOSE_OLD + "expect text widget 1 45 \"Shelx\"\n" + SHORT_RUN + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::string now = f.read("old.hkl");
    ASSERT_GT(now.size(), old.size());
    EXPECT_EQ(now.compare(0, c.records.size(), c.records), 0) << "the file's records were changed";
    EXPECT_EQ(now.compare(now.size() - c.tail.size(), c.tail.size(), c.tail), 0) << "the tail is not last";
    bool ends_ok = false;
    const std::vector<std::string> added =
        lines_ending_in(now.substr(c.records.size(), now.size() - c.records.size() - c.tail.size()), c.eol, &ends_ok);
    EXPECT_TRUE(ends_ok) << "a new record without the file's line end";
    EXPECT_GT(added.size(), 10u);
    for (const std::string& l : added) EXPECT_TRUE(whole_hklf4(l)) << "'" << l << "'";
  }
}

// Tabs between the fields: no fixed column can be told, so nothing is
// appended; the box names the tab and its line, the dialogue comes again,
// and the file stays as it was.
TEST(AppendHklf4Variants, AFileWithTabsBetweenItsFieldsIsRefusedWithTheTabNamed) {
  const struct {
    const char* name;
    std::string text;
    int line;
  } cases[] = {
      {"tabs between the fields", tab_separated(3), 1},
      {"a tab after the last field of line 3", hklf4_records(2, 0, "\n") + hklf4_records(1, 0, "\t\n"), 3},
      {"a tab in the blanks that pad line 2 beyond 80 columns",
       hklf4_records(1, 0, "\n") + hklf4_records(1, 60, "\t \n"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    f.write("old.hkl", c.text);
    const SessionResult r = f.run(OPEN + CHOOSE_OLD +
                                  "expect box \"Kalvoro\" \"The file holds records of no output format (line " +
                                  std::to_string(c.line) +
                                  " has a tab between its fields, where a record's fixed columns hold blanks): "
                                  "nothing can be appended to it. Overwrite it or choose another file\"\n"
                                  "open \"Open Output Data File\" cancel\n" + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(f.read("old.hkl"), c.text);
  }
}

}  // namespace
}  // namespace kalvoro::testing
