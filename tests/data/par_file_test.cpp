// The instrument parameter file: every keyword into its fields, the defaults
// of every read, the end-of-file checks in their order, the log echo, and the
// monochromator correction against a double-precision reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "support/files.h"
#include "textio/channels.h"

using namespace kalvoro;
namespace kt = kalvoro::textio;

namespace {

const char* const READ_ERROR = "ERROR READING PARAMETER FILE";
const char* const MISSING = "MISSING DATA FROM PARAMETER FILE";

// A complete file as a Mo-tube instrument with a graphite monochromator
// would have it (Mo Ka1 0.70930 A, Ka2 0.71359 A; graphite (002) at Mo:
// 2theta 12.16 degrees).
const std::vector<std::string> COMPLETE = {
    "Kalvoro parameters, Mo tube, graphite monochromator",
    "PKPAR  0.05 0.01 0.5",
    "FITLIM 0.0 1.0E6  0.02 0.5  0.0 1.0E8  -0.3 0.3  0.0 1.0  0.0 1.0  15.0",
    "ATTEN  14.8",
    "WAVEL  2 0.70930 0.71359 0.5",
    "RFLAGS 1 1 1 1 1 0",
    "TFLAGS 1,1,1,1,1,0,1",
    "PARITY 1,-1,1,1",
    "MONO 1 12.16 90.0 1",
};

using kalvoro::testing::own_path;
using kalvoro::testing::slurp;

// The lines of COMPLETE with the lines starting with any of drop removed and
// extra appended.
std::vector<std::string> complete_without(const std::vector<std::string>& drop,
                                          const std::vector<std::string>& extra = {}) {
  std::vector<std::string> out;
  for (const std::string& line : COMPLETE) {
    bool keep = true;
    for (const std::string& d : drop)
      if (line.compare(0, d.size(), d) == 0) keep = false;
    if (keep) out.push_back(line);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

class ParFile : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_boxes();
  }
  void TearDown() override {
    kt::close(UNIT::PARAMETERS);
    kt::close(UNIT::LOG);
    std::remove(path_.c_str());
  }

  // Writes the lines (each ended by CR LF, as the files come from Windows)
  // and opens the file on the parameter channel.
  void open_par(const std::vector<std::string>& lines) {
    path_ = own_path(".par");
    std::ofstream out(path_, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
    out.close();
    ASSERT_TRUE(kt::open(UNIT::PARAMETERS, path_, kt::OpenMode::READ_ONLY));
  }

  // Runs READ_PAR_FILE; returns the message of the program end, or "" when
  // the read came back.
  static std::string read() {
    try {
      READ_PAR_FILE();
    } catch (const ProgramEnded& end) {
      EXPECT_EQ(end.status, 1);
      return end.message.empty() ? "(ended without message)" : end.message;
    }
    return "";
  }

  std::string path_;
};

TEST_F(ParFile, CompleteFileFillsEveryField) {
  open_par(complete_without({}, {"BACKGR 2 100.0 0.02 5.0", "RCRS 150.0 175.0", "BLAXES -2,1,3"}));
  ASSERT_EQ(read(), "");
  const ProfileBlock& pb = PROFILE_BLOCK;
  EXPECT_EQ(pb.PKPAR(2, 1), 0.05f);
  EXPECT_EQ(pb.PKPAR(2, 2), 0.01f);
  EXPECT_EQ(pb.PKPAR(5, 1), 0.5f);
  // FITLIM in PARAMETER_INDEX order, lower then upper, then RWPMAX.
  const float limits[6][2] = {{0.0f, 1.0e6f}, {0.02f, 0.5f}, {0.0f, 1.0e8f}, {-0.3f, 0.3f}, {0.0f, 1.0f}, {0.0f, 1.0f}};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(pb.FITLIM(i, 1), limits[i - 1][0]) << "parameter " << i;
    EXPECT_EQ(pb.FITLIM(i, 2), limits[i - 1][1]) << "parameter " << i;
  }
  EXPECT_EQ(pb.RWPMAX, 15.0f);
  const int rflag[6] = {1, 1, 1, 1, 1, 0};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(pb.RFLAG(i), rflag[i - 1]);
  const int limflag[7] = {1, 1, 1, 1, 1, 0, 1};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(pb.LIMFLAG(i), limflag[i - 1]);

  const Instrument& in = INSTRUMENT;
  EXPECT_EQ(in.ATTEN, 14.8f);
  EXPECT_EQ(in.NWAVE, 2);
  EXPECT_EQ(in.WAVEL(1), 0.70930f);
  EXPECT_EQ(in.WAVEL(2), 0.71359f);
  EXPECT_EQ(in.IRATIO, 0.5f);
  EXPECT_EQ(pb.PKPAR(6, 1), 0.5f);
  const int parity[4] = {1, -1, 1, 1};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(in.PARITY(i), parity[i - 1]);
  EXPECT_EQ(in.MONO_PRESENT, 1);
  EXPECT_EQ(in.MONO_2THETA, 12.16f);
  EXPECT_EQ(in.MONO_DIHEDRAL, 90.0f);
  EXPECT_EQ(in.MONO_PARALLEL, 1);
  EXPECT_NEAR(in.MONO_CORR, 0.036913f, 2e-5f);  // see MonoCorr below

  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 2);
  EXPECT_EQ(pb.PKPAR(1, 1), 100.0f);
  EXPECT_EQ(pb.PKPAR(1, 2), 0.02f);
  EXPECT_EQ(pb.PKPAR(1, 3), 5.0f);
  EXPECT_EQ(in.RCRS(1), 150.0f);
  EXPECT_EQ(in.RCRS(2), 175.0f);
  EXPECT_EQ(ORIENTATION.BLAXES(1), -2);
  EXPECT_EQ(ORIENTATION.BLAXES(2), 1);
  EXPECT_EQ(ORIENTATION.BLAXES(3), 3);
  EXPECT_TRUE(platform::boxes().empty());

  // Start values of FWHM, ETA and IRATIO.
  EXPECT_EQ(pb.P(2), 0.05f);
  EXPECT_EQ(pb.P(5), 0.5f);
  EXPECT_EQ(pb.P(6), 0.5f);
}

TEST_F(ParFile, MandatoryLinesOnlyGiveTheDefaults) {
  BACKGROUND_SETTINGS.BG_OPTION = 0;
  BACKGROUND_SETTINGS.NSTEP_BG = 9;
  INSTRUMENT.RCRS(1) = 50.0f;
  ORIENTATION.BLAXES(1) = 2;
  ORIENTATION.BLAXES(2) = 1;
  PROFILE_BLOCK.DFLAG.fill(1);
  open_par(COMPLETE);
  ASSERT_EQ(read(), "");
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 3);
  EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, 5);
  EXPECT_EQ(INSTRUMENT.RCRS(1), 200.0f);
  EXPECT_EQ(INSTRUMENT.RCRS(2), 200.0f);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ORIENTATION.BLAXES(i), i);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(PROFILE_BLOCK.DFLAG(i), 0);
}

TEST_F(ParFile, OneWavelengthZeroesTheRatio) {
  open_par(complete_without({"WAVEL"}, {"WAVEL  1 0.70930 0.71359 0.5"}));
  ASSERT_EQ(read(), "");
  EXPECT_EQ(INSTRUMENT.NWAVE, 1);
  EXPECT_EQ(INSTRUMENT.WAVEL(1), 0.70930f);
  EXPECT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  EXPECT_EQ(INSTRUMENT.IRATIO, 0.0f);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(6, 1), 0.0f);
  EXPECT_EQ(PROFILE_BLOCK.P(6), 0.0f);
}

// With one wavelength there is no alpha2 line: no monochromator correction
// either ("WAVEL 1 1.54056 0 0" with "MONO 1 26.6 0 1" once gave -13.3).
TEST_F(ParFile, OneWavelengthHasNoMonochromatorCorrection) {
  const char* const waves[] = {"WAVEL  1 1.54056 0 0", "WAVEL  1 0.70930 0.71359 0.5"};
  for (const char* wave : waves) {
    SCOPED_TRACE(wave);
    RESET_RECORDS();
    open_par(complete_without({"WAVEL", "MONO"}, {wave, "MONO 1 26.6 0 1"}));
    ASSERT_EQ(read(), "");
    EXPECT_EQ(INSTRUMENT.MONO_CORR, 0.0f);
    kt::close(UNIT::PARAMETERS);
  }
}

// The parallel flag is a sense: 1 parallel, any other non-zero value
// anti-parallel (2 once doubled the correction).
TEST_F(ParFile, ParallelFlagGivesTheSenseOnly) {
  float corr[4] = {};
  const int32 flags[4] = {1, -1, 2, -3};
  for (int k = 0; k < 4; ++k) {
    RESET_RECORDS();
    open_par(complete_without({"MONO"}, {"MONO 1 12.16 0.0 " + std::to_string(flags[k])}));
    ASSERT_EQ(read(), "");
    corr[k] = INSTRUMENT.MONO_CORR;
    kt::close(UNIT::PARAMETERS);
  }
  EXPECT_NEAR(corr[0], 0.036913f, 2e-5f);
  EXPECT_EQ(corr[1], -corr[0]);
  EXPECT_EQ(corr[2], -corr[0]);
  EXPECT_EQ(corr[3], -corr[0]);
}

TEST_F(ParFile, NoMonochromator) {
  INSTRUMENT.MONO_CORR = 5.0f;
  open_par(complete_without({"MONO"}, {"MONO 0 0.0 0.0 0"}));
  ASSERT_EQ(read(), "");
  EXPECT_EQ(INSTRUMENT.MONO_PRESENT, 0);
  EXPECT_EQ(INSTRUMENT.MONO_PARALLEL, 0);
  EXPECT_EQ(INSTRUMENT.MONO_CORR, 0.0f);
}

// How each kind of faulty file ends the read. A required keyword is reported
// missing only after the whole file has been read; a bad line ends at once.
TEST_F(ParFile, FaultyFilesEndTheProgram) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* message;  // "" when the file is accepted
  };
  const Case cases[] = {
      {"PKPAR missing", complete_without({"PKPAR"}), MISSING},
      {"FITLIM missing", complete_without({"FITLIM"}), MISSING},
      {"ATTEN missing", complete_without({"ATTEN"}), MISSING},
      {"WAVEL missing", complete_without({"WAVEL"}), MISSING},
      {"RFLAGS missing", complete_without({"RFLAGS"}), MISSING},
      {"TFLAGS missing", complete_without({"TFLAGS"}), MISSING},
      {"PARITY missing", complete_without({"PARITY"}), MISSING},
      {"MONO missing", complete_without({"MONO"}), MISSING},
      {"PKPAR with a blank missing from column 6 is a comment", complete_without({"PKPAR"}, {"PKPARS 0.05 0.01 0.5"}),
       MISSING},
      {"empty file", {}, MISSING},
      {"integer written as a real", complete_without({"RFLAGS"}, {"RFLAGS 1 1 1.0 1 1 0"}), READ_ERROR},
      {"word for a number", complete_without({"ATTEN"}, {"ATTEN  none"}), READ_ERROR},
      {"short PKPAR line", complete_without({"PKPAR"}, {"PKPAR  0.05 0.01"}), READ_ERROR},
      {"short FITLIM line", complete_without({"FITLIM"}, {"FITLIM 0 1E6 0.02 0.5 0 1E8 -0.3 0.3 0 1 0 1"}),
       READ_ERROR},
      {"short TFLAGS line", complete_without({"TFLAGS"}, {"TFLAGS 1 1 1 1 1 0"}), READ_ERROR},
      {"short WAVEL line", complete_without({"WAVEL"}, {"WAVEL  2 0.70930 0.71359"}), READ_ERROR},
      {"value beyond column 80 unseen",
       complete_without({"PKPAR"}, {"PKPAR  0.05 0.01" + std::string(64, ' ') + "0.5"}), READ_ERROR},
      {"keyword without blank in column 7 reads from column 7",
       complete_without({"RFLAGS"}, {"RFLAGS1 1 1 1 1 0"}), ""},
      {"six-letter keyword followed by more letters", complete_without({"FITLIM"}, {"FITLIMITS 0 1 2"}),
       READ_ERROR},
      {"short MONO line is accepted", complete_without({"MONO"}, {"MONO 1 26.6"}), ""},
      {"bad MONO value", complete_without({"MONO"}, {"MONO 1 26.6 0.0 x"}), READ_ERROR},
      {"BACKGR option 2 without its coefficients", complete_without({}, {"BACKGR 2"}), READ_ERROR},
      {"BACKGR option 3 without its steps", complete_without({}, {"BACKGR 3"}), READ_ERROR},
      {"short RCRS line", complete_without({}, {"RCRS 150.0"}), READ_ERROR},
      {"short BLAXES line", complete_without({}, {"BLAXES 1 2"}), READ_ERROR},
      {"zero alpha1 wavelength", complete_without({"WAVEL"}, {"WAVEL  2 0.0 0.71359 0.5"}), READ_ERROR},
      {"negative alpha2 wavelength, two lines", complete_without({"WAVEL"}, {"WAVEL  2 0.70930 -0.71359 0.5"}),
       READ_ERROR},
      {"zero alpha2 wavelength, one line", complete_without({"WAVEL"}, {"WAVEL  1 0.70930 0.0 0.0"}), ""},
      {"a bad line before a missing keyword ends at the bad line",
       complete_without({"ATTEN", "PKPAR"}, {"PKPAR  0.05 x 0.5"}), READ_ERROR},
      // Every required value must be written: a null value or a "/" before it
      // once left the old value (0 at the first read) without a word.
      {"ATTEN ended by a slash", complete_without({"ATTEN"}, {"ATTEN  /"}), READ_ERROR},
      {"ATTEN given a null value", complete_without({"ATTEN"}, {"ATTEN  ,"}), READ_ERROR},
      {"FITLIM of thirteen null values", complete_without({"FITLIM"}, {"FITLIM 13*"}), READ_ERROR},
      {"FITLIM with one null value among them",
       complete_without({"FITLIM"}, {"FITLIM 0 1E6 0.02 0.5 0 1E8 -0.3 0.3 0 1 0,,1"}), READ_ERROR},
      {"PARITY cut by a slash", complete_without({"PARITY"}, {"PARITY 1 1 / 1 1"}), READ_ERROR},
      {"a quoted number", complete_without({"ATTEN"}, {"ATTEN  '15.2'"}), READ_ERROR},
      {"a quoted integer", complete_without({"RFLAGS"}, {"RFLAGS 1 1 1 \"1\" 1 0"}), READ_ERROR},
      {"BACKGR option 2 with a null coefficient", complete_without({}, {"BACKGR 2, 100.0,, 5.0"}), READ_ERROR},
      {"values repeated with r*c are written values", complete_without({"RFLAGS"}, {"RFLAGS 5*1 0"}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RESET_RECORDS();
    open_par(c.lines);
    EXPECT_EQ(read(), c.message);
    kt::close(UNIT::PARAMETERS);
  }
}

TEST_F(ParFile, ShortMonoLineKeepsTheRestAndCaseAndBlankLinesDoNotMatter) {
  INSTRUMENT.MONO_DIHEDRAL = 45.0f;
  INSTRUMENT.MONO_PARALLEL = -1;
  open_par({"", "pkpar 0.05 0.01 0.5", "      0.9 0.9 0.9", "fitlim 0 1E6 0.02 0.5 0 1E8 -0.3 0.3 0 1 0 1 15", "",
            "Atten  2.5", "wavel  2 0.70930 0.71359 0.5", "rflags 1 1 1 1 1 0", "TFlags 1 1 1 1 1 0 1",
            "parity 1 1 1 1", "   ", "mono 1 26.6", "rcrs 0.1 150", "blaxes 1 2 3"});
  ASSERT_EQ(read(), "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.05f);
  EXPECT_EQ(PROFILE_BLOCK.P(2), 0.05f);
  EXPECT_EQ(PROFILE_BLOCK.P(5), 0.5f);
  EXPECT_EQ(INSTRUMENT.ATTEN, 2.5f);
  EXPECT_EQ(INSTRUMENT.MONO_PRESENT, 1);
  EXPECT_EQ(INSTRUMENT.MONO_2THETA, 26.6f);
  EXPECT_EQ(INSTRUMENT.MONO_DIHEDRAL, 45.0f);
  EXPECT_EQ(INSTRUMENT.MONO_PARALLEL, -1);
  EXPECT_NEAR(INSTRUMENT.MONO_CORR, -0.081932f, 2e-5f);
  EXPECT_EQ(INSTRUMENT.RCRS(1), 200.0f);
  EXPECT_EQ(INSTRUMENT.RCRS(2), 150.0f);
}

TEST_F(ParFile, BackgroundOptions) {
  struct Case {
    const char* line;
    int option;
    float a, b, c;
    int nstep;
  };
  const Case cases[] = {
      {"BACKGR 2 100.0 0.02 5.0", 2, 100.0f, 0.02f, 5.0f, 5},
      {"backgr 3, 7", 3, 9.0f, 9.0f, 9.0f, 7},
      {"BACKGR 1", 1, 9.0f, 9.0f, 9.0f, 5},
      {"BACKGR 0 1 2 3", 0, 9.0f, 9.0f, 9.0f, 5},
      {"BACKGR 5", 5, 9.0f, 9.0f, 9.0f, 5},  // outside the table: stored, not tested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RESET_RECORDS();
    PROFILE_BLOCK.PKPAR(1, 1) = PROFILE_BLOCK.PKPAR(1, 2) = PROFILE_BLOCK.PKPAR(1, 3) = 9.0f;
    open_par(complete_without({}, {c.line}));
    ASSERT_EQ(read(), "");
    EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, c.option);
    EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 1), c.a);
    EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 2), c.b);
    EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 3), c.c);
    EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, c.nstep);
    kt::close(UNIT::PARAMETERS);
  }
}

TEST_F(ParFile, AxisPermutationsAndDistances) {
  struct Case {
    const char* extra;
    bool legal;
    int axes[3];
  };
  const Case cases[] = {
      {"BLAXES 1 1 4", false, {1, 2, 3}},     {"BLAXES 2 2 2", false, {1, 2, 3}},
      {"BLAXES 0 1 2", false, {1, 2, 3}},     {"BLAXES -2 1 3", true, {-2, 1, 3}},
      {"BLAXES 3,-1,-2", true, {3, -1, -2}},  {"BLAXES 1 2 -2147483648", false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    RESET_RECORDS();
    platform::clear_boxes();
    // The illegal permutation is reported before the missing keyword ends the
    // read, so it is checked here with PARITY left out.
    open_par(complete_without({"PARITY"}, {c.extra}));
    EXPECT_EQ(read(), MISSING);
    // The BLAXES box (when shown) comes first, then the program end's.
    ASSERT_EQ(platform::boxes().size(), c.legal ? 1u : 2u);
    EXPECT_EQ(platform::boxes().back().text, MISSING);
    if (!c.legal) {
      const platform::BoxRecord& box = platform::boxes().front();
      EXPECT_EQ(box.source, platform::BoxRecord::ERROR);
      EXPECT_EQ(box.title, "Kalvoro");
      EXPECT_EQ(box.text, "ERROR IN PAR FILE, ILLEGAL BLAXES, \t\t\t\t\tSET to Busing-Levy");
    }
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ORIENTATION.BLAXES(i), c.axes[i - 1]);
    kt::close(UNIT::PARAMETERS);
  }

  struct Distances {
    const char* line;
    float r1, r2;
  };
  const Distances distances[] = {
      {"RCRS 0.1 150", 200.0f, 150.0f},
      {"RCRS 0.10001 -3", 0.10001f, 200.0f},
      {"RCRS 0 0.05", 200.0f, 200.0f},
  };
  for (const Distances& d : distances) {
    SCOPED_TRACE(d.line);
    RESET_RECORDS();
    open_par(complete_without({}, {d.line}));
    ASSERT_EQ(read(), "");
    EXPECT_EQ(INSTRUMENT.RCRS(1), d.r1);
    EXPECT_EQ(INSTRUMENT.RCRS(2), d.r2);
    kt::close(UNIT::PARAMETERS);
  }
}

// Every read starts from the defaults, the other fields keep what an earlier
// file gave, and the required keywords are required of every file.
TEST_F(ParFile, SecondReadStartsAfresh) {
  open_par(complete_without({}, {"BACKGR 2 100.0 0.02 5.0", "BLAXES -2 1 3", "PKPAR  0.07 0.02 0.6"}));
  ASSERT_EQ(read(), "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.07f);  // the last of two lines wins
  PROFILE_BLOCK.DFLAG(4) = 1;
  PROFILE_BLOCK.P(2) = 0.3f;
  kt::close(UNIT::PARAMETERS);

  open_par(complete_without({"ATTEN"}));
  EXPECT_EQ(read(), MISSING);
  kt::close(UNIT::PARAMETERS);

  open_par(complete_without({"PKPAR"}, {"PKPAR  0.06 0.01 0.5"}));
  ASSERT_EQ(read(), "");
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 3);
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(1, 1), 100.0f);  // kept from the first file
  EXPECT_EQ(ORIENTATION.BLAXES(1), 1);
  EXPECT_EQ(PROFILE_BLOCK.DFLAG(4), 0);
  EXPECT_EQ(PROFILE_BLOCK.P(2), 0.06f);

  // "Reset to Defaults" reads the same file again from its start.
  PROFILE_BLOCK.PKPAR(2, 1) = 0.2f;
  ASSERT_EQ(read(), "");
  EXPECT_EQ(PROFILE_BLOCK.PKPAR(2, 1), 0.06f);
}

TEST_F(ParFile, NoFileOpenLeavesTheRecords) {
  open_par(COMPLETE);
  ASSERT_EQ(read(), "");
  kt::close(UNIT::PARAMETERS);
  PROFILE_BLOCK.DFLAG(2) = 1;
  ORIENTATION.BLAXES(1) = -1;
  ASSERT_EQ(read(), "");
  EXPECT_EQ(PROFILE_BLOCK.DFLAG(2), 1);
  EXPECT_EQ(ORIENTATION.BLAXES(1), -1);
  EXPECT_EQ(INSTRUMENT.ATTEN, 14.8f);
}

// The experiment file's instrument lines are valid parameter-file lines.
TEST_F(ParFile, ExperimentFileLinesReadBack) {
  open_par(complete_without({"WAVEL", "MONO", "PARITY"},
                            {"WAVEL     2  0.709300  0.713590  0.500000", "MONO      1   12.1600   90.0000    1",
                             "PARITY 1,1,1,1", "BLAXES 1,2,3", "        CELL      5.4310    5.4310"}));
  ASSERT_EQ(read(), "");
  EXPECT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  EXPECT_EQ(INSTRUMENT.MONO_2THETA, 12.16f);
  EXPECT_EQ(INSTRUMENT.MONO_PARALLEL, 1);
  EXPECT_EQ(INSTRUMENT.PARITY(2), 1);
}

TEST_F(ParFile, LogEchoAndEndRecords) {
  const std::string log_path = own_path(".log");
  ASSERT_TRUE(kt::open(UNIT::LOG, log_path, kt::OpenMode::NEW_OR_REPLACE, true));
  PROGRAM_STATE.LOG_OPEN = 1;
  const std::string long_line = "! " + std::string(78, '-') + "cut";  // 83 columns; 80 are seen
  open_par({"pkpar 0.05 0.01 0.5", long_line, "FITLIM 0 1E6 0.02 0.5 0 1E8 -0.3 0.3 0 1 0 1 15", "ATTEN  1",
            "WAVEL  2 0.70930 0.71359 0.5", "RFLAGS 1 1 1 1 1 0", "TFLAGS 1 1 1 1 1 0 1", "PARITY 1 1 1 1",
            "MONO 0 0 0 0"});
  ASSERT_EQ(read(), "");
  ASSERT_TRUE(kt::close(UNIT::LOG));

  auto col80 = [](const std::string& s) { return s + std::string(80 - s.size(), ' '); };
  // Each record's leading blank is its carriage control: the line as read
  // (lower case kept) stands in columns 1 to 80; records end CR, the next
  // begins LF; the empty records are empty lines.
  const std::string expected = col80("pkpar 0.05 0.01 0.5") + "\r\n" + long_line.substr(0, 80) + "\r\n" +
                               col80("FITLIM 0 1E6 0.02 0.5 0 1E8 -0.3 0.3 0 1 0 1 15") + "\r\n" +
                               col80("ATTEN  1") + "\r\n" + col80("WAVEL  2 0.70930 0.71359 0.5") + "\r\n" +
                               col80("RFLAGS 1 1 1 1 1 0") + "\r\n" + col80("TFLAGS 1 1 1 1 1 0 1") + "\r\n" +
                               col80("PARITY 1 1 1 1") + "\r\n" + col80("MONO 0 0 0 0") + "\r\n" +
                               "\r\n"
                               "****************END OF PARAMETER FILE***************\r\n"
                               "\r\n"
                               "\r\n";
  EXPECT_EQ(slurp(log_path), expected);
  std::remove(log_path.c_str());
}

TEST_F(ParFile, NothingIsLoggedWhileNoLogIsOpen) {
  const std::string log_path = own_path(".log");
  ASSERT_TRUE(kt::open(UNIT::LOG, log_path, kt::OpenMode::NEW_OR_REPLACE, true));
  PROGRAM_STATE.LOG_OPEN = 0;
  open_par(COMPLETE);
  ASSERT_EQ(read(), "");
  ASSERT_TRUE(kt::close(UNIT::LOG));
  EXPECT_EQ(slurp(log_path), "");
  std::remove(log_path.c_str());
}

// The example data set's parameter file (examples/alanine.par) reads cleanly.
TEST_F(ParFile, ExampleFileReadsCleanly) {
  const std::string example = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par";
  ASSERT_TRUE(kt::open(UNIT::PARAMETERS, example, kt::OpenMode::READ_ONLY)) << example;
  ASSERT_EQ(read(), "");
  EXPECT_TRUE(platform::boxes().empty());
  EXPECT_EQ(PROFILE_BLOCK.P(2), 0.12f);
  EXPECT_EQ(PROFILE_BLOCK.P(5), 0.30f);
  EXPECT_EQ(PROFILE_BLOCK.P(6), 0.5f);
  EXPECT_EQ(PROFILE_BLOCK.RWPMAX, 0.25f);
  EXPECT_EQ(INSTRUMENT.NWAVE, 2);
  EXPECT_EQ(INSTRUMENT.WAVEL(1), 0.70930f);
  EXPECT_EQ(INSTRUMENT.MONO_PRESENT, 1);
  EXPECT_NEAR(INSTRUMENT.MONO_CORR, 0.036913f, 2e-5f);
  EXPECT_EQ(BACKGROUND_SETTINGS.BG_OPTION, 3);
  EXPECT_EQ(BACKGROUND_SETTINGS.NSTEP_BG, 5);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ORIENTATION.BLAXES(i), i);
}

// References from double-precision asin(r sin(t)) - t with t half the
// monochromator 2theta: Mo Ka1/Ka2 0.70930/0.71359 A, Cu Ka1/Ka2
// 1.54056/1.54439 A; graphite (002) 2theta 12.16 (Mo) and 26.6 (Cu).
TEST(MonoCorr, AgainstDoublePrecisionReference) {
  struct Case {
    float w1, w2, mono, expected;
    int parallel;
  };
  const Case cases[] = {
      {0.70930f, 0.71359f, 12.16f, 0.036913f, 1},
      {0.70930f, 0.71359f, 12.16f, -0.036913f, -1},
      // A negative monochromator 2theta gives the correction of its magnitude
      // (it once came out as 26.68 degrees here).
      {0.70930f, 0.71359f, -26.6f, 0.081932f, 1},
      {0.70930f, 0.71359f, -26.6f, -0.081932f, -1},
      {1.54056f, 1.54439f, 26.6f, 0.033675f, 1},
      {0.70930f, 0.71359f, 26.6f, 0.0f, 0},
      {0.70930f, 0.70930f, 26.6f, 0.0f, 1},  // one wavelength: nothing to shift
      {1.54056f, 0.0f, 26.6f, 0.0f, 1},      // no second wavelength (it gave -13.3)
      {1.54056f, -1.0f, 26.6f, 0.0f, 1},
      {1.54056f, 1.54439f, 26.6f, -0.033675f, 2},  // any other non-zero flag: anti-parallel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w1 << " " << c.w2 << " " << c.mono << " " << c.parallel);
    EXPECT_NEAR(MONO_CORR(c.w1, c.w2, c.mono, c.parallel), c.expected, 2e-5f);
  }
  // Beyond the arcsine's range the correction stays finite: 2theta 179 with
  // r = 1.006 puts r sin(89.5) above 1; the end of the range gives 0.5.
  const float far = MONO_CORR(0.70930f, 0.71359f, 179.0f, 1);
  EXPECT_TRUE(std::isfinite(far));
  EXPECT_NEAR(far, 0.5f, 1e-4f);
}

}  // namespace
