// Bit-for-bit record of FIT_REFLECTION on a table of synthetic reflections:
// flags, parameters, esds, fit indices, results and summation limits, each
// real as its exact bit pattern. The golden file was written by the fit as
// it stood before its evaluation was rearranged for speed; any change of a
// last bit shows here.
//
// Two kinds of change were made on purpose afterwards and are allowed, each
// checked for what it must do instead:
//   - a fit that used to end "E" only because a well-determined parameter's
//     variance was tiny in its own units may now be accepted or rejected for
//     another reason;
//   - with one wavelength the trial Iratio is 0, and the Iratio limit no
//     longer rejects for "R".
// Regenerate (only when a change of the numbers is intended) with
//   KALVORO_WRITE_FIT_GOLDEN=1 ./test_fitting --gtest_filter=FitGolden.*
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fitting/fit_reflection.h"
#include "support/synthetic_scan.h"

using namespace kalvoro;
namespace kt = kalvoro_test;

namespace {

std::string bits(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", u);
  return buf;
}

// Controls of one case: which tests are on and what is refined.
enum Controls { ALL_TESTS, POSITION_FIXED, NO_TESTS };

void set_controls(Controls c, bool two_lines) {
  ProfileBlock& pb = PROFILE_BLOCK;
  for (int k = 1; k <= 6; ++k) pb.RFLAG(k) = 1;
  if (!two_lines) pb.RFLAG(6) = 0;
  const float lims[6][2] = {{0, 1e6f}, {0.05f, 1.0f}, {0, 1e7f}, {1.0f, 1.0f}, {-0.5f, 1.5f}, {0.1f, 1.0f}};
  for (int k = 1; k <= 6; ++k) {
    pb.FITLIM(k, 1) = lims[k - 1][0];
    pb.FITLIM(k, 2) = lims[k - 1][1];
  }
  pb.RWPMAX = 0.3f;
  for (int k = 1; k <= 7; ++k) pb.LIMFLAG(k) = c == NO_TESTS ? 0 : 1;
  if (c == POSITION_FIXED) pb.RFLAG(5) = 0;
}


// One line per case: the case's name, then what the fit left.
std::vector<std::string> run_table() {
  std::vector<std::string> lines;
  struct Shape {
    int nsteps;
    double step;
  };
  const Shape shapes[] = {{96, 0.02}, {40, 0.05}, {500, 0.004}};
  const double two_thetas[] = {100.0, 20.0, -60.0, 150.0};
  const double intensities[] = {30.0, 300.0, 3000.0, 30000.0};
  const double backgrounds[] = {5.0, 200.0};
  const Controls controls[] = {ALL_TESTS, POSITION_FIXED, NO_TESTS};
  int n = 0;
  for (const Shape& sh : shapes)
    for (double tth : two_thetas)
      for (int lines2 = 0; lines2 < 2; ++lines2)
        for (double inten : intensities)
          for (double bg : backgrounds)
            for (Controls c : controls) {
              ++n;
              kt::ScanGeometry g;
              g.nsteps = sh.nsteps;
              g.step = sh.step;
              g.two_theta = tth;
              g.wavel2 = lines2 ? 0.71359 : 0.0;
              g.mono_corr = (n % 3 == 0) ? 0.05 : 0.0;
              g.time_factor = (n % 2 == 0) ? 1.5 : 1.0;
              kt::ProfileTruth t;
              t.intensity = inten;
              t.background = bg;
              t.fwhm = (n % 4 == 0) ? 0.35 : 0.22;
              t.position = -0.05 + 0.01 * (n % 7);
              kt::SeededRandom rng(7000 + n);
              const std::vector<float> counts = kt::poisson_counts(g, t, rng);
              kt::load_reflection(g, counts);
              CurrentReflection& cr = CURRENT_REFLECTION;
              cr.FLAGS = "N     ";
              cr.UNEQUAL_ENDS = (n % 11 == 0) ? 1 : 0;
              set_controls(c, lines2 == 1);
              kt::command_start_values();
              int32 ierr = 0;
              FIT_REFLECTION(c == POSITION_FIXED ? 1 : 0, ierr);
              const ProfileBlock& pb = PROFILE_BLOCK;
              std::ostringstream o;
              o << n << " " << cr.FLAGS.str().substr(1, 4) << "|";
              for (int k = 1; k <= 6; ++k) o << " " << bits(pb.P(k));
              for (int k = 1; k <= 6; ++k) o << " " << bits(pb.ESD(k));
              o << " " << bits(pb.RWP) << " " << bits(pb.CHI2);
              o << " " << bits(RESULTS.FIT_I) << " " << bits(RESULTS.FIT_SIGI) << " " << bits(RESULTS.SUMI) << " "
                << bits(RESULTS.SIGSUMI) << " " << ierr;
              for (int k = 1; k <= 4; ++k) o << " " << cr.BGLIM(k);
              o << " " << (lines2 ? 2 : 1);
              lines.push_back(o.str());
            }
  return lines;
}

// The line without its summation limits when the fit was rejected for any
// reason but Rwp: those limits are then the previous reflection's, carried
// over and never used.
std::string comparable(const std::string& line) {
  const std::size_t sp = line.find(' ');
  const bool rejected = line[sp + 1] == 'R' && line[sp + 2] != 'F';
  if (!rejected) return line;
  std::size_t cut = line.size();
  for (int k = 0; k < 5; ++k) cut = line.rfind(' ', cut - 1);
  return line.substr(0, cut) + line.substr(line.rfind(' '));
}

std::string golden_path() { return std::string(KALVORO_SOURCE_DIR) + "/tests/fitting/golden/fit_reflection_bits.txt"; }

}  // namespace

TEST(FitGolden, EveryCaseKeepsItsBitsExceptTheMendedRejections) {
  RESET_RECORDS();
  const std::vector<std::string> now = run_table();
  if (std::getenv("KALVORO_WRITE_FIT_GOLDEN")) {
    std::ofstream out(golden_path());
    for (const std::string& l : now) out << l << "\n";
    GTEST_SKIP() << "golden file written";
  }
  std::ifstream in(golden_path());
  ASSERT_TRUE(in) << golden_path();
  std::vector<std::string> then;
  for (std::string l; std::getline(in, l);) then.push_back(l);
  ASSERT_EQ(then.size(), now.size());
  int same = 0, mended_e = 0, mended_r = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (comparable(now[i]) == comparable(then[i])) {
      ++same;
      continue;
    }
    // "<n> <flags 2..5>|": the verdict and reason of the old fit.
    const std::size_t sp = then[i].find(' ');
    const char verdict = then[i][sp + 1];
    const char reason = then[i][sp + 2];
    const bool one_line = then[i].back() == '1';
    if (verdict == 'R' && reason == 'E') {
      ++mended_e;
      // A mended "E" is a strong, well-determined peak: it is not "E" now.
      EXPECT_NE(now[i].substr(sp + 1, 2), "RE") << then[i];
    } else if (verdict == 'R' && reason == 'R' && one_line) {
      ++mended_r;
      EXPECT_NE(now[i].substr(sp + 1, 2), "RR") << then[i];
    } else {
      ADD_FAILURE() << "changed:\n  was " << then[i] << "\n  now " << now[i];
    }
  }
  // Most of the table is untouched by the mends.
  EXPECT_GT(same, static_cast<int>(now.size()) * 2 / 3);
  std::printf("[ fit golden ] %d cases: %d identical, %d former E, %d former one-line R\n",
              static_cast<int>(now.size()), same, mended_e, mended_r);
}
