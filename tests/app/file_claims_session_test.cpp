// What the files the real executable writes claim, read back: the CIF names
// this program as the cell's refiner, with the reflections and theta range
// of the refinement, only after a "Calc UB"; the experiment file names the
// integrated data files that hold the counted fits, not a file opened since;
// names cut to their fields keep whole UTF-8 characters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/cif_read.h"
#include "app/fit_orders.h"

namespace kalvoro::testing {
namespace {

const std::string PREPROCESS =
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"End of File\"\n";
const std::string CALC_UB =
    "menu \"Utilities/Calc UB\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n";
const std::string CREATE_CIF =
    "menu \"File/Create Cif\"\n"
    "expect box \"KALVORO\" \"Cif created successfully\"\n";

std::string experiment_file(const std::string& name) {
  return "menu \"File/Create Exp file\"\nbrowse \"" + name + "\" title \"Create Experiment File\"\n";
}

// The example's header matrix gives a cell that the diffractometer's
// software refined, from reflections this program never saw. A CIF written
// after "Preprocess" listed 143 reflections, but before any "Calc UB", names
// no refiner and no reflections or theta range ("?", CIF's unknown), and
// still gives the cell (without esds); after "Calc UB" it names the program
// and the 143 reflections the cell was refined from. Read with gemmi.
TEST(FileClaimsSession, TheCifClaimsACellRefinementOnlyAfterOne) {
  SessionFolder f;
  const SessionResult before = f.run(OPEN + PREPROCESS + CREATE_CIF + LEAVE);
  ASSERT_EQ(before.status, 0) << before.output << before.transcript;
  const Parsed header = parse(f.path("alanine_kalvoro.cif"), "gemmi");
  if (header.skipped) GTEST_SKIP() << "python3-gemmi is not installed";
  ASSERT_TRUE(header.failure.empty()) << header.failure << f.read("alanine_kalvoro.cif");
  EXPECT_EQ(header.items.at("_computing_cell_refinement"), "?");
  EXPECT_EQ(header.items.at("_cell_measurement_reflns_used"), "?");
  EXPECT_EQ(header.items.at("_cell_measurement_theta_min"), "?");
  EXPECT_EQ(header.items.at("_cell_measurement_theta_max"), "?");
  EXPECT_EQ(header.items.at("_computing_data_reduction"), "Kalvoro");
  const CifNumber a = cif_number(header.items.at("_cell_length_a"));
  EXPECT_NEAR(a.value, 6.032, 0.001);  // the example's a
  EXPECT_EQ(a.esd, 0.0);

  const SessionResult after =
      f.run(OPEN + PREPROCESS + "expect box \"KALVORO\" \"  143 Reflections stored for fitting\"\n" +
            CALC_UB + CREATE_CIF + LEAVE);
  ASSERT_EQ(after.status, 0) << after.output << after.transcript;
  const Parsed refined = parse(f.path("alanine_kalvoro.cif"), "gemmi");
  ASSERT_TRUE(refined.failure.empty()) << refined.failure << f.read("alanine_kalvoro.cif");
  EXPECT_EQ(refined.items.at("_computing_cell_refinement"), "Kalvoro");
  EXPECT_EQ(refined.items.at("_cell_measurement_reflns_used"), "143");
  const double theta_min = std::atof(refined.items.at("_cell_measurement_theta_min").c_str());
  const double theta_max = std::atof(refined.items.at("_cell_measurement_theta_max").c_str());
  EXPECT_GT(theta_min, 0.0);
  EXPECT_GT(theta_max, theta_min);
  EXPECT_GT(cif_number(refined.items.at("_cell_length_a")).esd, 0.0);
}

// The lines of text that hold what, without the blanks that fill their last field.
std::vector<std::string> lines_with(const std::string& text, const std::string& what) {
  std::vector<std::string> out;
  for (std::string l : lines_of(text))
    if (l.find(what) != std::string::npos) out.push_back(l.erase(l.find_last_not_of(' ') + 1));
  return out;
}

const std::string WRITTEN_TO = "THESE REFLECTIONS WRITTEN TO: ";

// A whole run writes run.int; second.int is opened then, and an experiment
// file names run.int, which holds the run's records, not second.int, which
// holds none. A manual "Accept" then writes one fit into second.int: the
// counted fits now stand in both files, and the report names both, the
// first one first.
TEST(FileClaimsSession, TheExperimentFileNamesTheFilesThatHoldTheRecords) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + AUTO + START + TO_THE_END +
                                "menu \"File/Open output file\"\n"
                                "open \"Open Output Data File\" \"second.int\" filter 1\n" +
                                experiment_file("one.exp") +
                                "menu \"Integrate/Manual profile fit\"\n"
                                "set code 108 1\npress code 108\n"
                                "press \"KALVORO V3.5\" \"Accept\"\n"
                                "press \"KALVORO V3.5\" \"Exit\"\n" +
                                experiment_file("two.exp") + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(read_rfine(f.read("run.int")).size(), std::size_t(EXAMPLE));
  EXPECT_EQ(read_rfine(f.read("second.int")).size(), 1u);

  const std::string one = f.read("one.exp");
  EXPECT_EQ(lines_with(one, WRITTEN_TO),
            std::vector<std::string>{std::string(11, ' ') + WRITTEN_TO + "run.int"})
      << one;
  EXPECT_TRUE(lines_with(one, "AND TO: ").empty()) << one;
  // Its heading names the file open when it was made.
  EXPECT_EQ(lines_with(one, "OUTPUT DATA FILE WAS: second.int").size(), 1u) << one;

  const std::string two = f.read("two.exp");
  EXPECT_EQ(lines_with(two, WRITTEN_TO),
            std::vector<std::string>{std::string(11, ' ') + WRITTEN_TO + "run.int"})
      << two;
  EXPECT_EQ(lines_with(two, "AND TO: "),
            std::vector<std::string>{std::string(33, ' ') + "AND TO: second.int"})
      << two;
}

// File names whose fields (A12, A20) end inside a three-byte "€": the data
// file "alanine_ru€€€€€.rfl" (a "€" in bytes 11 to 13 and 20 to 22) and the
// output file "run_€€€€€€€.int" (11 to 13, 20 to 22). Each field keeps the
// whole characters before its end and fills the rest with blanks; every
// line of the log and of the experiment file is UTF-8.
TEST(FileClaimsSession, NamesCutToTheirFieldsKeepWholeCharacters) {
  const std::string E = "\xE2\x82\xAC";
  const std::string data = "alanine_ru" + E + E + E + E + E + ".rfl";
  const std::string output = "run_" + E + E + E + E + E + E + E + ".int";
  SessionFolder f;
  f.copy_example("alanine.rfl", data);
  const SessionResult r =
      f.run("open \"Open Input Data File\" \"" + data +
            "\"\n"
            "press \"Input Data file Format\" \"OK\"\n"
            "browse \"alanine.par\"\n"
            "menu \"File/Open log file\"\n"
            "browse \"run.log\"\n"
            "menu \"File/Open output file\"\n"
            "open \"Open Output Data File\" \"" +
            output + "\" filter 1\n" + AUTO + START + TO_THE_END + experiment_file("names.exp") + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::string log = f.read("run.log"), exp = f.read("names.exp");
  EXPECT_TRUE(whole_utf8(log)) << log;
  EXPECT_TRUE(whole_utf8(exp)) << exp;
  struct Field {
    const char* what;
    const std::string* text;
    std::string line;
  };
  const Field fields[] = {
      {"experiment file heading (A12, A12)", &exp,
       "      INPUT DATA FILE WAS: alanine_ru        OUTPUT DATA FILE WAS: run_" + E + E + " "},
      {"type summary (A20)", &exp,
       "       REFLECTIONS AS CLASSIFIED IN INPUT FILE: alanine_ru" + E + E + E + " "},
      {"fit summary (A20)", &exp, "        FILE: alanine_ru" + E + E + E + " "},
      {"written to (A20)", &exp, "           THESE REFLECTIONS WRITTEN TO: run_" + E + E + E + E + E + " "},
      {"log header (A50)", &log, "     INPUT DATA FILE WAS: " + data},
      {"log, output file opened (A12)", &log, " INTEGRATED DATA FILE OPENED: run_" + E + E + " "},
  };
  for (const Field& c : fields) {
    SCOPED_TRACE(c.what);
    bool found = false;
    for (std::string l : lines_of(*c.text)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      found = found || l.compare(0, c.line.size(), c.line) == 0;
    }
    EXPECT_TRUE(found) << c.line << "\n" << *c.text;
  }
}

}  // namespace
}  // namespace kalvoro::testing
