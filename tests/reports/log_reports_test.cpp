// The input-type summary and the integration report against golden text that
// gfortran wrote from the same layouts (tests/output/oracle), on a plain
// channel as on the experiment file and on the log with carriage control.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "report_states.h"
#include "reports/log_reports.h"
#include "support/files.h"
#include "textio/channels.h"

using namespace kalvoro;
namespace kt = kalvoro::textio;

namespace {

using kalvoro::testing::as_log;
using kalvoro::testing::golden;
using kalvoro::testing::set;
using kalvoro::testing::set_cell;
using kalvoro::testing::set_fit_counts;
using kalvoro::testing::set_ub_rows;
using kalvoro::testing::slurp;

template <class Report>
std::string written(Report report, bool carriage_control) {
  const std::string path = kalvoro::testing::own_path(".txt");
  EXPECT_TRUE(kt::open(UNIT::EXPERIMENT, path, kt::OpenMode::NEW_OR_REPLACE, carriage_control));
  report(UNIT::EXPERIMENT);
  EXPECT_TRUE(kt::close(UNIT::EXPERIMENT));
  const std::string text = slurp(path);
  std::remove(path.c_str());
  return text;
}

class LogReports : public ::testing::Test {
 protected:
  void SetUp() override { RESET_RECORDS(); }
};

TEST_F(LogReports, TypeSummaryLongForm) {
  // A standards count too wide for I5, a total that overflows with it, and a
  // data file name cut to 20 characters.
  kalvoro::testing::set_long_type_summary_state();
  const std::string expected = golden("type_summary_long.txt");
  EXPECT_EQ(written(WRITE_TYPE_SUMMARY, false), expected);
  // On the log: two empty lines, the heading six blanks in, the counts seven.
  const std::string log = written(WRITE_TYPE_SUMMARY, true);
  EXPECT_EQ(log, as_log(expected));
  EXPECT_EQ(log.substr(0, 4 + 6 + 11), "\r\n\r\n      REFLECTIONS");
}

TEST_F(LogReports, TypeSummaryShortFormCountsAllSevenInItsTotal) {
  kalvoro::testing::set_short_type_summary_state();
  const std::string expected = golden("type_summary_short.txt");
  EXPECT_EQ(written(WRITE_TYPE_SUMMARY, false), expected);
  EXPECT_EQ(written(WRITE_TYPE_SUMMARY, true), as_log(expected));
}

TEST_F(LogReports, FitSummaryAllRefinedWithoutMatrixOrOutputFile) {
  kalvoro::testing::set_refined_fit_summary_state();
  PROGRAM_STATE.OUTPUT_FILE = "never_shown.int";  // not open: no "WRITTEN TO" line
  const std::string expected = golden("fit_summary_refined.txt");
  EXPECT_EQ(written(WRITE_FIT_SUMMARY, false), expected);
  EXPECT_EQ(written(WRITE_FIT_SUMMARY, true), as_log(expected));
}

TEST_F(LogReports, FitSummaryAllFixedWithCellAndOutputFile) {
  kalvoro::testing::set_fixed_fit_summary_state();
  const std::string expected = golden("fit_summary_fixed.txt");
  EXPECT_EQ(written(WRITE_FIT_SUMMARY, false), expected);
  EXPECT_EQ(written(WRITE_FIT_SUMMARY, true), as_log(expected));
}

// An open output file is named only when the counted run wrote to it: after
// "Preprocess", which writes nothing there, the report ends as without one.
TEST_F(LogReports, FitSummaryNamesTheOutputFileOnlyAfterARunThatWroteToIt) {
  kalvoro::testing::set_fixed_fit_summary_state();
  const std::string wrote = written(WRITE_FIT_SUMMARY, false);
  ASSERT_NE(wrote.find("THESE REFLECTIONS WRITTEN TO: alanine_293K_integra"), std::string::npos) << wrote;
  FIT_COUNTERS.WRITTEN_TO.clear();
  const std::string nothing = written(WRITE_FIT_SUMMARY, false);
  EXPECT_EQ(nothing.find("WRITTEN TO"), std::string::npos) << nothing;
  // Only the empty line and the name line are gone.
  const std::size_t name = wrote.find("\n\n           THESE REFLECTIONS WRITTEN TO: ");
  ASSERT_NE(name, std::string::npos);
  EXPECT_EQ(nothing, wrote.substr(0, name + 1) + wrote.substr(wrote.find('\n', name + 2) + 1));
}

// Values too wide for their fields take fewer decimals or more columns, never
// asterisks, and never run into the label or number before them.
TEST_F(LogReports, FitSummaryFieldsTooNarrowTakeFewerDecimalsOrMoreColumns) {
  kalvoro::testing::set_two_lines();
  ProfileBlock& pb = PROFILE_BLOCK;
  set(pb.RFLAG, {0, 0, 1, 1, 1, 1});
  set(pb.DFLAG, {1, 0, 0, 1, 0, 0});
  BACKGROUND_SETTINGS.BG_OPTION = BG_OPTION::EXPONENTIAL;
  pb.PKPAR(1, 1) = 12.5f;
  pb.PKPAR(1, 2) = -0.05f;
  pb.PKPAR(1, 3) = 3.0f;
  ORIENTATION.UB_FLAG = 1;
  set_cell({25.123f, 30.5f, 41.25f, 90.0f, 101.5f, 90.0f, 1234567.0f});
  set_ub_rows({{0.01f, 0.02f, 0.03f}, {-0.04f, 0.05f, -0.06f}, {0.07f, -0.08f, -10.0f}});
  PROGRAM_STATE.DATA_FILE = "alanine_293K_mo_run2.dat";
  set_fit_counts({100000, 0, 12345, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string text = written(WRITE_FIT_SUMMARY, false);
  EXPECT_EQ(text, golden("fit_summary_overflow.txt"));
  EXPECT_EQ(text.find("**"), text.find(std::string(60, '*'))) << "asterisks other than the closing line";
}

// The setting texts the golden reports do not reach.
TEST_F(LogReports, SettingTexts) {
  struct Case {
    const char* what;
    int k;
    int rflag, dflag, bg_option;
    const char* text;
    // The lines of the instrument: the Iratio is a parameter only with an
    // alpha2 line, with one wavelength declared or no second one it is held
    // at 0 whatever its R switch and the record say.
    int32 nwave = 2;
    float wavel2 = 0.71359f, iratio = 0.0f;
  };
  const Case cases[] = {
      {"background option 0", 1, 0, 1, 0, "FIXED TO AVERAGE OF END STEPS"},
      {"background option 1", 1, 0, 1, 1, "FIXED TO AVERAGE VALUE FOR 2THETA"},
      {"background option 3", 1, 0, 1, 3, "FIXED TO AVERAGE OF   7 END STEPS"},
      {"background without its D switch", 1, 0, 0, 2, "FIXED TO AVERAGE OF END STEPS"},
      // Used as "None" (BACKGROUND_AT), so described as "None" is.
      {"background option outside the table", 1, 0, 1, 5, "FIXED TO AVERAGE OF END STEPS"},
      {"background refined", 1, 1, 1, 2, "REFINED"},
      {"FWHM from its defaults", 2, 0, 1, 3, "FIXED AT 0.100+0.050TAN(THETA)"},
      {"FWHM from the profile", 2, 0, 0, 3, "FIXED AT VALUE DETERMINED FROM PROFILE"},
      {"intensity", 3, 0, 0, 3, "FIXED"},
      {"position refined, D on", 4, 1, 1, 3, "REFINED, BUT FIXED FROM UB IF FAIL ON PASS 1"},
      {"position fixed, D on", 4, 0, 1, 3, "FIXED TO POSITION CALCULATED FROM UB"},
      {"position fixed, D off", 4, 0, 0, 3, "FIXED AT PEAK MAXIMUM"},
      {"position refined, D off", 4, 1, 0, 3, "REFINED"},
      // Eta and the Iratio held fixed with their D switch off keep the value
      // of the fitting dialogue (P), whatever the defaults say.
      {"eta, D on", 5, 0, 1, 3, "FIXED AT 0.35"},
      {"eta, D off", 5, 0, 0, 3, "FIXED AT 0.42"},
      {"iratio", 6, 0, 1, 3, "FIXED AT 0.00"},
      {"iratio refined, two lines", 6, 1, 0, 3, "REFINED", 2, 0.71359f, 0.5f},
      {"iratio fixed, two lines, D on", 6, 0, 1, 3, "FIXED AT 0.50", 2, 0.71359f, 0.5f},
      {"iratio fixed, two lines, D off", 6, 0, 0, 3, "FIXED AT 0.47", 2, 0.71359f, 0.5f},
      {"one wavelength, alpha2 left on the line, R on", 6, 1, 0, 3, "FIXED AT 0.00", 1, 0.71359f, 0.0f},
      {"one wavelength, a ratio from the peak defaults", 6, 0, 0, 3, "FIXED AT 0.00", 1, 0.71359f, 0.5f},
      {"two declared, no second wavelength", 6, 1, 0, 3, "FIXED AT 0.00", 2, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RESET_RECORDS();
    PROFILE_BLOCK.RFLAG(c.k) = c.rflag;
    PROFILE_BLOCK.DFLAG(c.k) = c.dflag;
    BACKGROUND_SETTINGS.BG_OPTION = c.bg_option;
    BACKGROUND_SETTINGS.NSTEP_BG = 7;
    PROFILE_BLOCK.PKPAR(1, 1) = 1.5f;
    PROFILE_BLOCK.PKPAR(2, 1) = 0.1f;
    PROFILE_BLOCK.PKPAR(2, 2) = 0.05f;
    PROFILE_BLOCK.PKPAR(5, 1) = 0.35f;
    PROFILE_BLOCK.P(5) = 0.42f;
    PROFILE_BLOCK.P(6) = 0.47f;
    INSTRUMENT.NWAVE = c.nwave;
    INSTRUMENT.WAVEL = Vec<float, 2>{{0.70930f, c.wavel2}};
    INSTRUMENT.IRATIO = c.iratio;
    const std::string t = FIT_SETTING_TEXT(c.k);
    EXPECT_EQ(t.size(), 50u);
    EXPECT_EQ(t, c.text + std::string(50 - std::string(c.text).size(), ' '));
  }
}

}  // namespace
