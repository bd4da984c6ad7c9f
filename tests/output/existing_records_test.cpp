// What a file opened for appending holds: the layout of its records, its
// line ends, and whether its last line is finished.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "output/existing_records.h"
#include "support/files.h"

namespace kalvoro {
namespace {

// Lines as the program writes them (the Rfine key of seven digits without
// its point, as it is written from ISEQ 100000 on).
const std::string RFINE = "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.81634    21.  NF1     0";
// Same columns as RFINE up to the field after 43.59206390, but with the last fields in the
// seven-digit form; the first case expects both forms in one file to count as RFINE, so the check
// must accept either.
const std::string RFINE_7 = "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.816341000005  NF1     0";
// Differs from RFINE only in its last field, 3 instead of 0. Followed by FACTORS, PARAMETERS and
// SIGMAS, in that order, it opens each four-line extended group.
const std::string RFINE_X = "  1  2  3  20.000  -0.012-170.000 -30.000 43.59206390 1.81634    21.  NF1     3";
const std::string FACTORS = "FACTORS       0.9000    1.1000    1.0000    0.0200";
const std::string PARAMETERS = "PARAMETERS   10.0000    0.2000  100.0000    0.0100    0.5000    0.5000";
const std::string SIGMAS = "SIGMAS        1.0000    0.0100    5.0000    0.0010    0.0500    0.0500    6.2500";
// 32 columns: three indices of width 4, then intensity, sigma and a batch of widths 8, 8 and 4.
// HKLF80 adds six cosines of width 8 (32 + 48 = 80 columns), and HKLF28 drops the batch.
const std::string HKLF32 = "   1   2   3 43.5921 1.81634   1";
const std::string HKLF80 = HKLF32 + "-0.10320-0.24262-0.84562 0.93237-0.13767 0.17776";
const std::string HKLF28 = "   1   2   3   43.59    1.82";

// Each case is one whole file and what the reader must report. line_end is "\n" unless the records
// end in CR LF, and an empty file also gives "\n". owes_line_end is true when the last line has no
// ending, so one must be written before a new record.
struct Case {
  const char* name;
  std::string text;
  RECORD_LAYOUT layout;
  const char* line_end;
  bool owes_line_end;
};

TEST(ExistingRecords, LayoutAndLineEndsOfTheRecordsThere) {
  // X4 is one complete extended group. Two copies make an extended file, while cutting the second
  // copy after FACTORS, or mixing it with a plain Rfine line, makes the whole file OTHER.
  const std::string X4 = RFINE_X + "\n" + FACTORS + "\n" + PARAMETERS + "\n" + SIGMAS + "\n";
  const Case cases[] = {
      {"empty", "", RECORD_LAYOUT::EMPTY, "\n", false},
      {"blank lines only", "\n  \n", RECORD_LAYOUT::EMPTY, "\n", false},
      {"Rfine", RFINE + "\n" + RFINE_7 + "\n", RECORD_LAYOUT::RFINE, "\n", false},
      {"Rfine, last line unfinished", RFINE + "\n" + RFINE, RECORD_LAYOUT::RFINE, "\n", true},
      {"Rfine with CR LF", RFINE + "\r\n" + RFINE + "\r\n", RECORD_LAYOUT::RFINE, "\r\n", false},
      {"Rfine with CR LF, last unfinished", RFINE + "\r\n" + RFINE, RECORD_LAYOUT::RFINE, "\r\n", true},
      {"Rfine extended", X4 + X4, RECORD_LAYOUT::RFINE_EXTENDED, "\n", false},
      {"Rfine extended cut after FACTORS", X4 + RFINE_X + "\n" + FACTORS + "\n", RECORD_LAYOUT::OTHER, "\n", false},
      {"Rfine extended among Rfine", RFINE + "\n" + X4, RECORD_LAYOUT::OTHER, "\n", false},
      {"HKLF 4 with and without cosines, and without batch", HKLF32 + "\n" + HKLF80 + "\n" + HKLF28 + "\n",
       RECORD_LAYOUT::HKLF4, "\n", false},
      {"HKLF 4 then Rfine", HKLF32 + "\n" + RFINE + "\n", RECORD_LAYOUT::OTHER, "\n", false},
      {"a Rfine record cut short", RFINE.substr(0, 60) + "\n", RECORD_LAYOUT::OTHER, "\n", false},
      {"a record with a letter in its intensity", HKLF32.substr(0, 15) + "x" + HKLF32.substr(16) + "\n",
       RECORD_LAYOUT::OTHER, "\n", false},
      {"text", "OLD\n", RECORD_LAYOUT::OTHER, "\n", false},
  };
  const std::string path = testing::own_path(".int");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Binary mode writes "\r\n" byte for byte. The temporary stream is closed at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(path, std::ios::binary) << c.text;
    const ExistingRecords e = READ_EXISTING_RECORDS(path);
    EXPECT_TRUE(e.readable);
    EXPECT_EQ(e.layout, c.layout);
    EXPECT_EQ(e.line_end, c.line_end);
    EXPECT_EQ(e.owes_line_end, c.owes_line_end);
  }
  // Once the file is removed the path does not exist. The reader reports that through readable,
  // not through a layout.
  std::remove(path.c_str());
  EXPECT_FALSE(READ_EXISTING_RECORDS(path).readable);
}

struct TailCase {
  const char* name;
  std::string text;
  RECORD_LAYOUT layout;
  // Byte offset where the tail begins; the tail then runs to the end of the file.
  std::int64_t tail_start;  // -1: none
  bool records_after_end;
};

// The tail new records go before: the HKLF 4 end record 0 0 0 that ends the
// file, with the blank lines after it, or else the blank lines at its end.
TEST(ExistingRecords, TheEndRecordAndTheBlankLinesAtTheEndAreTheTail) {
  const std::string END32 = "   0   0   0    0.00    0.00   0";
  const std::string H = HKLF32 + "\n" + HKLF80 + "\n";
  // at(prefix) is the offset just past that prefix. For example H is 32 + 1 + 80 + 1 = 114 bytes,
  // so an end record right after H gives tail_start 114.
  const auto at = [](const std::string& text) { return static_cast<std::int64_t>(text.size()); };
  const TailCase cases[] = {
      {"HKLF 4 without tail", H, RECORD_LAYOUT::HKLF4, -1, false},
      {"end record", H + END32 + "\n", RECORD_LAYOUT::HKLF4, at(H), false},
      {"end record, blank lines after it", H + END32 + "\n\n   \n", RECORD_LAYOUT::HKLF4, at(H), false},
      {"end record without its line end", H + END32, RECORD_LAYOUT::HKLF4, at(H), false},
      {"end record of indices only, CR LF", HKLF32 + "\r\n   0   0   0\r\n\r\n", RECORD_LAYOUT::HKLF4,
       at(HKLF32 + "\r\n"), false},
      {"end record of 28 columns", H + "   0   0   0    0.00    0.00\n", RECORD_LAYOUT::HKLF4, at(H), false},
      {"end record alone", END32 + "\n", RECORD_LAYOUT::HKLF4, 0, false},
      {"blank lines at the end", H + "\n \n", RECORD_LAYOUT::HKLF4, at(H), false},
      {"a last blank line without line end", H + "  ", RECORD_LAYOUT::HKLF4, at(H), false},
      {"blank lines only", "\n  \n", RECORD_LAYOUT::EMPTY, 0, false},
      {"Rfine, blank line at the end", RFINE + "\n\n", RECORD_LAYOUT::RFINE, at(RFINE + "\n"), false},
      {"records after the end record", HKLF32 + "\n" + END32 + "\n" + HKLF32 + "\n", RECORD_LAYOUT::HKLF4, -1,
       true},
      {"end record after Rfine records", RFINE + "\n" + END32 + "\n", RECORD_LAYOUT::OTHER, -1, false},
      {"indices 0 0 1 are no end record", H + "   0   0   1    0.00    0.00   0\n", RECORD_LAYOUT::HKLF4, -1, false},
  };
  const std::string path = testing::own_path(".hkl");
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary) << c.text;
    const ExistingRecords e = READ_EXISTING_RECORDS(path);
    EXPECT_TRUE(e.readable);
    EXPECT_EQ(e.layout, c.layout);
    EXPECT_EQ(e.records_after_end, c.records_after_end);
    // Tail fields are checked only for layouts that take records.
    if (c.layout == RECORD_LAYOUT::OTHER) continue;
    EXPECT_EQ(e.tail_start, c.tail_start);
    EXPECT_FALSE(e.tail_too_long);
    // The tail is exactly the file's bytes from tail_start on, including the end record, blank
    // lines and a missing final line end. It is empty when tail_start is -1.
    EXPECT_EQ(e.tail, c.tail_start < 0 ? std::string() : c.text.substr(static_cast<std::size_t>(c.tail_start)));
  }
  // Blank lines beyond what is carried along: not read, and said.
  std::ofstream(path, std::ios::binary) << H + END32 + "\n" + std::string(MAX_TAIL_BYTES, '\n');
  // The tail here is the 33-byte end record line plus MAX_TAIL_BYTES newlines, so it is 33 bytes
  // over the limit. tail_too_long is set and tail is left empty rather than cut short.
  const ExistingRecords e = READ_EXISTING_RECORDS(path);
  EXPECT_EQ(e.layout, RECORD_LAYOUT::HKLF4);
  EXPECT_TRUE(e.tail_too_long);
  EXPECT_TRUE(e.tail.empty());
  std::remove(path.c_str());
}

// A line longer than any record decides the file at once: records before it
// do not help, and a record split across the reader's chunks is whole.
TEST(ExistingRecords, ALineLongerThanAnyRecordIsOther) {
  const std::string path = testing::own_path(".hkl");
  std::string many;
  while (many.size() < 200000) many += HKLF32 + "\n";  // records across the reader's 64 KiB chunks
  std::ofstream(path, std::ios::binary) << many;
  // Each record line is 33 bytes, and 65536 is no multiple of 33 (33 × 1986 = 65538). So a record
  // is split across the first chunk boundary and must still be read whole.
  EXPECT_EQ(READ_EXISTING_RECORDS(path).layout, RECORD_LAYOUT::HKLF4);
  // An 81-byte line is one more than HKLF80, the widest record. It turns the whole file to OTHER,
  // even though every line before it is a record.
  std::ofstream(path, std::ios::binary) << many + std::string(81, '1') + "\n";
  EXPECT_EQ(READ_EXISTING_RECORDS(path).layout, RECORD_LAYOUT::OTHER);
  // One MiB of 'x' without a line end spans many chunks and never ends a line. It still gives
  // OTHER.
  std::ofstream(path, std::ios::binary) << many + std::string(1 << 20, 'x');
  EXPECT_EQ(READ_EXISTING_RECORDS(path).layout, RECORD_LAYOUT::OTHER);
  // Each line is 82 bytes with its CR LF; the CR does not count toward the 80 columns.
  std::ofstream(path, std::ios::binary) << HKLF80 + "\r\n" + HKLF80 + "\r\n";
  EXPECT_EQ(READ_EXISTING_RECORDS(path).layout, RECORD_LAYOUT::HKLF4) << "80 columns and CR LF are a record";
  std::remove(path.c_str());
}

struct PaddedCase {
  const char* name;
  std::string text;
  RECORD_LAYOUT layout;
  const char* line_end;
  std::int64_t tail_start;  // -1: none
  // The number, counted from 1, of the line holding a tab; 0 when there is none.
  std::int64_t tab_line;    // 0: none
};

// Records as Fortran pads them (blanks to the record length, however long),
// after a UTF-8 byte-order mark, with CR LF: the blanks and the mark are no
// part of a record. A tab is: the line holding one is named.
TEST(ExistingRecords, BlanksAfterARecordAndAByteOrderMarkAreNoPartOfItATabIs) {
  // The UTF-8 byte-order mark is skipped only at the first byte of the file. Later in the file it
  // makes the layout OTHER.
  const std::string BOM = "\xEF\xBB\xBF";
  const std::string END32 = "   0   0   0    0.00    0.00   0";
  // to must be at least line.size(); otherwise the size_t difference wraps around.
  const auto pad = [](const std::string& line, std::size_t to) { return line + std::string(to - line.size(), ' '); };
  const auto at = [](const std::string& text) { return static_cast<std::int64_t>(text.size()); };
  // 81 + 133 = 214 bytes. The 28-column record is padded to 132 columns, well past the 80 an
  // unpadded line may reach, and still counts as a record.
  const std::string H = pad(HKLF32, 80) + "\n" + pad(HKLF28, 132) + "\n";
  // Padding may hold only blanks. A letter, a CR before the line end, or a tab makes the file
  // OTHER, and only the tab also sets tab_line.
  const PaddedCase cases[] = {
      {"one trailing blank", HKLF32 + " \n" + HKLF80 + " \n", RECORD_LAYOUT::HKLF4, "\n", -1, 0},
      {"padded to 80 and to 132 columns", H, RECORD_LAYOUT::HKLF4, "\n", -1, 0},
      {"padded, CR LF", pad(HKLF32, 200) + "\r\n" + pad(HKLF80, 81) + "\r\n", RECORD_LAYOUT::HKLF4, "\r\n", -1, 0},
      {"padded, the end record padded too", H + pad(END32, 80) + "\n", RECORD_LAYOUT::HKLF4, "\n", at(H), 0},
      {"padded Rfine records", pad(RFINE, 80) + "\n" + pad(RFINE, 100) + "\n", RECORD_LAYOUT::RFINE, "\n", -1, 0},
      {"a byte-order mark", BOM + HKLF32 + "\n", RECORD_LAYOUT::HKLF4, "\n", -1, 0},
      {"a byte-order mark, CR LF, an end record", BOM + HKLF32 + "\r\n" + END32 + "\r\n", RECORD_LAYOUT::HKLF4,
       "\r\n", at(BOM + HKLF32 + "\r\n"), 0},
      {"a byte-order mark alone", BOM, RECORD_LAYOUT::EMPTY, "\n", -1, 0},
      {"a byte-order mark not at the start", HKLF32 + "\n" + BOM + HKLF32 + "\n", RECORD_LAYOUT::OTHER, "\n", -1, 0},
      {"tabs between the fields", HKLF32 + "\n" + "1\t2\t3\t43.59\t1.82\t1\n", RECORD_LAYOUT::OTHER, "\n", -1, 2},
      {"a tab before the record", "\t" + HKLF32 + "\n", RECORD_LAYOUT::OTHER, "\n", -1, 1},
      {"a tab in the padding beyond 80 columns", pad(HKLF32, 90) + "\t\n", RECORD_LAYOUT::OTHER, "\n", -1, 1},
      {"a letter in the padding beyond 80 columns", pad(HKLF32, 90) + "x\n", RECORD_LAYOUT::OTHER, "\n", -1, 0},
      {"a CR inside the padding", pad(HKLF32, 90) + "\r \n", RECORD_LAYOUT::OTHER, "\n", -1, 0},
  };
  const std::string path = testing::own_path(".hkl");
  for (const PaddedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary) << c.text;
    const ExistingRecords e = READ_EXISTING_RECORDS(path);
    EXPECT_TRUE(e.readable);
    EXPECT_EQ(e.layout, c.layout);
    EXPECT_EQ(e.tab_line, c.tab_line);
    // No case here ends without its line end, so owes_line_end is false throughout.
    EXPECT_FALSE(e.owes_line_end);
    if (c.layout == RECORD_LAYOUT::OTHER) continue;
    EXPECT_EQ(e.line_end, c.line_end);
    EXPECT_EQ(e.tail_start, c.tail_start);
    EXPECT_EQ(e.tail, c.tail_start < 0 ? std::string() : c.text.substr(static_cast<std::size_t>(c.tail_start)));
  }
  // Padding across the reader's 64 KiB chunks, and a last line without its line end.
  std::string many;
  while (many.size() < 200000) many += pad(HKLF32, 1000) + "\n";
  // Lines of 1001 bytes run to over 200000 bytes, so padding crosses chunk boundaries. The last
  // line, padded to 5000 columns, has no line end, hence owes_line_end.
  std::ofstream(path, std::ios::binary) << many + pad(HKLF32, 5000);
  const ExistingRecords e = READ_EXISTING_RECORDS(path);
  EXPECT_EQ(e.layout, RECORD_LAYOUT::HKLF4);
  EXPECT_TRUE(e.owes_line_end);
  std::remove(path.c_str());
}

// An empty file takes any of the three formats and OTHER takes none. Each record layout takes only
// its own format: RFINE takes RFINE, RFINE_EXTENDED takes RFINE_EXTENDED, and HKLF4 takes
// SHELX_HKL.
TEST(ExistingRecords, EachLayoutTakesItsOwnFormatAndAnEmptyFileAny) {
  using F = int32;
  const F RF = OUTPUT_FORMAT::RFINE, RX = OUTPUT_FORMAT::RFINE_EXTENDED, SH = OUTPUT_FORMAT::SHELX_HKL;
  for (F f : {RF, RX, SH}) {
    EXPECT_TRUE(LAYOUT_TAKES(RECORD_LAYOUT::EMPTY, f));
    EXPECT_FALSE(LAYOUT_TAKES(RECORD_LAYOUT::OTHER, f));
    EXPECT_EQ(LAYOUT_TAKES(RECORD_LAYOUT::RFINE, f), f == RF);
    EXPECT_EQ(LAYOUT_TAKES(RECORD_LAYOUT::RFINE_EXTENDED, f), f == RX);
    EXPECT_EQ(LAYOUT_TAKES(RECORD_LAYOUT::HKLF4, f), f == SH);
  }
}

}  // namespace
}  // namespace kalvoro
