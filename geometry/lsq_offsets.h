// The orientation matrix refined together with the crystal offsets (the
// displacement of the crystal from the instrument centre) and, on request,
// the omega zero.
#pragma once

#include "geometry/refine_ub.h"
#include "records/records.h"

namespace kalvoro {

// Refines UB with the offsets XOFF (and OMEGA0 when FLAG = 1) in cycles of
// REFINE_UB and LSQ_OFFSETS_STEP on the listed reflections until the summed
// omega misfit changes by 5 % or less (at most 20 cycles, a warning box after
// the twentieth); UB, CELL and CELLESD are then refitted to the omegas the
// final offsets correct. Reflections that do not determine the offsets (the
// box of LSQ_OFFSETS_STEP, once) end the cycles with the offsets and omega
// zero found so far, 0 in the first cycle; UB is still refined. DETERMINED
// says whether they were refined. The cell's esds are those of the joint
// least squares of UB and the corrections refined (JOINT_CELL_ESDS): none
// while the reflections do not outnumber them.
// IERR: 0 with UB_FLAG = 1, or that of a failing REFINE_UB with UB_FLAG as
// it was.
void LSQ_OFFSETS(int32 FLAG, int32& IERR, bool& DETERMINED);
inline void LSQ_OFFSETS(int32 FLAG, int32& IERR) {
  bool determined = false;
  LSQ_OFFSETS(FLAG, IERR, determined);
}

// One joint step: the changes of XOFF (and OMEGA0 when FLAG = 1) that,
// together with a free UB, best fit the diffraction vectors of the angles Y
// (observed omegas, corrected here by the current offsets and omega zero).
// Y is only read. Reflections that do not determine the parameters (judged
// independently of the detector distance and the cell) give the box
// "SINGULAR MATRIX IN LSQ FOR XTAL OFFSETS", IERR = 2 and leave XOFF and
// OMEGA0 as they were.
void LSQ_OFFSETS_STEP(int32 N, const AngleTable& Y, const IndexTable& HKL, int32 FLAG, int32& IERR);

}  // namespace kalvoro
