// The real program run on session scripts with data files in the Stoe,
// Xcalibur and Xscans layouts: each is preset from its extension, read into
// the work file and its title shown; one run opens all three in turn; a file
// with a damaged reflection is read with the box that says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const std::string LAYOUTS = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";

// Opens name (at start-up, or after "Open data file") in the layout its
// extension presets, with the example's parameter file.
std::string open_script(const std::string& name, const std::string& layout) {
  return "open \"Open Input Data File\" \"" + name + "\"\n" +
         "expect toggle \"Input Data file Format\" \"" + layout + "\" on   # preset from the extension\n" +
         "press \"Input Data file Format\" \"OK\"\n"
         "browse \"alanine.par\" title \"Open Instrument Parameter File\"\n";
}

TEST(StoeXcaliburXscansSessions, OpensEachLayoutInTurn) {
  SessionFolder f;
  for (const char* name : {"example.d00", "example.dca", "example.p4t"})
    f.write(name, slurp(LAYOUTS + name));
  const std::string script =
      open_script("example.d00", "Stoe") +
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "expect text widget 1 40 \"example.d00\"\n"
      "expect text widget 1 41 \" L-alanine, seven 71-step scans of the example set\"  # columns 5 to 64\n"
      "menu \"File/Open data file\"\n" +
      open_script("example.dca", "Xcalibur") +
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "expect text widget 1 40 \"example.dca\"\n"
      "expect text widget 1 41 \"\"   # the layout carries no title\n"
      "menu \"File/Open data file\"\n" +
      open_script("example.p4t", "Xscans") +
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "expect text widget 1 41 \"L-alanine, seven 71-step scans of the example set\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n";
  const SessionResult r = f.run(script);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_TRUE(in_order(r.transcript, {
                                         "box \"KALVORO\" \"Data File read in successfully\" icon 3 buttons 0 -> ok",
                                         "box \"KALVORO\" \"Data File read in successfully\" icon 3 buttons 0 -> ok",
                                         "box \"KALVORO\" \"Data File read in successfully\" icon 3 buttons 0 -> ok",
                                         "end 0 \"\"",
                                     }))
      << r.transcript;
  // Every file had a first reflection to load.
  EXPECT_EQ(r.transcript.find("End of File"), std::string::npos) << r.transcript;
  // The layout chosen last is kept for the next run.
  EXPECT_NE(f.read("Kalvoro_defaults.dat").find("FORMATS:     4    1"), std::string::npos);
}

TEST(StoeXcaliburXscansSessions, DamagedReflectionIsReportedAndTheRestRead) {
  SessionFolder f;
  // The example's Stoe file with a counting time of 0 in its third reflection.
  std::string text = slurp(LAYOUTS + "example.d00");
  const std::string third = "    2   0   0   0  0.00  0.00 0 0   71";
  const std::size_t at = text.find(third);
  ASSERT_NE(at, std::string::npos);
  text.replace(at + third.size() - 2, 2, " 0");
  f.write("damaged.d00", text);
  const SessionResult r =
      f.run(open_script("damaged.d00", "Stoe") +
            "expect box \"Kalvoro\" \"Error Reading at least 1 reflection in data file \"\n"
            "menu \"File/Exit\"\n"
            "answer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("Data File read in successfully"), std::string::npos) << r.transcript;
}

TEST(StoeXcaliburXscansSessions, HeaderWithoutStepRecordEndsTheRun) {
  SessionFolder f;
  f.write("nosteps.p4t", "TITLE no CHECKR record\nDATA\n      1   1   0   0   10.00    5.00    0.00    0.00 1.00    1.00\n");
  const SessionResult r = f.run(open_script("nosteps.p4t", "Xscans") +
                                "expect box \"KALVORO\" \"Error Reading File Header\"\n");
  EXPECT_EQ(r.status, 1) << r.output << r.transcript;
  EXPECT_TRUE(in_order(r.transcript, {"error \"Kalvoro\" \"READ ERROR ON HEADER OF SCAN FILE\"",
                                      "end 1 \"READ ERROR ON HEADER OF SCAN FILE\""}))
      << r.transcript;
}

}  // namespace
}  // namespace kalvoro::testing
