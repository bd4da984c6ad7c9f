// The whole reduction of the bundled example as a crystallographer does it,
// played on the real executable: data set, log, integrated data file,
// "Preprocess", "Calc UB" unconstrained and then orthorhombic, "Delta-d/d",
// "Zref", "Calc FWHM", "Auto profile fit" to the end, the CIF, the
// experiment file and the Standard data file; then every file written is
// read back the way its reader would, and checked against the crystal the
// example was made from (tools/make_example.cpp: L-alanine, P212121,
// a 6.032, b 12.343, c 5.784 A).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const char* const MAIN_ROAD =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\" title \"Open Instrument Parameter File\"\n"
    "expect box \"KALVORO\" \"Data File read in successfully\"\n"
    "menu \"File/Open log file\"\n"
    "browse \"alanine\" title \"Open Log File\"\n"
    "menu \"File/Open output file\"\n"
    "open \"Open Output Data File\" \"alanine.hkl\" filter 2\n"
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"  143 Reflections stored for fitting\"\n"
    "menu \"Utilities/Calc UB\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"Utilities/Calc UB\"\n"
    "toggle \"Unit Cell Refinement\" \"Symmetry constrained\" on\n"
    "choose widget 6 24 \"Orthorhombic\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "expect value widget 6 35 90.000\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"Utilities/Delta-d/d\"\n"
    "menu \"Utilities/Zref\"\n"
    "menu \"Utilities/Calc FWHM\"\n"
    "press \"FWHM values from dataset\" \"Save values\"\n"
    "menu \"Integrate/Auto profile fit\"\n"
    "press \"Peak parameter default values\" \"Save + Exit\"\n"
    // Preprocess left the work file at its end: back to the first reflection
    // before the run, as a user does with the ISEQ look-up.
    "set code 108 1\n"
    "press code 108\n"
    "press \"KALVORO V3.5\" \"Start\"\n"
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"End of File\"\n"
    "menu \"File/Create Cif\"\n"
    "expect box \"KALVORO\" \"Cif created successfully\"\n"
    "menu \"File/Create Exp file\"\n"
    "browse \"alanine.exp\" title \"Create Experiment File\"\n"
    "menu \"File/Write Std datafile\"\n"
    "open \"Create Standard Data File\" \"reduced\"\n"
    "expect box \"KALVORO\" \"Standard data file written successfully\"\n"
    "menu \"File/Exit\"\n"
    "answer yes\n";

constexpr int EXAMPLE_REFLECTIONS = 385;  // every record of alanine.rfl, standards included

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = folder_.run(MAIN_ROAD);
    ASSERT_EQ(run_.status, 0) << run_.output << run_.transcript;
  }
  SessionFolder folder_;
  SessionResult run_;
};

// Preprocess leaves the work file at its end; the automatic fit after it
// must still fit the whole data set, not the last reflection alone.
TEST_F(MainRoad, TheIntegratedFileHoldsEveryReflectionAsHklf4WithUnitDirectionCosines) {
  const std::vector<std::string> hkl = lines_of(folder_.read("alanine.hkl"));
  // HKLF 4 has no flags: the accepted fits only, as many as the log's last
  // summary passed; it names the others as left out.
  const std::string log = folder_.read("alanine.log");
  ASSERT_EQ(static_cast<int>(hkl.size()), summary_count(log, " TOTAL REFLECTIONS PASSED"));
  EXPECT_EQ(static_cast<int>(hkl.size()) + summary_count(log, " REFLECTIONS LEFT OUT OF THE SHELX FILE"),
            EXAMPLE_REFLECTIONS);
  EXPECT_EQ(hkl.front().substr(0, 12), "   2   0   0");  // the first reflection of the example
  int positive = 0;
  for (const std::string& l : hkl) {
    // 3I4, 2F8, I4, 6F8.5: a fixed-column record without overflow.
    ASSERT_GE(l.size(), 28u + 48u) << l;
    ASSERT_EQ(l.find('*'), std::string::npos) << l;
    const double i = std::atof(l.substr(12, 8).c_str());
    const double sig = std::atof(l.substr(20, 8).c_str());
    if (i > 0 && sig > 0) ++positive;
    double in2 = 0, out2 = 0;  // incident and diffracted beam alternate
    for (int k = 0; k < 6; ++k) {
      const double c = std::atof(l.substr(32 + 8 * k, 8).c_str());
      (k % 2 ? out2 : in2) += c * c;
    }
    EXPECT_NEAR(in2, 1.0, 2e-4) << l;
    EXPECT_NEAR(out2, 1.0, 2e-4) << l;
  }
  // The fit passes all but a few tens (the log's summary tells which).
  EXPECT_GT(positive, EXAMPLE_REFLECTIONS * 8 / 10);
}

TEST_F(MainRoad, TheLogHoldsEveryReportInTheOrderOfTheSessionAndTheTrueCell) {
  const std::string log = folder_.read("alanine.log");
  const std::vector<std::string> order = {
      "THIS FILE CREATED BY KALVORO ON",
      "INTEGRATED DATA FILE OPENED: alanine.hkl",
      "SUMMARY OF REFLECTIONS FIT WITH PREPROCESS UTILITY",
      "UNCONSTRAINED REFINEMENT",
      "RESULTS OF LEAST SQUARES REFINEMENT OF CELL PARAMETERS",
      "RESULTS OF DELTA-D/D CALCULATION",
      "OUTPUT FROM ZREF",
      "SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY",
      "STANDARD DATA FILE OPENED:",
  };
  std::size_t at = 0;
  for (const std::string& w : order) {
    const std::size_t p = log.find(w, at);
    ASSERT_NE(p, std::string::npos) << "missing or out of order: " << w << "\n" << log;
    at = p + w.size();
  }
  // The autofit summary counts the whole data set.
  const std::size_t autofit = log.find("SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY");
  const std::vector<double> passed = last_numbers(log.substr(autofit), "       PASSED");
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_GT(passed[0], EXAMPLE_REFLECTIONS * 8 / 10);
  // The orthorhombic refinement (the last CELL record) gives the generator's cell.
  const std::vector<double> cell = last_numbers(log.substr(0, autofit), "CELL");
  ASSERT_EQ(cell.size(), 7u);
  const double truth[6] = {6.032, 12.343, 5.784, 90, 90, 90};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(cell[k], truth[k], k < 3 ? 2e-3 : 1e-3) << k;
}

TEST_F(MainRoad, TheCifParsesAndGivesTheRefinedCellAndTheThetaRange) {
  const std::string cmd = "sh '" + std::string(KALVORO_SOURCE_DIR) + "/tests/output/cif_parser.sh' '" +
                          folder_.path("alanine_kalvoro.cif") + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string items;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) items += buf;
  const int st = pclose(p);
  if (WIFEXITED(st) && WEXITSTATUS(st) == 77) GTEST_SKIP() << "no CIF parser: " << items;
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << items;
  auto value = [&](const std::string& tag) {
    for (const std::string& l : lines_of(items))
      if (l.rfind(tag + "\t", 0) == 0) return l.substr(l.rfind('\t') + 1);
    return std::string("(missing)");
  };
  EXPECT_NEAR(std::atof(value("_cell_length_a").c_str()), 6.032, 2e-3) << items;
  EXPECT_NEAR(std::atof(value("_cell_length_b").c_str()), 12.343, 2e-3) << items;
  EXPECT_NEAR(std::atof(value("_cell_length_c").c_str()), 5.784, 2e-3) << items;
  EXPECT_EQ(value("_cell_measurement_reflns_used"), "143");
  EXPECT_EQ(value("_diffrn_reflns_number"), "358");  // 385 measured, 27 of them standards
  EXPECT_GT(std::atof(value("_cell_measurement_theta_max").c_str()),
            std::atof(value("_cell_measurement_theta_min").c_str()));
}

// The Standard data file written goes back in as input, with the instrument
// lines of the experiment file standing in for those of the parameter file.
TEST_F(MainRoad, TheStandardExportAndTheExperimentFileInstrumentLinesReadBackIn) {
  std::string par;
  for (const std::string& l : lines_of(folder_.read("alanine.par"))) {
    bool instrument = false;
    for (const char* k : {"WAVEL", "MONO", "PARITY", "BLAXES"}) instrument = instrument || l.rfind(k, 0) == 0;
    if (!instrument) par += l + "\n";
  }
  int taken = 0;
  for (const std::string& l : lines_of(folder_.read("alanine.exp")))
    for (const char* k : {"WAVEL", "MONO", "PARITY", "BLAXES"})
      if (l.rfind(k, 0) == 0) par += l + "\n", ++taken;
  ASSERT_EQ(taken, 4) << folder_.read("alanine.exp");
  folder_.write("fromexp.par", par);
  const SessionResult r = folder_.run(
      "open \"Open Input Data File\" \"reduced.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"fromexp.par\"\n"
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "menu \"Integrate/Auto profile fit\"\n"
      "answer no\n"
      "press \"Peak parameter default values\" \"Save + Exit\"\n"
      "press \"KALVORO V3.5\" \"Start\"\n"
      "ticks until-stopped\n"
      "expect box \"KALVORO\" \"End of File\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
}

// tools/run_example.sh prints the fit summary from the log the example's
// script opens.
TEST(MainRoadExample, TheBundledScriptLeavesALogEndingWithTheFitSummary) {
  SessionFolder f;
  const SessionResult r = f.run(slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/reduce_example.script"));
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string log = f.read("alanine.log");
  const std::size_t summary = log.find("SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY");
  ASSERT_NE(summary, std::string::npos) << log;
  EXPECT_NE(log.find("THESE REFLECTIONS WRITTEN TO: alanine.hkl", summary), std::string::npos) << log;
}

}  // namespace
}  // namespace kalvoro::testing
