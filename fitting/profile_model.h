// Peak shapes of an omega step scan: normalised Gaussian and Lorentzian of a
// common full width at half maximum, and their pseudo-Voigt mixture, each with
// its derivatives by position and width.
//
// All three have unit area over omega, so the INTENSITY parameter of the fit
// is the area of the alpha1 peak in counts x degrees. They are inline because
// the profile least squares evaluates two of them per step and cycle.
#pragma once

#include <cmath>

namespace kalvoro {

// Shape constants in 32-bit precision, as the fit has always used them.
constexpr float GAUSS_C = 1.6651092f;     // 2 sqrt(ln 2)
constexpr float GAUSS_A = 0.93943727f;    // 2 sqrt(ln 2 / pi): height of the unit-area Gaussian x H
constexpr float GAUSS_CUTOFF = 6.0f;      // the Gaussian is 0 beyond 6 widths from its centre
constexpr float LORENTZ_K = 0.63661977f;  // 2 / pi

// G(x) of full width H centred at p; 0 (with zero derivatives) when |x - p| / H > 6.
// Each value is evaluated in 32 bits exactly as its formula is written,
// G = A exp(-(c d / H)^2) / H, dG/dp = 2 c^2 d G / H^2 and
// dG/dH = (G / H) (2 (c d / H)^2 - 1), and likewise for the Lorentzian: the
// fit's last digits, and with them its cycle count near the convergence
// threshold, follow from that rounding. Regrouping around 1 / H would save a
// few divisions per step but changes the last bit of half the values.
inline float GAUSSIAN_PEAK(float X, float P, float H, float& DGDP, float& DGDH) {
  const float D = X - P;
  if (std::fabs(D) / H > GAUSS_CUTOFF) {
    DGDP = 0.0f;
    DGDH = 0.0f;
    return 0.0f;
  }
  const float T = GAUSS_C * D / H;
  const float T2 = T * T;
  const float G = GAUSS_A * std::exp(-T2) / H;
  DGDP = 2.0f * GAUSS_C * GAUSS_C * D * G / (H * H);
  DGDH = (G / H) * (2.0f * T2 - 1.0f);
  return G;
}

// L(x) of full width H centred at p, with D = H^2 + 4 d^2: L = k H / D,
// dL/dp = 8 k H d / D^2, dL/dH = k (4 d^2 - H^2) / D^2; no cut-off.
inline float LORENTZIAN_PEAK(float X, float P, float H, float& DLDP, float& DLDH) {
  const float D = X - P;
  const float D2 = D * D;
  const float DEN = H * H + 4.0f * D2;
  const float DEN2 = DEN * DEN;
  DLDP = 8.0f * LORENTZ_K * H * D / DEN2;
  DLDH = LORENTZ_K * (4.0f * D2 - H * H) / DEN2;
  return LORENTZ_K * H / DEN;
}

// V = (1 - eta) G + eta L, both at the same x, p and H.
inline float PSEUDO_VOIGT(float X, float P, float ETA, float H, float& DVDP, float& DVDH, float& DVDETA) {
  float DGDP;
  float DGDH;
  float DLDP;
  float DLDH;
  const float G = GAUSSIAN_PEAK(X, P, H, DGDP, DGDH);
  const float L = LORENTZIAN_PEAK(X, P, H, DLDP, DLDH);
  const float GW = 1.0f - ETA;
  DVDP = GW * DGDP + ETA * DLDP;
  DVDH = GW * DGDH + ETA * DLDH;
  DVDETA = L - G;
  return GW * G + ETA * L;
}

}  // namespace kalvoro
