// Start values of the profile fit and the fitting dialogue "Fitting Controls
// & Results": switches, start values and limits between the dialogue and
// PROFILE_BLOCK, the defaults of the current reflection, and the fit shown.
//
// The dialogue's widgets are WIDGET_ID(4, j): the tens digit of j names the
// column (2 start value, 3 refine, 4 refined value, 5 esd, 6 take default,
// 7 limit switch, 8 lower limit, 9 upper limit) and the units digit the
// parameter k (PARAMETER_INDEX, 7 for the Rwp row).
#pragma once

#include "records/records.h"

namespace kalvoro {

// Start values P, refine and default switches and the limits into the
// dialogue; limit fields whose switch is off are put out of view.
void SHOW_FIT_CONTROLS();

// Switches, "Skip weak reflns", start values, limit switches and the limits
// whose switch is on back into PROFILE_BLOCK and SKIP_WEAK.
void READ_FIT_CONTROLS();

// Start values of the current reflection: background from BACKGROUND_AT (D
// on) or the end steps, FWHM from PKPAR (D on) or the dialogue, intensity
// from the highest count, position at the highest count or (fixed, D on,
// with an orientation matrix) predicted from UB, eta and Iratio from the
// defaults (D on) or the dialogue. Shown with SHOW_FIT_CONTROLS.
void START_VALUES();

// "Reset to Defaults": reads the parameter file again and sets the start
// values from its defaults alone (a fixed position without an orientation
// matrix stays, as CARRY_START_VALUES leaves it). With no parameter file open
// it says so and changes nothing.
void RESET_PEAK_DEFAULTS();

// The fitted values, esds, Rwp and flags of the last fit into the dialogue.
void SHOW_FIT_RESULTS();

// FIT_REFLECTION has fitted the current reflection from START; every fit of
// every command ends here. Its results stay in P (the plot, the dialogue and
// the output record show them). Only an accepted fit none of whose refined
// values lies outside its parameter's limits (where they apply: LIMITS_APPLY,
// OUTSIDE_FIT_LIMITS, judged with the limits and the reflection of this fit)
// may hand its results on; for any other START is kept for
// CARRY_START_VALUES. A weak peak skips the eta, Iratio and width tests and
// is accepted with eta -67.3 or 2.10 (reflections 18 and 100 of the
// example). Handed on, reflection 100's eta 2.10 and width 0.073 let 22 of
// the example's 385 fits pass instead of 352, and its width alone, within
// its limits but judged by no test, 344: such a fit stays accepted, but
// starts nothing, as a rejected one.
void NOTE_FIT_END(const Vec<float, 6>& START, bool ACCEPTED);

// Run by a fitting command before its first SHOW_FIT_CONTROLS, which copies
// P into the start-value fields: the one way a fit's results become start
// values. After a fit that may not hand them on, each P(k) that still holds
// its result takes back the start value the fit began from (which the user's
// own edits had gone into); a value set since (a parameter file read again,
// new start values) stays. An "Accept" of a fit the limits rejected changes
// nothing here: for this the fit stays rejected.
void CARRY_START_VALUES();

}  // namespace kalvoro
