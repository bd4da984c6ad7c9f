// The whole program, headless, played by a session script: a log opened with
// its header, an integrated data file, "Manual profile fit" through every
// button with a profile export, "Write Std datafile" read back, "Create Exp
// file", and the exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_run.h"

namespace kalvoro::testing {
namespace {

// The lines after "DATA".
std::vector<std::string> data_part(const std::string& text) {
  // Splits the text into lines and keeps only those after the first line that starts with "DATA";
  // text without such a line gives an empty vector.
  std::vector<std::string> l = lines_of(text), out;
  bool in = false;
  for (const std::string& x : l) {
    // The push comes before the flag is set, so the "DATA" line itself is left out and every later
    // line is kept, even one that starts with "DATA" again.
    if (in) out.push_back(x);
    in = in || x.rfind("DATA", 0) == 0;
  }
  return out;
}

// Code 108 holds the current reflection number: Next, Accept and Reject move it on by one,
// Previous moves it back, Refit keeps it, the hkl look-up "0 8 0" lands on 50, and setting 12
// jumps there.
TEST(ManualFitSession, EveryButtonThenTheExportsAndTheExperimentFile) {
  SessionFolder f;
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"alanine.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "menu \"File/Open log file\"\n"
      "browse \"run\" title \"Open Log File\"\n"
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"manual.int\"\n"
      "menu \"Integrate/Manual profile fit\"\n"
      "expect value code 108 1\n"
      "press \"KALVORO V3.5\" \"Next\"\nexpect value code 108 2\n"
      "press \"KALVORO V3.5\" \"Previous\"\nexpect value code 108 1\n"
      "press \"KALVORO V3.5\" \"Accept\"\nexpect value code 108 2\n"
      "press \"KALVORO V3.5\" \"Reject\"\nexpect value code 108 3\n"
      "press \"KALVORO V3.5\" \"Refit\"\nexpect value code 108 3\n"
      "set code 106 \"0 8 0\"\npress code 106\nexpect value code 108 50\n"
      "set code 108 12\npress code 108\nexpect value code 108 12\n"
      "press \"KALVORO V3.5\" \"Export\"\nbrowse \"profiles\" title \"Open Data File\"\n"
      "press \"KALVORO V3.5\" \"Accept\"\nexpect value code 108 13\n"
      "press \"KALVORO V3.5\" \"Exit\"\n"
      "expect hidden \"Fitting Controls & Results\"\n"
      "menu \"File/Write Std datafile\"\n"
      "open \"Create Standard Data File\" \"copy\"\n"
      "expect box \"KALVORO\" \"Standard data file written successfully\"\n"
      "menu \"File/Write Std datafile\"\n"
      "open \"Create Standard Data File\" \"alanine.rfl\"\n"
      "expect box \"Kalvoro\" \"This file is in use by the program: choose another\"\n"
      "menu \"File/Create Exp file\"\n"
      "browse \"alanine.exp\" title \"Create Experiment File\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;

  const std::vector<std::string> written = lines_of(f.read("manual.int"));
  // Only the two Accept presses write a record, at reflection 1 and at reflection 12; Next,
  // Previous, Reject and Refit write none.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].substr(0, 9), "  2  0  0");  // reflection 1
  EXPECT_EQ(written[1].substr(0, 9), "  6  1  0");  // reflection 12

  const std::vector<std::string> profile = lines_of(f.read("profiles.dat"));
  ASSERT_EQ(profile.size(), 91u + 2u);
  // The header names the reflection that was current at Export (12, hkl 6 1 0), and lines_of keeps
  // its CR line end.
  EXPECT_EQ(profile[0], " PROFILE FOR REFLECTION HKL =     6    1    0\r");

  // The header may differ, but the reflections after "DATA" must match. The second export is
  // refused, so alanine.rfl is still the input file.
  EXPECT_EQ(data_part(f.read("copy.rfl")), data_part(f.read("alanine.rfl")));

  const std::vector<std::string> log = lines_of(f.read("run.log"));
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0].substr(0, 38), "     THIS FILE CREATED BY KALVORO ON  ");
  // 38 characters of fixed text, 24 for the date and 1 for the CR: 63.
  EXPECT_EQ(log[0].size(), 38u + 24u + 1u);  // the date, and the CR
  EXPECT_EQ(log[2].substr(0, 33), "     INPUT DATA FILE WAS: alanine");
  // The title as the Standard reader takes it: from column 2, the blank after "T" included.
  EXPECT_EQ(log[4].substr(0, 38), " TITLE  L-ALANINE P212121 MO KA EXAMPL");
  EXPECT_NE(f.read("run.log").find("STANDARD DATA FILE OPENED: "), std::string::npos);

  const std::string exp = f.read("alanine.exp");
  EXPECT_NE(exp.find("      INPUT DATA FILE WAS: alanine.rfl       OUTPUT DATA FILE WAS: manual.int  \n"),
            std::string::npos);
  // The four instrument lines are followed by two blank lines.
  EXPECT_NE(exp.find("\nWAVEL     2  0.709300  0.713590  0.500000\nMONO      1   12.1600    0.0000    1\n"
                     "PARITY 1,1,1,1\nBLAXES 1,2,3\n\n\n"),
            std::string::npos);
  // No cell refinement runs in this session, yet the CELL line must match the example's cell to
  // four decimals.
  EXPECT_NE(exp.find("\nCELL      6.0320   12.3430    5.7840"), std::string::npos);
}

}  // namespace
}  // namespace kalvoro::testing
