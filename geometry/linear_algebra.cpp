// Matrix inversion through Crout's LU decomposition, and Gauss-Jordan
// elimination with full pivoting, all in 32-bit reals.
#include "geometry/linear_algebra.h"

#include <cmath>
#include <utility>

#include "platform/kit.h"

namespace kalvoro {

namespace {

constexpr int LU_LD = 6;              // leading dimension of the LU work storage
constexpr float TINY_PIVOT = 1.0E-20f;  // what an exactly zero LU pivot becomes

// One-based access to the 6 x 6 LU storage.
inline float& at6(float* A, int i, int j) { return A[(i - 1) + (j - 1) * LU_LD]; }
inline float at6(const float* A, int i, int j) { return A[(i - 1) + (j - 1) * LU_LD]; }

}  // namespace

void LUDCMP(float* A, int32* INDX, int32 N, float& D, int32& IERR) {
  IERR = 0;
  D = 1.0f;
  if (N < 1 || N > LU_LD) {
    IERR = 1;
    return;
  }
  float scale[LU_LD];
  for (int i = 1; i <= N; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= N; ++j) {
      const float a = std::fabs(at6(A, i, j));
      if (a > big) big = a;
    }
    if (big == 0.0f) {
      GUIERR("Kalvoro", "Singular matrix in LUDCMP");
      IERR = 1;
      return;
    }
    scale[i - 1] = 1.0f / big;
  }
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i < j; ++i) {
      float sum = at6(A, i, j);
      for (int k = 1; k < i; ++k) sum -= at6(A, i, k) * at6(A, k, j);
      at6(A, i, j) = sum;
    }
    float big = 0.0f;
    int imax = j;  // kept only when every candidate is NaN
    for (int i = j; i <= N; ++i) {
      float sum = at6(A, i, j);
      for (int k = 1; k < j; ++k) sum -= at6(A, i, k) * at6(A, k, j);
      at6(A, i, j) = sum;
      // ">=": among equal scaled candidates the last row wins, and a column of
      // zeros pivots on row N.
      const float dum = scale[i - 1] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= N; ++k) std::swap(at6(A, imax, k), at6(A, j, k));
      D = -D;
      scale[imax - 1] = scale[j - 1];
    }
    INDX[j - 1] = imax;
    if (j < N) {
      if (at6(A, j, j) == 0.0f) at6(A, j, j) = TINY_PIVOT;
      const float dum = 1.0f / at6(A, j, j);
      for (int i = j + 1; i <= N; ++i) at6(A, i, j) *= dum;
    }
  }
  if (at6(A, N, N) == 0.0f) at6(A, N, N) = TINY_PIVOT;
}

void LU_BACKSUBST(const float* A, const int32* INDX, int32 N, float* B) {
  int ii = 0;
  for (int i = 1; i <= N; ++i) {
    const int p = INDX[i - 1];
    float sum = B[p - 1];
    B[p - 1] = B[i - 1];
    if (ii != 0) {
      for (int j = ii; j < i; ++j) sum -= at6(A, i, j) * B[j - 1];
    } else if (sum != 0.0f) {
      ii = i;
    }
    B[i - 1] = sum;
  }
  for (int i = N; i >= 1; --i) {
    float sum = B[i - 1];
    for (int j = i + 1; j <= N; ++j) sum -= at6(A, i, j) * B[j - 1];
    B[i - 1] = sum / at6(A, i, i);
  }
}

void MATINV(const float* A, float* AINV, float& DET, int32 N) {
  if (N < 1 || N > LU_LD) {  // no caller passes such an order; nothing to invert
    DET = 0.0f;
    return;
  }
  float W[LU_LD * LU_LD] = {};
  float E[LU_LD * LU_LD] = {};
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i <= N; ++i) at6(W, i, j) = A[(i - 1) + (j - 1) * N];
    at6(E, j, j) = 1.0f;
  }
  int32 INDX[LU_LD];
  float D = 1.0f;
  int32 IERR = 0;
  LUDCMP(W, INDX, N, D, IERR);
  if (IERR == 1) {
    DET = 0.0f;
    return;
  }
  DET = D;
  for (int i = 1; i <= N; ++i) DET *= at6(W, i, i);
  for (int i = 1; i <= N; ++i) LU_BACKSUBST(W, INDX, N, &at6(E, 1, i));
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) AINV[(i - 1) + (j - 1) * N] = at6(E, i, j);
}

void GAUSS_JORDAN(float* A, int32 N, int32 LDA, float& DET, int32& RANK, float EPS, int32* IWORK, int32 M) {
  DET = 1.0f;
  RANK = 0;
  // The pivot record packs row and column as 256 p + q; orders beyond that
  // (which no caller passes) are refused rather than mis-recorded.
  if (N < 0 || N > 255 || M < 0 || LDA < N) return;
  const int NT = N + M;
  auto a = [A, LDA](int i, int j) -> float& { return A[(i - 1) + static_cast<long>(j - 1) * LDA]; };

  for (int k = 1; k <= N; ++k) {
    float big = 0.0f;
    float piv = 0.0f;
    int p = k;
    int q = k;
    for (int j = k; j <= N; ++j) {
      for (int i = k; i <= N; ++i) {
        if (std::fabs(a(i, j)) > big) {
          big = std::fabs(a(i, j));
          piv = a(i, j);
          p = i;
          q = j;
        }
      }
    }
    // A pivot equal to EPS is accepted; the overflow guard looks at the signed
    // pivot, so only a growing positive one is refused.
    if (big - EPS < 0.0f || (piv > 1.0f && std::fabs(DET) > 1.0E38f)) {
      RANK = k - 1;
      return;
    }
    DET = DET * piv;
    IWORK[k - 1] = 256 * p + q;
    if (p != k) {
      DET = -DET;
      for (int j = 1; j <= NT; ++j) std::swap(a(p, j), a(k, j));
    }
    if (q != k) {
      DET = -DET;
      for (int i = 1; i <= N; ++i) std::swap(a(i, q), a(i, k));
    }
    const float r = 1.0f / piv;
    for (int j = 1; j <= NT; ++j) a(k, j) = a(k, j) * r;
    a(k, k) = 0.0f;
    for (int i = 1; i <= N; ++i) {
      if (i == k) continue;
      const float t = a(i, k);
      for (int j = 1; j <= NT; ++j) a(i, j) = a(i, j) - t * a(k, j);
      a(i, k) = -t * r;
    }
    a(k, k) = r;
  }
  RANK = N;
  for (int k = N; k >= 1; --k) {
    const int p = IWORK[k - 1] / 256;
    const int q = IWORK[k - 1] % 256;
    if (p != k)
      for (int i = 1; i <= N; ++i) std::swap(a(i, k), a(i, p));
    if (q != k)
      for (int j = 1; j <= NT; ++j) std::swap(a(k, j), a(q, j));
  }
}

}  // namespace kalvoro
