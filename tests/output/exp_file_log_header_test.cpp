// The log header and the experiment file against golden text that gfortran
// wrote from the same layouts (tests/output/oracle/exp_log_oracle.f90, with
// the shared reports of log_reports_oracle.f90), with the clock fixed; the
// files chosen in the kit's browser; and the experiment file's instrument
// lines read back by the parameter-file reader.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "output/exp_file.h"
#include "output/log_header.h"
#include "platform/kit_fixture.h"
#include "platform/model.h"
#include "reports/report_states.h"
#include "shell/program_end.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"
#include "textio/text.h"

namespace kalvoro {
namespace {

using testing::as_log;
using testing::golden;
using testing::slurp;
using testing::files_in;

constexpr const char* TITLE = "L-ALANINE P212121 MO KA EXAMPLE, SEED 1966";

// The date of the golden files: Thu Dec 17 08:05:09 2026.
std::tm golden_date() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_wday = 4;
  t.tm_hour = 8;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

// The browsers take names from the current folder: the test's own.
class ExpAndLog : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_backend(nullptr);
    platform::reset();
    platform::clear_transcript();
    RESET_RECORDS();
    const std::tm t = golden_date();
    SET_DATE_FOR_TESTS(&t);
    folder_ = std::make_unique<testing::ScratchFolder>();
    dir_ = folder_->dir();
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    PROGRAM_STATE.TITLE = TITLE;
  }
  void TearDown() override {
    textio::close_all();
    SET_DATE_FOR_TESTS(nullptr);
    folder_.reset();
    platform::reset();
    RESET_RECORDS();
  }
  // The state of the "fixed" goldens: two wavelengths and a monochromator.
  static void fixed_state() {
    testing::set_long_type_summary_state();
    testing::set_fixed_fit_summary_state();
    Instrument& in = INSTRUMENT;
    in.NWAVE = 2;
    in.WAVEL(1) = 0.70930f;
    in.WAVEL(2) = 0.71359f;
    in.MONO_PRESENT = 1;
    in.MONO_2THETA = 12.16f;
    in.MONO_DIHEDRAL = 0.0f;
    in.MONO_PARALLEL = 1;
  }
  std::string exp_file(const std::string& script) {
    EXPECT_EQ(test::run_scripted(script, [] { WRITE_EXP_FILE(); }), "");
    return slurp(dir_ + "run1.exp");
  }
  std::unique_ptr<testing::ScratchFolder> folder_;
  std::string dir_;
};

TEST_F(ExpAndLog, LogHeaderAndTypeSummaryAppendedAtEveryOpening) {
  testing::set_long_type_summary_state();
  PROGRAM_STATE.DATA_FILE = "alanine_293K_mo_run2_collected_overnight_second_crystal.rfl";  // cut to 50
  const std::string one_run = as_log(golden("log_header.txt") + golden("type_summary_long.txt"));
  // The type summary's data file name is cut to 20 the same way for both names.
  ASSERT_EQ(test::run_scripted("browse \"run\" title \"Open Log File\"\n", [] { START_LOG(); }), "");
  EXPECT_EQ(PROGRAM_STATE.LOG_OPEN, 1);
  // Still open: the line feed after the last record comes with the close.
  textio::flush(UNIT::LOG);
  EXPECT_EQ(slurp(dir_ + "run.log") + "\n", one_run) << "a name without \".\" takes .log";
  // The same log chosen again: closed, reopened, the new header after the old run.
  ASSERT_EQ(test::run_scripted("browse \"run.log\"\n", [] { START_LOG(); }), "");
  textio::close(UNIT::LOG);
  EXPECT_EQ(slurp(dir_ + "run.log"), one_run + one_run);
}

TEST_F(ExpAndLog, CancelledLogChoiceWritesNothingAndClosesTheLogOpenBefore) {
  ASSERT_EQ(test::run_scripted("browse \"run.log\"\n", [] { START_LOG(); }), "");
  ASSERT_TRUE(textio::is_open(UNIT::LOG));
  textio::flush(UNIT::LOG);
  const std::string before = slurp(dir_ + "run.log") + "\n";  // the line feed the close writes
  ASSERT_EQ(test::run_scripted("browse cancel\n", [] { START_LOG(); }), "");
  EXPECT_EQ(PROGRAM_STATE.LOG_OPEN, 0);
  EXPECT_FALSE(textio::is_open(UNIT::LOG));
  EXPECT_EQ(slurp(dir_ + "run.log"), before);
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"run.log"});
}

// Each case: the state, then the golden pieces the file is made of, in order.
TEST_F(ExpAndLog, ExperimentFileAgainstGoldenText) {
  struct Case {
    const char* what;
    void (*state)();
    std::vector<const char*> pieces;
  };
  const Case cases[] = {
      {"matrix, output file, two wavelengths, monochromator", [] { fixed_state(); },
       {"exp_head_fixed.txt", "type_summary_long.txt", "fit_summary_fixed.txt", "exp_tail_fixed.txt"}},
      {"no matrix, no output file, one wavelength",
       [] {
         testing::set_short_type_summary_state();
         testing::set_refined_fit_summary_state();
         PROGRAM_STATE.TITLE = "SILICON STANDARD";
         INSTRUMENT.NWAVE = 1;
         INSTRUMENT.WAVEL(1) = 1.54056f;
         INSTRUMENT.WAVEL(2) = 0.0f;
         INSTRUMENT.IRATIO = 0.0f;  // as the parameter file leaves it with one wavelength
       },
       {"exp_head_plain.txt", "type_summary_short.txt", "fit_summary_refined.txt", "exp_tail_plain.txt"}},
  };
  // With one wavelength the Iratio is not refined, whatever its R switch:
  // the refined golden's line for it does not hold there.
  const std::string refined_iratio = "        IRATIO     REFINED";
  const std::string one_line_iratio = "        IRATIO     FIXED AT 0.00";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RESET_RECORDS();
    PROGRAM_STATE.TITLE = TITLE;
    c.state();
    std::string expected;
    for (const char* p : c.pieces) expected += golden(p);
    if (INSTRUMENT.NWAVE == 1) {
      const std::size_t at = expected.find(refined_iratio);
      ASSERT_NE(at, std::string::npos);
      expected.replace(at, one_line_iratio.size(), one_line_iratio);
    }
    EXPECT_EQ(exp_file("browse \"run1\" title \"Create Experiment File\"\n"), expected);
    EXPECT_FALSE(textio::is_open(UNIT::EXPERIMENT));
  }
}

TEST_F(ExpAndLog, ExperimentFileIsProposedFromTheDataFileAndRewrittenWhenChosenAgain) {
  fixed_state();
  PROGRAM_STATE.DATA_OPEN = 1;
  PROGRAM_STATE.DATA_DIR = dir_;
  PROGRAM_STATE.DATA_FILE = "run1.dat";
  const std::string first = exp_file("expect browser \"Create Experiment File\" name \"run1.EXP\"\nbrowse \"run1.exp\"\n");
  ASSERT_FALSE(first.empty());
  FIT_COUNTERS.FIT_COUNT(1) = 7;  // the current state each time, from the file's start
  const std::string second = exp_file("browse \"run1.exp\"\n");
  EXPECT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);
  EXPECT_NE(second.find("PASSED                             7"), std::string::npos);
}

TEST_F(ExpAndLog, CancelledExperimentFileWritesNothing) {
  fixed_state();
  ASSERT_EQ(test::run_scripted("browse cancel\n", [] { WRITE_EXP_FILE(); }), "");
  EXPECT_TRUE(files_in(dir_).empty());
  EXPECT_TRUE(platform::boxes().empty());
}

// The reports do not test their writes; the close does, and a full disk is
// reported instead of passing in silence.
TEST_F(ExpAndLog, AFullDiskIsReported) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  fixed_state();
  ASSERT_EQ(::symlink("/dev/full", (dir_ + "full.exp").c_str()), 0);
  ASSERT_EQ(test::run_scripted("browse \"full.exp\"\n", [] { WRITE_EXP_FILE(); }), "");
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, "Error writing the experiment file");
  EXPECT_FALSE(textio::is_open(UNIT::EXPERIMENT));
}

// The "WAVEL", "MONO", "PARITY" and "BLAXES" lines are parameter-file lines:
// with the keywords the experiment file lacks appended, the reader takes the
// instrument from it and passes over everything else (the reports, "CELL",
// "UB", "TITLE"). Without them it is no complete parameter file.
TEST_F(ExpAndLog, InstrumentLinesReadBackByTheParameterFileReader) {
  fixed_state();
  const std::string exp = exp_file("browse \"run1.exp\"\n");
  ASSERT_FALSE(exp.empty());

  RESET_RECORDS();
  INSTRUMENT.PARITY = Vec<int32, 4>{{-1, -1, 1, -1}};
  std::ofstream(dir_ + "run1.exp", std::ios::app) << "PKPAR  0.12 0.08 0.30\n"
                                                     "FITLIM 0 1e5 0.05 0.6 0 1e9 0.3 0.3 0 1 0.3 0.7 0.25\n"
                                                     "ATTEN  15.2\n"
                                                     "RFLAGS 1 1 1 1 1 0\n"
                                                     "TFLAGS 1 1 1 1 1 1 1\n";
  ASSERT_TRUE(textio::open(UNIT::PARAMETERS, dir_ + "run1.exp", textio::OpenMode::READ_ONLY));
  READ_PAR_FILE();
  const Instrument& in = INSTRUMENT;
  EXPECT_EQ(in.NWAVE, 2);
  EXPECT_FLOAT_EQ(in.WAVEL(1), 0.70930f);
  EXPECT_FLOAT_EQ(in.WAVEL(2), 0.71359f);
  EXPECT_FLOAT_EQ(in.IRATIO, 0.498f);
  EXPECT_EQ(in.MONO_PRESENT, 1);
  EXPECT_FLOAT_EQ(in.MONO_2THETA, 12.16f);
  EXPECT_FLOAT_EQ(in.MONO_DIHEDRAL, 0.0f);
  EXPECT_EQ(in.MONO_PARALLEL, 1);
  EXPECT_NE(in.MONO_CORR, 0.0f);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(in.PARITY(i), 1) << i;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ORIENTATION.BLAXES(i), i);
  EXPECT_FLOAT_EQ(in.ATTEN, 15.2f);
  EXPECT_EQ(ORIENTATION.UB_FLAG, 0) << "the UB lines are no keyword";

  std::ofstream(dir_ + "bare.exp") << exp;
  ASSERT_TRUE(textio::open(UNIT::PARAMETERS, dir_ + "bare.exp", textio::OpenMode::READ_ONLY));
  try {
    READ_PAR_FILE();
    ADD_FAILURE() << "an experiment file alone was taken for a parameter file";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.message, "MISSING DATA FROM PARAMETER FILE");
  }
}

// The "WAVEL" line says the lines the fits used: with one line, one
// wavelength and no Iratio, whatever the records hold beside it. Read back
// as a parameter file it gives the same lines ("WAVEL 2" without a second
// wavelength would end the reader).
TEST_F(ExpAndLog, WavelengthLineSaysTheLinesTheFitsUsed) {
  struct Case {
    const char* what;
    int32 nwave;
    float wavel2, iratio;
    const char* line;
  };
  const Case cases[] = {
      {"two lines", 2, 0.71359f, 0.5f, "WAVEL     2  0.709300  0.713590  0.500000"},
      {"one declared, alpha2 left, a ratio from the peak defaults", 1, 0.71359f, 0.5f,
       "WAVEL     1  0.709300  0.713590  0.000000"},
      {"two declared, no second wavelength", 2, 0.0f, 0.5f, "WAVEL     1  0.709300  0.000000  0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RESET_RECORDS();
    PROGRAM_STATE.TITLE = TITLE;
    Instrument& in = INSTRUMENT;
    in.NWAVE = c.nwave;
    in.WAVEL = Vec<float, 2>{{0.70930f, c.wavel2}};
    in.IRATIO = c.iratio;
    const bool two_lines = ALPHA2_LINE(in);
    const std::string exp = exp_file("browse \"run1.exp\"\n");
    EXPECT_NE(exp.find(std::string("\n") + c.line + "\n"), std::string::npos) << exp;

    RESET_RECORDS();
    std::ofstream(dir_ + "run1.exp", std::ios::app) << "PKPAR  0.12 0.08 0.30\n"
                                                       "FITLIM 0 1e5 0.05 0.6 0 1e9 0.3 0.3 0 1 0.3 0.7 0.25\n"
                                                       "ATTEN  1.0\nRFLAGS 1 1 1 1 1 0\nTFLAGS 1 1 1 1 1 1 1\n";
    ASSERT_TRUE(textio::open(UNIT::PARAMETERS, dir_ + "run1.exp", textio::OpenMode::READ_ONLY));
    try {
      READ_PAR_FILE();
    } catch (const ProgramEnded& e) {
      ADD_FAILURE() << "the experiment file's lines were refused: " << e.message;
    }
    textio::close(UNIT::PARAMETERS);
    EXPECT_EQ(ALPHA2_LINE(INSTRUMENT), two_lines);
    EXPECT_FLOAT_EQ(INSTRUMENT.IRATIO, two_lines ? c.iratio : 0.0f);
  }
}

}  // namespace
}  // namespace kalvoro
