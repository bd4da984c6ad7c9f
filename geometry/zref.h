// Eight-position centring ("Zref"): a reflection measured at eight equivalent
// settings (indices or their negatives, at positive and negative 2theta and
// omega) gives setting angles in which the zero-point errors and the shifts
// of an off-centre crystal cancel in the right sums and differences.
#pragma once

#include "records/records.h"

namespace kalvoro {

// Signs of 2theta and omega of settings 1..8 relative to setting 1.
constexpr int32 ZREF_TWOTHETA_SIGN[8] = {1, -1, -1, 1, 1, -1, -1, 1};
constexpr int32 ZREF_OMEGA_SIGN[8] = {1, 1, -1, -1, -1, -1, 1, 1};

// What CALC_OFFSETS reports in IERR.
namespace ZREF_ERROR {
constexpr int32 NONE = 0;
constexpr int32 TWOTHETA_SIGNS = 1;  // a 2theta sign pattern other than ZREF_TWOTHETA_SIGN
constexpr int32 OMEGA_SIGNS = 2;     // an omega sign pattern other than ZREF_OMEGA_SIGN
constexpr int32 CHI_PAIR = 3;        // settings 1-2, 3-4, 5-6 or 7-8 differ by more than 5 degrees in chi
}  // namespace ZREF_ERROR

// The group of eight settings S (rows 1..8: 2theta, omega, chi, phi, degrees)
// and the four angle factors U give RES: the true 2theta, omega and chi; the
// zero points of 2theta, omega and chi; the crystal offsets x, y, z in the
// length unit of R1 and R2 (the two distances of the instrument, RCRS(1) and
// RCRS(2)); delta-H. The true phi is that of setting 1. Chi of settings 3 to 6
// is brought into the range the sums expect, in place. RES is all 0 unless
// IERR is ZREF_ERROR::NONE.
void CALC_OFFSETS(Mat<float, 8, 4>& S, const Vec<float, 4>& U, float R2, float R1, Vec<float, 10>& RES,
                  int32& IERR);

// The "Zref" command: shows the working message, makes "Zref"
// unselectable until the next "Preprocess" (SET_REFINE_MENU(1, 1)), then
// ZREF_GROUPS.
void ZREF();

// The work of "Zref" after its menu change: finds the groups of eight in REFLECTION_LIST, reports each in the
// log (while one is open) and replaces the list by one entry per good group with its true angles, keeping the
// FWHM and its esd of the group's first entry; hides the working message and says in a box how many groups it
// kept. Without a good group the list stays as it was and the box says so.
void ZREF_GROUPS();

}  // namespace kalvoro
