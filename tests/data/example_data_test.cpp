// The bundled example data set reads through the program's own readers, and
// its setting angles and peaks agree with its orientation matrix (checked
// from the header's UB and the textbook bisecting geometry).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "data/par_file.h"
#include "data/work_file.h"
#include "platform/model.h"
#include "records/records.h"
#include "shell/program_end.h"
#include "std_fixture.h"
#include "textio/channels.h"

using namespace kalvoro;
namespace kt = kalvoro::textio;

namespace {

const std::string RFL = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.rfl";
const std::string PAR = std::string(KALVORO_SOURCE_DIR) + "/examples/alanine.par";

class ExampleData : public kalvoro::testing::WorkFileFixture {
 protected:
  void TearDown() override {
    kt::close(UNIT::PARAMETERS);
    WorkFileFixture::TearDown();
  }
};

TEST_F(ExampleData, ParameterFileReadsWhole) {
  ASSERT_TRUE(kt::open(UNIT::PARAMETERS, PAR, kt::OpenMode::READ_ONLY));
  try {
    READ_PAR_FILE();
  } catch (const ProgramEnded& e) {
    FAIL() << "the parameter file ended the program: " << e.message;
  }
  EXPECT_EQ(INSTRUMENT.NWAVE, 2);
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(1), 0.70930f);  // Mo K-alpha1
  EXPECT_FLOAT_EQ(INSTRUMENT.WAVEL(2), 0.71359f);
  EXPECT_FLOAT_EQ(INSTRUMENT.IRATIO, 0.5f);
  EXPECT_EQ(INSTRUMENT.PARITY(1), 1);
  EXPECT_EQ(INSTRUMENT.MONO_PARALLEL, 1);
  EXPECT_GT(INSTRUMENT.MONO_CORR, 0.0f);
  EXPECT_EQ(ORIENTATION.BLAXES(2), 2);
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(ExampleData, ReadsWholeAndAgreesWithItsOrientationMatrix) {
  struct stat st {};
  ASSERT_EQ(::stat(RFL.c_str(), &st), 0);
  EXPECT_LT(st.st_size, 1000000);
  ASSERT_TRUE(kt::open(UNIT::WORK, RFL, kt::OpenMode::READ_ONLY));
  int32 status = 5;
  READ_STD_HEADER(UNIT::WORK, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(ORIENTATION.UB_FLAG, 1);
  EXPECT_EQ(PROGRAM_STATE.TITLE.str().substr(0, 18), " L-ALANINE P212121");

  // An orthorhombic cell: UB^T UB is the reciprocal metric, diagonal with
  // 1/a^2, 1/b^2, 1/c^2 (L-alanine, Simpson & Marsh 1966: 6.032, 12.343, 5.784 A).
  const auto& UB = ORIENTATION.UB;
  double g[3][3] = {};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) g[i - 1][j - 1] += double(UB(k, i)) * UB(k, j);
  EXPECT_NEAR(1.0 / std::sqrt(g[0][0]), 6.032, 2e-4);
  EXPECT_NEAR(1.0 / std::sqrt(g[1][1]), 12.343, 2e-3);
  EXPECT_NEAR(1.0 / std::sqrt(g[2][2]), 5.784, 2e-4);
  EXPECT_NEAR(g[0][1], 0.0, 1e-6);
  EXPECT_NEAR(g[0][2], 0.0, 1e-6);
  EXPECT_NEAR(g[1][2], 0.0, 1e-6);

  const double lambda = 0.70930;
  int n = 0, weak = 0, standards = 0, last_iseq = 0;
  for (;;) {
    status = READ_STATUS::QUIET;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
    if (status == READ_STATUS::END_OF_DATA) break;
    ASSERT_EQ(status, 0) << "after ISEQ " << last_iseq;
    const CurrentReflection& c = CURRENT_REFLECTION;
    SCOPED_TRACE(c.ISEQ);
    EXPECT_EQ(c.ISEQ, last_iseq + 1);
    last_iseq = c.ISEQ;
    ++n;
    double x[3];
    for (int i = 1; i <= 3; ++i) x[i - 1] = UB(i, 1) * c.HKL(1) + UB(i, 2) * c.HKL(2) + UB(i, 3) * c.HKL(3);
    const double d = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    const double rad = M_PI / 180.0;
    // Bisecting geometry (Busing & Levy): omega 0, and the diffraction
    // vector along (cos chi cos phi, cos chi sin phi, sin chi).
    EXPECT_NEAR(std::sin(c.ANGLES(1) / 2.0 * rad), d * lambda / 2.0, 2e-6);
    EXPECT_EQ(c.ANGLES(2), 0.0f);
    const double chi = c.ANGLES(3) * rad, phi = c.ANGLES(4) * rad;
    EXPECT_NEAR(std::cos(chi) * std::cos(phi), x[0] / d, 1e-5);
    EXPECT_NEAR(std::cos(chi) * std::sin(phi), x[1] / d, 1e-5);
    EXPECT_NEAR(std::sin(chi), x[2] / d, 1e-5);
    EXPECT_GT(c.NSTEPS, 30);
    EXPECT_LE(c.NSTEPS, MAX_STEPS);
    if (c.TYPE == 'W') ++weak;
    // A clear peak has its alpha1 maximum near the scan centre.
    if (c.MAXCOUNT > 2.0f * (c.COUNTS(1) + c.COUNTS(c.NSTEPS))) {
      EXPECT_NEAR(c.OMEGA(c.MAXSTEP), 0.0f, 0.1f);
    }
    if (c.TYPE == 'I') {
      ++standards;
      EXPECT_GE(c.STD_INDEX, 1);
      EXPECT_LE(c.STD_INDEX, 3);
    }
  }
  EXPECT_GE(n, 200);
  EXPECT_LE(n, 600);
  EXPECT_GE(weak, 5);
  EXPECT_GE(standards, 15);
  EXPECT_TRUE(platform::boxes().empty());
}

}  // namespace
