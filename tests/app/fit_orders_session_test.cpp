// The fitting commands in every order a user can take them, on the real
// executable with the example data set: the integrated data file, read back
// by a column reader of the test's own, holds each measurement (key
// 10 x ISEQ + standard index) once, with its latest result, and its accepted
// records are as many as the log's summary passed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fit_orders.h"

namespace kalvoro::testing {
namespace {

struct Order {
  const char* name;
  std::string script;
  std::vector<int> passed_runs;  // how many summaries the log gets
};

// Each order: 385 records, each key once; the last summary passed as many
// as the file holds accepted, and classified every measurement it wrote once.
TEST(FitOrders, EachMeasurementIsHeldOnceAndTheLogCountsTheFile) {
  const Order orders[] = {
      {"Calc Background, then a run from the last reflection it left current",
       "menu \"Utilities/Calc Background\"\nexpect box \"KALVORO\" \"End of File\"\n"
       "press \"Fixed Background Options\" \"Quit\"\n" + AUTO + START + TO_THE_END,
       {EXAMPLE}},
      {"Preprocess, a run of its last reflection, then the ISEQ look-up 1 and a whole run",
       "menu \"Utilities/Preprocess\"\npress \"Preprocessing Control\" \"Go\"\nticks until-stopped\n" + AUTO + START +
           TO_THE_END + AUTO + "set code 108 1\npress code 108\n" + START + TO_THE_END,
       {1, EXAMPLE}},
      {"two Stop/Start cycles, then a second run", AUTO + START + ticks(100) + STOP + START + ticks(100) + STOP + START +
                                                       TO_THE_END + AUTO + START + TO_THE_END,
       {EXAMPLE, 1}},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    SessionFolder f;
    const SessionResult r = f.run(OPEN + RFINE_OUTPUT + o.script + LEAVE);
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::vector<Rfine> records = read_rfine(f.read("run.int"));
    EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
    EXPECT_EQ(by_key(records).size(), std::size_t(EXAMPLE));
    const std::string log = f.read("run.log");
    const std::vector<int> passed = summary_counts(log, " TOTAL REFLECTIONS PASSED");
    const std::vector<int> totals = summary_totals(log);
    // The preprocess summary comes first where there is one.
    const std::size_t first = totals.size() - o.passed_runs.size();
    ASSERT_EQ(passed.size(), totals.size());
    ASSERT_GE(totals.size(), o.passed_runs.size());
    for (std::size_t n = 0; n < o.passed_runs.size(); ++n) EXPECT_EQ(totals[first + n], o.passed_runs[n]) << n;
    // The run that wrote the whole file: its summary passed what the file accepts.
    for (std::size_t n = 0; n < o.passed_runs.size(); ++n)
      if (o.passed_runs[n] == EXAMPLE) {
        EXPECT_EQ(passed[first + n], accepted_in(records));
      }
  }
}

// "Stop" at "0 0 2" (ISEQ 154), rejected for eta; its eta limit off and
// "Start": the record is replaced by the accepted fit, and the summary
// passed as many as the file accepts.
TEST(FitOrders, StartAfterAChangedControlReplacesTheRejectedRecord) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + AUTO + START + ticks(153) + STOP +
                                "toggle widget 4 75 off\n" + START + TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  const std::map<long, Rfine> keys = by_key(records);
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  ASSERT_EQ(keys.count(1540), 1u);
  const Rfine& r002 = keys.at(1540);
  EXPECT_EQ(r002.h * 100 + r002.k * 10 + r002.l, 2);
  EXPECT_TRUE(r002.accepted()) << r002.flags;
  EXPECT_GT(r002.i, 3.0 * r002.sigma);
  EXPECT_EQ(summary_counts(f.read("run.log"), " TOTAL REFLECTIONS PASSED").back(), accepted_in(records));
}


// "Accept" in the manual fit on "0 0 2", which the automatic run wrote
// rejected for eta: the record is replaced by the user's verdict, not added,
// with the fit's own intensity and the eta letter beside the "F".
TEST(FitOrders, AcceptInTheManualFitReplacesTheRecordOfTheAutomaticRun) {
  SessionFolder f;
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + AUTO + START + TO_THE_END +
                                "menu \"Integrate/Manual profile fit\"\n"
                                "set code 108 154\npress code 108\n"
                                "press code 111\n"  // "Accept"
                                "press code 101\n" + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<Rfine> records = read_rfine(f.read("run.int"));
  const std::map<long, Rfine> keys = by_key(records);
  EXPECT_EQ(records.size(), std::size_t(EXAMPLE));
  ASSERT_EQ(keys.count(1540), 1u);
  EXPECT_EQ(keys.at(1540).flags.substr(0, 3), "NFS");
  EXPECT_GT(keys.at(1540).i, 3.0 * keys.at(1540).sigma);
}

// The example reduced into "Shelx hkl" and into "Rfine": the Shelx records
// are exactly the Rfine records not flagged rejected, in order, none 0 0 0;
// the log names how many were left out.
TEST(FitOrders, TheShelxFileHoldsTheAcceptedRfineRecordsOnly) {
  // Two sessions of their own: each reduction starts from the program's start.
  SessionFolder f, g;
  const std::string shelx_output = "menu \"File/Open output file\"\nopen \"Open Output Data File\" \"run.hkl\" filter 2\n";
  const SessionResult r = f.run(OPEN + RFINE_OUTPUT + AUTO + START + TO_THE_END + LEAVE);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const SessionResult s = g.run(OPEN + shelx_output + AUTO + START + TO_THE_END + LEAVE);
  ASSERT_EQ(s.status, 0) << s.output << s.transcript;
  const std::vector<Rfine> rfine = read_rfine(f.read("run.int"));
  const std::vector<Hklf4> shelx = read_hklf4(g.read("run.hkl"));
  ASSERT_EQ(rfine.size(), std::size_t(EXAMPLE));
  std::vector<Rfine> accepted;
  for (const Rfine& x : rfine)
    if (x.accepted()) accepted.push_back(x);
  ASSERT_EQ(shelx.size(), accepted.size());
  ASSERT_LT(shelx.size(), rfine.size());  // the example has rejected fits ("0 0 2" among them)
  for (std::size_t n = 0; n < shelx.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(shelx[n].h, accepted[n].h);
    EXPECT_EQ(shelx[n].k, accepted[n].k);
    EXPECT_EQ(shelx[n].l, accepted[n].l);
    EXPECT_FALSE(shelx[n].h == 0 && shelx[n].k == 0 && shelx[n].l == 0);
    EXPECT_EQ(shelx[n].batch, 1);
    EXPECT_NEAR(shelx[n].i, accepted[n].i, 0.05 + 1e-5 * std::fabs(accepted[n].i));
    EXPECT_NEAR(shelx[n].sigma, accepted[n].sigma, 1e-4 + 1e-5 * accepted[n].sigma);
  }
  const std::string log = g.read("run.log");
  EXPECT_EQ(summary_counts(log, " TOTAL REFLECTIONS PASSED").back(), static_cast<int>(shelx.size()));
  EXPECT_EQ(summary_counts(log, " REFLECTIONS LEFT OUT OF THE SHELX FILE").back(),
            EXAMPLE - static_cast<int>(shelx.size()));
}

}  // namespace
}  // namespace kalvoro::testing
