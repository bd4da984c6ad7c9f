// The real program run on session scripts with data files in the Stoe,
// Xcalibur and Xscans layouts: each is preset from its extension, read into
// the work file and its title shown; one run opens all three in turn; each is
// fitted by "Auto profile fit" into an integrated data file, all three alike;
// a file with a damaged reflection is read with the box that says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
  EXPECT_NE(f.read(DEFAULTS_FILE).find("FORMATS:     4    1"), std::string::npos);
}

// The seven scans are the same in the three files (the Xscans file holds its
// angles to 0.01 degrees): their automatic fits into an Rfine file agree
// record for record, indices, angles, intensity and its esd.
TEST(StoeXcaliburXscansSessions, FitsEachLayoutAlike) {
  SessionFolder f;
  std::vector<std::vector<std::string>> fitted;
  const struct {
    const char* name;
    const char* layout;
    const char* out;
  } files[] = {{"example.d00", "Stoe", "d00.int"}, {"example.dca", "Xcalibur", "dca.int"}, {"example.p4t", "Xscans", "p4t.int"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    f.write(file.name, slurp(LAYOUTS + file.name));
    const std::string out = file.out;
    const SessionResult r = f.run(open_script(file.name, file.layout) +
                                  "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                                  "menu \"Integrate/Auto profile fit\"\n"
                                  "answer yes                               # open an output file\n"
                                  "open \"Open Output Data File\" \"" + out + "\"\n"
                                  "press \"Peak parameter default values\" \"Save + Exit\"\n"
                                  "press \"KALVORO V3.5\" \"Start\"\n"
                                  "ticks until-stopped\n"
                                  "expect box \"KALVORO\" \"End of File\"\n"
                                  "menu \"File/Exit\"\n"
                                  "answer yes\n");
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    fitted.push_back(lines_of(f.read(out)));
    ASSERT_EQ(fitted.back().size(), 7u) << f.read(out);
  }
  const char* const hkl[] = {"  2  0  0", "  0  4  0", "  2  0  0", "  2  1  0", "  0  4  0", "  1  3  1", "  0  0  2"};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    const std::string& stoe = fitted[0][i];
    const std::string& xcalibur = fitted[1][i];
    const std::string& xscans = fitted[2][i];
    EXPECT_EQ(stoe.substr(0, 9), hkl[i]);
    // Stoe and Xcalibur convert into the same work-file reflections (but for
    // the sequence numbers and the Xcalibur class "NL"): the same fit.
    EXPECT_EQ(stoe.substr(0, 60), xcalibur.substr(0, 60));
    EXPECT_EQ(xscans.substr(0, 9), hkl[i]);
    // Intensity (columns 42-52) within 0.5 % of the Stoe one.
    const double a = std::atof(stoe.substr(41, 11).c_str()), b = std::atof(xscans.substr(41, 11).c_str());
    EXPECT_NEAR(b, a, 0.005 * a + 1e-6) << stoe << "\n" << xscans;
  }
  // The standards come first, typed "I" and accepted.
  for (const auto& file : fitted) {
    EXPECT_EQ(file[0].substr(70, 2), "IF");
    EXPECT_EQ(file[1].substr(70, 2), "IF");
  }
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
            "menu \"File/Exit\"\n"
            "answer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  // The box names the lines not read after its first line (a blank in the transcript).
  EXPECT_NE(r.transcript.find("box \"Kalvoro\" \"Error Reading at least 1 reflection in data file  Not read: "),
            std::string::npos)
      << r.transcript;
  EXPECT_EQ(r.transcript.find("Data File read in successfully"), std::string::npos) << r.transcript;
}

// A header that cannot be read refuses the file, in a box that names the
// layout and the line, and the file dialogue comes again (cancelled at
// start-up: the program ends as when no file is chosen).
TEST(StoeXcaliburXscansSessions, HeaderWithoutStepRecordIsRefused) {
  SessionFolder f;
  f.write("nosteps.p4t", "TITLE no CHECKR record\nDATA\n      1   1   0   0   10.00    5.00    0.00    0.00 1.00    1.00\n");
  const SessionResult r = f.run(open_script("nosteps.p4t", "Xscans") + "open \"Open Input Data File\" cancel\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  const std::size_t box = r.transcript.find(
      "box \"KALVORO\" \"Error Reading File Header This file cannot be read in the Xscans layout: line ");
  EXPECT_NE(box, std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("end 0 \" END OF PROGRAM\"", box), std::string::npos) << r.transcript;
}

}  // namespace
}  // namespace kalvoro::testing
