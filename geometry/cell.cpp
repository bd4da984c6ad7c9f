// Cell, reciprocal cell and B matrix from UB; a cell to its reciprocal.
#include "geometry/cell.h"

#include <cmath>

#include "geometry/linear_algebra.h"
#include "geometry/lsvec_work.h"
#include "platform/kit.h"
#include "textio/format.h"

namespace kalvoro {

namespace {

constexpr float DEG_PER_RAD_CELL = 57.2958f;     // OMTOB, CALCB, UB_TO_CELL
constexpr float DEG_PER_RAD_RCELL = 57.295776f;  // RECIP_CELL_FROM_UB

// G* = M^T M, each element summed from zero.
void metric_of(const Mat<float, 3, 3>& M, Mat<float, 3, 3>& G) {
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += M(k, i) * M(k, j);
      G(i, j) = s;
    }
  }
}

}  // namespace

void OMTOB() {
  Mat<float, 3, 3> GSTAR;
  Mat<float, 3, 3> G;
  metric_of(ORIENTATION.UB, GSTAR);
  float D = 0.0f;
  // MATINV turns G* into the direct metric G and gives D = det(G*) = 1 / V^2. Example: UB =
  // diag(0.1, 0.2, 0.25) gives D = 2.5E-5, so V = 200 and a, b, c = 10, 5, 4.
  MATINV(GSTAR.data(), G.data(), D, 3);
  // Checked before any square root; the return leaves CELL and B as they were.
  if (D <= 0.0f) {
    GUIERR("Kalvoro", "Invalid Orientation Matrix in OMTOB");
    return;
  }
  Vec<float, 7>& CELL = ORIENTATION.CELL;
  CELL(7) = 1.0f / std::sqrt(D);
  CELL(1) = std::sqrt(G(1, 1));
  CELL(2) = std::sqrt(G(2, 2));
  CELL(3) = std::sqrt(G(3, 3));
  CELL(4) = std::acos(G(2, 3) / (CELL(2) * CELL(3))) * DEG_PER_RAD_CELL;
  CELL(5) = std::acos(G(1, 3) / (CELL(1) * CELL(3))) * DEG_PER_RAD_CELL;
  CELL(6) = std::acos(G(1, 2) / (CELL(1) * CELL(2))) * DEG_PER_RAD_CELL;
  CALCB(CELL.data(), ORIENTATION.B);
}

void CALCB(const float* CELL, Mat<float, 3, 3>& BM) {
  const float a = CELL[0], b = CELL[1], c = CELL[2];
  Mat<float, 3, 3> G;
  G(1, 1) = a * a;
  G(2, 2) = b * b;
  G(3, 3) = c * c;
  G(1, 2) = G(2, 1) = a * b * std::cos(CELL[5] / DEG_PER_RAD_CELL);
  G(1, 3) = G(3, 1) = a * c * std::cos(CELL[4] / DEG_PER_RAD_CELL);
  G(2, 3) = G(3, 2) = b * c * std::cos(CELL[3] / DEG_PER_RAD_CELL);
  float D = 0.0f;
  // Inverted in place: G becomes the reciprocal metric G*, and D is the determinant of the direct
  // metric, V^2.
  MATINV(G.data(), G.data(), D, 3);
  if (D <= 0.0f) {
    GUIERR("Kalvoro", " Error in CALCB");
    if (PROGRAM_STATE.LOG_OPEN == 1) {
      using namespace textio;
      write(UNIT::LOG, " Error in Cell: Determinant of G = ", RF{D, 12, 3});
    }
    return;
  }
  const float as = std::sqrt(G(1, 1));
  const float bs = std::sqrt(G(2, 2));
  const float cs = std::sqrt(G(3, 3));
  const float cosas = G(2, 3) / (bs * cs);
  const float cosbs = G(1, 3) / (as * cs);
  const float cosgs = G(1, 2) / (as * bs);
  const float sings = std::sqrt(1.0f - cosgs * cosgs);
  const float t = (cosas - cosbs * cosgs) / sings;
  // BM is upper triangular. Example: a, b, c = 10, 5, 4 with right angles gives cosines 0, sings =
  // 1, t = 0 and BM = diag(0.1, 0.2, 0.25), matching the OMTOB example.
  BM.fill(0.0f);
  BM(1, 1) = as;
  BM(1, 2) = bs * cosgs;
  BM(1, 3) = cs * cosbs;
  BM(2, 2) = bs * sings;
  BM(2, 3) = cs * t;
  BM(3, 3) = cs * std::sqrt(1.0f - cosbs * cosbs - t * t);
}

void RECIP_CELL_FROM_UB() {
  const Mat<float, 3, 3>& UB = ORIENTATION.UB;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) ORIENTATION.UBT(i, j) = UB(j, i);
  Mat<float, 3, 3> GSTAR;
  metric_of(UB, GSTAR);
  Vec<float, 6>& RCELL = ORIENTATION.RCELL;
  RCELL(1) = std::sqrt(GSTAR(1, 1));
  RCELL(2) = std::sqrt(GSTAR(2, 2));
  RCELL(3) = std::sqrt(GSTAR(3, 3));
  // Angles here are in degrees, unlike the cosines UB_TO_CELL keeps in WORK_RCELL(4..6).
  RCELL(4) = std::acos(GSTAR(2, 3) / RCELL(2) / RCELL(3)) * DEG_PER_RAD_RCELL;
  RCELL(5) = std::acos(GSTAR(1, 3) / RCELL(1) / RCELL(3)) * DEG_PER_RAD_RCELL;
  RCELL(6) = std::acos(GSTAR(1, 2) / RCELL(1) / RCELL(2)) * DEG_PER_RAD_RCELL;
}

void UB_TO_CELL() {
  LsvecWork& W = LSVEC_WORK;
  Mat<float, 3, 3> GSTAR;
  metric_of(W.WORK_UB, GSTAR);
  Vec<float, 6>& R = W.WORK_RCELL;
  R(1) = std::sqrt(GSTAR(1, 1));
  R(2) = std::sqrt(GSTAR(2, 2));
  R(3) = std::sqrt(GSTAR(3, 3));
  R(4) = GSTAR(2, 3) / (R(2) * R(3));
  R(5) = GSTAR(1, 3) / (R(3) * R(1));
  R(6) = GSTAR(1, 2) / (R(1) * R(2));
  // WORK_RCELL holds lengths then cosines, as RECIPROCAL_CELL takes them. Since it is the
  // reciprocal cell, V receives the reciprocal volume WORK_VOLSTAR and VR the direct volume
  // WORK_VOL.
  RECIPROCAL_CELL(R.data(), W.WORK_VOLSTAR, W.WORK_DCELL.data(), W.WORK_VOL);
  // atan2 with a non-negative sine gives 0 to 180 degrees; the angles go after the cosines, in
  // positions 7 to 9.
  for (int k = 4; k <= 6; ++k) {
    const float c = W.WORK_DCELL(k);
    W.WORK_DCELL(k + 3) = std::atan2(std::sqrt(1.0f - c * c), c) * DEG_PER_RAD_CELL;
  }
}

void RECIPROCAL_CELL(const float* C, float& V, float* CR, float& VR) {
  const float c4 = C[3], c5 = C[4], c6 = C[5];
  // Example: lengths 10, 5, 4 with cosines 0 give V = 200, VR = 0.005 and CR = 0.1, 0.2, 0.25 with
  // cosines 0.
  V = C[0] * C[1] * C[2] * std::sqrt(1.0f - c4 * c4 - c5 * c5 - c6 * c6 + 2.0f * c4 * c5 * c6);
  VR = 1.0f / V;
  const float s1 = std::sqrt(1.0f - c4 * c4);
  const float s2 = std::sqrt(1.0f - c5 * c5);
  const float s3 = std::sqrt(1.0f - c6 * c6);
  CR[0] = C[1] * C[2] * s1 / V;
  CR[1] = C[2] * C[0] * s2 / V;
  CR[2] = C[0] * C[1] * s3 / V;
  CR[3] = (c5 * c6 - c4) / (s2 * s3);
  CR[4] = (c6 * c4 - c5) / (s3 * s1);
  CR[5] = (c4 * c5 - c6) / (s1 * s2);
}

void BMAT_FROM_CELLS(Mat<float, 3, 3>& BM, const float* DC, const float* RC) {
  // Every element is written. RC[5] and RC[4] are cos gamma* and cos beta*, DC[3] is cos alpha and
  // DC[2] is c; the right-angled 10, 5, 4 cell gives diag(0.1, 0.2, 0.25), as CALCB does.
  BM(1, 1) = RC[0];
  BM(1, 2) = RC[1] * RC[5];
  BM(1, 3) = RC[2] * RC[4];
  BM(2, 1) = 0.0f;
  BM(2, 2) = RC[1] * std::sqrt(1.0f - RC[5] * RC[5]);
  BM(2, 3) = -RC[2] * std::sqrt(1.0f - RC[4] * RC[4]) * DC[3];
  BM(3, 1) = 0.0f;
  BM(3, 2) = 0.0f;
  BM(3, 3) = 1.0f / DC[2];
}

}  // namespace kalvoro
