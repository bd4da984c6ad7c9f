// The bundled example data set end to end: the parameter file, the work-file
// reader, the geometry of the header's orientation matrix and the profile
// fit must agree with the generator that made the files
// (tools/make_example.cpp, which shares no code with the program).
//
// What the generator put in, the references below:
//   cell 6.032 12.343 5.784 90 90 90 (L-alanine, Simpson & Marsh 1966), UB = U B
//   (Busing & Levy 1967), bisecting setting angles at lambda = 0.70930 A;
//   alpha1 peak: pseudo-Voigt, eta 0.30, FWHM 0.12 + 0.08 tan(theta) degrees,
//   at omega 0 + a mis-setting drawn from N(0, 0.01 degrees);
//   alpha2 at half the alpha1 intensity; Poisson counts;
//   every intensity multiplied by 1 - 0.02 ISEQ / (358 + 30): the standards
//   (2 0 0, 0 4 0, 1 1 1) lose about 2 % between the first and last set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/par_file.h"
#include "data/work_file.h"
#include "fitting/fit_reflection.h"
#include "geometry/angles.h"
#include "geometry/cell.h"
#include "geometry/lsvec_work.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "textio/channels.h"

using namespace kalvoro;
namespace kt = kalvoro::textio;

namespace {

const std::string RFL = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl";
const std::string PAR = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par";

// The generator's truth.
constexpr double FWHM_A = 0.12, FWHM_B = 0.08, ETA_TRUE = 0.30, IRATIO_TRUE = 0.5;
constexpr double MIS_SETTING_SD = 0.01;  // degrees of omega
constexpr double LAMBDA_FILE = 0.70930;  // the wavelength the setting angles were made with
constexpr double RAD = 3.14159265358979323846 / 180.0;

double tan_theta(double twotheta) { return std::tan(twotheta / 2.0 * RAD); }

// This test's own start values for the current reflection, made as the
// fitting dialogue makes them on each reflection of an automatic run (the
// dialogue's routine works on the kit's widgets; this copy needs none).
// FIELDS stands for the dialogue's start-value fields, i.e. what the
// parameter file left in P; the D switches choose between them and the
// defaults. The background model is not used: its D switch stays off here.
void example_start_values(const Vec<float, 6>& FIELDS) {
  CurrentReflection& CR = CURRENT_REFLECTION;
  ProfileBlock& PB = PROFILE_BLOCK;
  const float TANTH = std::tan(std::fabs(CR.ANGLES(1) * 0.5f) / 57.29578f);
  PB.P(1) = (CR.COUNTS(1) + CR.COUNTS(CR.NSTEPS)) / 2.0f;
  CR.UNEQUAL_ENDS = 0;
  PB.P(2) = PB.DFLAG(2) == 1 ? PB.PKPAR(2, 1) + PB.PKPAR(2, 2) * TANTH : FIELDS(2);
  PB.P(3) = (CR.MAXCOUNT - PB.P(1)) * PB.P(2);
  PB.P(4) = CR.OMEGA(CR.MAXSTEP);
  if (PB.RFLAG(4) == 0 && PB.DFLAG(4) == 1 && ORIENTATION.UB_FLAG == 1) {
    float OM = CR.ANGLES(2);
    OMEGA_FROM_UB(CR.ANGLES, CR.HKL, OM);
    Vec<float, 3> S;
    OFFSET_SHIFTS(CR.ANGLES, S);
    PB.P(4) = OM + S(2);
  }
  PB.P(5) = PB.DFLAG(5) == 1 ? PB.PKPAR(5, 1) : FIELDS(5);
  PB.P(6) = PB.DFLAG(6) == 1 ? INSTRUMENT.IRATIO : FIELDS(6);
}

// One fitted reflection as the automatic fit would record it.
struct Outcome {
  int32 ISEQ = 0;
  Vec<int32, 3> HKL;
  char TYPE = ' ';
  int32 STD_INDEX = 0;
  float TWOTHETA = 0;
  char VERDICT = ' ';
  char REASON = ' ';
  Vec<float, 6> P;
  Vec<float, 6> ESD;
  float RWP = 0;
  float CHI2 = 0;
  float FIT_I = 0;
};

class ExampleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    platform::reset();
    platform::clear_boxes();
  }
  void TearDown() override {
    kt::close(UNIT::WORK);
    kt::close(UNIT::PARAMETERS);
  }

  // The parameter file, then the data file's header, as the program reads
  // them at start-up.
  void open_example() {
    ASSERT_TRUE(kt::open(UNIT::PARAMETERS, PAR, kt::OpenMode::READ_ONLY));
    try {
      READ_PAR_FILE();
    } catch (const ProgramEnded& e) {
      FAIL() << "the parameter file ended the program: " << e.message;
    }
    ASSERT_TRUE(kt::open(UNIT::WORK, RFL, kt::OpenMode::READ_ONLY));
    int32 status = 5;
    READ_STD_HEADER(UNIT::WORK, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(ORIENTATION.UB_FLAG, 1);
    status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    ASSERT_EQ(status, 0);
  }

  // Every reflection of the file in order, through the loader's mode 0.
  void for_each_reflection(const std::function<void()>& visit) {
    int32 last = 0;
    for (;;) {
      int32 status = READ_STATUS::QUIET;
      READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
      if (status == READ_STATUS::END_OF_DATA) break;
      ASSERT_EQ(status, READ_STATUS::READ) << "after ISEQ " << last;
      last = CURRENT_REFLECTION.ISEQ;
      visit();
    }
  }

  // Start values and FIT_REFLECTION for every reflection, with the switches
  // as they stand in PROFILE_BLOCK.
  std::vector<Outcome> fit_all() {
    const Vec<float, 6> FIELDS = PROFILE_BLOCK.P;
    std::vector<Outcome> out;
    for_each_reflection([&] {
      const CurrentReflection& CR = CURRENT_REFLECTION;
      example_start_values(FIELDS);
      int32 IERR = 0;
      FIT_REFLECTION(0, IERR);
      Outcome o;
      o.ISEQ = CR.ISEQ;
      o.HKL = CR.HKL;
      o.TYPE = CR.TYPE;
      o.STD_INDEX = CR.STD_INDEX;
      o.TWOTHETA = CR.ANGLES(1);
      o.VERDICT = CR.FLAGS(FIT_FLAGS::VERDICT);
      o.REASON = CR.FLAGS(FIT_FLAGS::REASON);
      o.P = PROFILE_BLOCK.P;
      o.ESD = PROFILE_BLOCK.ESD;
      o.RWP = PROFILE_BLOCK.RWP;
      o.CHI2 = PROFILE_BLOCK.CHI2;
      o.FIT_I = RESULTS.FIT_I;
      out.push_back(o);
    });
    return out;
  }
};

// Mean and standard deviation of a sample.
struct Spread {
  std::size_t n = 0;
  double mean = 0, sd = 0;
};

Spread spread_of(const std::vector<double>& v) {
  Spread s;
  s.n = v.size();
  if (v.empty()) return s;
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  s.sd = std::sqrt(s.sd / static_cast<double>(v.size()));
  return s;
}

bool accepted(const Outcome& o) { return o.VERDICT == FIT_FLAGS::ACCEPTED; }

// An accepted reflection that the generator did not type weak and whose
// intensity is at least 20 esds: its shape parameters are well determined.
bool well_measured(const Outcome& o) {
  return accepted(o) && o.TYPE != REFLECTION_TYPE::WEAK && o.P(3) >= 20.0f * o.ESD(3);
}

double fwhm_true(double twotheta) { return FWHM_A + FWHM_B * tan_theta(twotheta); }

// The generator's alpha1 peak area: 0.06 |F|^2 Lp (1 - 0.02 ISEQ / (358 + 30)),
// with |F|^2 = 900 for every standard and Lp = (1 + cos^2 2theta) / (2 sin 2theta).
double standard_area(double twotheta, int iseq) {
  const double tt = twotheta * RAD;
  const double lp = (1.0 + std::cos(tt) * std::cos(tt)) / 2.0 / std::sin(tt);
  return 0.06 * 900.0 * lp * (1.0 - 0.02 * iseq / (358.0 + 30.0));
}

TEST_F(ExampleEndToEnd, HeaderMatrixGivesBackTheAlanineCell) {
  ASSERT_NO_FATAL_FAILURE(open_example());
  // The header's own cell record, read here with sscanf:
  //   "H    6.0320   12.3430    5.7840   90.0000   90.0000   90.0000"
  std::ifstream in(RFL);
  std::string line;
  for (int i = 1; i <= 3; ++i) std::getline(in, line);
  double cell[6];
  ASSERT_EQ(std::sscanf(line.c_str(), "H%lf%lf%lf%lf%lf%lf", &cell[0], &cell[1], &cell[2], &cell[3], &cell[4],
                        &cell[5]),
            6)
      << line;
  const double alanine[6] = {6.032, 12.343, 5.784, 90.0, 90.0, 90.0};  // Simpson & Marsh (1966)
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(cell[i], alanine[i], 5e-5) << i;
  const double volume = cell[0] * cell[1] * cell[2];  // 430.63 A^3

  // The "U" rows carry seven decimals, the cell record four: the cell from
  // UB agrees to the cell record's last place.
  OMTOB();
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(ORIENTATION.CELL(i), cell[i - 1], 1e-4) << "OMTOB length " << i;
  for (int i = 4; i <= 6; ++i) EXPECT_NEAR(ORIENTATION.CELL(i), cell[i - 1], 1e-3) << "OMTOB angle " << i;
  EXPECT_NEAR(ORIENTATION.CELL(7), volume, 0.01);

  LSVEC_WORK.WORK_UB = ORIENTATION.UB;
  UB_TO_CELL();
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(i), cell[i - 1], 1e-4) << "UB_TO_CELL length " << i;
  for (int i = 4; i <= 6; ++i) EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(i), 0.0, 1e-5) << "UB_TO_CELL cosine " << i;
  for (int i = 7; i <= 9; ++i)
    EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(i), cell[i - 4], 1e-3) << "UB_TO_CELL angle " << i;
  EXPECT_NEAR(LSVEC_WORK.WORK_VOL, volume, 0.01);
  EXPECT_NEAR(LSVEC_WORK.WORK_VOL * LSVEC_WORK.WORK_VOLSTAR, 1.0, 1e-5);

  RECIP_CELL_FROM_UB();
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(ORIENTATION.RCELL(i), 1.0 / cell[i - 1], 2e-6) << "RCELL " << i;
  for (int i = 4; i <= 6; ++i) EXPECT_NEAR(ORIENTATION.RCELL(i), 90.0, 1e-3) << "RCELL " << i;

  // U = UB B^-1 is the generator's rotation: orthonormal and proper (a
  // mirror image of the crystal, e.g. from one reciprocal axis reversed,
  // gives a determinant of -1).
  const Mat<float, 3, 3>& UB = ORIENTATION.UB;
  const Mat<float, 3, 3>& B = ORIENTATION.B;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (i != j) {
        EXPECT_NEAR(B(i, j), 0.0, 1e-6) << "B of an orthorhombic cell is diagonal";
      }
  double U[3][3];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) U[i - 1][j - 1] = double(UB(i, j)) / B(j, j);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double d = 0.0;
      for (int k = 0; k < 3; ++k) d += U[k][i] * U[k][j];
      EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 2e-5) << "U^T U (" << i << ", " << j << ")";
    }
  const double det = U[0][0] * (U[1][1] * U[2][2] - U[1][2] * U[2][1]) -
                     U[0][1] * (U[1][0] * U[2][2] - U[1][2] * U[2][0]) +
                     U[0][2] * (U[1][0] * U[2][1] - U[1][1] * U[2][0]);
  EXPECT_NEAR(det, 1.0, 3e-5);
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(ExampleEndToEnd, SettingAnglesComeBackFromTheMatrix) {
  ASSERT_NO_FATAL_FAILURE(open_example());
  RECIP_CELL_FROM_UB();
  int n = 0;
  double worst_omega = 0.0, worst_raw_twotheta = 0.0;
  for_each_reflection([&] {
    const CurrentReflection& CR = CURRENT_REFLECTION;
    SCOPED_TRACE(::testing::Message()
                 << "ISEQ " << CR.ISEQ << " hkl " << CR.HKL(1) << " " << CR.HKL(2) << " " << CR.HKL(3));
    ++n;
    Vec<float, 4> ANG;
    ANGLES_FROM_UB(CR.HKL, ANG);
    // ANGLES_FROM_UB works at 0.70926 A whatever the instrument says, the
    // file's angles at 0.70930: the same sin(theta) scaled by their ratio,
    // up to 0.003 degrees of 2theta at 45 degrees.
    const double sin_theta_file = std::sin(CR.ANGLES(1) / 2.0 * RAD);
    const double twotheta_at_70926 = 2.0 * std::asin(sin_theta_file * 0.70926 / LAMBDA_FILE) / RAD;
    EXPECT_NEAR(ANG(1), twotheta_at_70926, 1e-3);
    worst_raw_twotheta = std::max(worst_raw_twotheta, std::fabs(ANG(1) - double(CR.ANGLES(1))));
    EXPECT_EQ(ANG(2), 0.0f);
    EXPECT_NEAR(ANG(3), CR.ANGLES(3), 2e-3);
    // phi is undefined along the phi axis; no reflection of the example lies there.
    ASSERT_LT(std::fabs(CR.ANGLES(3)), 89.0f);
    EXPECT_NEAR(ANG(4), CR.ANGLES(4), 2e-3);

    // 2theta from the reciprocal cell at the parameter file's alpha1.
    EXPECT_NEAR(TWOTHETA_HKL(CR.HKL), CR.ANGLES(1), 1e-3);

    // The bisecting scans are centred on omega 0, where UB puts every peak.
    float OMEGA = 99.0f;
    OMEGA_FROM_UB(CR.ANGLES, CR.HKL, OMEGA);
    EXPECT_NEAR(OMEGA, 0.0f, 2e-3);
    worst_omega = std::max(worst_omega, std::fabs(double(OMEGA)));
    EXPECT_LT(HKL_MISFIT(CR.ANGLES, CR.HKL), 1e-3f);
  });
  EXPECT_EQ(n, 385);
  EXPECT_GT(worst_raw_twotheta, 1e-3) << "the two wavelengths should show at high angle";
  EXPECT_LT(worst_raw_twotheta, 4e-3);
  EXPECT_LT(worst_omega, 2e-3);
  EXPECT_TRUE(platform::boxes().empty());
}

// The example's own switches: everything refined but IRATIO, every limit
// test on, the D switches off (start FWHM 0.12, eta 0.3, IRATIO 0.5).
TEST_F(ExampleEndToEnd, FitsAgreeWithTheGeneratorsProfile) {
  ASSERT_NO_FATAL_FAILURE(open_example());
  ASSERT_EQ(PROFILE_BLOCK.RFLAG(6), 0);
  const std::vector<Outcome> fits = fit_all();
  ASSERT_EQ(fits.size(), 385u);

  // At the time of writing 341 of the 363 non-weak reflections (93.9 %) are
  // accepted; the rejections are weak-ish peaks whose eta falls outside
  // 0..1 by chance (S), one trial Iratio (R), one intensity (I) and one
  // non-convergence (C). A position, width, Rwp or background rejection of
  // a clear peak would mean the model and the data disagree.
  int nonweak = 0, nonweak_accepted = 0;
  std::string odd;
  for (const Outcome& o : fits) {
    if (o.TYPE == REFLECTION_TYPE::WEAK) continue;
    ++nonweak;
    if (accepted(o)) {
      ++nonweak_accepted;
    } else if (std::string("SRICE").find(o.REASON) == std::string::npos) {
      odd += " " + std::to_string(o.ISEQ) + o.REASON;
    }
  }
  EXPECT_EQ(nonweak, 363);
  EXPECT_GE(nonweak_accepted, 0.90 * nonweak) << nonweak_accepted << " of " << nonweak;
  EXPECT_EQ(odd, "") << "rejections that point at a mismatch";

  std::vector<double> fwhm_dev, fwhm_pull, eta, eta_pull, pos_pull, chi2;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Outcome& o : fits) {
    if (!accepted(o) || o.TYPE == REFLECTION_TYPE::WEAK) continue;
    SCOPED_TRACE(::testing::Message() << "ISEQ " << o.ISEQ);
    // Position: the generator's omega 0 plus a mis-setting of sd 0.01.
    const double pos_sd = std::sqrt(MIS_SETTING_SD * MIS_SETTING_SD + double(o.ESD(4)) * o.ESD(4));
    EXPECT_LT(std::fabs(o.P(4)), 5.0 * pos_sd) << o.P(4) << " +- " << o.ESD(4);
    pos_pull.push_back(o.P(4) / pos_sd);
    chi2.push_back(o.CHI2);
    if (!well_measured(o)) continue;
    const double tt = tan_theta(o.TWOTHETA);
    EXPECT_NEAR(o.P(2), fwhm_true(o.TWOTHETA), 5.0 * o.ESD(2));
    fwhm_dev.push_back(o.P(2) - fwhm_true(o.TWOTHETA));
    fwhm_pull.push_back(fwhm_dev.back() / o.ESD(2));
    eta.push_back(o.P(5));
    eta_pull.push_back((o.P(5) - ETA_TRUE) / o.ESD(5));
    sx += tt, sy += o.P(2), sxx += tt * tt, sxy += tt * o.P(2);
  }
  const Spread dev = spread_of(fwhm_dev), fp = spread_of(fwhm_pull), e = spread_of(eta),
               ep = spread_of(eta_pull), pp = spread_of(pos_pull), c2 = spread_of(chi2);
  ASSERT_GE(dev.n, 150u);
  // Observed: FWHM 0.0005 below the truth on average (pull mean -0.09, sd
  // 0.96); eta 0.311 (pull 0.12, sd 0.95); position pull 0.05, sd 1.01;
  // CHI2 1.00 on average.
  EXPECT_NEAR(dev.mean, 0.0, 0.003);
  EXPECT_NEAR(fp.mean, 0.0, 0.3);
  EXPECT_GT(fp.sd, 0.75);
  EXPECT_LT(fp.sd, 1.3);
  EXPECT_NEAR(e.mean, ETA_TRUE, 0.03);
  EXPECT_NEAR(ep.mean, 0.0, 0.3);
  EXPECT_GT(ep.sd, 0.75);
  EXPECT_LT(ep.sd, 1.3);
  EXPECT_NEAR(pp.mean, 0.0, 0.3);
  EXPECT_GT(pp.sd, 0.75);
  EXPECT_LT(pp.sd, 1.3);
  EXPECT_NEAR(c2.mean, 1.0, 0.1) << "the model should describe the counts to their Poisson noise";

  // The width follows a + b tan(theta) (not tan(2theta), not theta): a
  // straight line through the fitted widths gives the generator's a and b.
  const double m = static_cast<double>(dev.n);
  const double b = (m * sxy - sx * sy) / (m * sxx - sx * sx);
  const double a = (sy - b * sx) / m;
  EXPECT_NEAR(a, FWHM_A, 0.005);
  EXPECT_NEAR(b, FWHM_B, 0.015);
}

// IRATIO refined, with the D switches on for FWHM, eta and IRATIO (start
// values a + b tan(theta), 0.3 and the instrument's 0.5).
TEST_F(ExampleEndToEnd, RefinedIratioComesBackNearHalf) {
  ASSERT_NO_FATAL_FAILURE(open_example());
  ProfileBlock& PB = PROFILE_BLOCK;
  PB.RFLAG(6) = 1;
  PB.DFLAG(2) = PB.DFLAG(5) = PB.DFLAG(6) = 1;
  const std::vector<Outcome> fits = fit_all();

  // Observed 345 of 363 accepted, and 144 well-measured reflections with a
  // mean IRATIO of 0.505 (pull 0.06, sd 1.00). Where the two lines overlap
  // (2theta near 10 degrees, alpha2 0.08 degrees behind a 0.13 degree wide
  // alpha1) IRATIO trades against FWHM; such a scan may be rejected for
  // its ratio ("R") even though it is strong.
  int nonweak = 0, nonweak_accepted = 0;
  std::vector<double> ratio, pull;
  for (const Outcome& o : fits) {
    if (o.TYPE == REFLECTION_TYPE::WEAK) continue;
    ++nonweak;
    if (accepted(o)) ++nonweak_accepted;
    if (!well_measured(o)) continue;
    ratio.push_back(o.P(6));
    pull.push_back((o.P(6) - IRATIO_TRUE) / o.ESD(6));
  }
  EXPECT_GE(nonweak_accepted, 0.90 * nonweak) << nonweak_accepted << " of " << nonweak;
  const Spread r = spread_of(ratio), p = spread_of(pull);
  ASSERT_GE(r.n, 100u);
  EXPECT_NEAR(r.mean, IRATIO_TRUE, 0.02);
  EXPECT_NEAR(p.mean, 0.0, 0.3);
  EXPECT_GT(p.sd, 0.75);
  EXPECT_LT(p.sd, 1.3);
}

// Position fixed where the header's UB puts it (R off, D on: "fixed to
// position calculated from UB"): every peak is held at the predicted
// omega 0. The generator's mis-setting (0.01 degrees) is many position esds
// of a strong peak, so fits held off their true position lose a little
// intensity and more of them fail the trial Iratio test ("R"): observed 303
// of 363 accepted, intensities 0.33 esds below the refined-position fits on
// average.
TEST_F(ExampleEndToEnd, PositionFixedWhereTheMatrixPutsIt) {
  ASSERT_NO_FATAL_FAILURE(open_example());
  const std::vector<Outcome> refined = fit_all();
  kt::close(UNIT::WORK);
  kt::close(UNIT::PARAMETERS);
  ASSERT_NO_FATAL_FAILURE(open_example());
  PROFILE_BLOCK.RFLAG(4) = 0;
  PROFILE_BLOCK.DFLAG(4) = 1;
  const std::vector<Outcome> fixed = fit_all();
  ASSERT_EQ(fixed.size(), refined.size());

  int nonweak = 0, nonweak_accepted = 0;
  std::string odd;
  std::vector<double> shift;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    const Outcome& o = fixed[i];
    SCOPED_TRACE(::testing::Message() << "ISEQ " << o.ISEQ);
    if (o.TYPE == REFLECTION_TYPE::WEAK) continue;
    ++nonweak;
    if (!accepted(o)) {
      if (std::string("SRIFC").find(o.REASON) == std::string::npos)
        odd += " " + std::to_string(o.ISEQ) + o.REASON;
      continue;
    }
    ++nonweak_accepted;
    EXPECT_NEAR(o.P(4), 0.0f, 2e-4f) << "the omega the matrix predicts";
    EXPECT_EQ(o.ESD(4), 0.0f);
    if (well_measured(refined[i])) shift.push_back((o.P(3) - refined[i].P(3)) / refined[i].ESD(3));
  }
  EXPECT_GE(nonweak_accepted, 0.75 * nonweak) << nonweak_accepted << " of " << nonweak;
  EXPECT_EQ(odd, "") << "rejections that point at a mismatch";
  const Spread d = spread_of(shift);
  ASSERT_GE(d.n, 150u);
  EXPECT_NEAR(d.mean, 0.0, 0.6);
  EXPECT_LT(d.sd, 1.0);
}

// The standards 2 0 0, 0 4 0 and 1 1 1, measured nine times each, carry the
// generator's intensity scale and its 2 % decay.
TEST_F(ExampleEndToEnd, StandardsDecayAboutTwoPercent) {
  ASSERT_NO_FATAL_FAILURE(open_example());
  const std::vector<Outcome> fits = fit_all();
  std::vector<Outcome> standards[4];
  for (const Outcome& o : fits)
    if (o.STD_INDEX > 0) {
      ASSERT_LE(o.STD_INDEX, 3);
      EXPECT_EQ(o.TYPE, REFLECTION_TYPE::STANDARD);
      standards[o.STD_INDEX].push_back(o);
    }
  // A common relative slope through the three series (each normalised to
  // its own mean): the loss over the run from ISEQ 1 to 385.
  double sxy = 0, sxx = 0;
  std::vector<double> pulls;
  for (int s = 1; s <= 3; ++s) {
    const std::vector<Outcome>& series = standards[s];
    ASSERT_EQ(series.size(), 9u) << "standard " << s;
    double mean_i = 0, mean_t = 0;
    for (const Outcome& o : series) {
      SCOPED_TRACE(::testing::Message() << "standard " << s << " ISEQ " << o.ISEQ);
      EXPECT_EQ(o.VERDICT, FIT_FLAGS::ACCEPTED) << o.REASON;
      EXPECT_EQ(o.HKL(1), s == 1 ? 2 : s == 3 ? 1 : 0);
      // The fitted intensity against the generator's area, time factor 1.
      EXPECT_EQ(o.FIT_I, o.P(3));
      pulls.push_back((o.P(3) - standard_area(o.TWOTHETA, o.ISEQ)) / o.ESD(3));
      EXPECT_LT(std::fabs(pulls.back()), 4.0) << o.P(3) << " +- " << o.ESD(3);
      mean_i += o.P(3);
      mean_t += o.ISEQ;
    }
    mean_i /= 9.0;
    mean_t /= 9.0;
    for (const Outcome& o : series) {
      sxy += (o.ISEQ - mean_t) * (o.P(3) / mean_i - 1.0);
      sxx += (o.ISEQ - mean_t) * (o.ISEQ - mean_t);
    }
  }
  // Expected 2 % x 384 / 388 = 1.98 %, with a noise of about 0.7 % from
  // the counting statistics of 27 measurements; observed 2.1 %.
  const double loss = -sxy / sxx * (385 - 1);
  EXPECT_GT(loss, 0.008);
  EXPECT_LT(loss, 0.035);
  const Spread p = spread_of(pulls);
  EXPECT_NEAR(p.mean, 0.0, 0.6);
  EXPECT_LT(p.sd, 1.6);
}

}  // namespace
