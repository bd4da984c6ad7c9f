// The orientation matrix refined together with the crystal offsets (the
// displacement of the crystal from the instrument centre) and, on request,
// the omega zero.
#pragma once

#include "data/records.h"
#include "geometry/refine_ub.h"

namespace kalvoro {

// Alternates REFINE_UB with LSQ_OFFSETS_STEP on the listed reflections until
// the summed omega misfit changes by 5 % or less (at most 20 cycles, a
// warning box after the twentieth). FLAG = 1 refines OMEGA0 as well. IERR is
// that of a failing REFINE_UB (UB_FLAG then stays as it was), else 0 with
// UB_FLAG = 1.
void LSQ_OFFSETS(int32 FLAG, int32& IERR);

// XOFF (and OMEGA0 when FLAG = 1) fitted by linear least squares to the
// misfits between the observed omegas of Y and those UB predicts. Y is only
// read. A singular system gives the box "SINGULAR MATRIX IN LSQ FOR XTAL
// OFFSETS" and leaves XOFF and OMEGA0 as they were.
void LSQ_OFFSETS_STEP(int32 N, const AngleTable& Y, const IndexTable& HKL, int32 FLAG);

}  // namespace kalvoro
