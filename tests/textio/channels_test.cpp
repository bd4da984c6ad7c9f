// Channels: carriage control on disk, step back, rewind, end of file, and
// line ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"
#include "textio/channels.h"
#include "textio/text.h"

namespace kt = kalvoro::textio;

namespace {

using kalvoro::testing::slurp;

std::string temp_path(const char* name) { return kalvoro::testing::own_path(std::string("_") + name); }

}  // namespace

TEST(CarriageControl, ExactBytesOnDisk) {
  const std::string path = temp_path("cc.log");
  ASSERT_TRUE(kt::open(20, path, kt::OpenMode::NEW_OR_REPLACE, true));
  kt::write_record(20, "      THIS FILE CREATED BY KALVORO");  // blank: first record, no break before
  kt::write_record(20, "0SUMMARY");                           // one empty line first
  kt::write_record(20, "");                                   // empty record: an empty line
  kt::write_record(20, "-1.5");                               // a minus is an ordinary control
  kt::write_record(20, "+OVER");                              // over the current line
  kt::write_record(20, "1PAGE");                              // new page
  ASSERT_TRUE(kt::close(20));
  EXPECT_EQ(slurp(path),
            "     THIS FILE CREATED BY KALVORO\r"
            "\n\r\nSUMMARY\r"  // the empty line ends in CR LF like every other
            "\n\r"
            "\n1.5\r"
            "OVER\r"
            "\n\fPAGE\r"
            "\n");
  // Appending later continues on a new line, and a "0" first record gives
  // exactly one empty line.
  ASSERT_TRUE(kt::open(20, path, kt::OpenMode::APPEND, true));
  kt::write_record(20, "0NEXT RUN");
  ASSERT_TRUE(kt::close(20));
  EXPECT_EQ(slurp(path).substr(slurp(path).size() - 14), "\r\n\r\nNEXT RUN\r\n");
  std::remove(path.c_str());
}

TEST(CarriageControl, FileWithoutRecordsStaysEmpty) {
  const std::string path = temp_path("empty.log");
  ASSERT_TRUE(kt::open(20, path, kt::OpenMode::NEW_OR_REPLACE, true));
  ASSERT_TRUE(kt::close(20));
  EXPECT_EQ(slurp(path), "");
  std::remove(path.c_str());
}

TEST(PlainRecords, WrittenAsComposedOneLineEach) {
  const std::string path = temp_path("plain.txt");
  ASSERT_TRUE(kt::open(2, path, kt::OpenMode::NEW_OR_REPLACE));
  kt::write_record(2, " 1 2 3");
  kt::write_record(2, "");
  kt::write_record(2, "0X");
  ASSERT_TRUE(kt::close(2));
  EXPECT_EQ(slurp(path), " 1 2 3\n\n0X\n");
  std::remove(path.c_str());
}

class ReadPosition : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadPosition, StepBackRewindAndEndOfFile) {
  const std::string eol = GetParam();
  const std::string path = temp_path("records.txt");
  {
    std::ofstream o(path, std::ios::binary);
    o << "DATA" << eol << "R one" << eol << "S 1 2" << eol << "R two";  // no line end on the last
  }
  ASSERT_TRUE(kt::open(25, path, kt::OpenMode::READ_ONLY));
  std::string line;
  ASSERT_EQ(kt::read_record(25, line, 8), kt::ReadResult::OK);
  EXPECT_EQ(line, "DATA    ");  // padded to the width
  ASSERT_EQ(kt::read_record(25, line, 3), kt::ReadResult::OK);
  EXPECT_EQ(line, "R o");       // columns beyond the width unseen
  kt::backspace(25);
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R one");
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R two");
  EXPECT_EQ(kt::read_record(25, line, -1), kt::ReadResult::END_OF_FILE);
  EXPECT_EQ(kt::read_record(25, line, -1), kt::ReadResult::END_OF_FILE);
  // After the end, a step back goes to the start of the last record.
  kt::backspace(25);
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R two");
  // Walk back to the first record and past it: nothing moves before record 1.
  for (int k = 0; k < 6; ++k) kt::backspace(25);
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "DATA");
  const auto at = kt::tell(25);
  kt::rewind(25);
  EXPECT_EQ(kt::tell(25), 0);
  ASSERT_TRUE(kt::seek(25, at));
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R one");
  kt::close(25);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ReadPosition, ::testing::Values("\n", "\r\n"));

TEST(Channels, ReadOnlyRefusesWritesAndClosedUnitsFailCleanly) {
  const std::string path = temp_path("ro.txt");
  { std::ofstream o(path); o << "keep\n"; }
  ASSERT_TRUE(kt::open(1, path, kt::OpenMode::READ_ONLY));
  EXPECT_FALSE(kt::write_record(1, "overwrite"));
  kt::close(1);
  EXPECT_EQ(slurp(path), "keep\n");
  std::string line;
  EXPECT_EQ(kt::read_record(77, line, 10), kt::ReadResult::ERROR);
  EXPECT_FALSE(kt::write_record(77, "x"));
  EXPECT_FALSE(kt::open(3, temp_path("no/such/folder/x.par"), kt::OpenMode::READ_ONLY));
  EXPECT_FALSE(kt::is_open(3));
  // A folder is no file, in any mode (a name typed into the file browser may be one).
  for (kt::OpenMode mode : {kt::OpenMode::READ_ONLY, kt::OpenMode::APPEND, kt::OpenMode::NEW_OR_REPLACE}) {
    EXPECT_FALSE(kt::open(3, ::testing::TempDir(), mode));
    EXPECT_FALSE(kt::is_open(3));
  }
  std::remove(path.c_str());
}

TEST(Channels, BlankPaddedNameOpensTheFileItNames) {
  // The kit's file browser hands back its name padded to 30 characters.
  std::string padded = temp_path("run.log");
  padded.resize(padded.size() + 23, ' ');
  ASSERT_TRUE(kt::open(20, padded, kt::OpenMode::APPEND, true));
  EXPECT_EQ(kt::path_of(20), temp_path("run.log"));
  kt::write_record(20, " LOG");
  ASSERT_TRUE(kt::close(20));
  EXPECT_EQ(slurp(temp_path("run.log")), "LOG\r\n");
  std::remove(temp_path("run.log").c_str());
  EXPECT_FALSE(kt::open(20, std::string(30, ' '), kt::OpenMode::APPEND, true));  // a blank name names nothing
  EXPECT_FALSE(kt::is_open(20));
}

TEST(Channels, ScratchFileReadsBackAndLeavesNoName) {
  ASSERT_TRUE(kt::open(25, "", kt::OpenMode::SCRATCH));
  EXPECT_EQ(kt::path_of(25), "");
  kt::write_record(25, "R      1");
  kt::write_record(25, "S       5");
  kt::rewind(25);
  std::string line;
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R      1");
  // Writing after a read continues at the read position (sequential files).
  kt::seek(25, kt::tell(25));
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "S       5");
  kt::close(25);
}

// A byte-order mark (written by Windows editors before the first line of a
// UTF-8 file) is no part of the first record, however that record is read
// (first, after a rewind, after stepping back onto it); elsewhere it stays.
TEST(Channels, ByteOrderMarkBeforeTheFirstRecordIsPassedOver) {
  const std::string path = temp_path("bom.txt");
  const std::string bom = "\xEF\xBB\xBF";
  { std::ofstream o(path, std::ios::binary); o << bom << "21  TITLE\r\n" << bom << "second\n"; }
  ASSERT_TRUE(kt::open(1, path, kt::OpenMode::READ_ONLY));
  std::string line;
  ASSERT_EQ(kt::read_record(1, line, 6), kt::ReadResult::OK);
  EXPECT_EQ(line, "21  TI");  // its columns as without the mark
  ASSERT_EQ(kt::read_record(1, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, bom + "second");  // a mark inside the file is text
  kt::backspace(1);
  kt::backspace(1);
  ASSERT_EQ(kt::read_record(1, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "21  TITLE");
  kt::rewind(1);
  ASSERT_EQ(kt::read_record(1, line, 2), kt::ReadResult::OK);
  EXPECT_EQ(line, "21");
  kt::close(1);
  { std::ofstream o(path, std::ios::binary); o << bom; }  // a file of the mark alone: one empty record
  ASSERT_TRUE(kt::open(1, path, kt::OpenMode::READ_ONLY));
  ASSERT_EQ(kt::read_record(1, line, 3), kt::ReadResult::OK);
  EXPECT_EQ(line, "   ");
  EXPECT_EQ(kt::read_record(1, line, 3), kt::ReadResult::END_OF_FILE);
  kt::close(1);
  std::remove(path.c_str());
}

// A file handed from one unit to another goes on where it stood; the unit
// it leaves is closed, what the other held is closed first.
TEST(Channels, MoveUnitKeepsTheFileAndItsPosition) {
  ASSERT_TRUE(kt::open(25, "", kt::OpenMode::SCRATCH));
  kt::write_record(25, "R      1");
  kt::write_record(25, "R      2");
  kt::rewind(25);
  std::string line;
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  const std::string path = temp_path("held.txt");
  ASSERT_TRUE(kt::open(24, path, kt::OpenMode::NEW_OR_REPLACE));
  ASSERT_TRUE(kt::move_unit(25, 24));
  EXPECT_FALSE(kt::is_open(25));
  ASSERT_EQ(kt::read_record(24, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R      2");
  EXPECT_FALSE(kt::move_unit(25, 24));  // nothing open on 25 now
  EXPECT_TRUE(kt::is_open(24));
  ASSERT_TRUE(kt::move_unit(24, 25));
  kt::rewind(25);
  ASSERT_EQ(kt::read_record(25, line, -1), kt::ReadResult::OK);
  EXPECT_EQ(line, "R      1");
  kt::close(25);
  std::remove(path.c_str());
}

TEST(Text, Utf8PrefixNeverEndsInsideACharacter) {
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
  const struct {
    std::string text;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"ab" + e, 3, "ab"},           // the cut would split the two-byte "é"
      {"ab" + e, 4, "ab" + e},
      {"a" + euro + "b", 3, "a"},    // after the second of three bytes
      {"a" + euro + "b", 4, "a" + euro},
      {clef + "x", 3, ""},
      {clef + "x", 4, clef},
      {"x\xA9\xA9\xA9\xA9y", 4, "x\xA9\xA9\xA9"},  // stray continuation bytes: no character to keep whole
  };
  for (const auto& c : cases) EXPECT_EQ(kt::utf8_prefix(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(Text, UpperCaseByTheProgramsRule) {
  EXPECT_EQ(kt::to_upper("data pkPar"), "DATA PKPAR");
  // Codes above 96 are all lowered by 32, including those above 'z'.
  EXPECT_EQ(kt::to_upper("{|}"), "[\\]");
  EXPECT_EQ(kt::to_posix_path("C:\\data\\run1\\"), "C:/data/run1/");
}

TEST(DateText, EnglishNamesFixedWidth) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_wday = 1;
  t.tm_hour = 3;
  t.tm_min = 5;
  t.tm_sec = 9;
  kalvoro::SET_DATE_FOR_TESTS(&t);
  EXPECT_EQ(kalvoro::DATE_TEXT(), "Mon Dec  7 03:05:09 2026");
  kalvoro::SET_DATE_FOR_TESTS(nullptr);
  EXPECT_EQ(kalvoro::DATE_TEXT().size(), 24u);
}
