// Cell esds of an orientation matrix refined together with omega corrections
// (omega zero, crystal offsets): the covariance of UB and the corrections in
// one least squares, propagated to the cell.
#pragma once

#include "geometry/omega_shift_lsq.h"
#include "records/records.h"

namespace kalvoro {

// CELLESD (ESD_FLAG = 1) of the cell of UB, refined jointly with the NP
// corrections of the rows (their angles with the omega corrected by the
// refined corrections, their indices and the omega correction per unit of
// each parameter). The covariance is that of all 9 + NP parameters, from the
// residuals of UB on the corrected diffraction vectors over 3 N - 9 - NP
// degrees of freedom, so that the cell's esds carry the uncertainty of the
// corrections. No degrees of freedom: no esds (NO_CELL_ESDS). A joint
// normal matrix without an inverse leaves CELLESD and ESD_FLAG as they were.
// Worked in double precision; UB, CELL and the corrections are only read.
void JOINT_CELL_ESDS(int32 N, const OmegaShiftRow* rows, int NP);

}  // namespace kalvoro
