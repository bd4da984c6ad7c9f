// The integrated data file: whole records of the three formats against
// golden text that gfortran wrote (tests/output/oracle), the refusals, the
// write failure, and every Shelx record read back by an HKLF 4 reader of the
// test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "output/integrated_file.h"
#include "output/output_records.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "support/synthetic_scan.h"
#include "textio/channels.h"
#include "textio/text.h"

using namespace kalvoro;
namespace kt = kalvoro::textio;
using kalvoro::testing::own_path;
using kalvoro::testing::slurp;

namespace {

std::string golden(const std::string& name) {
  const std::string path = std::string(KALVORO_SOURCE_DIR) + "/tests/output/golden/" + name;
  const std::string text = slurp(path);
  EXPECT_FALSE(text.empty()) << "missing golden file " << path;
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The reflection of the oracle's base(): accepted, chi 190, fitted omega -0.012.
void base() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  ProfileBlock& PB = PROFILE_BLOCK;
  CR.HKL = Vec<int32, 3>{{1, 2, 3}};
  CR.ISEQ = 2;
  CR.STD_INDEX = 1;
  CR.ANGLES = Vec<float, 4>{{20.0f, 0.01f, 190.0f, -30.0f}};
  PB.P = Vec<float, 6>{{15.5f, 0.085f, 123.0f, -0.012f, 0.45f, 0.5f}};
  PB.ESD = Vec<float, 6>{{0.5f, 0.002f, 5.2f, 0.001f, 0.05f, 0.0f}};
  PB.RWP = 0.0734f;
  PB.CHI2 = 1.234f;
  CR.TIME_FACTOR = 2.5f;
  CR.STEP = 0.02f;
  RESULTS.FIT_I = 120.0f;
  RESULTS.FIT_SIGI = 5.0f;
  RESULTS.SIGSUMI = 6.25f;
  CR.FLAGS = "NF1";
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE;
  INSTRUMENT.MONO_PRESENT = 0;
  INSTRUMENT.MONO_2THETA = 0.0f;
  INSTRUMENT.MONO_DIHEDRAL = 0.0f;
  ORIENTATION.UB_FLAG = 0;
  ORIENTATION.UB.fill(0.0f);
}

class IntegratedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_boxes();
    path_ = own_path(".int");
    ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::NEW_OR_REPLACE));
    PROGRAM_STATE.OUTPUT_OPEN = 1;
  }
  void TearDown() override {
    kt::close(UNIT::OUTPUT);
    std::remove(path_.c_str());
  }
  // What the file holds once the replacements held are written, as every
  // end of a run writes them.
  std::string written() {
    COMMIT_OUTPUT_RECORDS();
    kt::flush(UNIT::OUTPUT);
    return slurp(path_);
  }
  std::string path_;
};

TEST_F(IntegratedFile, RfineRecordsMatchTheFortranLayout) {
  base();
  WRITE_INTEGRATED_REFLECTION();
  EXPECT_EQ(CURRENT_REFLECTION.ANGLES(3), -170.0f) << "chi stays turned in the current reflection";
  // Rejected for its position: intensity 0, esd the factor; phi 540 -> 180.
  base();
  CURRENT_REFLECTION.ISEQ = 3;
  CURRENT_REFLECTION.STD_INDEX = 0;
  RESULTS.FIT_I = 0.0f;
  RESULTS.FIT_SIGI = 1.0f;
  CURRENT_REFLECTION.FLAGS = "NRP1";
  CURRENT_REFLECTION.ANGLES(4) = 540.0f;
  WRITE_INTEGRATED_REFLECTION();
  // |P(4)| >= 999: the scan omega is written.
  base();
  CURRENT_REFLECTION.ISEQ = 4;
  PROFILE_BLOCK.P(4) = -999.0f;
  CURRENT_REFLECTION.ANGLES(3) = -180.0f;
  CURRENT_REFLECTION.ANGLES(4) = -180.0f;
  RESULTS.FIT_I = 4.0e5f;
  WRITE_INTEGRATED_REFLECTION();
  base();
  CURRENT_REFLECTION.ISEQ = 5;
  CURRENT_REFLECTION.HKL = Vec<int32, 3>{{-7, 11, -13}};
  CURRENT_REFLECTION.ANGLES = Vec<float, 4>{{118.25f, -0.35f, -75.5f, 300.0f}};
  PROFILE_BLOCK.P(4) = -0.3f;
  RESULTS.FIT_I = -2.5f;
  RESULTS.FIT_SIGI = 0.25f;
  CURRENT_REFLECTION.FLAGS = "SF2U";
  WRITE_INTEGRATED_REFLECTION();
  EXPECT_EQ(written(), golden("int_rfine.txt"));
  EXPECT_TRUE(platform::boxes().empty());
  for (const std::string& line : lines_of(written())) EXPECT_EQ(line.size(), 79u) << line;
}

TEST_F(IntegratedFile, RfineExtendedAddsFactorsParametersAndSigmas) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE_EXTENDED;
  INSTRUMENT.MONO_PRESENT = 1;
  INSTRUMENT.MONO_2THETA = 12.16f;
  WRITE_INTEGRATED_REFLECTION();
  CURRENT_REFLECTION.ISEQ = 6;
  RESULTS.FIT_I = 0.0f;
  RESULTS.FIT_SIGI = 1.0f;
  CURRENT_REFLECTION.FLAGS = "WRI1";
  INSTRUMENT.MONO_DIHEDRAL = 90.0f;
  WRITE_INTEGRATED_REFLECTION();
  EXPECT_EQ(written(), golden("int_rfine_extended.txt"));
}

TEST_F(IntegratedFile, ShelxRecordsWithoutAnOrientationMatrixHaveNoCosines) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::SHELX_HKL;
  WRITE_INTEGRATED_REFLECTION();
  CURRENT_REFLECTION.ISEQ = 7;
  RESULTS.FIT_I = -12.3f;
  WRITE_INTEGRATED_REFLECTION();
  // An esd too wide for F7 is written as 999999 without a box.
  CURRENT_REFLECTION.ISEQ = 8;
  RESULTS.FIT_I = 12345.6f;
  RESULTS.FIT_SIGI = 3.0e6f;
  WRITE_INTEGRATED_REFLECTION();
  EXPECT_EQ(written(), golden("int_shelx.txt"));
  EXPECT_TRUE(platform::boxes().empty());
}

void triclinic_ub() {
  const float ub[9] = {0.0812f, -0.0551f, 0.0233f, 0.0301f, 0.0905f, -0.0402f, -0.0117f, 0.0198f, 0.0667f};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) ORIENTATION.UB(i, j) = ub[(i - 1) + 3 * (j - 1)];
}

TEST_F(IntegratedFile, ShelxRecordsWithAnOrientationMatrixCarrySixCosines) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::SHELX_HKL;
  ORIENTATION.UB_FLAG = 1;
  triclinic_ub();
  // UBT and RCELL deliberately left stale (zero): the cosines come from UB.
  WRITE_INTEGRATED_REFLECTION();
  CURRENT_REFLECTION.ISEQ = 9;
  CURRENT_REFLECTION.HKL = Vec<int32, 3>{{-3, 5, 2}};
  CURRENT_REFLECTION.ANGLES = Vec<float, 4>{{31.7f, 0.02f, -41.3f, 212.9f}};
  PROFILE_BLOCK.P(4) = 0.05f;
  WRITE_INTEGRATED_REFLECTION();
  EXPECT_EQ(written(), golden("int_shelx_cosines.txt"));
}

TEST_F(IntegratedFile, AZeroReciprocalAxisGivesTheRecordWithoutCosines) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::SHELX_HKL;
  ORIENTATION.UB_FLAG = 1;
  triclinic_ub();
  for (int i = 1; i <= 3; ++i) ORIENTATION.UB(i, 2) = 0.0f;
  WRITE_INTEGRATED_REFLECTION();
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "   1   2   3 43.5921 1.81634   1");
}

struct TooWide {
  int32 format;
  float fit_i, fit_sigi;
};

TEST_F(IntegratedFile, AValueTooWideForItsFieldIsLeftOutForTheCallerToReport) {
  // After the factor 0.3632 of 2theta = 20: Shelx intensities from 1e6 and
  // below -1e5 are too wide, Rfine ones from 1e10, Rfine esds from 1e6.
  const std::vector<TooWide> cases = {
      {OUTPUT_FORMAT::SHELX_HKL, 2.8e6f, 1.0f},       {OUTPUT_FORMAT::SHELX_HKL, -2.8e5f, 1.0f},
      {OUTPUT_FORMAT::RFINE, 5.6e10f, 1.0f},          {OUTPUT_FORMAT::RFINE, 100.0f, 2.8e6f},
      {OUTPUT_FORMAT::RFINE_EXTENDED, 100.0f, 2.8e6f}, {OUTPUT_FORMAT::SHELX_HKL, std::nanf(""), 1.0f},
      {OUTPUT_FORMAT::RFINE, 100.0f, INFINITY},
  };
  for (const TooWide& c : cases) {
    base();
    platform::clear_boxes();
    PROGRAM_STATE.OUTPUT_FORMAT = c.format;
    RESULTS.FIT_I = c.fit_i;
    RESULTS.FIT_SIGI = c.fit_sigi;
    CURRENT_REFLECTION.ISEQ = 4321;
    // The caller reports it, once for all a run leaves out.
    EXPECT_EQ(WRITE_INTEGRATED_REFLECTION(), OUTPUT_WRITE::TOO_WIDE)
        << c.format << " " << c.fit_i << " " << c.fit_sigi;
    EXPECT_TRUE(platform::boxes().empty());
  }
  EXPECT_EQ(written(), "");
  // Rfine still takes an intensity of 5.0E9 after the factor, all ten digits.
  base();
  RESULTS.FIT_I = 5.0e9f / LP_FACTOR(20.0f);
  WRITE_INTEGRATED_REFLECTION();
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(42, 11), "5000000000.");
}

// "Rfine extended": a value too wide for F9.4 takes fewer decimals, never
// asterisks; one that fits with none, or is no number, keeps the reflection
// out (TOO_WIDE, for the caller to report).
TEST_F(IntegratedFile, RfineExtendedValuesTooWideForFourDecimalsTakeFewer) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE_EXTENDED;
  PROFILE_BLOCK.P(5) = 6273.125f;
  PROFILE_BLOCK.ESD(5) = 48151.762f;
  PROFILE_BLOCK.CHI2 = 820273.06f;
  PROFILE_BLOCK.P(1) = -2716.573f;
  PROFILE_BLOCK.P(3) = 12345678.0f;
  EXPECT_EQ(WRITE_INTEGRATED_REFLECTION(), OUTPUT_WRITE::WRITTEN);
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "FACTORS       0.0734 820273.06    2.5000    0.0200");
  EXPECT_EQ(lines[2], "PARAMETERS -2716.573    0.0850 12345678.   -0.0120 6273.1250    0.5000");
  EXPECT_EQ(lines[3], "SIGMAS        0.5000    0.0020    5.2000    0.0010 48151.762    0.0000    6.2500");
  for (const float bad : {123456789.0f, -99999999.0f, std::nanf(""), INFINITY}) {
    base();
    kt::close(UNIT::OUTPUT);
    ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::NEW_OR_REPLACE));
    PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE_EXTENDED;
    PROFILE_BLOCK.P(5) = bad;
    EXPECT_EQ(WRITE_INTEGRATED_REFLECTION(), OUTPUT_WRITE::TOO_WIDE) << bad;
    EXPECT_EQ(written(), "") << bad;
  }
}

// The Rfine key 10 x ISEQ + STD_INDEX in columns 62 to 68: "999999." with
// its point up to six digits, seven digits without it, eight refused.
TEST_F(IntegratedFile, AKeyOfSevenDigitsFillsItsFieldWithoutThePoint) {
  struct Key {
    int32 iseq, std_index;
    const char* field;  // nullptr: refused
  };
  const Key cases[] = {
      {99999, 9, "999999."}, {100000, 0, "1000000"}, {999999, 9, "9999999"},
      {-9999, 0, "-99990."}, {-99999, 0, "-999990"}, {1000000, 0, nullptr}, {-100000, 0, nullptr},
  };
  for (const Key& c : cases) {
    SCOPED_TRACE(c.iseq);
    base();
    kt::close(UNIT::OUTPUT);
    ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::NEW_OR_REPLACE));
    CURRENT_REFLECTION.ISEQ = c.iseq;
    CURRENT_REFLECTION.STD_INDEX = c.std_index;
    const OUTPUT_WRITE w = WRITE_INTEGRATED_REFLECTION();
    const std::vector<std::string> lines = lines_of(written());
    if (c.field == nullptr) {
      EXPECT_EQ(w, OUTPUT_WRITE::TOO_WIDE);
      EXPECT_TRUE(lines.empty());
      continue;
    }
    EXPECT_EQ(w, OUTPUT_WRITE::WRITTEN);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 79u) << lines[0];
    EXPECT_EQ(lines[0].substr(61, 7), c.field) << lines[0];
    EXPECT_EQ(lines[0].substr(68, 2), "  ") << lines[0];
  }
  EXPECT_TRUE(platform::boxes().empty());
}

// One box for what a run left out: the one reflection by its whole sequence
// number, or the count and the first.
TEST_F(IntegratedFile, TheReflectionsNotWrittenAreReportedInOneBox) {
  struct Report {
    int32 count, first;
    const char* text;  // nullptr: no box
  };
  const Report cases[] = {
      {0, 5, nullptr},
      {1, 4321, "Output format exceeded, reflection 4321 not written"},
      {1, 1000000, "Output format exceeded, reflection 1000000 not written"},
      {3, 1000000, "Output format exceeded: 3 reflections not written, the first 1000000"},
  };
  for (const Report& c : cases) {
    platform::clear_boxes();
    REPORT_NOT_WRITTEN(c.count, c.first);
    if (c.text == nullptr) {
      EXPECT_TRUE(platform::boxes().empty());
      continue;
    }
    ASSERT_EQ(platform::boxes().size(), 1u) << c.text;
    const platform::BoxRecord& box = platform::boxes()[0];
    EXPECT_EQ(box.source, platform::BoxRecord::ERROR);
    EXPECT_EQ(box.title, "Kalvoro");
    EXPECT_EQ(std::string(kt::trim_right(box.text)), c.text);
  }
}

TEST_F(IntegratedFile, NothingIsWrittenWhileNoFileIsOpen) {
  base();
  PROGRAM_STATE.OUTPUT_OPEN = 0;
  WRITE_INTEGRATED_REFLECTION();
  EXPECT_EQ(written(), "");
  EXPECT_EQ(CURRENT_REFLECTION.ANGLES(3), 190.0f) << "returns before it touches the angles";
}

TEST_F(IntegratedFile, AFailedWriteEndsTheProgram) {
  base();
  kt::close(UNIT::OUTPUT);
  for (int32 format : {OUTPUT_FORMAT::RFINE, OUTPUT_FORMAT::RFINE_EXTENDED, OUTPUT_FORMAT::SHELX_HKL}) {
    PROGRAM_STATE.OUTPUT_FORMAT = format;
    try {
      WRITE_INTEGRATED_REFLECTION();
      ADD_FAILURE() << "format " << format << " returned after a failed write";
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.status, 1);
      EXPECT_EQ(end.message, "ERROR WRITING INTEGRATED DATA FILE");
    }
  }
}

// ---------------------------------------------------------------------------
// An HKLF 4 reader of the test's own: (3I4, 2F8.0, I4, 6F8.5) by columns,
// with strtod, as SHELXL reads the file.
struct Hklf4 {
  int h = 0, k = 0, l = 0, batch = 0;
  double i = 0, sigma = 0;
  int i_decimals = 0, sigma_decimals = 0;
  bool has_cosines = false;
  double cosine[6] = {};
};

bool parse_int(const std::string& field, int& out) {
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  while (end && *end == ' ') ++end;
  out = static_cast<int>(v);
  return end && *end == '\0';
}

bool parse_real(const std::string& field, double& out, int* decimals = nullptr) {
  char* end = nullptr;
  out = std::strtod(field.c_str(), &end);
  if (!end || *end != '\0' || field.find('.') == std::string::npos) return false;
  if (decimals) *decimals = static_cast<int>(field.size() - field.find('.') - 1);
  return field.find_first_not_of(' ') != std::string::npos;
}

bool read_hklf4(const std::string& line, Hklf4& r) {
  if (line.size() != 32 && line.size() != 80) return false;
  bool ok = parse_int(line.substr(0, 4), r.h) && parse_int(line.substr(4, 4), r.k) &&
            parse_int(line.substr(8, 4), r.l) && parse_real(line.substr(12, 8), r.i, &r.i_decimals) &&
            parse_real(line.substr(20, 8), r.sigma, &r.sigma_decimals) && parse_int(line.substr(28, 4), r.batch);
  r.has_cosines = line.size() == 80;
  for (int c = 0; ok && r.has_cosines && c < 6; ++c) ok = parse_real(line.substr(32 + 8 * c, 8), r.cosine[c]);
  return ok;
}

TEST_F(IntegratedFile, EveryShelxRecordReadsBackAsHklf4) {
  kalvoro_test::SeededRandom rng(20261217);
  struct Expect {
    int h, k, l;
    double i, sigma;
    bool cosines;
  };
  std::vector<Expect> expected;
  int refused = 0;
  for (int n = 0; n < 3000; ++n) {
    base();
    PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::SHELX_HKL;
    triclinic_ub();
    platform::clear_boxes();
    CurrentReflection& CR = CURRENT_REFLECTION;
    CR.HKL = Vec<int32, 3>{{static_cast<int32>(rng.uniform() * 61) - 30, static_cast<int32>(rng.uniform() * 61) - 30,
                            static_cast<int32>(rng.uniform() * 61) - 30}};
    CR.ISEQ = n + 1;  // one measurement each: a measurement written again replaces its record
    CR.ANGLES = Vec<float, 4>{{static_cast<float>(2.0 + rng.uniform() * 140.0),
                               static_cast<float>(rng.uniform() - 0.5),
                               static_cast<float>(rng.uniform() * 720.0 - 360.0),
                               static_cast<float>(rng.uniform() * 720.0 - 360.0)}};
    PROFILE_BLOCK.P(4) = rng.uniform() < 0.1 ? 1234.0f : static_cast<float>(rng.uniform() - 0.5);
    // Magnitudes from 1e-4 to 1e7, a fifth negative, some right at a digit edge.
    const double magnitude = std::pow(10.0, rng.uniform() * 11.0 - 4.0);
    double value = rng.uniform() < 0.2 ? -magnitude / 10.0 : magnitude;
    if (rng.uniform() < 0.1) value = std::pow(10.0, static_cast<int>(rng.uniform() * 6)) - 0.0004;
    RESULTS.FIT_I = static_cast<float>(value);
    RESULTS.FIT_SIGI = static_cast<float>(std::sqrt(std::fabs(value)) + rng.uniform() * 1e3);
    ORIENTATION.UB_FLAG = rng.uniform() < 0.5 ? 1 : 0;
    const float f = LP_FACTOR(CR.ANGLES(1));
    if (WRITE_INTEGRATED_REFLECTION() == OUTPUT_WRITE::TOO_WIDE) {
      ++refused;
      const double si = static_cast<double>(RESULTS.FIT_I * f);
      EXPECT_TRUE(si >= 999999.0 || si <= -99999.0) << "refused " << si;
      continue;
    }
    if (CR.HKL(1) == 0 && CR.HKL(2) == 0 && CR.HKL(3) == 0) continue;  // HKLF 4's end record: never written
    expected.push_back({CR.HKL(1), CR.HKL(2), CR.HKL(3), static_cast<double>(RESULTS.FIT_I * f),
                        static_cast<double>(RESULTS.FIT_SIGI * f), ORIENTATION.UB_FLAG == 1});
  }
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_GT(refused, 0);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    Hklf4 r;
    ASSERT_TRUE(read_hklf4(lines[n], r)) << lines[n];
    const Expect& e = expected[n];
    EXPECT_EQ(r.h, e.h);
    EXPECT_EQ(r.k, e.k);
    EXPECT_EQ(r.l, e.l);
    EXPECT_EQ(r.batch, 1);
    EXPECT_EQ(r.has_cosines, e.cosines) << lines[n];
    // Rounded to the decimals the field shows, never more than half a unit off.
    EXPECT_LE(std::fabs(r.i - e.i), 0.5 * std::pow(10.0, -r.i_decimals) * 1.0001 + 1e-6 * std::fabs(e.i))
        << lines[n];
    if (e.sigma < 999999.0) {
      EXPECT_LE(std::fabs(r.sigma - e.sigma), 0.5 * std::pow(10.0, -r.sigma_decimals) * 1.0001 + 1e-6 * e.sigma)
          << lines[n];
    } else {
      EXPECT_EQ(r.sigma, 999999.0) << lines[n];
    }
    for (int c = 0; r.has_cosines && c < 6; ++c) EXPECT_LE(std::fabs(r.cosine[c]), 1.0) << lines[n];
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Each measurement (ISEQ, standard index) once in the open file: a new result
// replaces its record group where it stands, whatever its length; "Shelx hkl"
// holds accepted fits only and never 0 0 0.

// Writes the base reflection as measurement ISEQ with intensity I (after the
// factor of 2theta 20) and the verdict letter.
OUTPUT_WRITE write_as(int32 ISEQ, float I, char verdict = 'F') {
  CURRENT_REFLECTION.ISEQ = ISEQ;
  CURRENT_REFLECTION.ANGLES(3) = 190.0f;
  RESULTS.FIT_I = I / LP_FACTOR(20.0f);
  CURRENT_REFLECTION.FLAGS(FIT_FLAGS::VERDICT) = verdict;
  return WRITE_INTEGRATED_REFLECTION();
}

struct Replacing {
  const char* name;
  int32 format;
  int records_per_group;
};

TEST_F(IntegratedFile, ANewResultReplacesTheRecordGroupOfItsMeasurementInPlace) {
  const Replacing cases[] = {{"Rfine", OUTPUT_FORMAT::RFINE, 1},
                             {"Rfine extended", OUTPUT_FORMAT::RFINE_EXTENDED, 4},
                             {"Shelx hkl", OUTPUT_FORMAT::SHELX_HKL, 1}};
  for (const Replacing& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::NEW_OR_REPLACE));
    base();
    PROGRAM_STATE.OUTPUT_FORMAT = c.format;
    write_as(2, 10.0f);
    write_as(3, 20.0f);
    write_as(4, 30.0f);
    const std::vector<std::string> before = lines_of(written());
    ASSERT_EQ(before.size(), 3u * c.records_per_group);
    EXPECT_EQ(write_as(3, 21.0f), OUTPUT_WRITE::WRITTEN);
    const std::vector<std::string> after = lines_of(written());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(OUTPUT_RECORDS_HELD(), 3);
    for (std::size_t n = 0; n < after.size(); ++n) {
      const bool replaced = n / c.records_per_group == 1;
      if (!replaced || n % c.records_per_group == 0) {
        EXPECT_EQ(after[n] != before[n], replaced) << n;
      }
    }
    EXPECT_NE(after[c.records_per_group].find(c.format == OUTPUT_FORMAT::SHELX_HKL ? "21.0000" : "21.0000000"),
              std::string::npos)
        << after[c.records_per_group];
    // A record of another length (an orientation matrix adds the Shelx
    // cosines; a value in the Rfine field grows no wider) moves what follows.
    ORIENTATION.UB_FLAG = 1;
    triclinic_ub();
    write_as(2, 11.0f);
    const std::vector<std::string> moved = lines_of(written());
    ASSERT_EQ(moved.size(), before.size());
    for (std::size_t n = c.records_per_group; n < moved.size(); ++n) EXPECT_EQ(moved[n], after[n]) << n;
    if (c.format == OUTPUT_FORMAT::SHELX_HKL) {
      EXPECT_EQ(moved[0].size(), 80u);
    }
  }
}

TEST_F(IntegratedFile, ShelxHoldsAcceptedFitsOnlyAndNeverTheEndRecord) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::SHELX_HKL;
  EXPECT_EQ(write_as(2, 10.0f), OUTPUT_WRITE::WRITTEN);
  EXPECT_EQ(write_as(3, 0.0f, 'R'), OUTPUT_WRITE::LEFT_OUT);  // a rejected fit: no record
  EXPECT_EQ(write_as(4, 30.0f), OUTPUT_WRITE::WRITTEN);
  EXPECT_EQ(lines_of(written()).size(), 2u);
  // Measurement 2 refitted and rejected: its record leaves the file.
  EXPECT_EQ(write_as(2, 0.0f, 'R'), OUTPUT_WRITE::LEFT_OUT);
  std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("30.0000"), std::string::npos);
  EXPECT_EQ(OUTPUT_RECORDS_HELD(), 1);
  // Accepted again: written anew, after the others.
  write_as(2, 12.0f);
  lines = lines_of(written());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("12.0000"), std::string::npos);
  // The indices 0 0 0 end an HKLF 4 file for its readers: never a data record.
  CURRENT_REFLECTION.HKL = Vec<int32, 3>{{0, 0, 0}};
  EXPECT_EQ(write_as(5, 40.0f), OUTPUT_WRITE::LEFT_OUT);
  EXPECT_EQ(lines_of(written()).size(), 2u);
  // "Rfine" keeps every reflection with its flags, rejected ones and 0 0 0 included.
  ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::NEW_OR_REPLACE));
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::RFINE;
  EXPECT_EQ(OUTPUT_RECORDS_HELD(), 0);
  write_as(5, 40.0f);
  write_as(6, 0.0f, 'R');
  EXPECT_EQ(lines_of(written()).size(), 2u);
}

// Records that stood in a file before it was opened for appending are not
// replaced: the file opened anew holds what this opening wrote.
TEST_F(IntegratedFile, AFileOpenedForAppendingKeepsItsOldRecords) {
  base();
  write_as(2, 10.0f);
  ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::APPEND));
  EXPECT_EQ(OUTPUT_RECORDS_HELD(), 0);
  write_as(2, 11.0f);
  write_as(2, 12.0f);
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("10.0000000"), std::string::npos);
  EXPECT_NE(lines[1].find("12.0000000"), std::string::npos);
}

// Replacements are held until a commit, but never more of them than the file
// holds bytes (nor less than 64 KiB): 1,000 Shelx records of 33 bytes
// replaced by records of 81 are written without being asked once 64 KiB are
// held, and the last ones wait for the commit.
TEST_F(IntegratedFile, HeldReplacementsAreWrittenOnceTheyTakeAsManyBytesAsTheFile) {
  base();
  PROGRAM_STATE.OUTPUT_FORMAT = OUTPUT_FORMAT::SHELX_HKL;
  for (int32 n = 1; n <= 1000; ++n) write_as(n, 10.0f);
  ORIENTATION.UB_FLAG = 1;
  triclinic_ub();
  for (int32 n = 1; n <= 1000; ++n) write_as(n, 10.0f);
  kt::flush(UNIT::OUTPUT);
  auto long_records = [](const std::string& text) {
    int n = 0;
    for (const std::string& line : lines_of(text)) n += line.size() == 80u;
    return n;
  };
  const int on_disk = long_records(slurp(path_));
  EXPECT_EQ(on_disk, (1 << 16) / 81 + 1);  // the replacement that reached 64 KiB wrote them all
  EXPECT_EQ(long_records(written()), 1000);
  EXPECT_EQ(lines_of(written()).size(), 1000u);
}
