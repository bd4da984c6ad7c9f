// What one fit hands on to the next fitting command, on the real executable:
// a fit that ends in a least-squares error (reflection 135 of the example),
// or a weak one accepted with a value beyond its limits (reflection 100, eta
// 2.10), must not seed the next "Auto profile fit" or "Preprocess", whether
// it was the manual fit's, a look-up's or the last fit of a stopped
// automatic run. The parameter files have every D switch off, so each
// reflection of a run starts its width and eta from the start-value fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fit_orders.h"
#include "support/reduction_set.h"

namespace kalvoro::testing {
namespace {

constexpr long FAILING_KEY = 1350;  // reflection 135: its fit ends "E"

// The automatic run over the whole example from reflection 1, with the
// start-value fields checked as the command shows them: the width and eta of
// the parameter file ("PKPAR 0.12 0.08 0.30"), as before any fit.
const std::string FULL_RUN = AUTO +
                             "expect value widget 4 22 0.120\n"
                             "expect value widget 4 25 0.300\n"
                             "set code 108 1\npress code 108\n" +
                             START + TO_THE_END;

struct Outcome {
  int passed = -1;    // the log's "TOTAL REFLECTIONS PASSED" of the last summary
  int accepted = -1;  // the accepted records of the integrated data file
  std::map<long, Rfine> records;
};

Outcome run(const std::string& before) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + before + FULL_RUN + LEAVE);
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  Outcome out;
  out.passed = summary_count(f.read("run.log"), " TOTAL REFLECTIONS PASSED");
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  out.accepted = accepted_in(records);
  out.records = by_key(records);
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  return out;
}

TEST(StartValuesSession, AFailedFitDoesNotSeedTheNextRun) {
  const Outcome plain = run("");
  // Most of the example fits: the reference the other runs are held to.
  ASSERT_GT(plain.accepted, EXAMPLE * 8 / 10);
  EXPECT_EQ(plain.passed, plain.accepted);
  ASSERT_EQ(plain.records.count(FAILING_KEY), 1u);
  EXPECT_EQ(plain.records.at(FAILING_KEY).flags.substr(1, 2), "RE") << "reflection 135 no longer fails";

  struct Case {
    const char* what;
    std::string before;
  };
  const Case cases[] = {
      {"the manual fit of 135, its Accept refused, Exit",
       "menu \"Integrate/Manual profile fit\"\n"
       "set code 108 135\npress code 108\n"
       "expect text widget 4 48 \"WRE1\"\n"
       "press \"KALVORO V3.5\" \"Accept\"\n"
       "expect box \"Kalvoro\" \"Reflection 135 not written: its fit gave no intensity (a least-squares error)\"\n"
       "press \"KALVORO V3.5\" \"Exit\"\n"},
      {"an automatic run stopped right after 135, Exit",
       AUTO + "set code 108 134\npress code 108\n" + START + ticks(1) + STOP +
           "expect value code 108 135\n"
           "expect text widget 4 48 \"WRE1\"\n"
           "press \"KALVORO V3.5\" \"Exit\"\n"},
      {"the manual fit of 100, weak and accepted with eta 2.10 beyond its limits, Exit",
       "menu \"Integrate/Manual profile fit\"\n"
       "set code 108 100\npress code 108\n"
       "expect text widget 4 48 \"WF 1\"\nexpect value widget 4 45 2.100\n"
       "press \"KALVORO V3.5\" \"Exit\"\n"},
      {"the look-up of 135 before an automatic run's Start, Exit",
       AUTO + "set code 108 135\npress code 108\nexpect text widget 4 48 \"WRE1\"\npress \"KALVORO V3.5\" \"Exit\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome after = run(c.before);
    // The same start values give the same fits: equal, within a few.
    EXPECT_LE(std::abs(after.accepted - plain.accepted), 3) << after.accepted << " against " << plain.accepted;
    EXPECT_EQ(after.passed, after.accepted);
  }
}

// A weak peak (intensity below 6 esds) skips the eta and width tests and is
// accepted with what they refined to, eta beyond its limits among them. Such
// a fit, looked up and left, must not seed the next command: on a data set
// generated from known parameters (every D switch off, so each reflection
// starts its width and eta from the dialogue's fields) "Auto profile fit"
// and "Preprocess" then count exactly as in a session of their own.
namespace kt = kalvoro_test;

struct Fitted {
  int h = 0, k = 0, l = 0;
  long key = 0;
  std::string flags;
  std::vector<double> p;  // the PARAMETERS record: P(1) to P(6)
};

// The "Rfine extended" groups, read by their columns: the indices in 1-9,
// the key in 62-68, the flags in 71-76, then six F9.4 values from column 12
// of the PARAMETERS record.
std::vector<Fitted> read_extended(const std::string& text) {
  std::vector<Fitted> out;
  const std::vector<std::string> lines = lines_of(text);
  for (std::size_t i = 0; i + 3 < lines.size(); i += 4) {
    Fitted f;
    f.h = std::atoi(lines[i].substr(0, 3).c_str());
    f.k = std::atoi(lines[i].substr(3, 3).c_str());
    f.l = std::atoi(lines[i].substr(6, 3).c_str());
    f.key = std::atol(lines[i].substr(61, 7).c_str());
    f.flags = lines[i].substr(70, 6);
    const std::string& pars = lines[i + 2];
    EXPECT_EQ(pars.substr(0, 10), "PARAMETERS");
    for (std::size_t at = 11; at + 9 <= pars.size(); at += 10) f.p.push_back(std::atof(pars.substr(at, 9).c_str()));
    EXPECT_EQ(f.p.size(), 6u) << pars;
    out.push_back(f);
  }
  return out;
}

const std::string OPEN_SET =
    "open \"Open Input Data File\" \"set.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"set.par\"\n"
    "menu \"File/Open log file\"\nbrowse \"set.log\"\n";
// The start fields as a fresh session shows them: the parameter file's width
// and eta ("PKPAR  0.12 0.08 0.30").
const std::string FRESH_FIELDS = "expect value widget 4 22 0.120\nexpect value widget 4 25 0.300\n";
const std::string FULL_AUTO = "menu \"File/Open output file\"\n"
                              "open \"Open Output Data File\" \"set.out\" filter 3\n"
                              "toggle \"Output Format\" \"Rfine extended\" on\n"
                              "press \"Output Format\" \"Save + Exit\"\n" +
                              AUTO + FRESH_FIELDS + "set code 108 1\npress code 108\n" + START + TO_THE_END;
const std::string FULL_PREPROCESS = "menu \"Utilities/Preprocess\"\n" + FRESH_FIELDS +
                                    "press \"Preprocessing Control\" \"Go\"\n"
                                    "ticks until-stopped\n";

struct Counts {
  int passed = -1;  // the log's last "TOTAL REFLECTIONS PASSED"
  std::vector<Fitted> records;
  std::string stored;  // the box that ends "Preprocess"
};

Counts play(const std::string& before, const std::string& command) {
  SessionFolder f;
  kt::ReductionSpec spec;
  // The last of 204 is measured off its omega ("misset", every 17th): its
  // fit is rejected for its position.
  spec.reflections = 204;
  spec.weakest = 3.0;  // many peaks below 6 esds on the background of 200
  spec.strongest = 300.0;
  kt::write_reduction_set(f.path("set.rfl"), f.path("set.par"), spec);
  const SessionResult r = f.run(OPEN_SET + before + command + LEAVE);
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
  Counts c;
  c.passed = summary_count(f.read("set.log"), " TOTAL REFLECTIONS PASSED");
  if (f.exists("set.out")) c.records = read_extended(f.read("set.out"));
  for (const std::string& l : lines_of(r.transcript))
    if (l.find("Reflections stored for fitting") != std::string::npos) c.stored = l;
  return c;
}

TEST(StartValuesSession, AWeakFitBeyondItsLimitsDoesNotSeedTheNextCommand) {
  const Counts fresh = play("", FULL_AUTO);
  ASSERT_GT(fresh.passed, 150);
  // The first accepted fit with eta or width beyond the limits of the
  // generated parameter file (eta 0 to 1, FWHM 0.05 to 0.60).
  const Fitted* weak = nullptr;
  for (const Fitted& r : fresh.records)
    if (r.flags[1] == 'F' && r.p.size() == 6 && (r.p[4] < 0.0 || r.p[4] > 1.0 || r.p[1] < 0.05 || r.p[1] > 0.6)) {
      weak = &r;
      break;
    }
  ASSERT_NE(weak, nullptr) << "no weak fit was accepted beyond its limits";
  const long iseq = weak->key / 10;
  const Fitted* in_order = nullptr;
  for (const Fitted& r : fresh.records)
    if (r.key == weak->key) in_order = &r;
  ASSERT_EQ(in_order, weak);
  const Counts fresh_preprocess = play("", FULL_PREPROCESS);
  ASSERT_NE(fresh_preprocess.stored, "");

  const std::string ISEQ = "set code 108 " + std::to_string(iseq) + "\npress code 108\n";
  const std::string HKL = "set code 106 \"" + std::to_string(weak->h) + " " + std::to_string(weak->k) + " " +
                          std::to_string(weak->l) + "\"\npress code 106\n";
  const Fitted& last = fresh.records.back();
  ASSERT_EQ(last.flags.substr(0, 3), "NRP") << "the last reflection is no longer rejected for its position";
  const std::string LAST = "set code 108 " + std::to_string(last.key / 10) + "\npress code 108\n";
  // The weak fit shown after its look-up: accepted, first pass.
  const std::string SHOWN = "expect text widget 4 48 \"NF 1\"\n";
  struct Case {
    const char* what;
    std::string before;
  };
  const Case cases[] = {
      {"the manual fit's look-up by sequence number, Exit",
       "menu \"Integrate/Manual profile fit\"\n" + ISEQ + SHOWN + "press \"KALVORO V3.5\" \"Exit\"\n"},
      {"the manual fit's look-up by indices, Exit",
       "menu \"Integrate/Manual profile fit\"\n" + HKL + SHOWN + "press \"KALVORO V3.5\" \"Exit\"\n"},
      {"the Accept of the last reflection, which its position rejected",
       "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"accepted.int\" filter 1\n"
       "menu \"Integrate/Manual profile fit\"\n" +
           LAST + "expect text widget 4 48 \"NRP1\"\npress \"KALVORO V3.5\" \"Accept\"\n" +
           "expect box \"KALVORO\" \"End of File\"\n"},
      {"the look-up before an automatic run's Start, Exit",
       "menu \"Integrate/Auto profile fit\"\nanswer no\npress \"Peak parameter default values\" \"Save + Exit\"\n" +
           ISEQ + SHOWN + "press \"KALVORO V3.5\" \"Exit\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Counts autofit = play(c.before, FULL_AUTO);
    EXPECT_EQ(autofit.passed, fresh.passed);
    ASSERT_EQ(autofit.records.size(), fresh.records.size());
    for (std::size_t i = 0; i < fresh.records.size(); ++i) {
      EXPECT_EQ(autofit.records[i].key, fresh.records[i].key);
      EXPECT_EQ(autofit.records[i].flags, fresh.records[i].flags) << "key " << fresh.records[i].key;
    }
    EXPECT_EQ(play(c.before, FULL_PREPROCESS).stored, fresh_preprocess.stored);
  }
}

}  // namespace
}  // namespace kalvoro::testing
