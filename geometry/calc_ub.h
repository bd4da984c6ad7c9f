// "Calc UB": the orientation matrix and the cell refined from the reflection
// list that "Preprocess" filled, with the "Unit Cell Refinement" dialogue,
// the "Cell Refinement Results" window and the report to the log.
#pragma once

#include "records/records.h"

namespace kalvoro {

// Names of the crystal systems in the log, by CRYSTAL_SYSTEM code 1 to 6
// (entry 0 is blank), each 25 characters.
extern const char* const CRYSTAL_SYSTEM_NAMES[7];

// The "Calc UB" command (menu code 332). Refuses a list of fewer than three
// reflections; otherwise asks how to refine, discards the orientation matrix,
// offsets and omega zero, refines, reports to the log while one is open and
// shows the results. After a success "Delta-d/d" becomes selectable, and
// NREF_CELL and TWOTHETA_CELL describe the reflections refined. A failed
// refinement gives back the matrix, cell, offsets and omega zero it found,
// except that a constrained one that failed after its unconstrained stage
// keeps that stage's matrix.
void CALC_UB();

// The "Unit Cell Refinement" dialogue. GO = 1 "Refine", 0 "Quit"; OFFSETS and
// OMEGA_ZERO the states of their toggles; ISYS the CRYSTAL_SYSTEM code of the
// chosen list entry while "Symmetry constrained" is on, else 0. "Refine" with
// "Symmetry constrained" on and none of the six systems chosen is answered by
// a box asking for one, and the dialogue waits on.
void CELL_REFINE_OPTIONS(int32& GO, int32& OFFSETS, int32& OMEGA_ZERO, int32& ISYS);

// The "Cell Refinement Results" window with the cell, its esds, the offsets,
// the omega zero and N, until the user presses "Ok".
void SHOW_CELL_RESULTS(int32 N);

// The smallest and largest |2theta| of the listed reflections; 180 and 0 for
// an empty list.
void LIST_TWOTHETA_RANGE(float& smallest, float& largest);

}  // namespace kalvoro
