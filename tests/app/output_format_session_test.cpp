// The integrated data file's format and keys in the real program, from
// session scripts: "Rfine extended" for a .int file until its first record,
// the defaults file keeping the user's choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fit_orders.h"

namespace kalvoro::testing {
namespace {

const char* const START =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\"\n"
    "expect box \"KALVORO\" \"Data File read in successfully\"\n";

const char* const KEPT = "Output file already open: the new format applies to the next file opened";

// ".int" decides "Rfine" at the opening; the "Output format" entry then makes
// it "Rfine extended" while the file is empty, and is refused once a record
// is in it. The defaults file keeps the format chosen last, for the next file.
TEST(OutputFormatSession, RfineExtendedIsChosenForAnIntFileBeforeItsFirstRecordAndRefusedAfter) {
  SessionFolder f;
  const SessionResult r = f.run(std::string(START) +
                                "menu \"File/Open output file\"\n"
                                "open \"Open Output Data File\" \"run.int\"\n"
                                "expect no box\n"
                                "menu \"Parameters/Output format\"\n"
                                "expect toggle \"Output Format\" \"Rfine\" on\n"
                                "toggle \"Output Format\" \"Rfine extended\" on\n"
                                "press \"Output Format\" \"Save + Exit\"\n"
                                "expect no box\n"
                                "menu \"Integrate/Auto profile fit\"\n"
                                "press \"Peak parameter default values\" \"Save + Exit\"\n"
                                "press \"KALVORO V3.5\" \"Start\"\n"
                                "ticks 2\n"
                                "press code 119\n"
                                "press code 101\n"
                                "menu \"Parameters/Output format\"\n"
                                "expect toggle \"Output Format\" \"Rfine extended\" on\n"
                                "toggle \"Output Format\" \"Shelx hkl\" on\n"
                                "press \"Output Format\" \"Save + Exit\"\n"
                                "expect box \"Kalvoro\" \"" + KEPT + "\"\n"
                                "menu \"File/Exit\"\nanswer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  // Three reflections, each a "Rfine" record marked 3 and its three further records.
  const std::vector<std::string> lines = lines_of(f.read("run.int"));
  ASSERT_EQ(lines.size(), 12u) << f.read("run.int");
  expect_rfine_extended_groups(lines);
  // The choice the file could no longer take is the one for the next file.
  EXPECT_NE(f.read(DEFAULTS_FILE).find("FORMATS:     1    3"), std::string::npos)
      << f.read(DEFAULTS_FILE);
}

// The empty file takes each format chosen, the "Format:" line shows it,
// and the defaults file keeps the last one.
TEST(OutputFormatSession, TheDefaultsFileKeepsTheFormatChosenForTheOpenFile) {
  SessionFolder f;
  const SessionResult r = f.run(std::string(START) +
                                "menu \"File/Open output file\"\n"
                                "open \"Open Output Data File\" \"run.int\"\n"
                                "expect text widget 1 45 \"Rfine\"\n"
                                "menu \"Parameters/Output format\"\n"
                                "toggle \"Output Format\" \"Shelx hkl\" on\n"
                                "press \"Output Format\" \"Save + Exit\"\n"
                                "expect text widget 1 45 \"Shelx\"\n"
                                "menu \"Parameters/Output format\"\n"
                                "toggle \"Output Format\" \"Rfine extended\" on\n"
                                "press \"Output Format\" \"Save + Exit\"\n"
                                "expect text widget 1 45 \"Rfine\"\n"
                                "expect no box\n"
                                "menu \"File/Exit\"\nanswer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_NE(f.read(DEFAULTS_FILE).find("FORMATS:     1    2"), std::string::npos)
      << f.read(DEFAULTS_FILE);
}

}  // namespace
}  // namespace kalvoro::testing
