// The log's fit summaries say what the run did, on the real executable: an
// integrated data file is named only after a run that wrote to it, the
// background line describes the background the fits used, also for a
// parameter file's option that no dialogue toggle stands for, and the Iratio
// line gives the ratio the fits held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fit_orders.h"

namespace kalvoro::testing {
namespace {

const std::string PREPROCESS_BANNER = "SUMMARY OF REFLECTIONS FIT WITH PREPROCESS UTILITY";
const std::string AUTOFIT_BANNER = "SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY";
const std::string WRITTEN_TO = "THESE REFLECTIONS WRITTEN TO: ";

const std::string PREPROCESS =
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n"
    "expect box \"KALVORO\" \"End of File\"\n";

std::string experiment_file(const std::string& name) {
  return "menu \"File/Create Exp file\"\nbrowse \"" + name + "\" title \"Create Experiment File\"\n";
}

// The text from the first line holding from up to the next line holding
// to (or the end).
std::string section(const std::string& text, const std::string& from, const std::string& to = "") {
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const std::size_t b = to.empty() ? std::string::npos : text.find(to, a);
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// "Preprocess" with an integrated data file open writes nothing to it, so
// neither its log summary nor an experiment file made after it names the
// file; the automatic run after it wrote every reflection there, and says so.
TEST(FitLogSession, OnlyARunThatWroteRecordsNamesTheOutputFile) {
  {
    SessionFolder f;
    const SessionResult r = f.run(OPEN + RFINE_OUTPUT + PREPROCESS + experiment_file("pre.exp") + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    EXPECT_TRUE(f.exists("run.int"));
    EXPECT_EQ(f.read("run.int"), "") << "the preprocess wrote to the integrated data file";
    const std::string log = f.read("run.log");
    const std::string summary = section(log, PREPROCESS_BANNER);
    ASSERT_NE(summary, "") << log;
    EXPECT_GT(summary_count(summary, " TOTAL REFLECTIONS PASSED"), EXAMPLE / 2);
    EXPECT_EQ(summary.find(WRITTEN_TO), std::string::npos) << summary;
    const std::string exp = f.read("pre.exp");
    EXPECT_NE(exp.find("OUTPUT DATA FILE WAS: run.int"), std::string::npos) << exp;
    EXPECT_NE(exp.find(" TOTAL REFLECTIONS PASSED"), std::string::npos) << exp;
    EXPECT_EQ(exp.find(WRITTEN_TO), std::string::npos) << exp;
  }
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + PREPROCESS + AUTO + "set code 108 1\npress code 108\n" + START +
                                TO_THE_END + experiment_file("auto.exp") + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  const std::string log = f.read("run.log");
  const std::string preprocess = section(log, PREPROCESS_BANNER, AUTOFIT_BANNER);
  const std::string autofit = section(log, AUTOFIT_BANNER);
  ASSERT_NE(preprocess, "") << log;
  ASSERT_NE(autofit, "") << log;
  EXPECT_EQ(preprocess.find(WRITTEN_TO), std::string::npos) << preprocess;
  EXPECT_NE(autofit.find("          " + WRITTEN_TO + "run.int"), std::string::npos) << autofit;
  EXPECT_EQ(summary_count(autofit, " TOTAL REFLECTIONS PASSED"), accepted_in(records));
  EXPECT_NE(f.read("auto.exp").find(WRITTEN_TO + "run.int"), std::string::npos);
}

// The example's parameter file with the background not refined and the
// fixed-background option given.
std::string parameters_with(const std::string& backgr) {
  std::string par = slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par");
  const auto swap = [&par](const std::string& from, const std::string& to) {
    const std::size_t at = par.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) par.replace(at, from.size(), to);
  };
  swap("\nRFLAGS 1 1 1 1 1 0\n", "\nRFLAGS 0 1 1 1 1 0\n");
  swap("\nBACKGR 3 5\n", "\n" + backgr + "\n");
  return par;
}

struct BackgroundRun {
  std::string background_line;  // the log's BACKGROUND setting of the run's summary
  std::string records;
};

// A whole automatic run with the background held at its default start value
// (R off, D on). Before it the "Fixed Background Options" dialogue is left
// on "Spline" and the parameter file read again, which resets the option:
// the dialogue then shows the option toggle shown.
BackgroundRun background_run(const std::string& backgr, const std::string& shown) {
  SessionFolder f;
  f.write("bg.par", parameters_with(backgr));
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"alanine.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"bg.par\"\n"
      "menu \"File/Open log file\"\n"
      "browse \"run.log\"\n" +
      RFINE_OUTPUT +
      "menu \"Parameters/Backgrounds\"\n"
      "toggle \"Fixed Background Options\" \"Spline\" on\n"
      "press \"Fixed Background Options\" \"Save + Exit\"\n"
      "menu \"File/Open parameter file\"\n"
      "browse \"bg.par\"\n"
      // The option the fits use is the one shown.
      "menu \"Parameters/Backgrounds\"\n"
      "expect toggle \"Fixed Background Options\" \"" + shown + "\" on\n"
      "expect toggle \"Fixed Background Options\" \"Spline\" off\n"
      "press \"Fixed Background Options\" \"Quit\"\n" +
      AUTO +
      "expect toggle widget 4 31 off\n"
      "toggle widget 4 61 on\n" +
      START + TO_THE_END + LEAVE);
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  BackgroundRun out;
  const std::string summary = section(f.read("run.log"), AUTOFIT_BANNER);
  for (const std::string& l : lines_of(summary))
    if (l.rfind("       BACKGROUND ", 0) == 0) {
      out.background_line = l;
      break;
    }
  out.records = f.read("run.int");
  EXPECT_EQ(read_rfine(out.records).size(), std::size_t(EXAMPLE));
  return out;
}

// "BACKGR 5" names no option; the program uses it as "None" (the mean of
// the two end steps), and the log says so rather than "REFINED".
TEST(FitLogSession, TheBackgroundLineDescribesTheBackgroundUsed) {
  const BackgroundRun none = background_run("BACKGR 0", "None");
  const BackgroundRun unknown = background_run("BACKGR 5", "None");
  const std::string END_STEPS = "       BACKGROUND FIXED TO AVERAGE OF END STEPS";
  EXPECT_EQ(none.background_line.substr(0, END_STEPS.size()), END_STEPS) << none.background_line;
  EXPECT_EQ(unknown.background_line.substr(0, END_STEPS.size()), END_STEPS) << unknown.background_line;
  // The same backgrounds, so the same fits.
  EXPECT_TRUE(unknown.records == none.records);
  // The end steps of option 3 are another background: the records differ.
  const BackgroundRun five_steps = background_run("BACKGR 3 5", "From scan using nstep_bg =");
  EXPECT_NE(five_steps.background_line.find("BACKGROUND FIXED TO AVERAGE OF   5 END STEPS"), std::string::npos)
      << five_steps.background_line;
  EXPECT_FALSE(five_steps.records == none.records);
}

// The example holds the Iratio fixed (R off) with its D switch off, as a
// parameter file leaves it: the fits take the ratio in the fitting dialogue
// (0.5, from the parameter file), not a new default typed into "Peak
// parameter default values". The log's line once gave the default typed
// (0.30) over records fitted with 0.5. With the D switch on, the default is
// the ratio the fits hold.
TEST(FitLogSession, TheIratioLineGivesTheRatioTheFitsHeld) {
  struct Run {
    std::string iratio_line, records;
  };
  const auto run = [](const std::string& typed, bool d_switch) {
    SessionFolder f;
    const SessionResult r = f.run(OPEN + RFINE_OUTPUT +
                                  "menu \"Integrate/Auto profile fit\"\n"
                                  "set \"Peak parameter default values\" \"Iratio\" " + typed + "\n"
                                  "press \"Peak parameter default values\" \"Save + Exit\"\n"
                                  "expect toggle widget 4 36 off\n" +
                                  (d_switch ? "toggle widget 4 66 on\n" : "") + START + TO_THE_END + LEAVE);
    EXPECT_EQ(r.status, 0) << r.output << r.transcript;
    Run out;
    for (const std::string& l : lines_of(section(f.read("run.log"), AUTOFIT_BANNER)))
      if (l.find("IRATIO") != std::string::npos) out.iratio_line = l;
    out.records = f.read("run.int");
    return out;
  };
  const Run as_read = run("0.5", false);
  const Run typed = run("0.3", false);
  const Run typed_with_d = run("0.3", true);
  EXPECT_NE(as_read.iratio_line.find("FIXED AT 0.50"), std::string::npos) << as_read.iratio_line;
  EXPECT_NE(typed.iratio_line.find("FIXED AT 0.50"), std::string::npos) << typed.iratio_line;
  EXPECT_TRUE(typed.records == as_read.records);
  EXPECT_NE(typed_with_d.iratio_line.find("FIXED AT 0.30"), std::string::npos) << typed_with_d.iratio_line;
  EXPECT_FALSE(typed_with_d.records == as_read.records);
}

}  // namespace
}  // namespace kalvoro::testing
