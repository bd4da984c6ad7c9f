// Setting angles and diffraction vectors in the Busing-Levy phi-axis frame,
// indices from angles through UB, the omega that UB predicts for a reflection,
// the omega shift of the crystal offsets and 2theta from the reciprocal cell.
//
// Angles are degrees in the order (2theta, omega, chi, phi), omega counted
// from the bisecting position, with the positive circle senses of Busing and
// Levy (1967); no parity or axis permutation is applied here. Diffraction
// vectors carry no factor 2 pi: |x| = 2 sin(theta) / lambda.
#pragma once

#include "records/records.h"

namespace kalvoro {

// X = diffraction vector of the angles ANG at the wavelength WAVEL(1).
void ANGLES_TO_HPHI(const Vec<float, 4>& ANG, Vec<float, 3>& X);

// Bisecting angles (omega = 0) of UB h at the fixed wavelength 0.70926 A,
// whatever WAVEL(1) holds; four zeros when h is out of reach or 0 0 0.
void ANGLES_FROM_UB(const Vec<int32, 3>& HKL, Vec<float, 4>& ANG);
// The same at the wavelength given (Angstrom).
void ANGLES_FROM_UB(const Vec<int32, 3>& HKL, Vec<float, 4>& ANG, float WAVELENGTH);

// Fractional indices H of the angles ANG through the inverse of UB. A UB
// without an inverse (a row of zeros) gives H = 0 0 0 after the kit's box.
void ANGLES_TO_HKL(const Vec<float, 4>& ANG, Vec<float, 3>& H);

// Sum of abs(H(i) - HKL(i)) for the indices H of the angles ANG.
float HKL_MISFIT(const Vec<float, 4>& ANG, const Vec<int32, 3>& HKL);

// The omega near ANG(2) at which UB puts the reflection HKL, with 2theta, chi
// and phi held at ANG(1), ANG(3), ANG(4): a coarse search over ANG(2) - 0.98
// to ANG(2) + 1.0 in steps of 0.02, then a fine one in steps of 0.0002 around
// the best point. OMEGA is written only where a point improves on the last
// best; it keeps the caller's value when none does (e.g. a UB without an
// inverse, or NaN angles).
void OMEGA_FROM_UB(const Vec<float, 4>& ANG, const Vec<int32, 3>& HKL, float& OMEGA);

// S(1) = omega shift (degrees) that the crystal offsets XOFF cause at the
// angles ANG, S(2) = S(1) + OMEGA0, S(3) = 0. All zero when XOFF is (nearly)
// zero: an omega zero alone moves no predicted position.
void OFFSET_SHIFTS(const Vec<float, 4>& ANG, Vec<float, 3>& S);

// 2theta (degrees) of HKL from RCELL and WAVEL(1); 180 beyond the sphere of
// reflection, 0 for 0 0 0 or a reciprocal metric that is not positive.
float TWOTHETA_HKL(const Vec<int32, 3>& HKL);

}  // namespace kalvoro
