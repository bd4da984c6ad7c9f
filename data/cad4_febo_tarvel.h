// Routines of the Enraf CAD4, Phillips Febo and Old Tarvel readers that are
// reached from outside their files (their header and reflection readers are
// declared with the other layouts in layout_readers.h).
#pragma once

#include "records/records.h"

namespace kalvoro {

// Enraf CAD4: kappa setting angles as the file gives them (theta, phi, omega,
// kappa, degrees) into the Eulerian (2theta, omega, chi, phi) of ANGLES, with
// the kappa axis inclined so that sin(alpha) = 0.76604. status is left as it is.
void ANGLE_CONVERT(const Vec<float, 4>& KAPPA_ANGLES, Vec<float, 4>& ANGLES, int32& status);

// Phillips Febo: finds HKL of the current reflection among the listed
// standards, or lists it; STD_INDEX is its place (the other layouts only find
// it, with LISTED_STANDARD of layout_standards.h). status 0, or 1 with the box
// "Too many standards" when ten are listed already (STD_INDEX unchanged).
void IDENTIFY_STANDARD(int32& status);

// The readers' private state back to its start-up values (for tests, and
// nothing else): the CAD4 speeds of record 22 and the column shift; the Old
// Tarvel reference counting time of the run.
void RESET_CAD4_HEADER();
void RESET_OLD_TARVEL_REFERENCE();

}  // namespace kalvoro
