// Every field of the integrated data file's records at the edge of what its
// columns hold and one step past it, for each format: at the edge the value
// stands in its columns as the layout table gives them; past it the
// reflection is not written (for the caller's "not written" box), never a
// field of asterisks. The file the program wrote is then taken for appending
// in its own format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "output/existing_records.h"
#include "output/integrated_file.h"
#include "output/output_records.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/files.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

namespace kt = kalvoro::textio;
using testing::own_path;
using testing::slurp;

// An accepted fit of a reflection at 2theta = 40 (factor 0.6527), every
// value well inside its field; each case moves one value.
void plain_reflection() {
  CurrentReflection& CR = CURRENT_REFLECTION;
  ProfileBlock& PB = PROFILE_BLOCK;
  CR.HKL = Vec<int32, 3>{{4, -5, 6}};
  CR.ISEQ = 77;
  CR.STD_INDEX = 0;
  CR.ANGLES = Vec<float, 4>{{40.0f, 0.02f, 35.0f, -120.0f}};
  CR.TIME_FACTOR = 1.0f;
  CR.STEP = 0.01f;
  CR.FLAGS = "SF1";
  PB.P = Vec<float, 6>{{20.0f, 0.1f, 500.0f, 0.015f, 0.3f, 0.5f}};
  PB.ESD = Vec<float, 6>{{0.4f, 0.003f, 9.0f, 0.001f, 0.04f, 0.0f}};
  PB.RWP = 0.05f;
  PB.CHI2 = 1.1f;
  RESULTS.FIT_I = 500.0f;
  RESULTS.FIT_SIGI = 9.0f;
  RESULTS.SIGSUMI = 10.0f;
}

// The written intensity or esd of a reflection at 2theta = 40 is the value
// given here: the fit's divided by the factor.
float before_factor(float written) { return written / LP_FACTOR(40.0f); }

struct Field {
  const char* what;
  std::function<void()> set;
  int c1, c2;          // 1-based columns of the field in the first record; 0: none to look at
  const char* stands;  // what they hold; nullptr: the reflection is not written
};

void hkl(int h, int k, int l) { CURRENT_REFLECTION.HKL = Vec<int32, 3>{{h, k, l}}; }

const float NaN = std::nanf("");

// "Rfine" (and the main record of "Rfine extended"): 3I3, 4F8.3, 1X, F11,
// 1X, F7, F7.0 key, 2X, 6A1, I3.
std::vector<Field> rfine_fields() {
  return {
      {"h at -99, k at 999", [] { hkl(-99, 999, 0); }, 1, 9, "-99999  0"},
      {"h past -99", [] { hkl(-100, 1, 1); }, 0, 0, nullptr},
      {"k past 999", [] { hkl(1, 1000, 1); }, 0, 0, nullptr},
      {"l past 999", [] { hkl(1, 1, 1000); }, 0, 0, nullptr},
      {"2theta at 9999.999", [] { CURRENT_REFLECTION.ANGLES(1) = 9999.999f; }, 10, 17, "9999.999"},
      {"2theta past it", [] { CURRENT_REFLECTION.ANGLES(1) = 10000.0f; }, 0, 0, nullptr},
      {"2theta no number", [] { CURRENT_REFLECTION.ANGLES(1) = NaN; }, 0, 0, nullptr},
      // |P(4)| >= 999: no fitted position, the scan's omega is written.
      {"scan omega at -999.999",
       [] {
         PROFILE_BLOCK.P(4) = 999.0f;
         CURRENT_REFLECTION.ANGLES(2) = -999.999f;
       },
       18, 25, "-999.999"},
      {"scan omega past it",
       [] {
         PROFILE_BLOCK.P(4) = 999.0f;
         CURRENT_REFLECTION.ANGLES(2) = -1000.0f;
       },
       0, 0, nullptr},
      {"fitted omega just inside 999", [] { PROFILE_BLOCK.P(4) = -998.999f; }, 18, 25, "-998.999"},
      {"chi turned into the circle", [] { CURRENT_REFLECTION.ANGLES(3) = -1000.0f; }, 26, 33, "  80.000"},
      {"phi no number", [] { CURRENT_REFLECTION.ANGLES(4) = NaN; }, 0, 0, nullptr},
      {"intensity of ten digits", [] { RESULTS.FIT_I = before_factor(5.0e9f); }, 43, 53, "5000000000."},
      {"intensity past them", [] { RESULTS.FIT_I = before_factor(2.0e10f); }, 0, 0, nullptr},
      {"esd of six digits", [] { RESULTS.FIT_SIGI = before_factor(500000.0f); }, 55, 61, "500000."},
      {"esd past them", [] { RESULTS.FIT_SIGI = before_factor(2.0e6f); }, 0, 0, nullptr},
      {"key of seven digits",
       [] {
         CURRENT_REFLECTION.ISEQ = 999999;
         CURRENT_REFLECTION.STD_INDEX = 9;
       },
       62, 68, "9999999"},
      {"key past them", [] { CURRENT_REFLECTION.ISEQ = 1000000; }, 0, 0, nullptr},
  };
}

// The further records of "Rfine extended": F9.4 fields that take fewer
// decimals, up to a whole number of eight digits and its point.
std::vector<Field> extended_fields() {
  std::vector<Field> out = rfine_fields();
  out.push_back({"parameter of eight digits", [] { PROFILE_BLOCK.P(3) = 99999992.0f; }, 0, 0, ""});
  out.push_back({"parameter past them", [] { PROFILE_BLOCK.P(3) = 1.0e9f; }, 0, 0, nullptr});
  out.push_back({"esd no number", [] { PROFILE_BLOCK.ESD(2) = NaN; }, 0, 0, nullptr});
  out.push_back(
      {"time factor past eight digits", [] { CURRENT_REFLECTION.TIME_FACTOR = -1.0e8f; }, 0, 0, nullptr});
  return out;
}

// HKLF 4: 3I4, 1X, F7, 1X, F7, "   1", six F8.5 cosines with a matrix.
std::vector<Field> shelx_fields() {
  return {
      {"h at -999, k at 9999", [] { hkl(-999, 9999, 0); }, 1, 12, "-9999999   0"},
      {"h past -999", [] { hkl(-1000, 1, 1); }, 0, 0, nullptr},
      {"l past 9999", [] { hkl(1, 1, 10000); }, 0, 0, nullptr},
      {"intensity of six digits", [] { RESULTS.FIT_I = before_factor(999990.0f); }, 14, 20, "999990."},
      {"intensity past them", [] { RESULTS.FIT_I = before_factor(2.0e6f); }, 0, 0, nullptr},
      {"negative intensity of five digits", [] { RESULTS.FIT_I = before_factor(-99990.0f); }, 14, 20,
       "-99990."},
      {"negative intensity past them", [] { RESULTS.FIT_I = before_factor(-2.0e5f); }, 0, 0, nullptr},
      {"esd past six digits: the largest there is", [] { RESULTS.FIT_SIGI = before_factor(3.0e6f); }, 22, 28,
       "999999."},
      {"an omega past the Rfine columns, which HKLF 4 has not",
       [] {
         PROFILE_BLOCK.P(4) = 999.0f;
         CURRENT_REFLECTION.ANGLES(2) = -5000.0f;
       },
       29, 32, "   1"},
  };
}

struct Format {
  const char* what;
  int32 code;
  std::vector<Field> fields;
  RECORD_LAYOUT layout;
  std::size_t lines_per_record;
};

class RecordFields : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    path_ = own_path(".int");
  }
  void TearDown() override {
    kt::close(UNIT::OUTPUT);
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(RecordFields, EveryFieldAtItsEdgeStandsAndPastItLeavesTheReflectionOut) {
  const Format formats[] = {
      {"Rfine", OUTPUT_FORMAT::RFINE, rfine_fields(), RECORD_LAYOUT::RFINE, 1},
      {"Rfine extended", OUTPUT_FORMAT::RFINE_EXTENDED, extended_fields(), RECORD_LAYOUT::RFINE_EXTENDED, 4},
      {"Shelx hkl", OUTPUT_FORMAT::SHELX_HKL, shelx_fields(), RECORD_LAYOUT::HKLF4, 1},
  };
  for (const Format& fmt : formats) {
    SCOPED_TRACE(fmt.what);
    ASSERT_TRUE(kt::open(UNIT::OUTPUT, path_, kt::OpenMode::NEW_OR_REPLACE));
    PROGRAM_STATE.OUTPUT_OPEN = 1;
    PROGRAM_STATE.OUTPUT_FORMAT = fmt.code;
    // With a matrix, so that the HKLF 4 records carry their cosines (a* b*
    // c* of 0.1, 0.125 and 0.0625 along x, y, z).
    ORIENTATION.UB_FLAG = 1;
    ORIENTATION.UB.fill(0.0f);
    ORIENTATION.UB(1, 1) = 0.1f;
    ORIENTATION.UB(2, 2) = 0.125f;
    ORIENTATION.UB(3, 3) = 0.0625f;
    std::size_t standing = 0;
    for (std::size_t n = 0; n < fmt.fields.size(); ++n) {
      const Field& c = fmt.fields[n];
      SCOPED_TRACE(c.what);
      plain_reflection();
      CURRENT_REFLECTION.ISEQ = static_cast<int32>(n + 1);  // each its own measurement
      c.set();
      const std::string before = slurp(path_);
      const OUTPUT_WRITE w = WRITE_INTEGRATED_REFLECTION();
      COMMIT_OUTPUT_RECORDS();
      kt::flush(UNIT::OUTPUT);
      const std::string after = slurp(path_);
      if (c.stands == nullptr) {
        EXPECT_EQ(w, OUTPUT_WRITE::TOO_WIDE);
        EXPECT_EQ(after, before);
        continue;
      }
      ++standing;
      ASSERT_EQ(w, OUTPUT_WRITE::WRITTEN);
      ASSERT_GT(after.size(), before.size());
      const std::string record = after.substr(before.size(), after.find('\n', before.size()) - before.size());
      EXPECT_EQ(record.find('*'), std::string::npos) << record;
      EXPECT_EQ(record.size(), fmt.code == OUTPUT_FORMAT::SHELX_HKL ? 80u : 79u) << record;
      if (c.c1 > 0) {
        EXPECT_EQ(
            record.substr(static_cast<std::size_t>(c.c1 - 1), static_cast<std::size_t>(c.c2 - c.c1 + 1)),
            c.stands)
            << record;
      }
    }
    EXPECT_TRUE(platform::boxes().empty()) << "the caller reports what was left out";
    kt::close(UNIT::OUTPUT);
    PROGRAM_STATE.OUTPUT_OPEN = 0;
    const std::string text = slurp(path_);
    EXPECT_EQ(text.find('*'), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(standing * fmt.lines_per_record))
        << text;
    // The file as the program wrote it is taken for appending in its format.
    const ExistingRecords e = READ_EXISTING_RECORDS(path_);
    EXPECT_EQ(e.layout, fmt.layout) << text;
    EXPECT_TRUE(LAYOUT_TAKES(e.layout, fmt.code));
  }
}

}  // namespace
}  // namespace kalvoro
