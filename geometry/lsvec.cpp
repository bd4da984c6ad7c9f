// The symmetry-constrained refinement: the unconstrained matrix, its
// idealisation to the crystal system, the constrained correction and the
// cell esds by numerical derivatives.
#include "geometry/lsvec.h"

#include <cmath>

#include "geometry/angles.h"
#include "geometry/cell.h"
#include "geometry/linear_algebra.h"
#include "geometry/lsvec_work.h"
#include "geometry/refine_ub.h"
#include "platform/kit.h"

namespace kalvoro {

namespace {

constexpr float DEG_PER_RAD_LSVEC = 57.2958f;
constexpr float DERIVATIVE_STEP = 0.0005f;    // on each element of M
constexpr float VARIANCE_FLOOR = 1.0E-24f;    // a fixed cosine's variance
constexpr float PIVOT_TOLERANCE = 1.0E-6f;
// UB0 is singular when its reciprocal axes span no volume against their
// lengths: V* / (a* b* c*) at or below this, whatever the size of the cell.
constexpr float SINGULAR_UB0 = 1.0E-5f;

constexpr float ONE_THIRD = 0.33333334f;

void observed_vector(int i, Vec<float, 3>& x) {
  Vec<float, 4> A;
  for (int k = 1; k <= 4; ++k) A(k) = REFLECTION_LIST.ANGOBS(i, k);
  ANGLES_TO_HPHI(A, x);
}

float index_of(int i, int k) { return static_cast<float>(REFLECTION_LIST.HKLREF(i, k)); }

void product(const Mat<float, 3, 3>& A, const Mat<float, 3, 3>& B, Mat<float, 3, 3>& C) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += A(i, k) * B(k, j);
      C(i, j) = s;
    }
}

// The reciprocal cell of WORK_RCELL made exact for the crystal system.
void idealise(int32 ISYS, Vec<float, 6>& R) {
  R(4) = 0.0f;
  switch (ISYS) {
    case CRYSTAL_SYSTEM::MONOCLINIC_C:
      R(5) = 0.0f;
      break;
    case CRYSTAL_SYSTEM::ORTHORHOMBIC:
      R(5) = R(6) = 0.0f;
      break;
    case CRYSTAL_SYSTEM::TETRAGONAL:
      R(1) = R(2) = std::sqrt(R(1) * R(2));
      R(5) = R(6) = 0.0f;
      break;
    case CRYSTAL_SYSTEM::HEXAGONAL:
      R(1) = R(2) = std::sqrt(R(1) * R(2));
      R(5) = 0.0f;
      R(6) = 0.5f;
      break;
    case CRYSTAL_SYSTEM::CUBIC:
      R(1) = R(2) = R(3) = std::pow(R(1) * R(2) * R(3), ONE_THIRD);
      R(5) = R(6) = 0.0f;
      break;
    default:  // Monoclinic-b, and any code SYMMETRY_CONSTRAINTS will refuse
      R(6) = 0.0f;
      break;
  }
}

// The columns a*, b*, c* of A span a volume that is not negligible against
// their lengths: |det A| / (a* b* c*) above SINGULAR_UB0, whatever the size
// of the cell (false for NaN too).
bool spans_volume(const Mat<float, 3, 3>& A) {
  const float det = A(1, 1) * (A(2, 2) * A(3, 3) - A(3, 2) * A(2, 3)) -
                    A(1, 2) * (A(2, 1) * A(3, 3) - A(3, 1) * A(2, 3)) +
                    A(1, 3) * (A(2, 1) * A(3, 2) - A(3, 1) * A(2, 2));
  float lengths = 1.0f;
  for (int c = 1; c <= 3; ++c)
    lengths *= std::sqrt(A(1, c) * A(1, c) + A(2, c) * A(2, c) + A(3, c) * A(3, c));
  return std::fabs(det) > SINGULAR_UB0 * lengths;
}

void singular(int32& IERR) {
  GUIERR("Kalvoro", "Normal Equations Matrix in LSVEC is Singular");
  IERR = 1;
}

// a, b, c, cos alpha, cos beta, cos gamma and V of WORK_UB = UB0 M.
void cell_of_correction(const Mat<float, 3, 3>& UB0, const Mat<float, 3, 3>& M, float cell[7]) {
  LsvecWork& W = LSVEC_WORK;
  product(UB0, M, W.WORK_UB);
  UB_TO_CELL();
  for (int k = 0; k < 6; ++k) cell[k] = W.WORK_DCELL(k + 1);
  cell[6] = W.WORK_VOL;
}

// The observed vectors in the frame of UB0, y = UB0^-1 x, one row a reflection.
using FrameTable = Mat<float, MAX_REFLECTIONS, 3>;

// e = M h - y of reflection i.
void residual(const Mat<float, 3, 3>& M, const FrameTable& Y, int i, float e[3]) {
  for (int r = 1; r <= 3; ++r) {
    float mh = 0.0f;
    for (int k = 1; k <= 3; ++k) mh += M(r, k) * index_of(i, k);
    e[r - 1] = mh - Y(i, r);
  }
}

// The nine normal equations of M for the weights WGT of the three components
// of M h - y (the sum over the reflections of e^T WGT e is minimised), with
// H = sum of h h^T, bordered by the constraints of ISYS and solved.
void constrained_fit(const Mat<float, 3, 3>& H, const Mat<float, 3, 3>& WGT, const FrameTable& Y, int32 N,
                     int32 ISYS, int32& IERR, int32& NFREE, Mat<float, 3, 3>& M) {
  LsvecWork& W = LSVEC_WORK;
  for (int r = 1; r <= 3; ++r)
    for (int s = 1; s <= 3; ++s)
      for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d)
          W.BORDERED_MATRIX(3 * (r - 1) + c, 3 * (s - 1) + d) = WGT(r, s) * H(c, d);
  W.NORMAL_RHS.fill(0.0f);
  for (int i = 1; i <= N; ++i)
    for (int r = 1; r <= 3; ++r) {
      float wy = 0.0f;
      for (int s = 1; s <= 3; ++s) wy += WGT(r, s) * Y(i, s);
      for (int c = 1; c <= 3; ++c)
        W.NORMAL_RHS(3 * (r - 1) + c) = W.NORMAL_RHS(3 * (r - 1) + c) + index_of(i, c) * wy;
    }
  SYMMETRY_CONSTRAINTS(ISYS, IERR, NFREE);
  if (IERR != 0) return;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) M(r, c) = W.NORMAL_RHS(3 * (r - 1) + c);
}

// The weights of the three components of M h - y that measure a residual
// as the length of UB0 (M h - y) = UB0 M h - x, in the frame of the
// observed diffraction vectors, where every reflection's errors are alike:
// the metric UB0^T UB0 of the idealised reciprocal cell, scaled to a trace of
// 3 (only the ratios matter, and the normal matrix keeps the size it has
// without weights). In the frame of UB0 each component's errors scale with
// its own axis, a, b or c: weighted alike, every esd would be sized by the
// average axis. Weights estimated from the fit's own residuals instead hold
// that for long lists, but from a few reflections a component whose
// residuals are small by chance takes nearly all the weight, and the esds
// come out a fraction of the scatter (b 0.004 against 0.020 from three
// reflections).
void metric_weights(const Mat<float, 3, 3>& UB0, Mat<float, 3, 3>& WGT) {
  float trace = 0.0f;
  for (int r = 1; r <= 3; ++r)
    for (int s = 1; s <= 3; ++s) {
      float g = 0.0f;
      for (int k = 1; k <= 3; ++k) g += UB0(k, r) * UB0(k, s);
      WGT(r, s) = g;
      if (r == s) trace += g;
    }
  for (int i = 0; i < 9; ++i) WGT.v[i] = 3.0f * WGT.v[i] / trace;
}

}  // namespace

void LSVEC(int32 ISYS, int32& IERR) {
  LsvecWork& W = LSVEC_WORK;
  IERR = 0;
  for (int j = 1; j <= 12; ++j)
    for (int i = 1; i <= 12; ++i) W.BORDERED_MATRIX(i, j) = 0.0f;
  W.NORMAL_RHS.fill(0.0f);
  const int32 N = REFLECTION_LIST.NREF;
  if (N < 1 || N > MAX_REFLECTIONS || ISYS < 0 || ISYS > 6) {
    IERR = 2;
    return;
  }

  // First stage: UB = (sum x h^T) (sum h h^T)^-1.
  Mat<float, 3, 3> H;
  Mat<float, 3, 3> P;  // (k, j): sum of h(k) x(j)
  for (int i = 1; i <= N; ++i) {
    Vec<float, 3> x;
    observed_vector(i, x);
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) {
        H(j, k) = H(j, k) + static_cast<float>(REFLECTION_LIST.HKLREF(i, j) * REFLECTION_LIST.HKLREF(i, k));
        P(j, k) = P(j, k) + index_of(i, j) * x(k);
      }
  }
  const Mat<float, 3, 3> HSUM = H;  // H is inverted in place below
  float DET = 0.0f;
  int32 RANK = 0;
  int32 IWORK[3];
  GAUSS_JORDAN(H.data(), 3, 3, DET, RANK, PIVOT_TOLERANCE, IWORK, 0);
  if (RANK != 3 || !INDICES_SPAN_SPACE(N, REFLECTION_LIST.HKLREF)) {
    IERR = 2;
    return;
  }
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += H(i, k) * P(k, j);
      W.WORK_UB(j, i) = s;
    }
  UB_TO_CELL();
  ORIENTATION.UB = W.WORK_UB;
  ORIENTATION.UB_FLAG = 1;
  if (ISYS == 0) return;

  // Idealisation: U of the unconstrained matrix with the B of the ideal cell.
  // A matrix whose reciprocal axes span no volume has no cell to idealise.
  if (!spans_volume(W.WORK_UB)) {
    singular(IERR);
    return;
  }
  Mat<float, 3, 3> B1;
  Mat<float, 3, 3> B1INV;
  BMAT_FROM_CELLS(B1, W.WORK_DCELL.data(), W.WORK_RCELL.data());
  MATINV(B1.data(), B1INV.data(), DET, 3);
  Mat<float, 3, 3> U;
  product(W.WORK_UB, B1INV, U);
  idealise(ISYS, W.WORK_RCELL);
  RECIPROCAL_CELL(W.WORK_RCELL.data(), W.WORK_VOLSTAR, W.WORK_DCELL.data(), W.WORK_VOL);
  Mat<float, 3, 3> B0;
  BMAT_FROM_CELLS(B0, W.WORK_DCELL.data(), W.WORK_RCELL.data());
  Mat<float, 3, 3> UB0;
  product(U, B0, UB0);
  Mat<float, 3, 3> UB0INV;
  if (!spans_volume(UB0)) {
    singular(IERR);
    return;
  }
  MATINV(UB0.data(), UB0INV.data(), DET, 3);

  // Constrained fit of M in the frame of UB0: y = UB0^-1 x against M h, the
  // misfits weighted as the diffraction vectors' own.
  static FrameTable Y;
  for (int i = 1; i <= N; ++i) {
    Vec<float, 3> x;
    observed_vector(i, x);
    for (int r = 1; r <= 3; ++r) {
      float y = 0.0f;
      for (int k = 1; k <= 3; ++k) y += UB0INV(r, k) * x(k);
      Y(i, r) = y;
    }
  }
  Mat<float, 3, 3> WGT;
  metric_weights(UB0, WGT);
  int32 NFREE = 0;
  Mat<float, 3, 3> M;
  constrained_fit(HSUM, WGT, Y, N, ISYS, IERR, NFREE, M);
  if (IERR != 0) return;
  float kept[7];
  cell_of_correction(UB0, M, kept);

  float S = 0.0f;
  for (int i = 1; i <= N; ++i) {
    float e[3];
    residual(M, Y, i, e);
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) S += e[r] * WGT(r + 1, s + 1) * e[s];
  }
  const float s2 = S / static_cast<float>(3 * N - NFREE);

  ORIENTATION.CELL(1) = W.WORK_DCELL(1);
  ORIENTATION.CELL(2) = W.WORK_DCELL(2);
  ORIENTATION.CELL(3) = W.WORK_DCELL(3);
  ORIENTATION.CELL(4) = W.WORK_DCELL(7);
  ORIENTATION.CELL(5) = W.WORK_DCELL(8);
  ORIENTATION.CELL(6) = W.WORK_DCELL(9);
  ORIENTATION.CELL(7) = W.WORK_VOL;

  // Derivatives of the seven cell values by the nine elements of M.
  float D[7][9];
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      const int p = 3 * (r - 1) + c - 1;
      M(r, c) = M(r, c) + DERIVATIVE_STEP;
      float moved[7];
      cell_of_correction(UB0, M, moved);
      for (int k = 0; k < 7; ++k) D[k][p] = (moved[k] - kept[k]) / DERIVATIVE_STEP;
      M(r, c) = M(r, c) - DERIVATIVE_STEP;
    }
  float var[7];
  for (int k = 0; k < 7; ++k) {
    float v = 0.0f;
    for (int p = 1; p <= 9; ++p)
      for (int q = 1; q <= 9; ++q) v += D[k][p - 1] * (s2 * W.BORDERED_MATRIX(p, q)) * D[k][q - 1];
    var[k] = v;
  }
  var[3] = 0.0f;
  if (ISYS != CRYSTAL_SYSTEM::MONOCLINIC_C) var[5] = 0.0f;
  if (ISYS != CRYSTAL_SYSTEM::MONOCLINIC_B) var[4] = 0.0f;
  for (int k = 1; k <= 7; ++k) {
    const float v = var[k - 1] <= 0.0f ? VARIANCE_FLOOR : var[k - 1];
    ORIENTATION.CELLESD(k) = std::sqrt(v);
  }
  for (int k = 4; k <= 6; ++k) {
    const float c = kept[k - 1];
    ORIENTATION.CELLESD(k) = DEG_PER_RAD_LSVEC * ORIENTATION.CELLESD(k) / std::sqrt(1.0f - c * c);
  }
  ORIENTATION.ESD_FLAG = 1;
  // No more components than free parameters: an exact fit, no esds.
  if (3 * N <= NFREE) NO_CELL_ESDS();
}

}  // namespace kalvoro
