// Cell, reciprocal cell and B from UB, and cell <-> reciprocal cell, against
// the double-precision Busing-Levy reference for every crystal system.
#include "geometry/cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "bl_reference.h"
#include "support/files.h"
#include "geometry/lsvec_work.h"
#include "platform/model.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

// Turns a cosine back into degrees, because blref::RAD converts degrees to radians (cos(alpha *
// RAD) below). This lets reference cosines be compared with the angles the routines return.
double deg_of_cos(double c) { return std::acos(c) / blref::RAD; }

// Direct and reciprocal cell as lengths followed by cosines.
void cells_with_cosines(const blref::Cell& c, float DC[6], float RC[6]) {
  // The arrays take the layout that RECIPROCAL_CELL, BMAT_FROM_CELLS and UB_TO_CELL use: three
  // lengths, then the cosines of alpha, beta and gamma. The reciprocal cell follows the same
  // order.
  const blref::Reciprocal r = blref::reciprocal(c);
  const double dc[6] = {c.a, c.b, c.c, std::cos(c.alpha * blref::RAD), std::cos(c.beta * blref::RAD),
                        std::cos(c.gamma * blref::RAD)};
  const double rc[6] = {r.as, r.bs, r.cs, r.cas, r.cbs, r.cgs};
  // The double-precision reference is narrowed to float here, so the tolerances below allow for
  // float rounding on the inputs too.
  for (int i = 0; i < 6; ++i) {
    DC[i] = static_cast<float>(dc[i]);
    RC[i] = static_cast<float>(rc[i]);
  }
}

// Links the 1-based (i, j) of Mat to the 0-based rows and columns of the reference matrix; the
// failure message names the 1-based element.
void expect_matrix_near(const Mat<float, 3, 3>& m, const blref::M3& ref, double tol) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), ref[i - 1][j - 1], tol) << "element " << i << "," << j;
}

// Every test starts from freshly reset records, an empty LSVEC working store and no message boxes.
// Box counts and untouched outputs therefore come only from the calls under test.
class Cell_ : public ::testing::Test {
 protected:
  void SetUp() override {
    RESET_RECORDS();
    LSVEC_WORK = LsvecWork{};
    platform::clear_boxes();
  }
};

// Each test cell is tried under two different U matrices. OMTOB must recover the same cell and the
// same B from either, since both depend on the lattice alone.
TEST_F(Cell_, CellAndBFromUbMatchReferenceForEveryCrystalSystem) {
  for (const blref::Cell& c : blref::test_cells()) {
    for (const blref::M3& U : {blref::umatrix(), blref::umatrix(-140.0, 12.0, 200.0)}) {
      SCOPED_TRACE(c.name);
      blref::store(blref::ub(c, U), ORIENTATION.UB);
      OMTOB();
      const Vec<float, 7>& CELL = ORIENTATION.CELL;
      EXPECT_NEAR(CELL(1), c.a, 2e-5 * c.a);
      EXPECT_NEAR(CELL(2), c.b, 2e-5 * c.b);
      EXPECT_NEAR(CELL(3), c.c, 2e-5 * c.c);
      EXPECT_NEAR(CELL(4), c.alpha, 2e-3);
      EXPECT_NEAR(CELL(5), c.beta, 2e-3);
      EXPECT_NEAR(CELL(6), c.gamma, 2e-3);
      // CELL(7) holds the direct-cell volume. It is checked to a relative 1e-4, looser than the
      // 2e-5 used for the lengths.
      EXPECT_NEAR(CELL(7), blref::reciprocal(c).V, 1e-4 * blref::reciprocal(c).V);
      expect_matrix_near(ORIENTATION.B, blref::bmatrix(c), 2e-6);
    }
  }
  EXPECT_TRUE(platform::boxes().empty());
}

TEST_F(Cell_, ReciprocalCellFromUbMatchesReference) {
  for (const blref::Cell& c : blref::test_cells()) {
    SCOPED_TRACE(c.name);
    blref::store(blref::ub(c), ORIENTATION.UB);
    RECIP_CELL_FROM_UB();
    const blref::Reciprocal r = blref::reciprocal(c);
    const Vec<float, 6>& RCELL = ORIENTATION.RCELL;
    EXPECT_NEAR(RCELL(1), r.as, 2e-5 * r.as);
    EXPECT_NEAR(RCELL(2), r.bs, 2e-5 * r.bs);
    EXPECT_NEAR(RCELL(3), r.cs, 2e-5 * r.cs);
    EXPECT_NEAR(RCELL(4), deg_of_cos(r.cas), 2e-3);
    EXPECT_NEAR(RCELL(5), deg_of_cos(r.cbs), 2e-3);
    EXPECT_NEAR(RCELL(6), deg_of_cos(r.cgs), 2e-3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(ORIENTATION.UBT(i, j), ORIENTATION.UB(j, i));
  }
}

// With UB = diag(0.1, 0.2, 0.25), the direct lengths are the reciprocals 10, 5 and 4, and the
// volume is 10*5*4 = 200. With no rotation, B equals UB.
TEST_F(Cell_, DiagonalUbGivesRectangularCell) {
  ORIENTATION.UB(1, 1) = 0.1f;
  ORIENTATION.UB(2, 2) = 0.2f;
  ORIENTATION.UB(3, 3) = 0.25f;
  OMTOB();
  const float expected[7] = {10.0f, 5.0f, 4.0f, 90.0f, 90.0f, 90.0f, 200.0f};
  for (int i = 1; i <= 7; ++i) EXPECT_NEAR(ORIENTATION.CELL(i), expected[i - 1], i == 7 ? 2e-3f : 1e-4f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(ORIENTATION.B(i, j), ORIENTATION.UB(i, j), 1e-7f);
  RECIP_CELL_FROM_UB();
  const float rexpected[6] = {0.1f, 0.2f, 0.25f, 90.0f, 90.0f, 90.0f};
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(ORIENTATION.RCELL(i), rexpected[i - 1], 1e-4f);
  // Right angles in each routine's own degrees: acos(0) x 57.2958 in the
  // cell (90.00003 in 32 bits), x 57.295776 in the reciprocal cell (90).
  // (A volatile zero keeps the compiler from folding acos and atan2.)
  volatile float zero = 0.0f;
  // Exact equality, not a tolerance, pins down which degree factor each routine multiplies by.
  for (int i = 4; i <= 6; ++i) {
    EXPECT_EQ(ORIENTATION.CELL(i), std::acos(zero) * 57.2958f) << i;
    EXPECT_EQ(ORIENTATION.RCELL(i), std::acos(zero) * 57.295776f) << i;
  }
  // The constrained refinement's working cell also uses 57.2958.
  LSVEC_WORK.WORK_UB = ORIENTATION.UB;
  // UB_TO_CELL reads only LSVEC_WORK.WORK_UB, which is why the matrix is copied there first.
  // Entries 7 to 9 of WORK_DCELL are the direct angles in degrees.
  UB_TO_CELL();
  for (int i = 7; i <= 9; ++i) EXPECT_EQ(LSVEC_WORK.WORK_DCELL(i), std::atan2(1.0f, zero) * 57.2958f) << i;
  EXPECT_TRUE(platform::boxes().empty());
}

// CELL and B are preset to recognisable values. A zero UB must leave both untouched, with the
// LUDCMP singular box first and the OMTOB box second.
TEST_F(Cell_, ZeroUbShowsTwoBoxesAndChangesNothing) {
  ORIENTATION.CELL = Vec<float, 7>{{1, 2, 3, 4, 5, 6, 7}};
  ORIENTATION.B.fill(0.5f);
  OMTOB();
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(ORIENTATION.CELL(i), static_cast<float>(i));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(ORIENTATION.B(i, j), 0.5f);
  const auto& boxes = platform::boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Singular matrix in LUDCMP");
  EXPECT_EQ(boxes[1].title, "Kalvoro");
  EXPECT_EQ(boxes[1].text, "Invalid Orientation Matrix in OMTOB");
}

// B is built two ways: CALCB from lengths and angles in degrees, and BMAT_FROM_CELLS from lengths
// and cosines of both cells. B2 is prefilled with 9 so that any element left unwritten fails the
// comparison.
TEST_F(Cell_, CalcbAndBmatFromCellsAgreeWithReference) {
  for (const blref::Cell& c : blref::test_cells()) {
    SCOPED_TRACE(c.name);
    const float cell[6] = {static_cast<float>(c.a),     static_cast<float>(c.b),    static_cast<float>(c.c),
                           static_cast<float>(c.alpha), static_cast<float>(c.beta), static_cast<float>(c.gamma)};
    Mat<float, 3, 3> B1;
    CALCB(cell, B1);
    float DC[6], RC[6];
    cells_with_cosines(c, DC, RC);
    Mat<float, 3, 3> B2;
    B2.fill(9.0f);
    BMAT_FROM_CELLS(B2, DC, RC);
    expect_matrix_near(B1, blref::bmatrix(c), 2e-6);
    expect_matrix_near(B2, blref::bmatrix(c), 2e-6);
  }
}

TEST_F(Cell_, ImpossibleCellShowsBoxLogsDeterminantAndLeavesB) {
  // alpha + beta < gamma: 5 5 5 30 40 100 has no real cell. det G =
  // 125^2 (1 - cos^2 30 - cos^2 40 - cos^2 100 + 2 cos 30 cos 40 cos 100).
  const double ca = std::cos(30 * blref::RAD), cb = std::cos(40 * blref::RAD), cg = std::cos(100 * blref::RAD);
  // 15625 is (5*5*5)^2, the a^2 b^2 c^2 factor for three lengths of 5. The bracket is negative for
  // these angles, so the determinant is negative.
  const double det = 15625.0 * (1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const std::string path = kalvoro::testing::own_path(".log");
  ASSERT_TRUE(textio::open(UNIT::LOG, path, textio::OpenMode::NEW_OR_REPLACE, true));
  PROGRAM_STATE.LOG_OPEN = 1;
  const float cell[6] = {5, 5, 5, 30, 40, 100};
  Mat<float, 3, 3> BM;
  // Prefilled with 3 so the test can show that CALCB leaves the output matrix as it was when the
  // cell is impossible.
  BM.fill(3.0f);
  CALCB(cell, BM);
  textio::close(UNIT::LOG);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(BM(i, j), 3.0f);
  ASSERT_EQ(platform::boxes().size(), 1u);
  EXPECT_EQ(platform::boxes()[0].text, " Error in CALCB");
  std::ifstream in(path);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string head = "Error in Cell: Determinant of G = ";
  // The log line is the fixed text followed by a 12-character number field. The number is compared
  // with det to 0.05 because it passes through float and a fixed-width print.
  ASSERT_EQ(line.size(), head.size() + 12) << line;
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_NEAR(std::stod(line.substr(head.size())), det, 0.05);
  std::remove(path.c_str());

  // Without a log only the box.
  PROGRAM_STATE.LOG_OPEN = 0;
  // A second call with the log marked closed still shows its box, which makes two in all, and
  // writes nothing to the log.
  CALCB(cell, BM);
  EXPECT_EQ(platform::boxes().size(), 2u);
}

// RECIPROCAL_CELL also returns both volumes. Feeding the reciprocal cell back in must give the
// direct cell, and since each volume is the inverse of the other, V*VR and V2*V both come to 1.
TEST_F(Cell_, ReciprocalCellTwiceGivesTheCellBack) {
  for (const blref::Cell& c : blref::test_cells()) {
    SCOPED_TRACE(c.name);
    float DC[6], RC[6];
    cells_with_cosines(c, DC, RC);
    float CR[6], V = 0, VR = 0;
    RECIPROCAL_CELL(DC, V, CR, VR);
    const blref::Reciprocal r = blref::reciprocal(c);
    EXPECT_NEAR(V, r.V, 1e-5 * r.V);
    EXPECT_NEAR(VR, r.Vstar, 1e-5 * r.Vstar);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(CR[i], RC[i], i < 3 ? 1e-5 * RC[i] : 2e-6);
    float C2[6], V2 = 0, VR2 = 0;
    RECIPROCAL_CELL(CR, V2, C2, VR2);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(C2[i], DC[i], i < 3 ? 2e-5 * DC[i] : 2e-6);
    EXPECT_NEAR(V * VR, 1.0, 1e-6);
    EXPECT_NEAR(V2 * V, 1.0, 2e-5);
  }
}

// UB_TO_CELL fills the working reciprocal and direct cells from WORK_UB, both in the
// lengths-then-cosines layout for 1 to 6. It also fills the direct angles in degrees and both
// volumes.
TEST_F(Cell_, WorkingMatrixToCellMatchesReference) {
  for (const blref::Cell& c : blref::test_cells()) {
    SCOPED_TRACE(c.name);
    blref::store(blref::ub(c), LSVEC_WORK.WORK_UB);
    UB_TO_CELL();
    float DC[6], RC[6];
    cells_with_cosines(c, DC, RC);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_NEAR(LSVEC_WORK.WORK_RCELL(i), RC[i - 1], i <= 3 ? 2e-5 * RC[i - 1] : 2e-6) << i;
      EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(i), DC[i - 1], i <= 3 ? 2e-5 * DC[i - 1] : 2e-6) << i;
    }
    EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(7), c.alpha, 2e-3);
    EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(8), c.beta, 2e-3);
    EXPECT_NEAR(LSVEC_WORK.WORK_DCELL(9), c.gamma, 2e-3);
    const blref::Reciprocal r = blref::reciprocal(c);
    EXPECT_NEAR(LSVEC_WORK.WORK_VOL, r.V, 1e-4 * r.V);
    EXPECT_NEAR(LSVEC_WORK.WORK_VOLSTAR, r.Vstar, 1e-4 * r.Vstar);
  }
}

}  // namespace
}  // namespace kalvoro
