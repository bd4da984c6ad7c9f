// The constraint tables of the six crystal systems and the bordered normal
// equations that impose them on the correction matrix of the constrained
// refinement.
#include <cmath>

#include "geometry/linear_algebra.h"
#include "geometry/lsvec.h"
#include "geometry/lsvec_work.h"

namespace kalvoro {

// Each type keeps one relation of the reciprocal metric M^T G0* M to first
// order in M - I, divided through by the product of the two reciprocal
// lengths it joins. Types 7 to 10 hold where the remaining free angle is not
// 90 degrees (monoclinic); 6 with 1 gives the hexagonal a* = b*, gamma* = 60.
const ConstraintTables CONSTRAINT_TABLES = {
    {0, 2, 2, 3, 4, 4, 5},
    {
        {0, 0, 0, 0, 0},
        {9, 10, 0, 0, 0},    // Monoclinic-b
        {7, 8, 0, 0, 0},     // Monoclinic-c
        {1, 2, 3, 0, 0},     // Orthorhombic
        {4, 1, 2, 3, 0},     // Tetragonal
        {6, 1, 7, 8, 0},     // Hexagonal
        {4, 5, 1, 2, 3},     // Cubic
    },
    {
        {0, {0, 0, 0}, {15, 15, 15}},
        {2, {2, 4, 0}, {1, 2, 15}},   // 1: C1 M(1,2) + C2 M(2,1)
        {2, {3, 7, 0}, {3, 4, 15}},   // 2: C3 M(1,3) + C4 M(3,1)
        {2, {6, 8, 0}, {5, 6, 15}},   // 3: C5 M(2,3) + C6 M(3,2)
        {2, {1, 5, 0}, {7, 8, 15}},   // 4: M(1,1) - M(2,2)
        {2, {1, 9, 0}, {7, 8, 15}},   // 5: M(1,1) - M(3,3)
        {3, {1, 4, 5}, {7, 7, 8}},    // 6: M(1,1) + M(2,1) - M(2,2)
        {3, {7, 3, 6}, {4, 3, 9}},    // 7: C4 M(3,1) + C3 M(1,3) + C9 M(2,3)
        {3, {7, 8, 6}, {10, 6, 11}},  // 8: C10 M(3,1) + C6 M(3,2) + C11 M(2,3)
        {3, {6, 8, 2}, {5, 6, 12}},   // 9: C5 M(2,3) + C6 M(3,2) + C12 M(1,2)
        {3, {6, 4, 2}, {13, 2, 14}},  // 10: C13 M(2,3) + C2 M(2,1) + C14 M(1,2)
    },
};

namespace {

constexpr float PIVOT_TOLERANCE = 1.0E-6f;  // GAUSS_JORDAN, and the smallest diagonal scaled
constexpr int NPAR = 9;
constexpr int LD_BORDERED = 15;

}  // namespace

void SYMMETRY_CONSTRAINTS(int32 ISYS, int32& IERR, int32& NFREE) {
  LsvecWork& W = LSVEC_WORK;
  const Vec<float, 6>& R = W.WORK_RCELL;
  const float as = R(1), bs = R(2), cs = R(3), cb = R(5), cg = R(6);
  float C[16];  // C(1) to C(15)
  C[0] = 0.0f;
  C[1] = as / bs;
  C[2] = bs / as;
  C[3] = as / cs;
  C[4] = cs / as;
  C[5] = bs / cs;
  C[6] = cs / bs;
  C[7] = 1.0f;
  C[8] = -1.0f;
  C[9] = bs * cg / cs;
  C[10] = -cs * cg / as;
  C[11] = (1.0f - cg * cg) * bs / cs;
  C[12] = as * cb / bs;
  C[13] = -bs * cb / cs;
  C[14] = (1.0f - cb * cb) * as / bs;
  C[15] = 0.0f;

  Mat<float, 15, 16>& A = W.BORDERED_MATRIX;
  for (int j = NPAR + 1; j <= 16; ++j)
    for (int i = 1; i <= NPAR; ++i) A(i, j) = 0.0f;
  for (int j = 1; j <= 16; ++j)
    for (int i = NPAR + 1; i <= LD_BORDERED; ++i) A(i, j) = 0.0f;

  if (ISYS < 1 || ISYS > 6) {
    IERR = 2;
    return;
  }
  const int NCON = CONSTRAINT_TABLES.count[ISYS];
  NFREE = NPAR - NCON;
  const int n = NPAR + NCON;
  for (int k = 1; k <= NCON; ++k) {
    const ConstraintType& t = CONSTRAINT_TABLES.type[CONSTRAINT_TABLES.types[ISYS][k - 1]];
    for (int m = 0; m < t.terms; ++m) {
      const int p = t.parameter[m];
      A(p, NPAR + k) = A(NPAR + k, p) = C[t.coefficient[m]];
    }
  }
  for (int i = 1; i <= NPAR; ++i) A(i, n + 1) = W.NORMAL_RHS(i);

  // Rows of very different size (reciprocal lengths squared against the
  // unit-free constraint coefficients) are brought to a unit diagonal before
  // the elimination and taken back after it.
  float s[16];
  for (int i = 1; i <= n + 1; ++i) s[i - 1] = A(i, i) < PIVOT_TOLERANCE ? 1.0f : 1.0f / std::sqrt(A(i, i));
  for (int j = 1; j <= n + 1; ++j)
    for (int i = 1; i <= n + 1; ++i) A(i, j) = A(i, j) * s[i - 1] * s[j - 1];

  float DET = 0.0f;
  int32 RANK = 0;
  int32 IWORK[15];
  GAUSS_JORDAN(A.data(), n, LD_BORDERED, DET, RANK, PIVOT_TOLERANCE, IWORK, 1);
  if (RANK != n) {
    IERR = 1;
    return;
  }
  for (int j = 1; j <= n + 1; ++j)
    for (int i = 1; i <= n + 1; ++i) A(i, j) = A(i, j) * s[i - 1] * s[j - 1];
  for (int i = 1; i <= NPAR; ++i) W.NORMAL_RHS(i) = A(i, n + 1);
  IERR = 0;
}

}  // namespace kalvoro
