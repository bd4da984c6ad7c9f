// A Standard data file read as the work file: its reflections that cannot be
// read are reported by their lines and left out, the others read; a file
// gone by the time it is read again is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/read_datafile.h"
#include "data/work_file.h"
#include "read_datafile_fixture.h"

namespace kalvoro {
namespace {

using testing::data_set;
using testing::ReadDatafile;
using testing::refl;
using testing::slurp;
using testing::write_lines;

// A Standard file's reflections that cannot be read are reported by their
// lines and left out of the work file (a copy of the file without them); the
// others are read with their counts, whatever blank lines stand among them.
TEST_F(ReadDatafile, StandardFileReflectionsThatCannotBeReadAreLeftOutAndReported) {
  const std::vector<std::string> good = data_set({refl(1, 'N'), refl(2, 'I'), refl(3, 'N')});
  // Lines 11-12, 13-14 and 15-16 hold reflections 1, 2 and 3 (3 steps: one
  // count record each); the damages are to reflection 2.
  ASSERT_EQ(good[10].substr(0, 7), "R     1");
  ASSERT_EQ(good[12].substr(0, 7), "R     2");
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    std::vector<int> read;  // the sequence numbers in the work file
    std::string not_read;   // the box's list of lines, empty: none
  };
  const std::string rest = "line 14 (part of a reflection that could not be read)";
  const Case cases[] = {
      {"blank, blank and tab lines", [](auto& l) { l.insert(l.begin() + 12, {"", "   ", "\t"}); l.push_back(""); },
       {1, 2, 3}, ""},
      {"a blank line among the count records", [](auto& l) { l.insert(l.begin() + 13, "  "); }, {1, 2, 3}, ""},
      {"a reflection record cut at column 69", [](auto& l) { l[12].resize(69); }, {1, 3},
       "line 13 (reflection record cut short at column 69); " + rest},
      {"a count record cut short", [](auto& l) { l[13].resize(17); }, {1, 3},
       "lines 13-14 (count record cut short at column 17)"},
      {"text past the reflection record", [](auto& l) { l[12] += "  7"; }, {1, 3},
       "line 13 (text past column 98 of the reflection record); " + rest},
      {"text past the count record", [](auto& l) { l[13] += "     999"; }, {1, 3},
       "lines 13-14 (text past column 25 of a count record)"},
      {"a reflection record missing", [](auto& l) { l.erase(l.begin() + 12); }, {1, 3},
       "line 13 (count record without its reflection record)"},
      {"a count record missing", [](auto& l) { l.erase(l.begin() + 13); }, {1, 3},
       "line 13 (scan cut short by the next reflection record: 0 of 3 counts)"},
      {"501 steps", [](auto& l) { l[12].replace(69, 4, " 501"); }, {1, 3},
       "line 13 (501 steps: a scan holds 0 to 500); " + rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = good;
    c.damage(lines);
    write_lines(path_, lines);
    platform::clear_boxes();
    choose(INPUT_FORMAT::STANDARD);
    EXPECT_EQ(read(), "");
    EXPECT_EQ(last_box(), c.not_read.empty()
                              ? "KALVORO: Data File read in successfully"
                              : "Kalvoro: Error Reading at least 1 reflection in data file \nNot read: " + c.not_read);
    EXPECT_EQ(LAST_DATAFILE_LINES().unmarked, 0);
    std::vector<int> read_in;
    for (const CurrentReflection& r : work_file()) {
      read_in.push_back(r.ISEQ);
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.COUNTS(i), static_cast<float>(testing::fixture_count(r.ISEQ, i)));
    }
    EXPECT_EQ(read_in, c.read);
    int counted = 0;
    for (int32 n : type_counts()) counted += n;
    EXPECT_EQ(counted, static_cast<int>(c.read.size()));
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\n";
    EXPECT_EQ(slurp(path_), bytes);  // the data file as it was
  }
}

TEST_F(ReadDatafile, AStandardFileThatIsGoneIsRefused) {
  write_lines(path_, data_set({refl(1, 'N')}));
  choose(INPUT_FORMAT::STANDARD);
  std::remove(path_.c_str());
  int32 status = 0;
  READ_DATAFILE(status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::box_texts(), std::vector<std::string>{"Kalvoro: The data file could not be opened again to be read"});
}

}  // namespace
}  // namespace kalvoro
