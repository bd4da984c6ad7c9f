// What one fit hands on to the next fitting command, on the real executable:
// a fit that ends in a least-squares error (reflection 135 of the example)
// must not seed the next "Auto profile fit", whether it was the manual fit's
// or the last fit of a stopped automatic run. The example's parameter file
// has every D switch off, so each reflection of a run starts its width and
// eta from the start-value fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "fit_orders.h"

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

}  // namespace
}  // namespace kalvoro::testing
