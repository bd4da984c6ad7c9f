// Profile least squares: the damped Gauss-Newton fit of the alpha1/alpha2
// pseudo-Voigt profile to one scan.
//
// Precision is deliberately mixed: data, model, right-hand side, shifts and
// the fit indices are 32-bit; the normal matrix is summed, scaled and
// unscaled in 64-bit, and inverted as a 32-bit copy of its scaled form. The
// thresholds below assume that mixture.
#include "fitting/profile_lsq.h"

#include <algorithm>
#include <cmath>

#include "fitting/profile_model.h"
#include "geometry/linear_algebra.h"

namespace kalvoro {

namespace {

constexpr float DEG_PER_RAD_LSQ = 57.29578f;  // this routine's own degree conversion
constexpr float ONE_LINE_WAVEL = 0.1f;        // a second wavelength below this means one line
constexpr float MIN_DIAGONAL = 1e-20f;        // smallest usable diagonal of the normal matrix
constexpr float RANK_EPS = 1e-6f;             // pivot tolerance of the scaled inversion
constexpr float MIN_VARIANCE = 1e-8f;         // smallest usable CHI2 x inverse diagonal
constexpr float CONVERGED_SHIFT = 0.01f;      // largest full shift / esd counted as converged
constexpr float DAMPING_STEP = 0.1f;          // damping grows by this per cycle ...
constexpr float DAMPING_MAX = 0.7f;           // ... up to this

using Normal = Mat<double, 6, 6>;

// Steps 10 to 12 of a cycle: scale the normal matrix to a unit diagonal,
// invert a 32-bit copy of it and unscale the inverse back into NM. False when
// a diagonal is too small or the inversion falls short of full rank.
bool invert_normal_matrix(Normal& NM, int32 M) {
  Vec<float, 6> S;
  for (int k = 1; k <= M; ++k) {
    if (NM(k, k) < MIN_DIAGONAL) return false;
    S(k) = static_cast<float>(1.0 / std::sqrt(NM(k, k)));
  }
  Mat<float, 6, 6> A;
  for (int l = 1; l <= M; ++l)
    for (int j = 1; j <= M; ++j) A(j, l) = static_cast<float>(S(j) * NM(j, l) * S(l));
  float DET;
  int32 RANK;
  Vec<int32, 6> IWORK;
  GAUSS_JORDAN(A.data(), M, 6, DET, RANK, RANK_EPS, IWORK.data(), 0);
  if (RANK != M) return false;
  for (int l = 1; l <= M; ++l)
    for (int j = 1; j <= M; ++j) NM(j, l) = S(j) * static_cast<double>(A(j, l)) * S(l);
  return true;
}

// What one evaluation of the model reads.
struct Model {
  const Vec<float, MAX_STEPS>& OMEGA;
  const Vec<float, MAX_STEPS>& Y;
  const Vec<float, MAX_STEPS>& W;
  const Vec<float, 6>& P;
  const Vec<int, 6>& INDEX;  // parameter number of each refined parameter
  float D2;                  // alpha2 offset
  float F;                   // alpha2 position factor
  bool TWO_LINES;
};

// Step 7 of a cycle: the model at every step into CALC (plus 1, like the
// data), and the sums of the normal equations of the M refined parameters.
// M is a template argument so that the sums over the parameter pairs have
// fixed bounds and stay in registers. Only the upper triangle of the normal
// matrix is summed: its terms are exactly symmetric (below).
template <int M>
void evaluate(const Model& MD, int32 N, Vec<float, MAX_STEPS>& CALC, double (&NSUM)[6][6], float (&RSUM)[6],
              float& SRR, float& SYY) {
  const Vec<float, 6>& P = MD.P;
  const float H = P(2);
  const float ETA = P(5);
  const float P1 = P(4);
  const float P2 = P(4) + MD.D2;
  double NS[M > 0 ? M : 1][M > 0 ? M : 1] = {};
  float RS[M > 0 ? M : 1] = {};
  float DERIV[7];  // derivatives of the model by parameters 1..6
  DERIV[1] = 1.0f;
  for (int i = 1; i <= N; ++i) {
    const float X = MD.OMEGA(i);
    float V1P;
    float V1H;
    float V1E;
    const float V1 = PSEUDO_VOIGT(X, P1, ETA, H, V1P, V1H, V1E);
    float V2 = 0.0f;
    float V2P = 0.0f;
    float V2H = 0.0f;
    float V2E = 0.0f;
    float V = V1;
    if (MD.TWO_LINES) {
      V2 = PSEUDO_VOIGT(X, P2, ETA, H, V2P, V2H, V2E);
      V = V1 + P(6) * V2;
    }
    const float C = P(3) * V + P(1) + 1.0f;
    CALC(i) = C;
    DERIV[2] = P(3) * (V1H + P(6) * V2H);
    DERIV[3] = V;
    DERIV[4] = P(3) * (V1P + P(6) * MD.F * V2P);
    DERIV[5] = P(3) * (V1E + P(6) * V2E);
    DERIV[6] = P(3) * V2;

    const float R = MD.Y(i) - C;
    const float WI = MD.W(i);
    const float WR = WI * R;
    // w g_j is exact in 64 bits (two 24-bit mantissas), so each term
    // w g_j g_l is rounded once, and the same for (j, l) and (l, j).
    double GD[M > 0 ? M : 1];
    double WGD[M > 0 ? M : 1];
#pragma GCC unroll 6
    for (int j = 0; j < M; ++j) {
      const float GJ = DERIV[MD.INDEX(j + 1)];
      RS[j] += WR * GJ;
      GD[j] = GJ;
      WGD[j] = static_cast<double>(WI) * GD[j];
    }
#pragma GCC unroll 6
    for (int j = 0; j < M; ++j) {
#pragma GCC unroll 6
      for (int l = j; l < M; ++l) NS[j][l] += WGD[j] * GD[l];
    }
    // w r^2 and w Y^2, the square first: (w r) r rounds differently.
    SRR += WI * (R * R);
    SYY += WI * (MD.Y(i) * MD.Y(i));
  }
  for (int j = 0; j < M; ++j) {
    RSUM[j] = RS[j];
    for (int l = j; l < M; ++l) NSUM[j][l] = NS[j][l];
  }
}

}  // namespace

void PROFILE_LSQ(const Vec<float, MAX_STEPS>& OMEGA, const Vec<float, MAX_STEPS>& COUNTS, int32 N,
                 const Vec<float, 2>& WAVEL, float MONO_SHIFT, float TWOTHETA, Vec<float, 6>& P,
                 const Vec<int32, 6>& IFLAG, Vec<float, MAX_STEPS>& CALC, Vec<float, 6>& ESD, float& RWP,
                 float& CHI2, int32& STATUS) {
  // A step count beyond the arrays is treated like too few steps: nothing
  // past MAX_STEPS is read or written.
  const int32 NUSE = std::clamp<int32>(N, 0, MAX_STEPS);
  Vec<float, MAX_STEPS> Y;  // weighted data: count + 1
  Vec<float, MAX_STEPS> W;  // its weight, the same in every cycle
  for (int i = 1; i <= NUSE; ++i) {
    Y(i) = COUNTS(i) + 1.0f;
    W(i) = Y(i) > 0.0f ? 1.0f / Y(i) : 1.0f;
    CALC(i) = 1.0f;
  }

  // Offset of the alpha2 line, once per call; it keeps the sign of the signed
  // 2theta. With one line there is no offset at all (0, so that the position
  // factor below is 0 rather than computed from an unset value).
  const float THETA = TWOTHETA * 0.5f;
  const bool TWO_LINES = !(WAVEL(2) < ONE_LINE_WAVEL);
  float RATIO = 0.0f;
  float D2 = 0.0f;
  if (!TWO_LINES) {
    P(6) = 0.0f;
  } else {
    RATIO = WAVEL(2) / WAVEL(1);
    D2 = std::asin(RATIO * std::sin(THETA / DEG_PER_RAD_LSQ)) * DEG_PER_RAD_LSQ - THETA + MONO_SHIFT;
  }

  // Refined parameters, compacted in their order 1..6.
  int32 M = 0;
  Vec<int, 6> INDEX;  // parameter number of each compacted entry
  Vec<float, 6> A;    // compacted parameters
  Vec<float, 6> E;    // compacted esds
  for (int k = 1; k <= 6; ++k) {
    if (IFLAG(k) == 1) {
      ++M;
      INDEX(M) = k;
      A(M) = P(k);
    }
  }
  STATUS = LSQ_STATUS::TOO_FEW_STEPS;
  if (M >= N || N > MAX_STEPS) return;  // CALC stays 1.0: the model is never evaluated

  STATUS = LSQ_STATUS::OK;
  bool NOT_CONVERGED = true;
  Normal NM;
  Vec<float, 6> RHS;
  Vec<float, 6> SHIFT;
  for (int32 CYCLE = 1;; ++CYCLE) {
    const float DAMPING = std::min(DAMPING_STEP * static_cast<float>(CYCLE), DAMPING_MAX);
    if (CYCLE > LSQ_MAX_CYCLES) {
      STATUS = LSQ_STATUS::NO_CONVERGENCE;
      break;
    }

    double NSUM[6][6] = {};
    float RSUM[6] = {};
    float SRR = 0.0f;
    float SYY = 0.0f;
    const float H = P(2);
    const float P1 = P(4);
    const float P2 = P(4) + D2;
    const float F = RATIO * std::cos(P1 / DEG_PER_RAD_LSQ) / std::cos(P2 / DEG_PER_RAD_LSQ);
    // A width of zero or less has no profile (0 / 0 at the peak centre): only
    // a start value can get here, since a shift to such a width is refused
    // below. Nothing has been evaluated, so RWP and CHI2 stay as they were.
    if (!(H > 0.0f)) {
      STATUS = LSQ_STATUS::SINGULAR;
      break;
    }

    Model MODEL{OMEGA, Y, W, P, INDEX, D2, F, TWO_LINES};
    switch (M) {
      case 0: evaluate<0>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
      case 1: evaluate<1>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
      case 2: evaluate<2>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
      case 3: evaluate<3>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
      case 4: evaluate<4>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
      case 5: evaluate<5>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
      default: evaluate<6>(MODEL, N, CALC, NSUM, RSUM, SRR, SYY); break;
    }
    for (int j = 1; j <= M; ++j) {
      RHS(j) = RSUM[j - 1];
      for (int l = j; l <= M; ++l) NM(j, l) = NM(l, j) = NSUM[j - 1][l - 1];
    }

    // A model or a sum that is not finite (an overflowing parameter, an
    // alpha2 offset with no real arcsine, counts of -1 everywhere) must not
    // reach RWP, CHI2 or the profile: the evaluation is dropped, the profile
    // left empty and the fit reported as unusable.
    const float RWP_NEW = std::sqrt(SRR / SYY);
    const float CHI2_NEW = SRR / static_cast<float>(N - M);
    bool FINITE = std::isfinite(RWP_NEW) && std::isfinite(CHI2_NEW);
    for (int j = 1; j <= M; ++j) FINITE = FINITE && std::isfinite(RHS(j)) && std::isfinite(NM(j, j));
    if (!FINITE) {
      for (int i = 1; i <= N; ++i) CALC(i) = 1.0f;
      STATUS = LSQ_STATUS::SINGULAR;
      break;
    }
    RWP = RWP_NEW;
    CHI2 = CHI2_NEW;

    // Converged in the previous cycle: this evaluation is the final one.
    if (!NOT_CONVERGED || M == 0) break;

    if (!invert_normal_matrix(NM, M)) {
      STATUS = LSQ_STATUS::SINGULAR;
      break;
    }
    for (int j = 1; j <= M; ++j) {
      float S = 0.0f;
      for (int l = 1; l <= M; ++l) S = static_cast<float>(S + RHS(l) * NM(l, j));
      SHIFT(j) = S;
    }

    // Damped shifts; the convergence test uses the full shift.
    NOT_CONVERGED = false;
    const float FVAR = CHI2 < 1.0f ? 1.0f : CHI2;
    bool USABLE = true;
    for (int j = 1; j <= M; ++j) {
      A(j) += DAMPING * SHIFT(j);
      if (CHI2 * NM(j, j) < MIN_VARIANCE) {
        USABLE = false;
        break;
      }
      E(j) = static_cast<float>(std::sqrt(FVAR * NM(j, j)));
      if (std::fabs(SHIFT(j) / E(j)) > CONVERGED_SHIFT) NOT_CONVERGED = true;
    }
    // A shift to a width of zero or less, or to values that are not finite,
    // ends the fit like a singular matrix, before it reaches P.
    for (int j = 1; USABLE && j <= M; ++j) {
      if (!std::isfinite(A(j)) || !std::isfinite(E(j))) USABLE = false;
      if (INDEX(j) == 2 && !(A(j) > 0.0f)) USABLE = false;
    }
    if (!USABLE) {
      STATUS = LSQ_STATUS::SINGULAR;
      break;
    }

    for (int k = 1; k <= 6; ++k) ESD(k) = 0.0f;
    for (int j = 1; j <= M; ++j) {
      P(INDEX(j)) = A(j);
      ESD(INDEX(j)) = E(j);
    }
  }

  for (int i = 1; i <= N; ++i) CALC(i) -= 1.0f;
}

}  // namespace kalvoro
