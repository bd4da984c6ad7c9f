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
#include <cstdint>
#include <cstring>

#include "fitting/profile_model.h"
#include "geometry/linear_algebra.h"

namespace kalvoro {

namespace {

constexpr float DEG_PER_RAD_LSQ = 57.29578f;  // this routine's own degree conversion
constexpr float MIN_DIAGONAL = 1e-20f;        // smallest usable diagonal of the normal matrix
constexpr float RANK_EPS = 1e-6f;             // pivot tolerance of the scaled inversion
constexpr float MIN_VARIANCE = 1e-8f;         // smallest usable CHI2 x inverse diagonal
constexpr float CONVERGED_SHIFT = 0.01f;      // largest full shift / esd counted as converged
constexpr float DAMPING_STEP = 0.1f;          // damping grows by this per cycle ...
constexpr float DAMPING_MAX = 0.7f;           // ... up to this

using Normal = Mat<double, 6, 6>;

// Steps 10 to 12 of a cycle: scale the normal matrix to a unit diagonal,
// invert a 32-bit copy of it and unscale the inverse back into NM; SCALED
// keeps the diagonal of the scaled inverse (1 for uncorrelated parameters,
// growing with their correlation, whatever their units). False when a
// diagonal is too small or the inversion falls short of full rank.
bool invert_normal_matrix(Normal& NM, int32 M, Vec<float, 6>& SCALED) {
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
  for (int j = 1; j <= M; ++j) SCALED(j) = A(j, j);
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

// Four steps at a time. Every lane does exactly the 32-bit operations of
// GAUSSIAN_PEAK, LORENTZIAN_PEAK and PSEUDO_VOIGT in their order (no
// contraction, no reassociation), so each step's values are bit for bit those
// of the scalar shapes; only the sums over the steps stay sequential below,
// in step order, as their rounding depends on it.
using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));

inline v4f splat(float x) { return v4f{x, x, x, x}; }
inline v4f load4(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Shape4 {
  v4f V, VP, VH, VE;  // value and derivatives by position, width and eta
};

// What the Gaussian of one line needs ahead of the rest of an evaluation:
// at every step T^2 = (c d / H)^2, whether the step lies beyond the cut-off,
// and exp(-T^2) (0 beyond it). The exponentials are taken in one run of
// library calls with nothing else live across them.
struct GaussTerms {
  float T2[MAX_STEPS];
  std::int32_t CUT[MAX_STEPS];
  float EX[MAX_STEPS];
};

void gauss_terms(const Vec<float, MAX_STEPS>& OMEGA, int32 N, float P, float H, GaussTerms& GT) {
  const v4f HV = splat(H);
  const v4f ZERO = splat(0.0f);
  for (int B = 0; B < N; B += 4) {
    const v4f D = load4(OMEGA.data() + B) - splat(P);
    const v4f AD = D < ZERO ? -D : D;
    const v4i CUT = (AD / HV) > splat(GAUSS_CUTOFF);
    const v4f T = (splat(GAUSS_C) * D) / HV;
    const v4f T2 = T * T;
    std::memcpy(GT.T2 + B, &T2, sizeof T2);
    std::memcpy(GT.CUT + B, &CUT, sizeof CUT);
  }
  for (int i = 0; i < N; ++i) GT.EX[i] = GT.CUT[i] ? 0.0f : std::exp(-GT.T2[i]);
  for (int i = N; i % 4 != 0; ++i) GT.EX[i] = 0.0f;  // spare lanes of the last block
}

// The pseudo-Voigt at four omegas from their Gaussian terms.
inline Shape4 pseudo_voigt4(v4f X, float P, float ETA, float H, const GaussTerms& GT, int B) {
  constexpr float K_GAUSS_P = 2.0f * GAUSS_C * GAUSS_C;  // folded as the scalar form folds it
  constexpr float K_LORENTZ_P = 8.0f * LORENTZ_K;
  const v4f HV = splat(H);
  const v4f HH = splat(H * H);
  const v4f ZERO = splat(0.0f);
  const v4f D = X - splat(P);
  v4i CUT;
  std::memcpy(&CUT, GT.CUT + B, sizeof CUT);
  const v4f T2 = load4(GT.T2 + B);
  const v4f G0 = (splat(GAUSS_A) * load4(GT.EX + B)) / HV;
  const v4f G = CUT ? ZERO : G0;
  const v4f DGDP = CUT ? ZERO : (((splat(K_GAUSS_P) * D) * G0) / HH);
  const v4f DGDH = CUT ? ZERO : ((G0 / HV) * (splat(2.0f) * T2 - splat(1.0f)));

  const v4f DD = D * D;
  const v4f DEN = HH + splat(4.0f) * DD;
  const v4f DEN2 = DEN * DEN;
  const v4f DLDP = ((splat(K_LORENTZ_P * H) * D) / DEN2);
  const v4f DLDH = (splat(LORENTZ_K) * (splat(4.0f) * DD - HH)) / DEN2;
  const v4f L = splat(LORENTZ_K * H) / DEN;

  const v4f GW = splat(1.0f - ETA);
  const v4f EV = splat(ETA);
  return Shape4{GW * G + EV * L, GW * DGDP + EV * DLDP, GW * DGDH + EV * DLDH, L - G};
}

// Step 7 of a cycle: the model at every step into CALC (plus 1, like the
// data), and the sums of the normal equations of the M refined parameters.
// M is a template argument so that the sums over the parameter pairs have
// fixed bounds and stay in registers. Only the upper triangle of the normal
// matrix is summed: its terms are exactly symmetric (below). S_yy is the same
// in every cycle and is summed once by the caller.
template <int M>
void evaluate(const Model& MD, int32 N, Vec<float, MAX_STEPS>& CALC, double (&NSUM)[6][6], float (&RSUM)[6],
              float& SRR) {
  const Vec<float, 6>& P = MD.P;
  const float H = P(2);
  const float ETA = P(5);
  const float P1 = P(4);
  const float P2 = P(4) + MD.D2;
  const v4f P3 = splat(P(3));
  const v4f P6 = splat(P(6));
  const v4f P6F = splat(P(6) * MD.F);
  double NS[M > 0 ? M : 1][M > 0 ? M : 1] = {};
  float RS[M > 0 ? M : 1] = {};
  int IDX[M > 0 ? M : 1] = {};
  for (int j = 0; j < M; ++j) IDX[j] = MD.INDEX(j + 1);
  // Storage runs to MAX_STEPS, a multiple of 4, so the last block's spare
  // lanes read inside the arrays.
  static_assert(MAX_STEPS % 4 == 0, "blocks of four steps");
  GaussTerms GT1;
  GaussTerms GT2;
  float G[M > 0 ? M : 1][MAX_STEPS];  // derivative by each refined parameter at each step
  gauss_terms(MD.OMEGA, N, P1, H, GT1);
  if (MD.TWO_LINES) gauss_terms(MD.OMEGA, N, P2, H, GT2);
  for (int B = 0; B < N; B += 4) {
    const int LIVE = N - B < 4 ? N - B : 4;
    const v4f X = load4(MD.OMEGA.data() + B);
    const Shape4 S1 = pseudo_voigt4(X, P1, ETA, H, GT1, B);
    Shape4 S2{splat(0.0f), splat(0.0f), splat(0.0f), splat(0.0f)};
    v4f V = S1.V;
    if (MD.TWO_LINES) {
      S2 = pseudo_voigt4(X, P2, ETA, H, GT2, B);
      V = S1.V + P6 * S2.V;
    }
    const v4f C = P3 * V + splat(P(1)) + splat(1.0f);
    v4f DERIV[7];  // derivatives of the model by parameters 1..6
    DERIV[1] = splat(1.0f);
    DERIV[2] = P3 * (S1.VH + P6 * S2.VH);
    DERIV[3] = V;
    DERIV[4] = P3 * (S1.VP + P6F * S2.VP);
    DERIV[5] = P3 * (S1.VE + P6 * S2.VE);
    DERIV[6] = P3 * S2.V;
    const v4f WV = load4(MD.W.data() + B);
    const v4f R = load4(MD.Y.data() + B) - C;
    const v4f WR = WV * R;
    // w r^2, the square first: (w r) r rounds differently.
    const v4f WRR = WV * (R * R);
    v4f WRG[M > 0 ? M : 1];
    for (int j = 0; j < M; ++j) {
      WRG[j] = WR * DERIV[IDX[j]];
      std::memcpy(G[j] + B, &DERIV[IDX[j]], sizeof(v4f));
    }
    for (int q = 0; q < LIVE; ++q) {
      CALC(B + q + 1) = C[q];
      for (int j = 0; j < M; ++j) RS[j] += WRG[j][q];
      SRR += WRR[q];
    }
  }
  // The normal matrix, two rows at a time so that its sums stay in
  // registers. w g_j is exact in 64 bits (two 24-bit mantissas), so each term
  // w g_j g_l is rounded once, and the same for (j, l) and (l, j); each sum
  // still runs over the steps in their order.
  using v2d = double __attribute__((vector_size(16)));
  for (int J0 = 0; J0 < M; J0 += 2) {
    const int J1 = J0 + 1 < M ? J0 + 1 : J0;
    // Lane 0 sums row J0, lane 1 row J1 (the lane of an unused pair runs
    // along and is dropped).
    v2d S[M > 0 ? M : 1];
    for (int l = 0; l < M; ++l) S[l] = v2d{0.0, 0.0};
    for (int i = 0; i < N; ++i) {
      const double WI = MD.W.data()[i];
      const v2d WG = {WI * static_cast<double>(G[J0][i]), WI * static_cast<double>(G[J1][i])};
#pragma GCC unroll 6
      for (int l = J0; l < M; ++l) {
        const double GL = G[l][i];
        S[l] += WG * v2d{GL, GL};
      }
    }
    for (int l = J0; l < M; ++l) NS[J0][l] = S[l][0];
    if (J1 != J0)
      for (int l = J1; l < M; ++l) NS[J1][l] = S[l][1];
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

  // w Y^2 summed in step order, as every cycle would sum it.
  float SYY = 0.0f;
  for (int i = 1; i <= N; ++i) SYY += W(i) * (Y(i) * Y(i));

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
      case 0: evaluate<0>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
      case 1: evaluate<1>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
      case 2: evaluate<2>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
      case 3: evaluate<3>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
      case 4: evaluate<4>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
      case 5: evaluate<5>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
      default: evaluate<6>(MODEL, N, CALC, NSUM, RSUM, SRR); break;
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

    Vec<float, 6> SCALED;
    if (!invert_normal_matrix(NM, M, SCALED)) {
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
      // A vanishing variance means data the model matches exactly (CHI2 near
      // 0): no esd can be given. Judged in a parameter's own units alone it
      // also caught the best-measured peaks, whose position and width esds
      // fall below 1e-4 degrees on 10^4 counts and more; so the variance
      // counts as vanishing only when it does so on the scaled matrix too,
      // which depends on the fit and not on the units. Every fit that passed
      // the test in its units passes unchanged.
      if (CHI2 * NM(j, j) < MIN_VARIANCE && CHI2 * SCALED(j) < MIN_VARIANCE) {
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
