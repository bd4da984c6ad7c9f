// The CIF as the programs that read it see it: the real program writes it
// from a session script, and two CIF parsers that no one here wrote (gemmi,
// PyCifRW; Debian packages) read the file exactly as written. Also the path
// by which another data set's orientation matrix once reached the CIF of a
// data set without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/cif_read.h"
#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

// The example reduced as the issue describes it: Preprocess, an unconstrained
// "Calc UB", "Auto profile fit" over the whole data set, a log and an
// integrated data file open.
const std::string EXAMPLE_REDUCED =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\"\n"
    "menu \"File/Open log file\"\n"
    "browse \"alanine.log\"\n"
    "menu \"File/Open output file\"\n"
    "open \"Open Output Data File\" \"alanine.int\"\n"
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n"
    "menu \"Utilities/Calc UB\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n"
    "menu \"Integrate/Auto profile fit\"\n"
    "press \"Peak parameter default values\" \"Save + Exit\"\n"
    "set code 108 1\npress code 108\n"
    "press \"KALVORO V3.5\" \"Start\"\n"
    "ticks until-stopped\n";

// The reduced example's "Create Cif".
TEST(CifReadersSession, TheExampleCifIsReadAsWrittenByTwoParsersWithTheRefinedCellAndItsEsds) {
  SessionFolder f;
  const SessionResult r = f.run(EXAMPLE_REDUCED +
                                "menu \"File/Create Cif\"\n"
                                "expect box \"KALVORO\" \"Cif created successfully\"\n"
                                "menu \"File/Exit\"\nanswer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string cif = f.read("alanine_kalvoro.cif");
  // The block header follows the comment banner and comes before the first item.
  const std::size_t block = cif.find("\ndata_alanine_kalvoro\n");
  ASSERT_NE(block, std::string::npos) << cif;
  EXPECT_LT(cif.rfind("#", block), block);
  EXPECT_EQ(cif.rfind("\n_", block), std::string::npos) << cif;

  const std::string log = f.read("alanine.log");
  const std::vector<double> cell = last_numbers(log, "CELL");
  const std::vector<double> esds = last_numbers(log, "ESDs");
  ASSERT_EQ(cell.size(), 7u) << log;
  ASSERT_EQ(esds.size(), 7u) << log;

  int parsers = 0;
  std::map<std::string, std::string> first;
  for (const char* parser : {"gemmi", "pycifrw"}) {
    SCOPED_TRACE(parser);
    const Parsed p = parse(f.path("alanine_kalvoro.cif"), parser);
    if (p.skipped) {
      std::printf("%s is not installed: the CIF is not read with it\n", parser);
      continue;
    }
    ASSERT_TRUE(p.failure.empty()) << p.failure << cif;
    ++parsers;
    EXPECT_EQ(p.items.at("data_"), "alanine_kalvoro");
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(CELL_TAGS[k]);
      ASSERT_EQ(p.items.count(CELL_TAGS[k]), 1u) << cif;
      const std::string& text = p.items.at(CELL_TAGS[k]);
      const CifNumber n = cif_number(text);
      // The log gives the refinement with more decimals (F9.5 lengths, F8.3
      // angles, F10.4 volume); the CIF's value is rounded to its esd's last
      // digit and its esd (1 or 2 digits) rounded up.
      const double log_unit = k < 3 ? 1e-5 : k < 6 ? 1e-3 : 1e-4;
      ASSERT_GT(esds[k], 0.0) << text;
      ASSERT_GT(n.esd, 0.0) << "a refined value carries its esd: " << text;
      EXPECT_LE(std::fabs(n.value - cell[k]), n.unit / 2 + log_unit) << text;
      EXPECT_GE(n.esd, esds[k] - log_unit / 2) << text;
      EXPECT_LE(n.esd, esds[k] + n.unit + log_unit) << text;
      const int digits = static_cast<int>(std::lround(n.esd / n.unit));
      EXPECT_TRUE(digits >= 2 && digits <= 19) << "one digit from 2, two from 10 to 19: " << text;
    }
    EXPECT_NEAR(std::atof(p.items.at("_cell_measurement_wavelength").c_str()), 0.70930, 1e-6);
    EXPECT_EQ(p.items.at("_diffrn_reflns_number"), "358");
    // Both parsers see the same items with the same values.
    if (first.empty())
      first = p.items;
    else
      EXPECT_EQ(p.items, first);
  }
  if (parsers == 0) GTEST_SKIP() << "no CIF parser could be installed";
}

// A new data file drops the orientation matrix of the one before with all
// that was derived from it: the example (matrix in its header), then a CAD4
// file whose header has none, its "Write Std datafile" copy, and that copy
// opened as Standard input. Once the copy carried the example's matrix, and
// the CIF of the second data set printed the first one's matrix and cell.
TEST(CifReadersSession, AnotherDataSetsMatrixReachesNeitherTheStandardCopyNorTheCif) {
  SessionFolder f;
  for (const char* name : {"example_cad4.dat", "layouts.par"})
    f.write(name, slurp(std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/" + name));
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"alanine.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "expect status \"KALVORO V3.5\" \"Delta-d/d\" 0\n"
      "menu \"File/Open data file\"\n"
      "open \"Open Input Data File\" \"example_cad4.dat\"\n"
      "expect toggle \"Input Data file Format\" \"Enraf CAD4\" on\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"layouts.par\"\n"
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "menu \"File/Write Std datafile\"\n"
      "open \"Create Standard Data File\" \"copy\"\n"
      "expect box \"KALVORO\" \"Standard data file written successfully\"\n"
      "menu \"File/Open data file\"\n"
      "open \"Open Input Data File\" \"copy.rfl\"\n"
      "toggle \"Input Data file Format\" \"Standard\" on\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"layouts.par\"\n"
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "menu \"File/Create Cif\"\n"
      "expect box \"KALVORO\" \"Cif created successfully\"\n"
      "menu \"File/Exit\"\nanswer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<std::string> copy = lines_of(f.read("copy.rfl"));
  ASSERT_GT(copy.size(), 9u);
  EXPECT_EQ(copy[2], "H    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000");
  for (int row = 5; row <= 7; ++row) EXPECT_EQ(copy[row], "U   0.0000000   0.0000000   0.0000000") << row;
  EXPECT_EQ(copy[9], "DATA");

  const std::string cif = f.read("copy_kalvoro.cif");
  for (const char* absent : {"_diffrn_orient_matrix", "_cell_length_a", "_cell_volume", "6.0320"})
    EXPECT_EQ(cif.find(absent), std::string::npos) << absent << "\n" << cif;
  const Parsed p = parse(f.path("copy_kalvoro.cif"), "gemmi");
  if (p.skipped) GTEST_SKIP() << "python3-gemmi is not installed";
  ASSERT_TRUE(p.failure.empty()) << p.failure << cif;
  EXPECT_EQ(p.items.at("data_"), "copy_kalvoro");
  EXPECT_EQ(p.items.at("_diffrn_reflns_number"), "3");  // W, R, F; the two "I" are standards
}

// A new data file drops the reflection list and the fit counts of the one
// before: after Preprocess, "Calc UB" and a whole run on the example,
// "Open data file" with a copy of it (its header has a matrix), then "Create
// Cif" and "Create Exp file" give the files that a session started on the
// copy gives (in a folder of its own): no reflections used for the cell, no
// theta range, no fit counts, and the refinement entries greyed as at start-up.
TEST(CifReadersSession, ANewDataSetCarriesNeitherTheOldReflectionListNorItsFitCounts) {
  SessionFolder f;
  f.copy_example("alanine.rfl", "other.rfl");
  f.copy_example("alanine.rfl", "fresh/other.rfl");
  f.copy_example("alanine.par", "fresh/alanine.par");
  const std::string OTHER_FILES =
      "menu \"File/Create Cif\"\n"
      "expect box \"KALVORO\" \"Cif created successfully\"\n"
      "menu \"File/Create Exp file\"\n"
      "browse \"other.exp\" title \"Create Experiment File\"\n"
      "menu \"File/Exit\"\nanswer yes\n";
  const SessionResult r = f.run(EXAMPLE_REDUCED +
                                "menu \"File/Open data file\"\n"
                                "open \"Open Input Data File\" \"other.rfl\"\n"
                                "press \"Input Data file Format\" \"OK\"\n"
                                "browse \"alanine.par\"\n"
                                "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                                "expect status widget 3 32 0\n"
                                "expect status \"KALVORO V3.5\" \"Delta-d/d\" 0\n" +
                                OTHER_FILES);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const SessionResult fresh = f.run(
      "open \"Open Input Data File\" \"fresh/other.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "menu \"File/Open log file\"\n"
      "browse \"alanine.log\"\n"
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"fresh/alanine.int\"\n" +
      OTHER_FILES);
  ASSERT_EQ(fresh.status, 0) << fresh.output << fresh.transcript;

  const std::string cif = f.read("other_kalvoro.cif");
  EXPECT_EQ(cif, f.read("fresh/other_kalvoro.cif"));
  // The experiment file's first line holds the time it was written.
  std::vector<std::string> exp = lines_of(f.read("other.exp")),
                           fresh_exp = lines_of(f.read("fresh/other.exp"));
  ASSERT_GT(exp.size(), 1u);
  ASSERT_GT(fresh_exp.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(exp.begin() + 1, exp.end()),
            std::vector<std::string>(fresh_exp.begin() + 1, fresh_exp.end()));
  EXPECT_NE(f.read("other.exp").find("       PASSED                             0\n"), std::string::npos)
      << f.read("other.exp");

  const Parsed p = parse(f.path("other_kalvoro.cif"), "gemmi");
  if (p.skipped) GTEST_SKIP() << "python3-gemmi is not installed";
  ASSERT_TRUE(p.failure.empty()) << p.failure << cif;
  EXPECT_EQ(p.items.at("_cell_measurement_reflns_used"), "?");  // the copy's matrix was not refined here
  EXPECT_EQ(p.items.at("_cell_measurement_theta_min"), "?");
  EXPECT_EQ(p.items.at("_cell_measurement_theta_max"), "?");
  EXPECT_EQ(p.items.count("_cell_length_a"), 1u);  // the copy's own matrix
}

}  // namespace
}  // namespace kalvoro::testing
