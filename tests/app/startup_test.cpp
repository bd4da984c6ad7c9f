// The real program run end to end on session scripts: start-up on the example
// data set, start-up cancelled, the missing-parameter window, an empty work
// file, and every way out with No and then Yes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

// The example's title as the Standard reader gives it back: a blank, then the
// first 59 characters of the title, in upper case.
const std::string EXAMPLE_TITLE = " L-ALANINE P212121 MO KA EXAMPLE, SEED 1966";

// Start-up up to the main loop on the example data set.
const std::string START =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "expect shown \"Input Data file Format\"\n"
    "expect toggle \"Input Data file Format\" \"Standard\" on   # preset from .rfl\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\" title \"Open Instrument Parameter File\"\n"
    "expect box \"KALVORO\" \"Data File read in successfully\"\n"
    "expect text widget 1 40 \"alanine.rfl\"\n"
    "expect text widget 1 41 \"" + EXAMPLE_TITLE + "\"\n";

TEST(StartUp, ReadsTheExampleAndWaitsForCommands) {
  SessionFolder f;
  const SessionResult r = f.run(START + "menu \"File/Exit\"\nanswer yes\n");
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_TRUE(in_order(r.transcript, {
                                         "show \"KALVORO V3.5\"",
                                         "open \"Open Input Data File\" -> \"" + f.dir() + "alanine.rfl\" filter 1",
                                         "show \"Input Data file Format\"",
                                         "hide \"Input Data file Format\"",
                                         "browse \"Open Instrument Parameter File\" -> \"alanine.par\"",
                                         "show \"Kalvoro\" (\"Working; Please wait...\")",  // the working window around the count
                                         "hide \"Kalvoro\" (\"Working; Please wait...\")",
                                         "box \"KALVORO\" \"Data File read in successfully\" icon 3 buttons 0 -> ok",
                                         "box \"KALVORO\" \"Are you sure you want to exit the program?\" icon 1 "
                                         "buttons 3 -> yes",
                                         "end 0 \"\"",
                                     }))
      << r.transcript;
  // No "End of File": the first reflection was there to load.
  EXPECT_EQ(r.transcript.find("End of File"), std::string::npos) << r.transcript;
  // The defaults file in HOME's configuration folder keeps the data folder and the layout.
  const std::string defaults = f.read(DEFAULTS_FILE);
  EXPECT_NE(defaults.find("IN_DIR: " + f.dir() + "\r\n"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("FORMATS:     1    1\r\n"), std::string::npos) << defaults;
  EXPECT_FALSE(f.exists("Kalvoro_defaults.dat")) << "a defaults file beside the program";
}

TEST(StartUp, CancelledDataFileDialogueEndsTheProgram) {
  SessionFolder f;
  const SessionResult r = f.run("open \"Open Input Data File\" cancel\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(in_order(r.transcript, {"open \"Open Input Data File\" -> cancel",
                                      "error \"Kalvoro\" \" END OF PROGRAM\"", "end 0 \" END OF PROGRAM\""}))
      << r.transcript;
  EXPECT_EQ(r.transcript.find("Open Instrument Parameter File"), std::string::npos);
  // The defaults file is written at this end too (a first run creates it).
  EXPECT_NE(f.read(DEFAULTS_FILE).find("FORMATS:     1    1"), std::string::npos);
}

struct ParameterWindowCase {
  const char* name;
  const char* script;  // after the cancelled parameter browser
  int status;
  const char* last_box;
};

TEST(StartUp, MissingParameterWindowOpensAFileOrEnds) {
  const ParameterWindowCase cases[] = {
      {"a file opened from the window goes on with the data file at once",
       "expect shown \"KALVORO\"\n"
       "press \"KALVORO\" \"Open File\"\n"
       "browse cancel                       # the window waits as it stands\n"
       "expect shown \"KALVORO\"\n"
       "close                               # consumed\n"
       "press \"KALVORO\" \"Open File\"\n"
       "browse \"alanine.par\"\n"
       "expect hidden \"KALVORO\"\n"
       "expect box \"KALVORO\" \"Data File read in successfully\"\n"
       "press code 101\n"
       "answer yes\n",
       0, "box \"KALVORO\" \"Are you sure you want to exit the program?\" icon 1 buttons 3 -> yes"},
      {"Exit ends the program",
       "press \"KALVORO\" \"Open File\"\n"
       "browse cancel\n"
       "press \"KALVORO\" \"Exit\"\n",
       0, "error \"Kalvoro\" \" END OF PROGRAM\""},
  };
  for (const ParameterWindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFolder f;
    const SessionResult r = f.run(
        "open \"Open Input Data File\" \"alanine.rfl\"\n"
        "press \"Input Data file Format\" \"OK\"\n"
        "browse cancel\n" +
        std::string(c.script));
    EXPECT_EQ(r.status, c.status) << r.output << r.transcript;
    EXPECT_TRUE(in_order(r.transcript, {"show \"KALVORO\"", c.last_box})) << r.transcript;
    // Only one parameter browser after the window's file: none of start-up's own again.
    if (c.status == 0 && std::string(c.name).find("goes on") != std::string::npos) {
      EXPECT_TRUE(in_order(r.transcript, {"browse \"Open Instrument Parameter File\" -> \"alanine.par\"",
                                          "box \"KALVORO\" \"Data File read in successfully\" icon 3 buttons 0 -> ok"}))
          << r.transcript;
    }
  }
}

// A data file without reflections (it once read "successfully" and then
// showed "End of File") is refused at start-up: the program asks for a data
// file again, and reads the one chosen then with the parameter file already
// read; cancelled instead, the program ends as a start-up without a file.
TEST(StartUp, DataFileWithoutReflectionsIsRefusedAndAnotherChosen) {
  SessionFolder f;
  f.write("empty.rfl", "H\nT NO REFLECTIONS\nH    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000\nH\nH\n"
                       "A  1.000000\nDATA\n");
  const std::string refused =
      "open \"Open Input Data File\" \"empty.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "expect box \"Kalvoro\" \"No reflection could be read from the data file in this format\"\n"
      "expect no box\n";
  SessionResult r = f.run(refused +
                          "open \"Open Input Data File\" \"alanine.rfl\"\n"
                          "press \"Input Data file Format\" \"OK\"\n"
                          "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                          "expect text widget 1 40 \"alanine.rfl\"\n"
                          "expect text widget 1 41 \"" + EXAMPLE_TITLE + "\"\n"
                          "menu \"File/Exit\"\n"
                          "answer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("End of File"), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("Data File read in successfully"),
            r.transcript.rfind("Data File read in successfully"))
      << r.transcript;

  r = f.run(refused + "open \"Open Input Data File\" cancel\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_NE(r.transcript.find("end 0 \" END OF PROGRAM\""), std::string::npos) << r.transcript;
}

struct ExitCase {
  const char* name;
  const char* item;
};

TEST(StartUp, EveryWayOutAsksFirstNoStaysYesEndsWithoutABox) {
  const ExitCase ways[] = {
      {"master window closed", "close"},
      {"browse panel Exit", "press code 101"},
      {"File menu Exit", "menu \"File/Exit\""},
  };
  for (const ExitCase& w : ways) {
    SCOPED_TRACE(w.name);
    SessionFolder f;
    const SessionResult r =
        f.run(START + w.item + "\nanswer no\n" + "expect shown \"KALVORO V3.5\"\n" + w.item + "\nanswer yes\n");
    EXPECT_EQ(r.status, 0) << r.output << r.transcript;
    const std::string ask = "box \"KALVORO\" \"Are you sure you want to exit the program?\" icon 1 buttons 3 -> ";
    EXPECT_TRUE(in_order(r.transcript, {ask + "no", ask + "yes", "hide \"KALVORO V3.5\"", "end 0 \"\""}))
        << r.transcript;
    EXPECT_EQ(r.transcript.find("error \"Kalvoro\""), std::string::npos) << "no box at the user's end";
  }
}

TEST(Session, OutputFileNewThenAppendedThenOverwrittenThenCancelled) {
  SessionFolder f;
  // An HKLF 4 record: "Shelx hkl" records may be appended after it.
  f.write("old.hkl", "   1   2   3   12.50    1.20   1\n");
  const SessionResult r = f.run(
      START +
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"result\" filter 3   # the default extension: .int\n"
      "expect text widget 1 43 \"result.int\"\n"
      "expect text widget 1 45 \"Rfine\"\n"
      "expect status widget 1 42 1\n"
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"old.hkl\" filter 3\n"
      "answer no                                # append\n"
      "expect text widget 1 45 \"Shelx\"\n"
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"old.hkl\" filter 2\n"
      "answer yes                               # overwrite\n"
      "menu \"File/Open output file\"\n"
      "open \"Open Output Data File\" \"old.hkl\" filter 2\n"
      "answer cancel\n"
      "expect status widget 1 42 -1\n"
      "expect status widget 1 44 -1\n"
      "expect text widget 1 43 \"\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_TRUE(f.exists("result.int"));
  EXPECT_EQ(f.read("old.hkl"), "");  // overwritten (emptied), then left alone by the cancel
  const std::string ask = "box \"Open output file\" \"Output file already exists: Overwrite (YES) or Append (No)\" "
                          "icon 1 buttons 4 -> ";
  EXPECT_TRUE(in_order(r.transcript, {ask + "no", ask + "yes", ask + "cancel"})) << r.transcript;
}

TEST(Session, OpenDataFileCancelledAtEachStageKeepsTheDataSetShown) {
  SessionFolder f;
  f.copy_example("alanine.rfl", "second.dca");
  const SessionResult r = f.run(
      START +
      "menu \"File/Open data file\"\n"
      "open \"Open Input Data File\" cancel\n"
      "expect text widget 1 40 \"alanine.rfl\"\n"
      "menu \"File/Open data file\"\n"
      "open \"Open Input Data File\" \"second.dca\"\n"
      "expect toggle \"Input Data file Format\" \"Xcalibur\" on\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "expect text widget 1 40 \"second.dca\"\n"
      "browse cancel\n"
      "expect text widget 1 40 \"alanine.rfl\"\n"
      "expect text widget 1 41 \"" + EXAMPLE_TITLE + "\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  // The next run starts in the folder of the data set in use, in its layout.
  const std::string defaults = f.read(DEFAULTS_FILE);
  EXPECT_NE(defaults.find("FORMATS:     1    1\r\n"), std::string::npos) << defaults;
}

// Converted layouts end to end: each example of the layout tests read at
// start-up through its reader into a scratch work file.
TEST(StartUp, ConvertedLayoutsAreReadIntoAScratchWorkFile) {
  struct Case {
    const char* file;
    const char* toggle;  // preset from the extension
  };
  const Case cases[] = {{"example.dca", "Xcalibur"}, {"example.p4t", "Xscans"}, {"example.d00", "Stoe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SessionFolder f;
    const std::string layouts = std::string(KALVORO_SOURCE_DIR) + "/tests/data/layouts/";
    f.write(c.file, slurp(layouts + c.file));
    f.write("layouts.par", slurp(layouts + "layouts.par"));
    const SessionResult r = f.run(std::string("open \"Open Input Data File\" \"") + c.file + "\"\n" +
                                  "expect toggle \"Input Data file Format\" \"" + c.toggle + "\" on\n" +
                                  "press \"Input Data file Format\" \"OK\"\n" +
                                  "browse \"layouts.par\"\n"
                                  "expect box \"KALVORO\" \"Data File read in successfully\"\n"
                                  "menu \"File/Exit\"\n"
                                  "answer yes\n");
    EXPECT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_EQ(r.transcript.find("End of File"), std::string::npos) << r.transcript;
    EXPECT_EQ(f.read(c.file), slurp(layouts + c.file));  // the input file is only read
  }
}

}  // namespace
}  // namespace kalvoro::testing
