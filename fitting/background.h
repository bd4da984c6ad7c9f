// Fixed-background models: the start background of a reflection by
// BG_OPTION, "Calc Background" (a table of background per whole degree of
// 2theta and the law a exp(-b 2theta) + c from the whole data set), and the
// "Fixed Background Options" dialogue.
#pragma once

#include "records/records.h"

namespace kalvoro {

// Background per step of CURRENT_REFLECTION at TWOTHETA (degrees, either
// sign), in the reflection's own counts, for BG_OPTION:
//   0 the mean of the first and the last count (also for a code outside 0..3),
//   1 BGTAB interpolated between the whole degrees, / TIME_FACTOR,
//   2 (a exp(-b |2theta|) + c) / TIME_FACTOR with a, b, c in PKPAR(1, 1..3),
//   3 the mean of the NSTEP_BG end steps, or the smaller end when the two
//     ends differ by 3 sigma or more (then UNEQUAL_ENDS = 1).
// Sets UNEQUAL_ENDS = 0 first. A scan without steps has background 0.
float BACKGROUND_AT(float TWOTHETA);

// (COUNTS(1) + COUNTS(NSTEPS)) / 2 of CURRENT_REFLECTION, the background of
// option 0 and of a start background taken without the model; 0 for a scan
// without steps, and NSTEPS beyond the arrays reads their last step.
float END_STEPS_MEAN();

// "Calc Background": reads every reflection of the work file, builds BGTAB
// and fits the exponential law from the mean end counts on the common time
// scale, then runs BACKGROUND_DIALOG. The work file is rewound afterwards.
void CALC_BACKGROUND();

// BGTAB from N points (background, |2theta|): the smallest background in each
// whole-degree bin, empty bins filled from their neighbours, a linear fall to
// 0 at 0 degrees, and a running mean over W bins (made odd and written back).
// The points are sorted by 2theta in place. Returns false, BGTAB unchanged,
// when no point lies below 90.5 degrees.
bool BACKGROUND_TABLE(int32 N, float* BACKGROUND, float* TWOTHETA, int32& W);

// a, b, c of the law BG = a exp(-b 2theta) + c into PKPAR(1, 1..3), from N
// points sorted by 2theta in place: c the mean beyond 45 degrees (0 when no
// point lies there), a and b the straight line through ln(BG - c).
void FIT_EXP_BACKGROUND(int32 N, float* BACKGROUND, float* TWOTHETA);

// Sorts KEY(1..N) ascending in place (Shell's method, gaps halved), moving
// COMPANION(i) with KEY(i); equal keys are never exchanged. The arrays are
// passed by their first element. N below 2 leaves both unchanged.
void SHELL_SORT2(int32 N, float* KEY, float* COMPANION);

// "Fixed Background Options": choose BG_OPTION, edit a, b, c or NSTEP_BG.
void BACKGROUND_DIALOG();
void SHOW_BACKGROUND_OPTIONS();
void READ_BACKGROUND_OPTIONS();

}  // namespace kalvoro
