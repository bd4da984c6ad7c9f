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
  const std::vector<std::string> lines = lines_of(f.read("set.hkl"));
  ASSERT_EQ(lines.size(), truth.size());
  int accepted = 0, within = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    SCOPED_TRACE(lines[n]);
    const kt::Hklf4 h = kt::read_hklf4(lines[n]);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.h, truth[n].h);
    EXPECT_EQ(h.k, truth[n].k);
    EXPECT_EQ(h.l, truth[n].l);
    EXPECT_EQ(h.batch, 1);
    EXPECT_EQ(h.cosines, 6);
    const double lp = kt::lp_no_mono(truth[n].twotheta);
    if (h.i == 0.0 && std::fabs(h.sigma - lp) < 1e-4) {
      EXPECT_NE(truth[n].type, 'S') << "strong reflection rejected";
      continue;
    }
    ++accepted;
    if (std::fabs(h.i - truth[n].intensity * lp) < 4.0 * h.sigma) ++within;
  }
  EXPECT_GT(accepted, static_cast<int>(lines.size()) * 3 / 4);
  EXPECT_GE(within, accepted * 95 / 100);
}

// The README's run command plays this script on the bundled example.
TEST(AutofitSession, TheBundledExampleScriptReducesTheExample) {
  SessionFolder f;
  const SessionResult r = f.run(slurp(std::string(KALVORO_SOURCE_DIR) + "/examples/reduce_example.script"));
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  const std::vector<std::string> lines = lines_of(f.read("alanine.hkl"));
  EXPECT_EQ(lines.size(), 385u);  // every measurement of the example, standards included
  int rejected = 0;
  for (const std::string& l : lines) rejected += kt::read_hklf4(l).i == 0.0;
  EXPECT_LT(rejected, 40);
  EXPECT_NE(f.read("scan-201.svg").find("Max Counts = "), std::string::npos);
}

// After "Open data file" of a data set without reflections the example's
// reflection is no longer current: "Auto profile fit" refuses, asks nothing
// and writes nothing.
TEST(AutofitSession, AnEmptyDataSetLeavesNothingToFit) {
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
      "expect box \"KALVORO\" \"End of File\"\n"
      "menu \"Integrate/Auto profile fit\"\n"
      "expect box \"Kalvoro\" \"No reflection is loaded: there is nothing to fit\"\n"
      "menu \"File/Exit\"\n"
      "answer yes\n");
  EXPECT_EQ(r.status, 0) << r.output << r.transcript;
}

}  // namespace
}  // namespace kalvoro::testing
