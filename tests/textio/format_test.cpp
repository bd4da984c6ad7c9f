// Formatted output: every expected string below was printed by gfortran 12
// with the same edit descriptor (write(*,'(F5.2)') 0.125 and so on), except
// the negative zero, which prints as zero here as the original Windows
// compiler did by default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "support/files.h"
#include "textio/format.h"

namespace kt = kalvoro::textio;

struct FCase {
  float value;
  int w, d;
  const char* expected;
};

TEST(FormatF, MatchesFortranEditDescriptor) {
  const FCase cases[] = {
      {0.125f, 5, 2, " 0.12"},        // exact tie: to even, like gfortran
      {0.375f, 5, 2, " 0.38"},
      {-0.001f, 5, 2, "-0.00"},       // a small negative keeps its sign
      {-0.0f, 5, 1, "  0.0"},         // negative zero prints as zero
      {-0.0005f, 7, 5, "-.00050"},    // leading zero dropped to fit
      {-0.0005f, 8, 5, "-0.00050"},
      {999999.0f, 7, 0, "999999."},   // F7.0 keeps its point
      {0.4f, 5, 0, "   0."},
      {-0.32125f, 2, 0, "**"},        // Fw.0 keeps the zero before its point
      {0.34675f, 1, 0, "*"},
      {0.4f, 2, 0, "0."},
      {0.5f, 4, 2, "0.50"},
      {0.5f, 3, 2, ".50"},
      {-0.5f, 3, 2, "***"},           // even without the zero it is too wide
      {1234.5f, 6, 2, "******"},
      {2.5e-4f, 8, 3, "   0.000"},
      {0.00005f, 8, 4, "  0.0000"},   // 0.00005f is just below 5e-5
      {16777217.0f, 10, 3, "**********"},
      {0.25f, 6, 1, "   0.2"},
      {0.35f, 6, 1, "   0.3"},        // 0.35f is 0.3499999...
      {-0.05f, 4, 1, "-0.1"},         // -0.05f is -0.0500000007...
      {0.0f, 2, 1, ".0"},
      {-12.345f, 8, 3, " -12.345"},
      {123.456f, 12, 4, "    123.4560"},
  };
  for (const FCase& c : cases)
    EXPECT_EQ(kt::format_F(c.value, c.w, c.d), c.expected) << "F" << c.w << "." << c.d << " of " << c.value;
}

// 2000 reals in fields of every width, against what gfortran wrote for them
// (tests/textio/oracle/f_edit_oracle.f90): rounding of the exact binary
// value, asterisks, the dropped leading zero, Fw.0.
TEST(FormatF, MatchesGfortranOnTwoThousandFields) {
  const std::string path = std::string(KALVORO_SOURCE_DIR) + "/tests/textio/golden/f_edit.txt";
  std::istringstream golden(kalvoro::testing::slurp(path));
  std::string line;
  int n = 0, wrong = 0;
  while (std::getline(golden, line)) {
    // "C2857AE1 10 3 [   -66.740]"
    const std::size_t open = line.find('['), close = line.rfind(']');
    ASSERT_TRUE(line.size() > 14 && open == 14 && close != std::string::npos) << line;
    const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    const int w = std::stoi(line.substr(9, 2)), d = std::stoi(line.substr(12, 1));
    const std::string field = line.substr(open + 1, close - open - 1);
    ++n;
    if (kt::format_F(v, w, d) != field && ++wrong <= 10)
      ADD_FAILURE() << "F" << w << "." << d << " of " << v << " (" << line.substr(0, 8) << "): \""
                    << kt::format_F(v, w, d) << "\", gfortran \"" << field << "\"";
  }
  EXPECT_EQ(n, 2000) << path;
  EXPECT_EQ(wrong, 0);
}

TEST(FormatF, NonFiniteValues) {
  EXPECT_EQ(kt::format_F(1.0 / 0.0, 8, 2), "Infinity");
  EXPECT_EQ(kt::format_F(-1.0 / 0.0, 6, 2), "  -Inf");
  EXPECT_EQ(kt::format_F(0.0 / 0.0, 6, 2), "   NaN");
  EXPECT_EQ(kt::format_F(0.0 / 0.0, 2, 0), "**");
}

TEST(FormatI, RightAlignedOrAsterisks) {
  EXPECT_EQ(kt::format_I(-999, 4), "-999");
  EXPECT_EQ(kt::format_I(12345, 4), "****");
  EXPECT_EQ(kt::format_I(-1000, 4), "****");
  EXPECT_EQ(kt::format_I(0, 3), "  0");
  EXPECT_EQ(kt::format_I(99999999, 8), "99999999");
}

TEST(FormatE, MatchesFortranEditDescriptor) {
  EXPECT_EQ(kt::format_E(1234.5678f, 12, 4), "  0.1235E+04");
  EXPECT_EQ(kt::format_E(-1234.5678f, 10, 4), "-.1235E+04");
  EXPECT_EQ(kt::format_E(0.0, 12, 4), "  0.0000E+00");
  EXPECT_EQ(kt::format_E(1.0e-5, 11, 3), "  0.100E-04");
  EXPECT_EQ(kt::format_E(1.0e120, 11, 3), "  0.100+121");
}

TEST(FormatA, TruncatesOrPads) {
  EXPECT_EQ(kt::format_A("BACKGROUND", 4), "BACK");
  EXPECT_EQ(kt::format_A("ETA", 6), "ETA   ");
  EXPECT_EQ(kt::format_A("as it stands", 0), "as it stands");
}

// A name cut to its field keeps whole UTF-8 characters: "ü" is C3 BC, "€"
// E2 82 AC; a character the cut would split is left out and its bytes are
// blanks, so the field keeps its width in bytes.
TEST(FormatA, CutsBetweenWholeUtf8Characters) {
  const struct {
    const char* text;
    int n;
    const char* field;
  } cases[] = {
      {"Z\xC3\xBCrich.rfl", 2, "Z "},
      {"Z\xC3\xBCrich.rfl", 3, "Z\xC3\xBC"},
      {"ab\xE2\x82\xAC.int", 3, "ab "},
      {"ab\xE2\x82\xAC.int", 4, "ab  "},
      {"ab\xE2\x82\xAC.int", 5, "ab\xE2\x82\xAC"},
      {"ab\xE2\x82\xAC", 8, "ab\xE2\x82\xAC   "},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::format_A(c.text, c.n), c.field) << c.text << " A" << c.n;
}

// Report fields: F and I as they are while the value stands in its columns
// with a blank after a word or number; else fewer decimals, else the columns
// it needs. The expected texts are counted by hand from the values.
TEST(ReportFields, NeverAsterisksAndNeverRunTogether) {
  const struct {
    const char* before;
    double value;
    int w, d;
    const char* field;
  } F[] = {
      {"CELL  ", 90.0322, 10, 4, "   90.0322"},          // as F10.4
      {"   90.0322", 17952.8555f, 10, 4, " 17952.855"},  // F10.4 would fill its field and run into 90.0322
      {"   90.0322", 1234.5678, 10, 4, " 1234.5678"},    // one column to spare: as F10.4
      {"x ", 17952.8555f, 10, 4, "17952.8555"},          // after a blank it may fill the field
      {"   -0.0800", -10.0, 10, 6, " -10.00000"},
      {"FIXED AT ", 12.5, 4, 2, "12.5"},
      {"EXP(-", -0.05, 4, 2, "-.05"},  // a sign before it is no word: F4.2 as Fortran writes it
      {"   1", 1234567.0, 10, 4, " 1234567.0"},
      {"   1", 1.0e12, 10, 4, " 1000000000000."},  // no decimals left: the columns it needs
      {"", -123456.0, 4, 2, " -123456."},          // never in column 1, the log's carriage control
      {"", -12.5, 6, 1, " -12.5"},
      {"x", 1.0 / 0.0, 4, 2, " Infinity"},
      {"x", 0.0 / 0.0, 10, 2, "       NaN"},
  };
  for (const auto& c : F)
    EXPECT_EQ(kt::format_RF(c.before, c.value, c.w, c.d), c.field)
        << "after \"" << c.before << "\": " << c.value << " F" << c.w << "." << c.d;
  const struct {
    const char* before;
    long long value;
    int w;
    const char* field;
  } I[] = {
      {"PASSED                         ", 12345, 5, "12345"},
      {"NO CONVERGENCE IN LEAST-SQUARES", 12345, 5, " 12345"},  // the label fills its 31 columns
      {"NO CONVERGENCE IN LEAST-SQUARES", 1234, 5, " 1234"},
      {"  STANDARDS:   ", 123456, 5, "123456"},
      {"1", -1000, 4, " -1000"},
      {"", 0, 3, "  0"},
      {"", -100, 4, " -100"},
  };
  for (const auto& c : I)
    EXPECT_EQ(kt::format_RI(c.before, c.value, c.w), c.field) << "after \"" << c.before << "\": " << c.value;
  // In a layout the items see what stands before them on the line.
  EXPECT_EQ(kt::fmt("CELL  ", kt::RF{90.0322, 10, 4}, kt::RF{17952.8555f, 10, 4}),
            "CELL     90.0322 17952.855");
  EXPECT_EQ(kt::fmt(kt::A{"TOTAL", 5}, kt::RI{7, 1}, kt::RI{12, 2}), "TOTAL 7 12");
}

TEST(Layout, ItemsFillRecordsAndSlashesSplitThem) {
  using kt::A;
  using kt::F;
  using kt::I;
  using kt::SLASH;
  using kt::X;
  // (3I4, 1X, F7.2, "   1")
  EXPECT_EQ(kt::fmt(I{1, 4}, I{-2, 4}, I{13, 4}, X{1}, F{123.456f, 7, 2}, "   1"),
            "   1  -2  13  123.46   1");
  // (/, " TITLE: ", A10, /) gives an empty record on either side.
  const auto r = kt::records(SLASH, " TITLE: ", A{"SUCROSE", 10}, SLASH);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "");
  EXPECT_EQ(r[1], " TITLE: SUCROSE   ");
  EXPECT_EQ(r[2], "");
  // "//" makes an empty record between two.
  EXPECT_EQ(kt::records("A", SLASH, SLASH, "B").size(), 3u);
}
