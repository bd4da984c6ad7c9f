// The CIF: value(esd) formatting as a table of cases, its three helpers, the
// file name, the whole file, and the file read back by a real CIF parser.
#include "output/cif.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

using testing::own_path;
using testing::slurp;

std::string pad20(const std::string& s) { return s.size() >= 20 ? s : s + std::string(20 - s.size(), ' '); }

TEST(FormatEsd, ValueEsdTableOfCases) {
  struct Case {
    const char* name;
    float value, esd;
    const char* text;  // without the blanks that fill it to 20
    float kept;        // the value afterwards
  } cases[] = {
      {"two esd digits when the leading digit is 1: ceiling of 12.3", 12.34567f, 0.00123f, "12.3457(13)",
       12.3457f},
      {"one esd digit", 5.4321f, 0.0023f, "5.432(3)", 5.432f},
      {"9.5 rounds up to two digits", 10.12345f, 0.0095f, "10.123(10)", 10.123f},
      {"esd 0.019", 7.777f, 0.019f, "7.777(19)", 7.777f},
      {"esd 0.5: one decimal", 104.47f, 0.5f, "104.5(5)", 104.5f},
      {"esd 0.017 is 17.000002 in 32 bits: 18", 3.14159f, 0.017f, "3.142(18)", 3.142f},
      {"esd exactly 0.1 is shown as 10 in the second decimal", 12.3456f, 0.1f, "12.35(10)", 12.35f},
      {"negative value keeps its sign in the width", -0.12345f, 0.0012f, "-0.1235(12)", -0.1235f},
      {"halves of the last decimal go away from zero", 2.5f, 0.3f, "2.5(3)", 2.5f},
      {"fixed by symmetry: four decimals, no esd", 90.0f, 0.0f, " 90.0000    ", 90.0f},
      {"an esd of 1e-7 counts as none", 101.23456f, 1.0e-7f, "101.2346    ", 101.2346f},
      {"no esd and a value of 1000 or more: widened, not asterisks", 1234.5f, 0.0f, "1234.5000    ", 1234.5f},
      {"esd of 1 or more: whole units and the esd rounded up", 1234.56f, 2.5f, "1235(3)", 1234.56f},
      {"esd of exactly 1", 1601.4f, 1.0f, "1601(1)", 1601.4f},
      {"esd above 9", 123456.7f, 14.2f, "123457(15)", 123456.7f},
      {"rounding beyond 32-bit integers: 1e9 x 10 stays whole", 1.0e9f, 0.25f, "1000000000.0(3)", 1.0e9f},
      {"a value that is not a number", std::nanf(""), 0.01f, "?", std::nanf("")},
      {"an esd that is not a number", 5.0f, std::nanf(""), "?", 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float value = c.value;
    std::string text = "junk";
    FORMAT_ESD(value, c.esd, text);
    EXPECT_EQ(text, pad20(c.text));
    if (std::isnan(c.kept)) {
      EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(value, c.kept);
    }
  }
}

TEST(FormatEsd, TwoThousandTextsAsGfortranWritesThem) {
  // tests/output/oracle/format_esd_oracle.f90: the same digits, rounding and
  // layout in REAL*4 with gfortran's own Fw.d, for esds between 1e-7 and 1.
  const std::string path = std::string(KALVORO_SOURCE_DIR) + "/tests/output/golden/format_esd.txt";
  const std::string golden = slurp(path);
  ASSERT_FALSE(golden.empty()) << "missing " << path;
  int cases = 0;
  std::size_t at = 0;
  while (at < golden.size()) {
    const std::size_t end = golden.find('\n', at);
    const std::string line = golden.substr(at, end - at);
    at = end == std::string::npos ? golden.size() : end + 1;
    ASSERT_EQ(line.size(), 27u + 20u + 1u) << line;
    auto bits = [&line](int from) {
      const auto u =
          static_cast<std::uint32_t>(std::stoul(line.substr(static_cast<std::size_t>(from), 8), nullptr, 16));
      float f;
      std::memcpy(&f, &u, sizeof f);
      return f;
    };
    float value = bits(0);
    const float esd = bits(9), rounded = bits(18);
    std::string text;
    FORMAT_ESD(value, esd, text);
    EXPECT_EQ(text, line.substr(27, 20)) << line;
    EXPECT_EQ(value, rounded) << line;
    ++cases;
  }
  EXPECT_EQ(cases, 2000);
}

TEST(FormatEsd, AnEsdOfOneOrMoreIsReportedOnTheConsole) {
  ::testing::internal::CaptureStdout();
  float value = 1234.56f;
  std::string text;
  FORMAT_ESD(value, 2.5f, text);
  textio::flush(UNIT::CONSOLE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n ***SUBROUTINE REPORTED SIG > 1.0\n");
  ::testing::internal::CaptureStdout();
  FORMAT_ESD(value, 0.5f, text);
  textio::flush(UNIT::CONSOLE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(FormatEsd, HelpersTablesOfCases) {
  struct Digits {
    float esd;
    int32 n, m, c;
    float esd_after;
  } digits[] = {
      {0.0023f, 3, 3, 1, 0.003f}, {0.0012f, 4, 12, 2, 0.0012f}, {0.0095f, 3, 10, 2, 0.01f},
      {0.019f, 3, 19, 2, 0.019f}, {0.5f, 1, 5, 1, 0.5f},        {0.017f, 3, 18, 2, 0.018f},
      {2.5f, 0, 0, 1, 2.5f},      {1.0f, 0, 0, 1, 1.0f},
  };
  for (const Digits& d : digits) {
    float esd = d.esd;
    int32 n = -1, m = -1, c = -1;
    ESD_DIGITS(esd, n, m, c);
    EXPECT_EQ(n, d.n) << d.esd;
    EXPECT_EQ(m, d.m) << d.esd;
    EXPECT_EQ(c, d.c) << d.esd;
    EXPECT_FLOAT_EQ(esd, d.esd_after) << d.esd;
  }
  for (float never : {0.0f, -0.5f}) {  // no caller passes these; they end all the same
    float esd = never;
    int32 n = 0, m = 0, c = 0;
    ESD_DIGITS(esd, n, m, c);
    EXPECT_GT(n, 0);
  }

  struct Round {
    float value;
    int32 n;
    float expected;
  } rounds[] = {
      {2.5f, 0, 3.0f},          {-2.5f, 0, -3.0f},   {1.25f, 1, 1.3f},        {-1.25f, 1, -1.3f},
      {12.34567f, 4, 12.3457f}, {3.0e9f, 0, 3.0e9f}, {-1.0e10f, 2, -1.0e10f}, {INFINITY, 2, INFINITY},
  };
  for (const Round& r : rounds) {
    float v = r.value;
    ROUND_DECIMALS(v, r.n);
    EXPECT_EQ(v, r.expected) << r.value << " to " << r.n;
  }

  struct Count {
    float value;
    int32 count;
  } counts[] = {{0.5f, 1}, {-0.5f, 2}, {12.3f, 2}, {-123.4f, 4}, {99999.9f, 5}, {1.0e10f, 11}, {0.0f, 1}};
  for (const Count& k : counts) {
    int32 count = 0;
    COUNT_DIGITS(k.value, count);
    EXPECT_EQ(count, k.count) << k.value;
  }
}

TEST(CifFileName, StemOfTheDataFileAndTheEnding) {
  struct Case {
    const char* data_file;
    std::string cif;
  } cases[] = {
      {"crystal1.dat", "crystal1_kalvoro.cif"},
      {"run.2.dat", "run_kalvoro.cif"},
      {"scan", "scan_kalvoro.cif"},  // no extension: the whole name, never a bare "_kalvoro.cif"
      {"/data/set 4/alanine.rfl", "/data/set 4/alanine_kalvoro.cif"},
      {"C:\\xtal\\si.dat", "C:\\xtal\\si_kalvoro.cif"},
      {"/home/u/run.d/scan", "/home/u/run.d/scan_kalvoro.cif"},  // a dot in a folder is not the extension's
  };
  for (const Case& c : cases) {
    RESET_RECORDS();
    PROGRAM_STATE.DATA_FILE = c.data_file;
    EXPECT_EQ(CIF_FILE_NAME(), c.cif) << c.data_file;
  }
  RESET_RECORDS();
  PROGRAM_STATE.DATA_FILE = std::string(100, 'x') + ".dat";
  EXPECT_EQ(CIF_FILE_NAME(), std::string(68, 'x') + "_kalvoro.cif");  // 80 with the ending kept whole
  // A stem of 30 "€" (three bytes each) is shortened to 22 of them: the
  // 23rd would end in the middle of a character.
  std::string euros;
  for (int i = 0; i < 30; ++i) euros += "\xE2\x82\xAC";
  RESET_RECORDS();
  PROGRAM_STATE.DATA_FILE = euros + ".rfl";
  EXPECT_EQ(CIF_FILE_NAME(), euros.substr(0, 66) + "_kalvoro.cif");
}

// Every CIF reader needs a data block header before the first item: "data_"
// and the CIF file's stem, the characters a block code may not hold replaced.
TEST(CifFileName, TheDataBlockIsNamedAfterTheCifFile) {
  const struct {
    const char* cif;
    const char* block;
  } cases[] = {
      {"alanine_kalvoro.cif", "data_alanine_kalvoro"},
      {"/data/set 4/run.1_kalvoro.cif", "data_run.1_kalvoro"},  // the folder is no part of it
      {"C:\\xtal\\si_kalvoro.cif", "data_si_kalvoro"},
      {"my run#2 'a'\t\xc3\xa9_kalvoro.cif", "data_my_run_2__a_____kalvoro"},
      {"a-b_kalvoro.cif", "data_a-b_kalvoro"},
  };
  for (const auto& c : cases) EXPECT_EQ(CIF_DATA_BLOCK(c.cif), c.block) << c.cif;
  EXPECT_EQ(CIF_DATA_BLOCK(std::string(100, 'x') + ".cif"), "data_" + std::string(75, 'x'));  // CIF 1.1's longest
}

// The banner, the data block header and the standards of every CIF below.
std::string head(const std::string& cif) {
  return "#************************************************************\n"
         "#\n"
         "#  Information concerning data integration \n"
         "#              generated by Kalvoro v3.4\n"
         "#\n"
         "#************************************************************\n"
         "\n" +
         CIF_DATA_BLOCK(cif) +
         "\n"
         "\n"
         "_diffrn_standards_number             3\n"
    "_diffrn_standards_interval_count   100\n"
    "_diffrn_standards_decay_%            ?\n";
}

// A data set with a refined cell, as "Calc UB" and "Preprocess" leave it.
class Cif : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::set_backend(nullptr);
    platform::reset();
    PROGRAM_STATE.DATA_FILE = own_path(".dat");
    cif_ = CIF_FILE_NAME();
    std::remove(cif_.c_str());
    STANDARDS.NSTD = 3;
    STANDARDS.STD_INTERVAL = 100;
    ORIENTATION.UB_FLAG = 1;
    ORIENTATION.ESD_FLAG = 1;
    const float cell[7] = {12.34567f, 8.7654f, 15.2f, 90.0f, 101.234f, 90.0f, 1601.5f};
    const float esd[7] = {0.00123f, 0.0009f, 0.012f, 0.0f, 0.017f, 0.0f, 2.5f};
    for (int k = 1; k <= 7; ++k) {
      ORIENTATION.CELL(k) = cell[k - 1];
      ORIENTATION.CELLESD(k) = esd[k - 1];
    }
    const float ub[3][3] = {{0.0512345f, -0.0123456f, 0.0456789f},
                            {-0.0712345f, 0.0987654f, -0.0011111f},
                            {0.0333333f, 0.0444444f, -0.0654321f}};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) ORIENTATION.UB(i, j) = ub[i - 1][j - 1];
    INSTRUMENT.WAVEL(1) = 0.71073f;
    const float twotheta[3] = {10.5f, -48.25f, 33.0f};
    for (int i = 1; i <= 3; ++i) REFLECTION_LIST.ANGOBS(i, 1) = twotheta[i - 1];
    REFLECTION_LIST.NREF = 3;
    // The cell was refined from those three, as "Calc UB" keeps them.
    ORIENTATION.NREF_CELL = 3;
    ORIENTATION.TWOTHETA_CELL(1) = 10.5f;
    ORIENTATION.TWOTHETA_CELL(2) = 48.25f;
    const int32 types[7] = {10, 0, 5, 100, 2, 40, 0};
    for (int t = 1; t <= 7; ++t) TYPE_COUNTS.TYPE_COUNT(t) = types[t - 1];
  }
  void TearDown() override {
    std::remove(cif_.c_str());
    platform::reset();
  }
  std::string cif_;
};

TEST_F(Cif, WholeFileWithAnOrientationMatrix) {
  WRITE_CIF();
  const std::string expected = head(cif_) +
                               "_computing_cell_refinement           'Kalvoro' \n"
                               "_cell_length_a        12.3457(13)         \n"
                               "_cell_length_b        8.7654(9)           \n"
                               "_cell_length_c        15.200(12)          \n"
                               "_cell_angle_alpha      90.0000            \n"
                               "_cell_angle_beta      101.234(18)         \n"
                               "_cell_angle_gamma      90.0000            \n"
                               "_cell_volume          1602(3)             \n"
                               "_cell_measurement_wavelength   0.710730\n"
                               "_cell_measurement_pressure       ?\n"
                               "_cell_measurement_temperature    ?\n"
                               "_cell_measurement_reflns_used     3\n"
                               "_cell_measurement_theta_min     5.250\n"
                               "_cell_measurement_theta_max    24.125\n"
                               "_computing_data_reduction           'Kalvoro' \n"
                               "_diffrn_measurement_method  \n"
                               "; omega step scans integrated by full profile fitting\n"
                               ";\n"
                               "\n"
                               "\n"
                               "_diffrn_orient_matrix_type  'As defined by Busing & Levy (1967)' \n"
                               "_diffrn_orient_matrix_UB_11      0.0512345\n"
                               "_diffrn_orient_matrix_UB_12     -0.0123456\n"
                               "_diffrn_orient_matrix_UB_13      0.0456789\n"
                               "_diffrn_orient_matrix_UB_21     -0.0712345\n"
                               "_diffrn_orient_matrix_UB_22      0.0987654\n"
                               "_diffrn_orient_matrix_UB_23     -0.0011111\n"
                               "_diffrn_orient_matrix_UB_31      0.0333333\n"
                               "_diffrn_orient_matrix_UB_32      0.0444444\n"
                               "_diffrn_orient_matrix_UB_33     -0.0654321\n"
                               "\n"
                               "\n"
                               "_diffrn_reflns_number             117\n";
  EXPECT_EQ(slurp(cif_), expected);
  ASSERT_FALSE(platform::boxes().empty());
  EXPECT_EQ(platform::boxes().back().title, "KALVORO");
  EXPECT_EQ(platform::boxes().back().text, "Cif created successfully");
  // The cell keeps the decimals shown; the volume, whose esd is above 1, keeps its value.
  EXPECT_EQ(ORIENTATION.CELL(1), 12.3457f);
  EXPECT_EQ(ORIENTATION.CELL(3), 15.2f);
  EXPECT_EQ(ORIENTATION.CELL(7), 1601.5f);
}

TEST_F(Cif, WithoutAnOrientationMatrixAndCountsOfTypeN) {
  ORIENTATION.UB_FLAG = 0;
  for (int t = 1; t <= 5; ++t) TYPE_COUNTS.TYPE_COUNT(t) = 0;
  TYPE_COUNTS.TYPE_COUNT(7) = 1480;
  WRITE_CIF();
  const std::string expected = head(cif_) +
                               "_computing_data_reduction           'Kalvoro' \n"
                               "_diffrn_measurement_method  \n"
                               "; omega step scans integrated by full profile fitting\n"
                               ";\n"
                               "\n"
                               "\n"
                               "_diffrn_reflns_number            1480\n";
  EXPECT_EQ(slurp(cif_), expected);
  EXPECT_EQ(ORIENTATION.CELL(1), 12.34567f);  // untouched without a matrix
}

// The bundled example: 332 N reflections, 22 marked W, 4 marked S and 27
// standard measurements; the CIF counts the 358 that are not standards.
TEST_F(Cif, AMixOfClassifiedAndUnclassifiedReflectionsCountsThemAll) {
  const int32 types[7] = {22, 0, 0, 4, 0, 27, 332};
  for (int t = 1; t <= 7; ++t) TYPE_COUNTS.TYPE_COUNT(t) = types[t - 1];
  WRITE_CIF();
  EXPECT_NE(slurp(cif_).find("_diffrn_reflns_number             358\n"), std::string::npos) << slurp(cif_);
}

// A cell of the data file's own matrix was not refined here: nothing claims
// that this program refined it, nor from which reflections (not those a
// Preprocess listed since).
TEST_F(Cif, StandardsOnlyCountNoReflectionsAndACellNotRefinedHereClaimsNoRefinement) {
  for (int t = 1; t <= 7; ++t) TYPE_COUNTS.TYPE_COUNT(t) = 0;
  TYPE_COUNTS.TYPE_COUNT(6) = 12;
  ORIENTATION.NREF_CELL = 0;
  ORIENTATION.ESD_FLAG = 0;
  WRITE_CIF();
  const std::string text = slurp(cif_);
  EXPECT_NE(text.find("_computing_cell_refinement           ?\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("'Kalvoro'"), text.find("_computing_data_reduction") + 36)
      << "only the reduction is ours";
  EXPECT_NE(text.find("_cell_measurement_reflns_used     ?\n"), std::string::npos) << text;
  EXPECT_NE(text.find("_cell_measurement_theta_min         ?\n"), std::string::npos);
  EXPECT_NE(text.find("_cell_measurement_theta_max         ?\n"), std::string::npos);
  EXPECT_NE(text.find("_cell_length_a         12.3457            \n"), std::string::npos) << text;
  EXPECT_NE(text.find("_diffrn_reflns_number               0\n"), std::string::npos);
}

// No writer fails without a box: a CIF that cannot be opened says so (it was
// once passed over in silence, and the user went on with the old CIF).
TEST_F(Cif, AFileThatCannotBeOpenedSaysSo) {
  PROGRAM_STATE.DATA_FILE = "/nonexistent-kalvoro-folder/x.dat";
  WRITE_CIF();
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, MSG_CIF_NOT_WRITTEN);
  EXPECT_EQ(ORIENTATION.CELL(1), 12.34567f);
}

// Parses the CIF with gemmi; the items as tag -> value. Skips the test when
// no parser can be had.
std::map<std::string, std::string> parsed(const std::string& path, bool& skipped, std::string& failure) {
  std::map<std::string, std::string> items;
  const std::string command =
      "sh '" + std::string(KALVORO_SOURCE_DIR) + "/tests/output/cif_parser.sh' '" + path + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = p ? pclose(p) : -1;
  skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = out;
    return items;
  }
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab + 1);
    // The value as a string; CIF's "?" and "." have none, so their raw token.
    if (tab2 != std::string::npos) {
      const std::string raw = line.substr(tab + 1, tab2 - tab - 1);
      items[line.substr(0, tab)] = (raw == "?" || raw == ".") ? raw : line.substr(tab2 + 1);
    }
    at = end + 1;
  }
  return items;
}

// "12.3457(13)" as value 12.3457, esd 0.0013 and 4 decimals; no parentheses: esd 0.
struct ValueEsd {
  double value = 0, esd = 0;
  int decimals = 0;
};
ValueEsd split(const std::string& s) {
  ValueEsd v;
  const std::size_t open = s.find('(');
  const std::string number = s.substr(0, open);
  v.value = std::strtod(number.c_str(), nullptr);
  const std::size_t point = number.find('.');
  v.decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
  if (open != std::string::npos)
    v.esd = std::strtod(s.c_str() + open + 1, nullptr) * std::pow(10.0, -v.decimals);
  return v;
}

TEST_F(Cif, ARealCifParserReadsEveryValueAsTheRecordsHoldIt) {
  float original[8], esd[8];
  for (int k = 1; k <= 7; ++k) {
    original[k] = ORIENTATION.CELL(k);
    esd[k] = ORIENTATION.CELLESD(k);
  }
  // A long data-file name: the ending survives.
  PROGRAM_STATE.DATA_FILE = own_path(std::string(70, 'n') + ".dat");
  cif_ = CIF_FILE_NAME();
  WRITE_CIF();
  bool skipped = false;
  std::string failure;
  const std::map<std::string, std::string> items = parsed(cif_, skipped, failure);
  if (skipped) GTEST_SKIP() << "no CIF parser: " << failure;
  ASSERT_EQ(failure, "");

  const char* labels[8] = {"",
                           "_cell_length_a",
                           "_cell_length_b",
                           "_cell_length_c",
                           "_cell_angle_alpha",
                           "_cell_angle_beta",
                           "_cell_angle_gamma",
                           "_cell_volume"};
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(labels[k]);
    ASSERT_EQ(items.count(labels[k]), 1u);
    const ValueEsd v = split(items.at(labels[k]));
    const double unit = std::pow(10.0, -v.decimals);
    // The value is the record's, rounded to the decimals shown ...
    EXPECT_LE(std::fabs(v.value - original[k]), 0.5 * unit + 1e-6 * std::fabs(original[k]));
    if (esd[k] < 1.0f) {
      EXPECT_FLOAT_EQ(static_cast<float>(v.value), ORIENTATION.CELL(k));
    }
    // ... and the esd is the record's, rounded up to one digit (two for a leading 1).
    if (esd[k] <= 1e-7f) {
      EXPECT_EQ(v.esd, 0.0);
      EXPECT_EQ(v.decimals, 4);
    } else {
      EXPECT_GE(v.esd, esd[k] * (1 - 1e-6));
      EXPECT_LT(v.esd, esd[k] + unit * (1 + 1e-6));
      EXPECT_LT(v.esd / unit, 20.0);
    }
  }
  EXPECT_EQ(std::strtod(items.at("_cell_measurement_wavelength").c_str(), nullptr), 0.71073);
  EXPECT_EQ(items.at("_cell_measurement_reflns_used"), "3");
  EXPECT_EQ(items.at("_cell_measurement_theta_min"), "5.250");
  EXPECT_EQ(items.at("_cell_measurement_theta_max"), "24.125");
  EXPECT_EQ(items.at("_diffrn_standards_number"), "3");
  EXPECT_EQ(items.at("_diffrn_standards_interval_count"), "100");
  EXPECT_EQ(items.at("_diffrn_standards_decay_%"), "?");
  EXPECT_EQ(items.at("_computing_cell_refinement"), "Kalvoro");
  EXPECT_EQ(items.at("_computing_data_reduction"), "Kalvoro");
  EXPECT_EQ(items.at("_diffrn_measurement_method"), " omega step scans integrated by full profile fitting");
  EXPECT_EQ(items.at("_diffrn_orient_matrix_type"), "As defined by Busing & Levy (1967)");
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      const std::string tag = "_diffrn_orient_matrix_UB_" + std::to_string(i) + std::to_string(j);
      ASSERT_EQ(items.count(tag), 1u) << tag;
      EXPECT_NEAR(std::strtod(items.at(tag).c_str(), nullptr), ORIENTATION.UB(i, j), 5e-8) << tag;
    }
  EXPECT_EQ(items.at("_diffrn_reflns_number"), "117");
  EXPECT_EQ(items.at("data_"), CIF_DATA_BLOCK(cif_).substr(5));  // the block read as written
  EXPECT_EQ(items.size(), 30u + 1u);  // every item the file holds, each once, and the block's name
}

}  // namespace
}  // namespace kalvoro
