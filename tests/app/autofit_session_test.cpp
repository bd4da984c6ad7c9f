// The whole program, headless, on a generated data set with known
// intensities: start-up, "Open output file", "Auto profile fit" to the end of
// the data and the exit, played by a session script; the integrated data
// file read back with HKLF 4 columns of its own. And the bundled example's
// own session script, as the README's run command plays it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "session_run.h"
#include "support/reduction_set.h"

namespace kalvoro::testing {
namespace {

namespace kt = kalvoro_test;


TEST(AutofitSession, TheProgramReducesAGeneratedDataSetToItsTrueIntensities) {
  SessionFolder f;
  kt::ReductionSpec spec;
  spec.reflections = 150;
  const std::vector<kt::TrueReflection> truth = kt::write_reduction_set(f.path("set.rfl"), f.path("set.par"), spec);
  const SessionResult r = f.run(kt::reduction_session_script());
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_TRUE(in_order(r.transcript, {"timer 50 990", "timer stopped"})) << r.transcript;
  // Accepted fits only, in the order of the data set: each record is the
  // next reflection of the truth with its indices; those passed over were
  // rejected.
  const std::vector<std::string> lines = lines_of(f.read("set.hkl"));
  ASSERT_LE(lines.size(), truth.size());
  int within = 0;
  std::size_t t = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const kt::Hklf4 h = kt::read_hklf4(line);
    ASSERT_TRUE(h.ok);
    while (t < truth.size() && !(truth[t].h == h.h && truth[t].k == h.k && truth[t].l == h.l)) {
      EXPECT_NE(truth[t].type, 'S') << "strong reflection rejected";
      ++t;
    }
    ASSERT_LT(t, truth.size());
    EXPECT_EQ(h.batch, 1);
    EXPECT_EQ(h.cosines, 6);
    const double lp = kt::lp_no_mono(truth[t].twotheta);
    if (std::fabs(h.i - truth[t].intensity * lp) < 4.0 * h.sigma) ++within;
    ++t;
  }
  const int accepted = static_cast<int>(lines.size());
  EXPECT_GT(accepted, static_cast<int>(truth.size()) * 3 / 4);
  EXPECT_GE(within, accepted * 95 / 100);
}

// The README's run command plays this script on the bundled example.
TEST(AutofitSession, TheBundledExampleScriptReducesTheExample) {
  SessionFolder f;
  const SessionResult r = f.run(slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/reduce_example.script"));
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  // The accepted fits only (HKLF 4 has no flag for a rejected one): as many
  // as the log's summary passed; with those left out, every measurement.
  const std::vector<std::string> lines = lines_of(f.read("alanine.hkl"));
  const std::string log = f.read("alanine.log");
  EXPECT_EQ(static_cast<int>(lines.size()), summary_count(log, " TOTAL REFLECTIONS PASSED"));
  EXPECT_EQ(static_cast<int>(lines.size()) + summary_count(log, " REFLECTIONS LEFT OUT OF THE SHELX FILE"), 385);
  EXPECT_GT(lines.size(), 345u);
  EXPECT_NE(f.read("scan-201.svg").find("Max Counts = "), std::string::npos);
}

// "Open data file" of a file without reflections is refused (it once
// became the data set, leaving nothing to fit): cancelled at the open-file
// dialogue that follows, the example stays the data set, with its name and
// title, and "Auto profile fit" goes on to fit it.
TEST(AutofitSession, AnEmptyDataFileLeavesTheDataSetBeforeToFit) {
  SessionFolder f;
  f.write("empty.rfl", "H\nT NO REFLECTIONS\nH    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000\nH\nH\n"
                       "A  1.000000\nDATA\n");
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"alanine.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "menu \"File/Open data file\"\n"
      "open \"Open Input Data File\" \"empty.rfl\"\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "expect box \"Kalvoro\" \"No reflection could be read from the data file in this format\"\n"
      "open \"Open Input Data File\" cancel\n"
      "expect no box\n"
      "expect text widget 1 40 \"alanine.rfl\"\n"
      "expect text widget 1 41 \" L-ALANINE P212121 MO KA EXAMPLE, SEED 1966\"\n"
      "menu \"Integrate/Auto profile fit\"\n"
      "answer no\n"
      "expect box \"KALVORO\" \"No output datafile is open. Do you want to open a file?\"\n"
      "press \"Peak parameter default values\" \"Save + Exit\"\n"
      "press \"KALVORO V3.5\" \"Start\"\n"
      "ticks until-stopped\n"
      "expect box \"KALVORO\" \"End of File\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
}

}  // namespace
}  // namespace kalvoro::testing
